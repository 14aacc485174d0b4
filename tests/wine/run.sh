#!/usr/bin/env bash
# The Windows module's checks under wine64, headless.
#
#   run.sh WIN64_BUILD WORK [LINUX_MODULE]
#
# WIN64_BUILD is the build folder of the mingw-x86_64 preset, WORK a folder
# for the cached wine prefix and scratch files, LINUX_MODULE the Linux veksfx
# (for checks that build archives; none yet). Prints one line per check and
# "N passed, M failed" at the end; exits non-zero when a check failed.
set -u

if [ $# -lt 2 ]; then
  echo "usage: $0 WIN64_BUILD WORK [LINUX_MODULE]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
work=$2

# shellcheck source=tests/wine/wine_env.sh
. "$(dirname "$0")/wine_env.sh"
wine_env_init "$work" || exit 2

passed=0
failed=0

# expect_exit NAME CODE COMMAND...: runs a command under a time limit and
# compares its exit code.
expect_exit() {
  local name=$1 expected=$2 actual
  shift 2
  timeout 120 "$@" >"$work/last-output.txt" 2>&1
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

module="$build/apps/sfx-win32/veksfx.exe"
if [ -f "$module" ]; then
  # The harness itself: a Windows exit code must reach this script intact.
  expect_exit "exit code of a Windows program reaches the harness" 3 "$W64" cmd /c exit 3
  expect_exit "veksfx.exe /s exits 0" 0 "$W64" "$module" /s
else
  echo "FAIL veksfx.exe not found at $module"
  failed=$((failed + 1))
fi

unit_tests="$build/tests/win32/vek_win32_tests.exe"
if [ -f "$unit_tests" ]; then
  expect_exit "vek_win32_tests.exe" 0 "$W64" "$unit_tests" --gtest_brief=1
fi

wine_env_finish
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
