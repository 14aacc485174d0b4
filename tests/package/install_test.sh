#!/usr/bin/env bash
# The `cmake --install` layout, run as a user runs it.
#
#   install_test.sh BUILD WORK [NAME...]
#
# Installs the build folder BUILD into a prefix inside the scratch folder
# WORK and checks the files a user gets, that the installed vekpack finds its
# modules by name (beside itself first, then in ../share/vekpack, never in
# the build tree it came from), that a missing module is named with the
# places looked in, the bash completion and the manual page. The NAMEs (win32,
# win64) are the Windows modules the build was given, to be installed too.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD WORK [win32] [win64]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
rm -rf "$2" && mkdir -p "$2" && work=$(cd "$2" && pwd) || exit 2
shift 2
windows=("$@")
# shellcheck source=tests/package/package_checks.sh
. "$(dirname "$0")/package_checks.sh"

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "FAIL cmake --install"
  tail -n 20 "$work/install.log"
  exit 1
fi
vekpack="$prefix/bin/vekpack"
modules="$prefix/share/vekpack"

check "vekpack is installed as a program in bin/" test -x "$vekpack"
check "the Linux module is installed as share/vekpack/veksfx, executable" test -x "$modules/veksfx"
check "the manual page is installed as share/man/man1/vekpack.1" test -s "$prefix/share/man/man1/vekpack.1"
check "the bash completion is installed as share/bash-completion/completions/vekpack" \
  test -s "$prefix/share/bash-completion/completions/vekpack"
if [ ${#windows[@]} -gt 0 ]; then
  for name in "${windows[@]}"; do
    check "the Windows module $name is installed as share/vekpack/veksfx-$name.exe" \
      bash -c '[ "$(head -c 2 "$1")" = MZ ]' _ "$modules/veksfx-$name.exe"
  done
fi

make_sample_tree "$work/source"

# make_setup NAME OUTPUT MODULE...: the installed vekpack makes OUTPUT from
# the sample tree with --sfx MODULE...
make_setup() {
  local name=$1 output=$2
  shift 2
  check "$name: vekpack makes the self-extracting file" \
    bash -c 'cd "$1" && shift && "$@" >"$0" 2>&1' "$work/last.log" "$work" "$vekpack" a "$@" "$output" source/app
}

# The installed module, found by name through ../share/vekpack.
make_setup "--sfx linux" setup-linux --sfx linux
check "--sfx linux: the file begins with the installed module" starts_with "$work/setup-linux" "$modules/veksfx"
runs_and_extracts "--sfx linux" "$work/setup-linux" "$work/run-linux" "$work/source"

# A bare --sfx takes the module called linux; --sfx=NAME is a name as well.
make_setup "--sfx alone" setup-bare --sfx
check "--sfx alone: the file begins with the installed module" starts_with "$work/setup-bare" "$modules/veksfx"
make_setup "--sfx=linux" setup-joined --sfx=linux
check "--sfx=linux: the file begins with the installed module" starts_with "$work/setup-joined" "$modules/veksfx"

if [ ${#windows[@]} -gt 0 ]; then
  for name in "${windows[@]}"; do
    make_setup "--sfx $name" "setup-$name.exe" --sfx "$name"
    check "--sfx $name: the file begins with veksfx-$name.exe" \
      starts_with "$work/setup-$name.exe" "$modules/veksfx-$name.exe"
  done
  # --windows alone: the shipped module when it is there.
  make_setup "--sfx --windows" setup-windows.exe --sfx --windows
  check "--sfx --windows: the file begins with veksfx-${windows[0]}.exe" \
    starts_with "$work/setup-windows.exe" "$modules/veksfx-${windows[0]}.exe"
fi

# A file of a module's name in the current folder is a path, not the name.
cp "$modules/veksfx" "$work/linux" && printf 'module in the current folder' >>"$work/linux"
make_setup "an existing file called linux" setup-local --sfx linux
check "an existing file called linux is taken as the module's path" starts_with "$work/setup-local" "$work/linux"
rm "$work/linux"

# A module beside vekpack comes before the installed one. Both copies carry
# a trailer of their own, so the output tells which one was taken.
cp "$modules/veksfx" "$work/veksfx.installed"
cp "$modules/veksfx" "$prefix/bin/veksfx" && printf 'module beside vekpack' >>"$prefix/bin/veksfx"
printf 'module in share' >>"$modules/veksfx"
make_setup "a module beside vekpack" setup-beside --sfx linux
check "a module beside vekpack is taken before the installed one" \
  starts_with "$work/setup-beside" "$prefix/bin/veksfx"
runs_and_extracts "the module beside vekpack" "$work/setup-beside" "$work/run-beside" "$work/source"
rm "$prefix/bin/veksfx"
make_setup "the installed module again" setup-share --sfx linux
check "without one beside vekpack, the installed module is taken" starts_with "$work/setup-share" "$modules/veksfx"

# No module anywhere: an installed vekpack does not fall back on the build
# tree it came from, and says where it looked.
rm "$modules/veksfx"
(cd "$work" && "$vekpack" a --sfx linux setup-missing source/app >"$work/missing.out" 2>"$work/missing.err")
code=$?
check "a module found nowhere ends vekpack with exit code 2" test "$code" -eq 2
check "a module found nowhere names the module" grep -q 'no module linux was found' "$work/missing.err"
check "a module found nowhere names the place beside vekpack" grep -qF "$prefix/bin/veksfx" "$work/missing.err"
check "a module found nowhere names the installed data folder" grep -qF "$modules/veksfx" "$work/missing.err"
check "a module found nowhere does not look in the build tree" \
  bash -c '! grep -qF "$0" "$1"' "$build/apps/sfx-console/veksfx" "$work/missing.err"
check "a module found nowhere leaves no file behind" test ! -e "$work/setup-missing"
cp "$work/veksfx.installed" "$modules/veksfx"

# The vekpack of the build folder, on the other hand, takes the module of
# its own build tree.
check "vekpack in its build folder makes a file with --sfx linux" \
  bash -c 'cd "$1" && "$2" a --sfx linux setup-build source/app >"$1/last.log" 2>&1' _ "$work" "$build/apps/vekpack/vekpack"
check "vekpack in its build folder takes the module of its build tree" \
  starts_with "$work/setup-build" "$build/apps/sfx-console/veksfx"

check "vekpack --help names the modules" \
  bash -c '"$0" --help | grep -q "linux" && "$0" --help | grep -q "win32" && "$0" --help | grep -q "win64"' "$vekpack"

# complete_words WORDS...: what the installed completion offers for the
# command line WORDS, the last being the word under the cursor.
complete_words() {
  bash -c '
    . "$0"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _vekpack
    printf "%s\n" "${COMPREPLY[@]}"' "$prefix/share/bash-completion/completions/vekpack" "$@" | sort | tr '\n' ' '
}
check "completion offers the commands" test "$(complete_words vekpack '')" = "--help --version a c l t x "
check "completion offers the module names after --sfx" \
  bash -c '[ "$0" = "win32 win64 " ]' "$(cd "$work" && complete_words vekpack a --sfx w)"
check "completion offers the options of a command" \
  bash -c '[ "$0" = "--no-filters --no-follow " ]' "$(complete_words vekpack a --no-f)"
check "completion offers file names for operands" \
  bash -c '[ "$0" = "source " ]' "$(cd "$work" && complete_words vekpack a setup sour)"

check "the manual page renders without warnings" \
  bash -c '[ -z "$(groff -man -ww -z "$0" 2>&1)" ]' "$prefix/share/man/man1/vekpack.1"
# Every option vekpack --help explains has its entry in the manual page.
groff -man -Tascii -P-cbou "$prefix/share/man/man1/vekpack.1" 2>/dev/null >"$work/manual.txt"
"$vekpack" --help | grep -oE '^  -[-a-zA-Z0-9]+' | tr -d ' ' | sort -u >"$work/help-options.txt"
check "vekpack --help explains options" test -s "$work/help-options.txt"
while read -r option; do
  check "the manual page explains $option" grep -qE -- "(^|[^-a-zA-Z0-9])$option([^-a-zA-Z0-9]|\$)" "$work/manual.txt"
done <"$work/help-options.txt"

finish_checks
