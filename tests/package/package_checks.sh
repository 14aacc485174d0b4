# Sourced by the package tests: PASS/FAIL lines (tests/wine/check_lines.sh)
# and the sample tree a self-extracting file is made from and checked
# against.

# shellcheck source=tests/wine/check_lines.sh
. "$(dirname "${BASH_SOURCE[0]}")/../wine/check_lines.sh"

# make_sample_tree ROOT: ROOT/app with a nested folder, an empty file, a
# name beyond ASCII and data that packs.
make_sample_tree() {
  local root=$1
  rm -rf "$root"
  mkdir -p "$root/app/docs/deep" "$root/app/empty folder"
  printf 'first file\n' >"$root/app/readme.txt"
  seq 1 5000 | sed 's/^/line /' >"$root/app/docs/deep/numbers.txt"
  head -c 3000 /dev/urandom >"$root/app/docs/random.bin"
  : >"$root/app/docs/empty.txt"
  printf 'naïve\n' >"$root/app/café.txt"
}

# runs_and_extracts NAME SETUP RUN SOURCE: runs the self-extracting file
# SETUP silently in the empty folder RUN and compares what it extracted
# with the folder SOURCE.
runs_and_extracts() {
  local name=$1 setup=$2 run=$3 source=$4
  rm -rf "$run" && mkdir -p "$run"
  check "$name: the self-extracting file ends with exit code 0" \
    bash -c 'cd "$1" && timeout 120 "$2" /s </dev/null >/dev/null 2>&1' _ "$run" "$setup"
  check "$name: it extracted every file and folder byte for byte" diff -r "$source" "$run"
}

# starts_with FILE PREFIXFILE: FILE begins with the bytes of PREFIXFILE.
starts_with() {
  cmp -s -n "$(stat -c %s "$2")" "$1" "$2"
}

finish_checks() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
