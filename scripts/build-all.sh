#!/usr/bin/env bash
# Builds every target: the Windows module for i686 (shipped) and x86_64
# (tests), then the Linux build with the tests, veksfx and vekpack.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 -j "$jobs"
cmake --preset mingw-x86_64 >/dev/null
cmake --build --preset mingw-x86_64 -j "$jobs"
cmake --preset linux -DVEK_WIN32_BUILD_DIR="$PWD/build/mingw-i686" \
  -DVEK_WIN64_BUILD_DIR="$PWD/build/mingw-x86_64" >/dev/null
cmake --build --preset linux -j "$jobs"
