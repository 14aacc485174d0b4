#!/usr/bin/env bash
# The main job: installs what is missing, builds every target, packs the
# demo application (examples/demo) into a Linux and a Windows
# self-extracting file, runs the Linux one silently and shows what it did.
#
# The demo run writes nothing into your home folder: HOME and the XDG
# folders point into a scratch folder that is removed at the end
# (KEEP_DEMO=1 keeps it for a look around).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh
scripts/build-all.sh

vekpack=build/linux/apps/vekpack/vekpack
echo
echo "Module sizes:"
stat -c "  %n: %s bytes" build/mingw-i686/apps/sfx-win32/veksfx.exe \
  build/mingw-x86_64/apps/sfx-win32/veksfx.exe build/linux/apps/sfx-console/veksfx

echo
echo "== Packing examples/demo/app with the script examples/demo/script.txt"
mkdir -p build/demo
# --sfx without a module takes the one built alongside vekpack; --windows
# the Windows module of the mingw-i686 build folder.
"$vekpack" a --sfx -z examples/demo/script.txt -C examples/demo/app build/demo/demo-setup .
"$vekpack" a --sfx --windows -z examples/demo/script.txt -C examples/demo/app build/demo/demo-setup.exe .
ls -l build/demo/demo-setup build/demo/demo-setup.exe

echo
echo "== The same, split into volumes of 1 KiB (stored, so that there are several)"
# The module is the first volume and finds the others beside itself:
# demo-setup.part1, demo-setup.part2 ... on Linux; demo-setup.part1.exe,
# demo-setup.part2.vek ... for Windows. Ship them together.
rm -rf build/demo/split && mkdir -p build/demo/split
"$vekpack" a --sfx -m0 -v 1k -z examples/demo/script.txt -C examples/demo/app build/demo/split/demo-setup .
"$vekpack" a --sfx --windows -m0 -v 1k -z examples/demo/script.txt -C examples/demo/app \
  build/demo/split/demo-setup.exe .
ls -l build/demo/split
# Any volume names the set: vekpack starts from the first.
"$vekpack" t build/demo/split/demo-setup.part2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vekpack-demo.XXXXXX")
if [ "${KEEP_DEMO:-0}" != 1 ]; then trap 'rm -rf "$scratch"' EXIT; fi
mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/run"
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_STATE_HOME="$scratch/home/.local/state"
export TMPDIR="$scratch/tmp"

echo
echo "== Running build/demo/demo-setup /s (silent) in $scratch/run"
code=0
(cd "$scratch/run" && "$root/build/demo/demo-setup" /s --demo) || code=$?
echo "exit code: $code"

installed="$XDG_DATA_HOME/VekpackDemo"
# "Setup" runs as the module ends; give it a moment to write its report.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  [ -f "$installed/setup-output.txt" ] && break
  sleep 0.5
done

echo
echo "== The extracted tree (Path=VekpackDemo: below \$XDG_DATA_HOME)"
(cd "$scratch" && find home -printf '%M  %p\n' | sort -k2)
echo
echo "== What setup.sh received (its parameters, then \$sfxname)"
cat "$installed/setup-output.txt"
echo
echo "== The launcher of Shortcut=P,... (programs menu: \$XDG_DATA_HOME/applications)"
cat "$XDG_DATA_HOME/applications/Vekpack Demo/Hello Demo.desktop"
echo
echo "== The remembered destination (SavePath)"
cat "$XDG_CONFIG_HOME/vekpack-sfx/destinations"
echo
echo "== The installed application"
"$installed/hello.sh"
exit "$code"
