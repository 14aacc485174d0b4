#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is missing,
# builds every target and runs every test (unit, front-end and wine tests),
# then builds the unit and front-end tests optimised and runs them again, so
# that a fault only optimisation shows (undefined behaviour, uninitialised
# data, a test that counts on slow code) cannot pass unseen; next, the same
# tests under AddressSanitizer and UBSan, where such a fault stops its test;
# last, the same tests built as 32-bit programs and run under qemu-i386
# (preset linux-i386), since the shipped Windows module is 32-bit code: a
# size_t that overflows, a pointer-width sum or an offset cut to 32 bits
# shows only there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build-all.sh
ctest --preset linux
cmake --preset linux-release-tests >/dev/null
cmake --build --preset linux-release-tests -j "$(nproc)"
ctest --preset linux-release-tests
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j "$(nproc)"
ctest --preset linux-asan
cmake --preset linux-i386 >/dev/null
cmake --build --preset linux-i386 -j "$(nproc)"
ctest --preset linux-i386
