#!/usr/bin/env bash
# Static checks of a built Windows module, for the builds that cannot run here
# (the shipped i686 module) as well as the x86_64 one.
#
#   check_pe.sh [--max-bytes N] MODULE...
#
# For each module, with the mingw binutils of its architecture:
#   - the PE type matches the architecture (PE32 for i386, PE32+ for x86-64);
#   - the subsystem is Windows GUI;
#   - a PE32 module commits its stack at start-up, all but the 128 KB at its
#     end: its code has no stack probes (cmake/warnings.cmake), so a stack
#     that grew a page at a time could be skipped past by a large frame;
#   - every imported DLL is a system DLL (no C++ runtime, pthread or other
#     DLL that a user's machine may lack);
#   - the file is smaller than N bytes (default 153600, the 150 KB budget);
#   - the resources are all there: the six dialogs, the string table, icon
#     100, bitmap 101 and the manifest (resource 1 of type 24) asking for the
#     common controls 6.0 and asInvoker; and no dialog named "RTL", whose mere
#     presence would mirror every dialog;
#   - the file holds no archive signature or language marker of its own.
# Prints one line per check, the size and the imported DLLs, and
# "N passed, M failed"; exits non-zero when a check failed.
set -u

max_bytes=153600
if [ "${1:-}" = "--max-bytes" ]; then
  max_bytes=$2
  shift 2
fi
if [ $# -lt 1 ]; then
  echo "usage: $0 [--max-bytes N] MODULE..." >&2
  exit 2
fi

# Compared in upper case.
system_dlls=" KERNEL32.DLL USER32.DLL GDI32.DLL COMCTL32.DLL SHELL32.DLL OLE32.DLL OLEAUT32.DLL ADVAPI32.DLL"
system_dlls="$system_dlls SHLWAPI.DLL COMDLG32.DLL MSVCRT.DLL "
dialogs="STARTDLG LICENSEDLG GETPASSWORD1 ASKNEXTVOL REPLACEFILEDLG RENAMEDLG"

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

# outcome [!] COMMAND...: "yes" when the command succeeds (with "!": fails),
# else "no".
outcome() {
  local expected=0
  if [ "$1" = "!" ]; then
    expected=1
    shift
  fi
  "$@"
  if [ $(($? != 0)) -eq "$expected" ]; then echo yes; else echo no; fi
}

check_module() {
  local module=$1 label headers format prefix magic expected_magic resources size dll
  label=$(basename "$module")
  if [ ! -f "$module" ]; then
    check "$module exists" no
    return
  fi
  # The file format line names the architecture; it picks the binutils.
  format=$(x86_64-w64-mingw32-objdump -f "$module" 2>/dev/null | sed -n 's/.*file format //p')
  case "$format" in
    pei-i386) prefix=i686-w64-mingw32; expected_magic=010b ;;
    pei-x86-64) prefix=x86_64-w64-mingw32; expected_magic=020b ;;
    *)
      check "$module is a Windows executable" no "file format '${format:-unknown}'"
      return
      ;;
  esac
  label="$label ($format)"
  headers=$("$prefix-objdump" -p "$module") || { check "$label: objdump -p" no; return; }

  magic=$(sed -n 's/^Magic[[:space:]]*\([0-9a-f]*\).*/\1/p' <<<"$headers")
  check "$label is $( [ "$expected_magic" = 010b ] && echo PE32 || echo PE32+)" \
    "$(outcome [ "$magic" = "$expected_magic" ])" "magic $magic"

  check "$label subsystem is Windows GUI" \
    "$(outcome grep -q '^Subsystem[[:space:]]*00000002[[:space:]]*(Windows GUI)' <<<"$headers")" \
    "$(grep '^Subsystem' <<<"$headers")"

  if [ "$expected_magic" = 010b ]; then
    local reserve commit
    reserve=$((16#$(sed -n 's/^SizeOfStackReserve[[:space:]]*\([0-9a-f]*\).*/\1/p' <<<"$headers")))
    commit=$((16#$(sed -n 's/^SizeOfStackCommit[[:space:]]*\([0-9a-f]*\).*/\1/p' <<<"$headers")))
    check "$label commits its stack up front" "$(outcome [ "$commit" -ge $((reserve - 131072)) ])" \
      "reserve $reserve, commit $commit bytes"
  fi

  local dlls foreign=""
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr -d '\r' | tr '\n' ' ')
  for dll in $dlls; do
    case "$system_dlls" in
      *" ${dll^^} "*) ;;
      *) foreign="$foreign $dll" ;;
    esac
  done
  [ -n "$dlls" ] || foreign="(no import table)"
  check "$label imports only system DLLs" "$(outcome [ -z "$foreign" ])" "$foreign"
  echo "    imports: ${dlls% }"

  size=$(stat -c %s "$module")
  check "$label is smaller than $max_bytes bytes" "$(outcome [ "$size" -lt "$max_bytes" ])" "$size bytes"
  echo "    size: $size bytes"

  # windres reads the resource section of an executable back as a script:
  # dialogs as "NAME" DIALOGEX, others as "id type".
  if ! resources=$("$prefix-windres" --input-format=coff -i "$module" -O rc 2>&1); then
    check "$label resources can be read" no "$(head -n 3 <<<"$resources")"
    return
  fi
  local missing="" dialog
  for dialog in $dialogs; do
    grep -q "^\"$dialog\" DIALOG" <<<"$resources" || missing="$missing $dialog"
  done
  grep -q '^100 14 ' <<<"$resources" || missing="$missing icon-100"
  grep -q '^101 2 ' <<<"$resources" || missing="$missing bitmap-101"
  grep -q '^  125, "Close"$' <<<"$resources" || missing="$missing string-125"
  grep -q '^1 24 ' <<<"$resources" || missing="$missing manifest"
  check "$label has every dialog, the strings, icon, bitmap and manifest" "$(outcome [ -z "$missing" ])" \
    "missing:$missing"

  # The manifest's lines, as windres quotes them, joined into one text.
  local manifest
  manifest=$(sed -n '/^1 24 /,/^END/p' <<<"$resources" | sed -n 's/^ *"\(.*\)\\n"$/\1/p' | tr '\n' ' ' | sed 's/""/"/g')
  local manifest_ok=yes
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" || manifest_ok=no
  grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" || manifest_ok=no
  check "$label manifest asks for common controls 6.0 and asInvoker" "$manifest_ok"

  check "$label has no \"RTL\" dialog" "$(outcome ! grep -q '^"\?RTL"\? DIALOG' <<<"$resources")"

  # The archive and the language block are found by searching the whole
  # file from its start: the module itself must hold neither the archive
  # signature's first six bytes nor the language marker.
  check "$label holds no archive signature or language marker" \
    "$(outcome ! env LC_ALL=C grep -qaP 'Vek!\x1a\x07|\*\*\*messages\*\*' "$module")"
}

for module in "$@"; do
  check_module "$module"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
