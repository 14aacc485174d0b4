#!/usr/bin/env bash
# vekpack.exe, the Windows build of the packer, under wine64, headless.
#
#   vekpack_exe.sh WIN64_BUILD WORK LINUX_VEKPACK
#
# WIN64_BUILD is the build folder of the mingw-x86_64 preset (vekpack.exe and
# the Windows module), WORK a folder for the cached wine prefix and scratch
# files, LINUX_VEKPACK the Linux vekpack, which must read what vekpack.exe
# writes and the reverse. vekpack.exe packs a folder with names beyond ASCII,
# a hidden and a read-only file and subfolders; the archive is listed, turned
# into a self-extracting file that is run, and extracted on both systems;
# with --ctime --atime it stores creation and access times that a listing
# on Linux shows.
# Prints one line per check and "N passed, M failed" at the end; exits
# non-zero when a check failed.
set -u

if [ $# -lt 3 ]; then
  echo "usage: $0 WIN64_BUILD WORK LINUX_VEKPACK" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
mkdir -p "$2" && work=$(cd "$2" && pwd) || exit 2
linux_vekpack=$(realpath "$3") || exit 2

# shellcheck source=tests/wine/wine_env.sh
. "$(dirname "$0")/wine_env.sh"
# shellcheck source=tests/wine/check_lines.sh
. "$(dirname "$0")/check_lines.sh"
wine_env_init "$work" || exit 2

# vekpack.exe and the x86_64 module side by side, as a user installs them.
bin="$work/bin"
rm -rf "$bin"
mkdir -p "$bin"
cp "$build/apps/vekpack/vekpack.exe" "$build/apps/sfx-win32/veksfx.exe" "$bin/" || exit 2
# What --sfx is given: the module's full path (a Unix path is a path on
# wine's drive Z:).
sfx_module="$bin/veksfx.exe"

# win FOLDER OUTPUT COMMAND...: runs a Windows program in FOLDER under a time
# limit, its standard output and error (line ends as written) in OUTPUT.
win() {
  local folder=$1 output=$2
  shift 2
  (cd "$folder" && timeout 120 "$W64" "$@") >"$output" 2>&1
}

# expect_exit NAME CODE FOLDER COMMAND...: a Windows or Linux command whose
# exit code is checked; its output stays in $work/last-output.txt.
expect_exit() {
  local name=$1 expected=$2 folder=$3 actual
  shift 3
  (cd "$folder" && timeout 120 "$@") >"$work/last-output.txt" 2>&1
  actual=$?
  if [ "$actual" -eq "$expected" ]; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name: exit code $actual, expected $expected"
    sed 's/^/    /' "$work/last-output.txt" | tail -n 20
    failed=$((failed + 1))
  fi
}

# One line per entry below a folder: path, kind, size of a file and the
# modification time to the nanosecond (of files only with "files").
describe_tree() {
  local folder_time='|%T@'
  [ "${2:-}" = files ] && folder_time=''
  (cd "$1" && find . -mindepth 1 \( -type d -printf "%P|d|-$folder_time\n" \) -o -printf '%P|%y|%s|%T@\n' | LC_ALL=C sort)
}

# The attribute letters wine's attrib shows for one file (R, H, S, A).
windows_attributes() {
  (cd "$1" && "$W64" attrib "$2" 2>/dev/null) | head -n 1 | cut -c1-12 | tr -d ' '
}

# The owner's write permission of a file: "w" or "-". The mode is read
# rather than tested with -w, which is always true for root.
owner_write() {
  stat -c '%A' "$1" | cut -c3
}

case_dir="$work/case"
rm -rf "$case_dir"
mkdir -p "$case_dir"
src="$case_dir/src"
mkdir -p "$src/sub/deeper" "$src/日本語" "$src/sub/empty"
printf 'Grüße aus Köln\n' >"$src/größe é.txt"
head -c 100000 /dev/urandom >"$src/日本語/データ.bin"
printf 'hidden text\n' >"$src/hidden.txt"
printf 'read-only text\n' >"$src/readonly.txt"
printf 'plain text\n' >"$src/sub/deeper/plain.txt"
touch -d '2019-05-17 12:34:56.1234567' "$src/größe é.txt"
touch -d '2001-02-03 11:22:33.9999999' "$src/日本語/データ.bin"
touch -d '2024-02-29 12:00:00.5' "$src/hidden.txt" "$src/readonly.txt"
touch -d '1999-09-09 13:09:09' "$src/sub/deeper/plain.txt"
(cd "$case_dir" && "$W64" attrib +h 'src\hidden.txt' && "$W64" attrib +r 'src\readonly.txt') >/dev/null 2>&1
# Folders last, deepest first: writing into a folder changes its time.
touch -d '2011-11-11 11:11:11.1111111' "$src/sub/deeper" "$src/sub/empty" "$src/日本語"
touch -d '2013-01-13 13:13:13.1313131' "$src/sub"
touch -d '2014-04-14 14:14:14.1414141' "$src"
check "the source's hidden file shows as hidden" test "$(windows_attributes "$case_dir" 'src\hidden.txt')" = AH
check "the source's read-only file shows as read-only" test "$(windows_attributes "$case_dir" 'src\readonly.txt')" = AR

# The extracted copy in FOLDER/src against the source: names, kinds, sizes,
# times, bytes, and the hidden and read-only attributes as Windows shows them.
# TIMES is "all", or "files" where folder times are not compared.
check_extracted_on_windows() {
  local folder=$1 how=$2 times=$3
  check "$how: names, folders, sizes and $times times match the source" \
    test "$(describe_tree "$src" "$times")" = "$(describe_tree "$folder/src" "$times")"
  check "$how: every file's bytes match" diff -r "$src" "$folder/src"
  check "$how: the hidden file is hidden" test "$(windows_attributes "$folder" 'src\hidden.txt')" = AH
  check "$how: the read-only file is read-only" test "$(windows_attributes "$folder" 'src\readonly.txt')" = AR
  check "$how: a plain file is neither" test "$(windows_attributes "$folder" 'src\sub\deeper\plain.txt')" = A
}

# ---- a and l
expect_exit "vekpack.exe a packs the folder" 0 "$case_dir" "$W64" "$bin/vekpack.exe" a "archiv ü.vek" src
win "$case_dir" "$work/listing.txt" "$bin/vekpack.exe" l "archiv ü.vek"
tr -d '\r' <"$work/listing.txt" >"$work/listing-lines.txt"
# listed NAME ATTRIBUTES: the listing has a line for NAME with those attribute letters.
listed() {
  grep -F -- "  $2  " "$work/listing-lines.txt" | grep -qE -- " $(printf '%s' "$1" | sed 's/[][\.*^$]/\\&/g')\$"
}
check "vekpack.exe l lists the name beyond ASCII as a plain file" listed 'src\größe é.txt' '....A'
check "vekpack.exe l lists the file in the folder beyond ASCII" listed 'src\日本語\データ.bin' '....A'
check "vekpack.exe l lists the hidden file as hidden" listed 'src\hidden.txt' '..H.A'
check "vekpack.exe l lists the read-only file as read-only" listed 'src\readonly.txt' '.R..A'
check "vekpack.exe l lists the empty subfolder as a folder" listed 'src\sub\empty' 'D....'
source_bytes=$(find "$src" -type f -exec cat {} + | wc -c)
check "vekpack.exe l counts 5 files and 5 folders with their bytes" \
  grep -qE "^5 files, 5 folders, $source_bytes bytes, [0-9]+ packed\$" "$work/listing-lines.txt"
# Beside its Unicode form a name is stored in code page 437, as the Linux
# vekpack stores it, for readers that know no Unicode names.
oem_name=$(printf '%s' 'src\größe é.txt' | iconv -f UTF-8 -t CP437)
check "the name beyond ASCII is also stored in code page 437" env LC_ALL=C grep -qaF -- "$oem_name" "$case_dir/archiv ü.vek"

# ---- a --sfx with a silent script, run under wine
printf 'Title=vekpack.exe test\r\nSilent=1\r\nOverwrite=1\r\n' >"$case_dir/script.txt"
expect_exit "vekpack.exe a --sfx makes a self-extracting file" 0 "$case_dir" \
  "$W64" "$bin/vekpack.exe" a --sfx "$sfx_module" -z script.txt "setup ü.exe" src
win "$case_dir" "$work/comment.txt" "$bin/vekpack.exe" c "setup ü.exe"
check "vekpack.exe c prints the script byte for byte" cmp "$case_dir/script.txt" "$work/comment.txt"
mkdir -p "$case_dir/run"
expect_exit "the self-extracting file extracts silently with exit code 0" 0 "$case_dir/run" "$W64" "$case_dir/setup ü.exe"
# The module sets a folder's time through its name in the ANSI code page,
# which cannot hold "日本語"; its files' times are set through their handles.
check_extracted_on_windows "$case_dir/run" "self-extracting file" files

# ---- x
expect_exit "vekpack.exe x extracts the archive" 0 "$case_dir" "$W64" "$bin/vekpack.exe" x "archiv ü.vek" "x-ausgabe ü"
check_extracted_on_windows "$case_dir/x-ausgabe ü" "vekpack.exe x" all

# ---- between the systems
expect_exit "the Linux vekpack extracts what vekpack.exe packed" 0 "$case_dir" "$linux_vekpack" x "archiv ü.vek" linux-out
check "on Linux: names and bytes match" diff -r "$src" "$case_dir/linux-out/src"
check "on Linux: times match" test "$(describe_tree "$src")" = "$(describe_tree "$case_dir/linux-out/src")"
check "on Linux: the read-only file has no write permission" test "$(owner_write "$case_dir/linux-out/src/readonly.txt")" = -
check "on Linux: a plain file keeps its write permission" test "$(owner_write "$case_dir/linux-out/src/sub/deeper/plain.txt")" = w

expect_exit "the Linux vekpack packs the folder" 0 "$case_dir" "$linux_vekpack" a linux.vek src
expect_exit "vekpack.exe extracts what the Linux vekpack packed" 0 "$case_dir" "$W64" "$bin/vekpack.exe" x linux.vek from-linux
check "from Linux: names and bytes match" diff -r "$src" "$case_dir/from-linux/src"
check "from Linux: times match" test "$(describe_tree "$src")" = "$(describe_tree "$case_dir/from-linux/src")"

# ---- passwords and volumes: salts from the Windows random source, volume
# files renamed into place
expect_exit "vekpack.exe a -p encrypts" 0 "$case_dir" "$W64" "$bin/vekpack.exe" a -pWindows-secret enc.vek src
expect_exit "the Linux vekpack extracts it with the password" 0 "$case_dir" "$linux_vekpack" x -pWindows-secret enc.vek enc-out
check "encrypted: names and bytes match" diff -r "$src" "$case_dir/enc-out/src"
expect_exit "the wrong password is a CRC error" 3 "$case_dir" "$linux_vekpack" t -pwrong enc.vek

expect_exit "vekpack.exe a -v splits into volumes" 0 "$case_dir" "$W64" "$bin/vekpack.exe" a -m0 -v 40k vol.vek src
check "the volumes are vol.part1.vek to vol.part3.vek" \
  test "$(cd "$case_dir" && ls vol.part*.vek | tr '\n' ' ')" = "vol.part1.vek vol.part2.vek vol.part3.vek "
expect_exit "vekpack.exe x given a later volume extracts the set" 0 "$case_dir" "$W64" "$bin/vekpack.exe" x vol.part2.vek vol-out
check "volumes: names and bytes match" diff -r "$src" "$case_dir/vol-out/src"

# ---- creation and access times: FindFirstFileW reports both, and a
# listing on Linux shows what vekpack.exe stored
accessed_seconds=1592222407 accessed_fraction=1234567
touch -a -d "@$accessed_seconds.$accessed_fraction" "$src/sub/deeper/plain.txt"
expect_exit "vekpack.exe a --ctime --atime packs the folder" 0 "$case_dir" \
  "$W64" "$bin/vekpack.exe" a --ctime --atime times.vek src
(cd "$case_dir" && "$linux_vekpack" l --json times.vek) >"$work/times.json" 2>&1
# json_member NAME MEMBER: the member of the entry NAME, "-" when it is missing.
json_member() {
  python3 -c 'import json, sys
entries = {e["name"]: e for e in json.load(open(sys.argv[1], encoding="utf-8"))["entries"]}
print(entries[sys.argv[2]].get(sys.argv[3], "-"))' "$work/times.json" "$1" "$2" 2>/dev/null
}
check "the access time is stored to 100 ns" \
  test "$(json_member src/sub/deeper/plain.txt accessed)" = "$(date -u -d "@$accessed_seconds" +%FT%T).${accessed_fraction}Z"
# Whatever time the system gives as the creation time (wine gives the
# modification time), it is stored.
check "the creation time is stored" bash -c '[[ $0 == ????-??-??T*Z ]]' "$(json_member src/sub/deeper/plain.txt created)"
check "a folder's creation time is stored" bash -c '[[ $0 == ????-??-??T*Z ]]' "$(json_member src/sub created)"

wine_env_finish
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
