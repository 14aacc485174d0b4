#!/usr/bin/env bash
# Builds the linux-release preset and runs every benchmark and the
# compression benchmark (bench/compression.sh), then repeats the ratio lines
# (ours against the reference implementation) at the end.
#   bench/run.sh [extra Google Benchmark flags, e.g. --benchmark_filter=crc32]
# VEK_BENCH_BUILD_DIR overrides the build folder (default build/linux-release).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VEK_BENCH_BUILD_DIR:-$root/build/linux-release}

cd "$root"
cmake --preset linux-release -B "$build" >/dev/null
cmake --build "$build" --target vek_benchmarks -j2

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
color=()
[ -t 1 ] || color=(--benchmark_color=false)
for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "${color[@]}" "$@" | tee -a "$log" || status=1
done

echo "== compression (bench/compression.sh)"
"$root/bench/compression.sh" "$build" | tee -a "$log" || status=1

echo
echo "== Ratios"
grep ' ratio ' "$log" || echo "(no ratio lines)"
exit $status
