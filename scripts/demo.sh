#!/usr/bin/env bash
# The main job: installs what is missing, builds every target and runs the
# Linux module.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build-all.sh
echo
echo "Module sizes:"
stat -c "  %n: %s bytes" build/mingw-i686/apps/sfx-win32/veksfx.exe \
  build/mingw-x86_64/apps/sfx-win32/veksfx.exe build/linux/apps/sfx-console/veksfx
echo
echo "Running the Linux module:"
build/linux/apps/sfx-console/veksfx /s || echo "(exit code $?)"
