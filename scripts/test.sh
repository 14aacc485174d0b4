#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is missing,
# builds every target and runs every test (unit, front-end and wine tests),
# then builds the unit and front-end tests optimised and runs them again, so
# that a fault only optimisation shows (undefined behaviour, uninitialised
# data, a test that counts on slow code) cannot pass unseen; last, the same
# tests under AddressSanitizer and UBSan, where such a fault stops its test.
# The 32-bit run under qemu-i386 (ctest --preset linux-i386) is not part of
# it yet: how long a whole run takes is not yet measured against CI's limit.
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
