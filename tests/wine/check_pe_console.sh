#!/usr/bin/env bash
# Static checks of a built vekpack.exe, for both architectures (the i686 one
# cannot run here).
#
#   check_pe_console.sh PROGRAM...
#
# For each program, with the mingw binutils of its architecture:
#   - the PE type matches the architecture (PE32 for i386, PE32+ for x86-64);
#   - the subsystem is Windows console;
#   - every imported DLL is a system DLL, so the program runs with nothing
#     beside it (no C++ runtime, libgcc or pthread DLL);
#   - its manifest makes UTF-8 the code page, which the program's narrow
#     names rely on.
# Prints one line per check and "N passed, M failed"; exits non-zero when a
# check failed.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM..." >&2
  exit 2
fi

# Compared in upper case.
system_dlls=" KERNEL32.DLL USER32.DLL GDI32.DLL SHELL32.DLL OLE32.DLL OLEAUT32.DLL ADVAPI32.DLL MSVCRT.DLL "

passed=0
failed=0

check() {
  local name=$1 ok=$2 detail=${3:-}
  if [ "$ok" = yes ]; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name${detail:+: $detail}"
    failed=$((failed + 1))
  fi
}

for program in "$@"; do
  if [ ! -f "$program" ]; then
    check "$program exists" no
    continue
  fi
  header=$(x86_64-w64-mingw32-objdump -f "$program" 2>/dev/null)
  case $header in
    *pei-i386*) prefix=i686-w64-mingw32 magic=010b ;;
    *pei-x86-64*) prefix=x86_64-w64-mingw32 magic=020b ;;
    *) check "$program is a PE program" no "$header"; continue ;;
  esac
  details=$("$prefix-objdump" -p "$program")
  if grep -qE "^Magic[[:space:]]+$magic" <<<"$details"; then ok=yes; else ok=no; fi
  check "$program: the PE type matches $prefix" "$ok"
  if grep -qE '^Subsystem[[:space:]]+0+3[[:space:]]' <<<"$details"; then ok=yes; else ok=no; fi
  check "$program: a console program" "$ok" "$(grep '^Subsystem' <<<"$details")"
  foreign=""
  for dll in $(awk '/DLL Name:/ {print toupper($3)}' <<<"$details"); do
    case $system_dlls in
      *" $dll "*) ;;
      *) foreign="$foreign $dll" ;;
    esac
  done
  if [ -z "$foreign" ]; then ok=yes; else ok=no; fi
  check "$program: imports system DLLs only" "$ok" "also$foreign"
  if grep -aqE '<activeCodePage[^>]*>UTF-8</activeCodePage>' "$program"; then ok=yes; else ok=no; fi
  check "$program: its manifest asks for the UTF-8 code page" "$ok"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
