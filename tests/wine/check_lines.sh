# The wine suites' check lines: "PASS name" or "FAIL name", counted in
# $passed and $failed. A suite that wants to know about a failure (to show
# what its driver saw, for one) defines on_check_failed.

passed=0
failed=0

# check NAME CONDITION...: one check that is a shell command.
check() {
  local name=$1
  shift
  if "$@"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
    if declare -F on_check_failed >/dev/null; then on_check_failed; fi
  fi
}
