#!/usr/bin/env bash
# The Windows module's dialogs under wine64, used the way a user uses them.
#
#   gui_tests.sh WIN64_BUILD WORK VEKPACK [SCREENSHOT_DIR]
#
# WIN64_BUILD is the build folder of the mingw-x86_64 preset (veksfx.exe,
# gui_driver.exe, gui_probe.exe), WORK a folder for the cached wine prefix,
# the self-extracting files and the screenshots, VEKPACK the Linux vekpack
# that makes every self-extracting file used here. With SCREENSHOT_DIR the
# screenshots are also written there as small PNG files (docs/screenshots).
#
# Two phases share one prefix:
#   1. headless, wine's null graphics driver: gui_driver.exe runs inside wine,
#      starts the module, waits for its windows, reads, types and clicks, and
#      prints what it saw; this script compares those lines and the files on
#      disk with what a user expects;
#   2. under Xvfb (when installed): the same driver takes screenshots of the
#      license dialog, the start dialog and the information window with an
#      error line, and counts the dark-red pixels of that error line.
# Prints one line per check and "N passed, M failed"; exits non-zero when a
# check failed. The browser control is kept from loading, so every text
# shows in the plain-text fallback.
set -u

if [ $# -lt 3 ]; then
  echo "usage: $0 WIN64_BUILD WORK VEKPACK [SCREENSHOT_DIR]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
mkdir -p "$2" && work=$(cd "$2" && pwd) || exit 2
vekpack=$3
shots_out=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

module="$build/apps/sfx-win32/veksfx.exe"
driver="$build/tests/wine/driver/gui_driver.exe"
probe="$build/tests/wine/driver/gui_probe.exe"
planted="$build/tests/wine/driver/planted/riched20.dll"
for program in "$module" "$driver" "$probe" "$planted" "$vekpack"; do
  if [ ! -f "$program" ]; then
    echo "FAIL missing $program"
    exit 1
  fi
done

# shellcheck source=tests/wine/wine_env.sh
. "$here/wine_env.sh"
# shellcheck source=tests/wine/check_lines.sh
. "$here/check_lines.sh"
wine_env_init "$work" || exit 2
# Every text shows in the plain-text fallback: the browser control is kept
# from being created at all, because without a browser engine a created one
# only gives up after the view's ten-second bound.
if [ -f "$here/browser_off.sh" ]; then
  # shellcheck disable=SC1091
  . "$here/browser_off.sh"
else
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;ieframe="
fi

start_caption="Vekpack self-extracting archive"
dark_red=a00000
transcript=""
failed_transcripts=""

# ---- Helpers

# The Windows name of a Unix path (wine maps / to drive Z:).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A failed check keeps the case's last driver transcript for end_case.
on_check_failed() {
  case "$failed_transcripts" in
    *"|$transcript|"*) ;;
    *) failed_transcripts="$failed_transcripts|$transcript|" ;;
  esac
}

# begin_case NAME: a fresh folder for the case; later checks report into it.
begin_case() {
  case_dir="$work/cases/$1"
  rm -rf "$case_dir"
  mkdir -p "$case_dir/run"
  transcript=""
  failed_transcripts=""
}

# end_case: for the log, what the driver saw in each run with a failed check.
end_case() {
  local file
  local IFS='|'
  for file in $failed_transcripts; do
    [ -n "$file" ] && [ -f "$file" ] || continue
    echo "    driver transcript ($file):"
    sed 's/^/    | /' "$file" | tail -n 40
  done
}

# drive NAME FOLDER COMMAND...: runs gui_driver.exe with FOLDER as current
# folder (where a module it starts extracts by default); its lines go to
# $case_dir/NAME.txt, which later checks read.
drive() {
  local name=$1 folder=$2
  shift 2
  transcript="$case_dir/$name.txt"
  (cd "$folder" && timeout 300 "$W64" "$driver" "$@") >"$transcript" 2>"$case_dir/$name.err"
}

# Lines of the last transcript.
said() { grep -Fxq -- "$1" "$transcript"; }
said_all() {
  local line
  for line in "$@"; do said "$line" || return 1; done
}
no_window_titled() { ! grep -q "^seen-window .*| $1\$" "$transcript"; }
# A line of control ID's text (printed as "ID| text") that contains TEXT.
shows() { grep "^$1| " "$transcript" | grep -Fq -- "$2"; }
no_window_seen() { ! grep -q '^seen-window ' "$transcript"; }
value_of() { sed -n "s/^$1| //p" "$transcript" | head -n 1; }
is_empty_dir() { [ -d "$1" ] && [ -z "$(ls -A "$1")" ]; }
same_tree() { diff -r "$1" "$2" >/dev/null; }
has_line() { [ -f "$1" ] && grep -Fxq -- "$2" "$1"; }
# Waits up to 20 s for a file that a program the module did not wait for writes.
appears() {
  local i
  for i in $(seq 1 200); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# The tree every small self-extracting file carries.
make_tree() {
  local root=$1
  mkdir -p "$root/app/docs" "$root/app/empty folder"
  printf 'first file\n' >"$root/app/readme.txt"
  printf 'MARKER-SECOND-FILE %.0s' $(seq 1 200) >"$root/app/docs/second.txt"
  seq 1 5000 >"$root/app/payload.txt"
}

# pack OUT [vekpack options...]: a stored self-extracting file of
# $case_dir/source/app.
pack() {
  local out=$1
  shift
  "$vekpack" a -m0 "$@" --sfx "$module" "$out" "$case_dir/source/app" >"$case_dir/pack.txt" 2>&1
}

# graphics null|x11: the driver that the next wine processes use.
graphics() {
  "$WINESERVER" -w
  "$W64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d "$1" /f >/dev/null 2>&1
  if [ "$1" = x11 ]; then
    # Without a window manager, wine draws the frames itself and closes
    # windows without the two-second wait for one.
    "$W64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  fi
  "$WINESERVER" -w
}

# The key of a language block entry: the standard CRC-32 of the text, taken
# from the trailer of a gzip stream (little-endian, as od reads it here).
language_key() { printf '%s' "$1" | gzip -c | tail -c 8 | od -An -tx4 -N4 | tr -d ' \n'; }

# ---- Phase 1: headless

graphics null

# No comment: the default text in the fallback view, then Install.
begin_case default-text
make_tree "$case_dir/source"
pack "$case_dir/setup.exe"
drive run "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "$start_caption" rect text 103 text 1 click Install wait-exit
check "no comment: the start dialog shows the default text" \
  shows 103 "Press Install button to start extraction."
check "no comment: the default text is complete" shows 103 "created automatically before extraction."
check "no comment: the button reads Install" said "1| Install"
check "no comment: no license dialog shows" no_window_titled License
check "no comment: Install ends the run with exit code 0" said "exit 0"
check "no comment: Install extracts every file" same_tree "$case_dir/source/app" "$case_dir/run/app"
plain_rect=$(grep '^rect ' "$transcript")
end_case

# Title, Text and License: the license first, declined and accepted.
begin_case license
make_tree "$case_dir/source"
cat >"$case_dir/script.txt" <<'EOF'
Title=Vek GUI test
Text
{
Welcome to the <b>GUI test</b> setup.
}
License=Terms of the test
{
You may run these tests as often as you like.
Nothing else is promised.
}
EOF
pack "$case_dir/setup.exe" -z "$case_dir/script.txt"
license_sfx="$case_dir/setup.exe"
drive decline "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "Terms of the test" text 101 text 1 text 2 click Decline wait-exit
check "license: the dialog's caption comes from the script" said "window Terms of the test"
check "license: the dialog shows the license text" shows 101 "You may run these tests as often as you like."
check "license: the buttons read Accept and Decline" said_all "1| Accept" "2| Decline"
check "license: Decline ends the run with exit code 255" said "exit 255"
check "license: Decline extracts nothing" is_empty_dir "$case_dir/run"
check "license: the start dialog never shows before Accept" no_window_titled "Vek GUI test"
drive accept "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "Terms of the test" click Accept wait-window "Vek GUI test" text 103 click Install wait-exit
check "license: after Accept the start dialog has the script's Title" said "window Vek GUI test"
check "license: the start dialog shows the script's Text" shows 103 "Welcome to the GUI test setup."
check "license: Accept and Install end with exit code 0" said "exit 0"
check "license: Accept and Install extract every file" same_tree "$case_dir/source/app" "$case_dir/run/app"
end_case

# "/s": no window at all, not even the license, and everything extracted.
begin_case silent
make_tree "$case_dir/source"
cp "$license_sfx" "$case_dir/setup.exe"
drive run "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "/s" wait-exit
check "/s: no window becomes visible" no_window_seen
check "/s: exit code 0" said "exit 0"
check "/s: every file is extracted" same_tree "$case_dir/source/app" "$case_dir/run/app"
end_case

# One damaged byte: an error line, the summary box, the button reads Close.
begin_case damaged
make_tree "$case_dir/source"
pack "$case_dir/setup.exe"
offset=$(grep -obUa 'MARKER-SECOND-FILE' "$case_dir/setup.exe" | head -n 1 | cut -d: -f1)
printf 'X' | dd of="$case_dir/setup.exe" bs=1 seek="$offset" conv=notrunc status=none
damaged_sfx="$case_dir/setup.exe"
drive run "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "$start_caption" click Install \
  wait-window "Error" text 65535 click OK \
  wait-window "$start_caption" text 103 richedit-format 103 text 1 click 1 wait-exit
check "damaged: the summary box says the files are corrupt" \
  said_all "65535| Some installation files are corrupt." \
  "65535| Please download a fresh copy and retry the installation"
check "damaged: the information window names the damaged file" said '103| CRC failed in app\docs\second.txt'
check "damaged: the error line is bold and dark red" \
  said "format 103| bold=1 color=$dark_red| CRC failed in app\\docs\\second.txt"
check "damaged: the file lines are plain" grep -q '^format 103| bold=0 color=auto| Extracting ' "$transcript"
check "damaged: the button reads Close" said "1| Close"
check "damaged: Close ends the run with exit code 3" said "exit 3"
check "damaged: the damaged file is not left behind" test ! -e "$case_dir/run/app/docs/second.txt"
check "damaged: the intact files are extracted" \
  cmp -s "$case_dir/source/app/payload.txt" "$case_dir/run/app/payload.txt"
end_case

# Links planted where the archive's folders go: app/docs, and app itself,
# each a link to a folder outside. Wine shows a Unix symbolic link to a
# folder as a reparse point (one to a file it shows as a plain file, so a
# link in a file's place is left to the POSIX suite). Nothing is written
# through them: the folder outside stays as it was, the link stays a link,
# the information window names the folder, and the run ends with code 9.
describe_outside() { (cd "$case_dir/outside" && find . -mindepth 1 -printf '%P|%y|%s|%T@\n' | LC_ALL=C sort); }
for linked in app/docs app; do
  begin_case "link-${linked//\//-}"
  make_tree "$case_dir/source"
  pack "$case_dir/setup.exe"
  mkdir -p "$case_dir/outside/inner"
  printf 'outside\n' >"$case_dir/outside/inner/keep.txt"
  mkdir -p "$(dirname "$case_dir/run/$linked")"
  ln -s "$case_dir/outside" "$case_dir/run/$linked"
  outside_before=$(describe_outside)
  drive run "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
    wait-window "$start_caption" click Install \
    wait-window "Error" click OK \
    wait-window "$start_caption" text 103 click 1 wait-exit
  check "link in place of $linked: nothing is written through it" test "$(describe_outside)" = "$outside_before"
  check "link in place of $linked: it stays a link" test -L "$case_dir/run/$linked"
  check "link in place of $linked: the information window names the folder" \
    said "103| Cannot create folder ${linked//\//\\}"
  check "link in place of $linked: exit code 9" said "exit 9"
  if [ "$linked" = app/docs ]; then
    check "link in place of app/docs: the file below it cannot be created" \
      said '103| Cannot create app\docs\second.txt'
    check "link in place of app/docs: the files beside it are extracted" \
      cmp -s "$case_dir/source/app/payload.txt" "$case_dir/run/app/payload.txt"
  fi
  end_case
done

# The module alone, with no archive appended: the message in the
# information window from the start, the summary box after Install, exit 1.
begin_case no-archive
cp "$module" "$case_dir/plain.exe"
drive run "$case_dir/run" start "$(winpath "$case_dir/plain.exe")" "" \
  wait-window "$start_caption" text 103 click Install \
  wait-window "Error" text 65535 click OK \
  wait-window "$start_caption" text 1 click 1 wait-exit
check "no archive: the information window says so" \
  said "103| The archive is either in unknown format or damaged"
check "no archive: the summary box points to the information window" \
  said "65535| Look at the information window for more details"
check "no archive: the button reads Close" said "1| Close"
check "no archive: exit code 1" said "exit 1"
check "no archive: nothing is extracted" is_empty_dir "$case_dir/run"
end_case

# Cancel while a big file is being written: 255 and no part of it left.
begin_case cancel
mkdir -p "$case_dir/source/app"
head -c 200M /dev/zero >"$case_dir/source/app/big.bin"
pack "$case_dir/setup.exe"
rm -rf "$case_dir/source"
drive run "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "$start_caption" click Install wait-file 'app\big.bin' click Cancel wait-exit
check "cancel: Cancel comes while the big file is being written" grep -q '^file app\\big.bin has [1-9]' "$transcript"
check "cancel: Cancel during the extraction ends with exit code 255" said "exit 255"
check "cancel: no part of the file being written is left" test ! -e "$case_dir/run/app/big.bin"
rm -f "$case_dir/setup.exe"
end_case

# Presetup runs first and is waited for; Setup gets the module's parameters
# and sfxname.
begin_case setup-programs
make_tree "$case_dir/source"
cp "$probe" "$case_dir/source/app/probe.exe"
mkdir -p "$case_dir/tools"
cp "$probe" "$case_dir/tools/presetup probe.exe"
cat >"$case_dir/script.txt" <<EOF
Presetup="$(winpath "$case_dir/tools/presetup probe.exe")" presetup-report.txt sleep=1500 look=app\\payload.txt
Setup=app\\probe.exe setup-report.txt
EOF
pack "$case_dir/setup.exe" -z "$case_dir/script.txt"
drive run "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "alpha /beta" \
  wait-window "$start_caption" click Install wait-exit
presetup_report="$case_dir/run/presetup-report.txt"
setup_report="$case_dir/run/setup-report.txt"
check "setup programs: exit code 0" said "exit 0"
check "Presetup: it has ended before the module ends" test -f "$presetup_report"
check "Presetup: the extraction starts after it" has_line "$presetup_report" 'app\payload.txt was absent'
check "Presetup: it runs in the destination" has_line "$presetup_report" "folder=$(winpath "$case_dir/run")"
check "Setup: it is started after the extraction" appears "$setup_report"
check "Setup: its own parameters come first" has_line "$setup_report" "arg1=setup-report.txt"
check "Setup: the module's parameters follow" has_line "$setup_report" "arg2=alpha"
check "Setup: a parameter with a slash stays one parameter" has_line "$setup_report" "arg3=/beta"
check "Setup: sfxname is the self-extracting file" has_line "$setup_report" "sfxname=$(winpath "$case_dir/setup.exe")"
end_case

# Shortcuts on the desktop and in the programs menu; the destination the
# user chose is remembered and offered by the next run.
begin_case shortcuts
make_tree "$case_dir/source"
cp "$probe" "$case_dir/source/app/probe.exe"
cat >"$case_dir/script.txt" <<'EOF'
Path=VekGuiTest
SavePath
Shortcut=D,app\probe.exe,,Probe of the GUI tests,Vek Probe
Shortcut=P,app\probe.exe report.txt,Vek Tools
EOF
pack "$case_dir/setup.exe" -z "$case_dir/script.txt"
user_folder=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public | head -n 1)
desktop_link="$user_folder/Desktop/Vek Probe.lnk"
programs_link="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vek Tools/probe.exe report.txt.lnk"
rm -f "$desktop_link" "$programs_link"
"$W64" reg delete 'HKCU\Software\Vekpack SFX' /f >/dev/null 2>&1
chosen="$case_dir/chosen folder"
drive lookup "$case_dir/run" registry HKLM 'Software\Microsoft\Windows\CurrentVersion' ProgramFilesDir
default_path="$(value_of 'registry ProgramFilesDir')\\VekGuiTest"
value_name=$(printf '%s' "$default_path" | tr '/:\\' '%%%')
drive first "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "$start_caption" text 101 set-text 101 "$(winpath "$chosen")" click Install wait-exit \
  registry HKCU 'Software\Vekpack SFX' "$value_name"
check "Path: the destination box proposes the folder below the program files" said "101| $default_path"
check "shortcuts: exit code 0" said "exit 0"
check "shortcuts: the files go to the folder the user typed" same_tree "$case_dir/source/app" "$chosen/app"
check "SavePath: the chosen folder is remembered in the registry" said "registry $value_name| $(winpath "$chosen")"
check "shortcuts: the desktop shortcut exists" test -f "$desktop_link"
check "shortcuts: the programs menu shortcut exists in its subfolder" test -f "$programs_link"
drive links "$case_dir/run" link "$(winpath "$desktop_link")" link "$(winpath "$programs_link")"
check "shortcuts: the desktop shortcut points to the extracted program" \
  said "link target| $(winpath "$chosen")\\app\\probe.exe"
check "shortcuts: it starts in the program's folder" said "link folder| $(winpath "$chosen")\\app"
check "shortcuts: it carries the description" said "link description| Probe of the GUI tests"
check "shortcuts: the programs menu shortcut carries the arguments" said "link arguments| report.txt"
drive second "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "$start_caption" text 101 list 101 click Cancel wait-exit
check "SavePath: the next run proposes the remembered folder" said "101| $(winpath "$chosen")"
check "SavePath: the list holds the default and the remembered folder" \
  said_all "item 101| $default_path" "item 101| $(winpath "$chosen")"
check "Cancel before Install ends with exit code 255" said "exit 255"
end_case

# A language block: the caption and a button translated, the dialog resized.
begin_case language
make_tree "$case_dir/source"
{
  printf '***messages***\r\n'
  printf '%s="Vek Selbstentpacker"\r\n' "$(language_key "\$STARTDLG$start_caption")"
  printf '%s="Entpacken"\r\n' "$(language_key '$STARTDLGInstall')"
  printf '%s="120*110"\r\n' "$(language_key '$STARTDLG')"
} >"$case_dir/language.txt"
pack "$case_dir/setup.exe" --lang "$case_dir/language.txt"
drive run "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "Vek Selbstentpacker" rect text 1 text 2 click Entpacken wait-exit
check "language: the caption is translated" said "window Vek Selbstentpacker"
check "language: the Install button is translated" said "1| Entpacken"
check "language: an untranslated button stays English" said "2| Cancel"
check "language: the translated Install ends with exit code 0" said "exit 0"
check "language: the translated Install extracts" same_tree "$case_dir/source/app" "$case_dir/run/app"
# "rect window WxH client WxH": the client area grows by the factors, to
# within the one pixel that rounding of the frame may add.
scaled_as_asked() {
  local plain translated pw ph tw th
  plain=$(printf '%s' "$plain_rect" | sed -n 's/.* client \([0-9]*\)x\([0-9]*\)$/\1 \2/p')
  translated=$(grep '^rect ' "$transcript" | sed -n 's/.* client \([0-9]*\)x\([0-9]*\)$/\1 \2/p')
  read -r pw ph <<<"$plain"
  read -r tw th <<<"$translated"
  [ -n "${pw:-}" ] && [ -n "${tw:-}" ] || return 1
  local ew=$((pw * 120 / 100)) eh=$((ph * 110 / 100))
  [ "$tw" -ge "$ew" ] && [ "$tw" -le $((ew + 1)) ] && [ "$th" -ge "$eh" ] && [ "$th" -le $((eh + 1)) ]
}
check "language: the dialog is 20 % wider and 10 % higher" scaled_as_asked
end_case

# Encrypted files: the password prompt, the right and a wrong password.
begin_case password
make_tree "$case_dir/source"
pack "$case_dir/setup.exe" -pvek-secret
mkdir -p "$case_dir/run-wrong"
drive right "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "$start_caption" click Install \
  wait-window "Enter password" set-text 101 vek-secret click OK wait-exit
check "password: the prompt appears" said "window Enter password"
check "password: the right one ends with exit code 0" said "exit 0"
check "password: the right one extracts every file" same_tree "$case_dir/source/app" "$case_dir/run/app"
drive wrong "$case_dir/run-wrong" start "$(winpath "$case_dir/setup.exe")" "" \
  wait-window "$start_caption" click Install \
  wait-window "Enter password" set-text 101 wrong-guess click OK \
  wait-window "Error" click OK wait-window "$start_caption" text 103 click Close wait-exit
check "password: a wrong one gives an error line per file" said_all \
  '103| CRC failed in the encrypted file app\readme.txt (wrong password ?)' \
  '103| CRC failed in the encrypted file app\payload.txt (wrong password ?)'
check "password: a wrong one ends with exit code 3" said "exit 3"
check "password: a wrong one leaves no undecrypted file" test ! -e "$case_dir/run-wrong/app/readme.txt"
end_case

# A split self-extracting set whose later volumes were moved: "ASKNEXTVOL"
# shows the name the module looked for; the path typed there is tried, and
# the rest of the set is found beside it. Cancel gives up: the file that ran
# into the missing volume fails its CRC and is deleted.
begin_case volumes
make_tree "$case_dir/source"
pack "$case_dir/setup.exe" -v 8k
mkdir -p "$case_dir/moved" "$case_dir/run-cancel"
for volume in "$case_dir"/setup.part*.vek; do mv "$volume" "$case_dir/moved/"; done
drive typed "$case_dir/run" start "$(winpath "$case_dir/setup.part1.exe")" "" \
  wait-window "$start_caption" click Install \
  wait-window "Next volume is required" text 101 set-text 101 "$(winpath "$case_dir/moved/setup.part2.vek")" click OK \
  wait-exit
check "volumes: the question shows the volume looked for" said "101| $(winpath "$case_dir/setup.part2.vek")"
check "volumes: the typed path is read and the set ends with exit code 0" said "exit 0"
check "volumes: every file of the set is extracted" same_tree "$case_dir/source/app" "$case_dir/run/app"
drive cancel "$case_dir/run-cancel" start "$(winpath "$case_dir/setup.part1.exe")" "" \
  wait-window "$start_caption" click Install \
  wait-window "Next volume is required" click Cancel \
  wait-window "Error" click OK wait-window "$start_caption" text 103 click Close wait-exit
check "volumes: Cancel writes that the volume is absent" shows 103 "The required volume is absent"
check "volumes: Cancel ends with exit code 3" said "exit 3"
check "volumes: the file that ran into the missing volume is deleted" test ! -e "$case_dir/run-cancel/app/payload.txt"
end_case

# A riched20.dll planted beside the self-extracting file, as in a downloads
# folder. Wine prefers its own copy of a system library unless told to take
# a file it finds (riched20=n,b): told so, a plain LoadLibrary in that folder
# takes the planted one, and the module still must not.
begin_case planted-library
make_tree "$case_dir/source"
mkdir -p "$case_dir/download"
pack "$case_dir/download/setup.exe"
cp "$planted" "$probe" "$case_dir/download/"
marker="$case_dir/download/riched20.dll.loaded"
saved_overrides=$WINEDLLOVERRIDES
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;riched20=n,b"
(cd "$case_dir/download" && timeout 60 "$W64" ./gui_probe.exe plain-load.txt load=riched20.dll) >/dev/null 2>&1
check "planted library: a plain LoadLibrary in that folder loads it" test -f "$marker"
rm -f "$marker"
drive run "$case_dir/run" start "$(winpath "$case_dir/download/setup.exe")" "" \
  wait-window "$start_caption" text 103 click Install wait-exit
export WINEDLLOVERRIDES=$saved_overrides
check "planted library: the module does not load it" test ! -f "$marker"
check "planted library: the module still shows its text" shows 103 "Press Install button to start extraction."
check "planted library: the module still extracts" said "exit 0"
end_case

# ---- Phase 2: screenshots under Xvfb

shots="$work/screenshots"
rm -rf "$shots"
mkdir -p "$shots"
xvfb_pid=""
display_number=""
if command -v Xvfb >/dev/null 2>&1; then
  # Xvfb picks a free display and writes its number to descriptor 3.
  rm -f "$work/xvfb-display.txt"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/xvfb-display.txt" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    display_number=$(head -n 1 "$work/xvfb-display.txt" 2>/dev/null)
    [ -n "$display_number" ] && break
    sleep 0.1
  done
fi
if [ -n "$display_number" ]; then
  export DISPLAY=":$display_number"
  graphics x11
  begin_case screenshots
  drive license "$case_dir/run" start "$(winpath "$license_sfx")" "" \
    wait-window "Terms of the test" screenshot "$(winpath "$shots/license.bmp")" click Decline wait-exit
  check "screenshots: the license dialog" test -s "$shots/license.bmp"
  # The default text, with a destination below the program files folder.
  make_tree "$case_dir/source"
  printf 'Path=Vekpack Demo\r\n' >"$case_dir/script.txt"
  pack "$case_dir/setup.exe" -z "$case_dir/script.txt"
  drive start "$case_dir/run" start "$(winpath "$case_dir/setup.exe")" "" \
    wait-window "$start_caption" screenshot "$(winpath "$shots/start.bmp")" pixels 103 "$dark_red" \
    click Cancel wait-exit
  check "screenshots: the start dialog" test -s "$shots/start.bmp"
  check "screenshots: the start text has no dark-red pixels" said "pixels 103 $dark_red| 0"
  drive error "$case_dir/run" start "$(winpath "$damaged_sfx")" "" \
    wait-window "$start_caption" click Install wait-window "Error" click OK \
    wait-window "$start_caption" screenshot "$(winpath "$shots/information.bmp")" pixels 103 "$dark_red" \
    click Close wait-exit
  red=$(sed -n "s/^pixels 103 $dark_red| //p" "$transcript")
  check "screenshots: the error line is drawn in dark red" test "${red:-0}" -gt 20
  end_case
  for shot in "$shots"/*.bmp; do
    [ -f "$shot" ] || continue
    png="${shot%.bmp}.png"
    convert "$shot" -colors 64 "PNG8:$png"
    if [ -n "$shots_out" ]; then
      mkdir -p "$shots_out"
      cp "$png" "$shots_out/"
    fi
  done
  "$WINESERVER" -w
  unset DISPLAY
  graphics null
else
  echo "FAIL screenshots: Xvfb could not be started (install the xvfb package)"
  failed=$((failed + 1))
fi
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null

wine_env_finish
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
