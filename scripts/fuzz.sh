#!/usr/bin/env bash
# Fuzzes the engine with the libFuzzer targets of fuzz/.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]      (default: all, 600)
#
# Installs clang and OpenSSL's headers when they are missing, builds the
# `fuzz` preset, and runs the targets in parallel on the machine's cores:
# one target gets them all; with all targets each gets its share (at least
# one process) and every target runs for SECONDS of wall-clock time. A
# process that finds a crash, a timeout or a memory blow-up is started
# again until the time is up, so one finding does not end the run.
#
# Everything a run makes goes into one findings folder, named at the end:
#   <target>/crash-*, timeout-*, oom-*, slow-unit-*   the findings
#   <target>/new/                                    inputs found this run
#   <target>/log-*.txt, cpu-*.txt                    the fuzzers' output
#                                                    and processor time
#   summary.txt                                      per target: runs,
#                                                    executions, exec/s
#                                                    (wall clock and per
#                                                    processor second),
#                                                    coverage, findings
# The new inputs that reach new edges are merged (minimised, -merge=1) into
# the committed corpus fuzz/corpus/<target>. A finding becomes a corpus
# file only with its fix: copy it into fuzz/corpus/<target> then, so the
# replay test fuzz.replay.<target> keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

targets_all=(extract_archive block_header comment lz_decoder filter_machine ppmd
             script language html_text aes_kdf vekpack_round_trip)
which=${1:-all}
seconds=${2:-600}
if [ "$which" = all ]; then
  targets=("${targets_all[@]}")
elif [[ " ${targets_all[*]} " == *" $which "* ]]; then
  targets=("$which")
else
  echo "unknown target '$which'; one of: all ${targets_all[*]}" >&2
  exit 2
fi
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || { echo "SECONDS must be a positive number" >&2; exit 2; }

# ---- Tools
packages=(clang libssl-dev cmake make ccache)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---- Build
cores=$(nproc)
cmake --preset fuzz -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build --preset fuzz -j"$cores" --target "${targets[@]/#/fuzz_}"
bin=build/fuzz/fuzz

# ---- Run
findings=$PWD/build/fuzz-findings/$(date +%Y%m%d-%H%M%S)
mkdir -p "$findings"
share=$(( cores / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1

# Inputs are capped per target: archives and packed streams need room, the
# rest is faster small.
max_len_of() {
  case $1 in
    extract_archive|block_header|comment) echo 65536 ;;
    lz_decoder|ppmd) echo 32768 ;;
    vekpack_round_trip) echo 16384 ;;
    *) echo 4096 ;;
  esac
}
dict_of() {
  if [ -f "fuzz/$1.dict" ]; then echo "-dict=fuzz/$1.dict"; fi
}

# run_timed FILE COMMAND...: runs it, writing its processor seconds to FILE.
run_timed() {
  local out=$1
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %U+%S -o "$out" "$@"
  else
    "$@"
  fi
}

# One worker: runs the fuzzer again after each finding until the deadline.
worker() {
  local target=$1 number=$2 deadline=$3
  local dir=$findings/$target run=0
  while :; do
    local left=$(( deadline - $(date +%s) ))
    [ "$left" -gt 2 ] || break
    run=$((run + 1))
    # Standard output is closed: the targets that extract would fill it.
    # The processor time each run used goes to cpu-*.txt (GNU time, when
    # there is one): on a busy machine exec/s of the wall clock says
    # little, executions per processor second say how fast a target is.
    run_timed "$dir/cpu-$number-$run.txt" "$bin/fuzz_$target" "$dir/new" "fuzz/corpus/$target" $(dict_of "$target") \
      -max_len="$(max_len_of "$target")" -max_total_time="$left" -timeout=60 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/" -print_final_stats=1 -close_fd_mask=1 \
      >"$dir/log-$number-$run.txt" 2>&1 || true
  done
}

deadline=$(( $(date +%s) + seconds ))
echo "Fuzzing ${targets[*]} for $seconds s each ($share process(es) per target on $cores cores)"
echo "Findings: $findings"
pids=()
# Interrupted, the whole process group stops: workers and their fuzzers.
trap 'trap - INT TERM; kill 0' INT TERM
for target in "${targets[@]}"; do
  mkdir -p "$findings/$target/new"
  for number in $(seq 1 "$share"); do
    worker "$target" "$number" "$deadline" &
    pids+=($!)
  done
done
wait "${pids[@]}"

# ---- Merge and report
summary=$findings/summary.txt
printf '%-20s %5s %12s %8s %10s %7s %7s %s\n' target runs executions exec/s exec/cpu-s cov ft findings >"$summary"
for target in "${targets[@]}"; do
  dir=$findings/$target
  # Only inputs that reach new edges are taken (hit counts are not
  # compared), which keeps the committed corpus small.
  "$bin/fuzz_$target" -merge=1 -use_counters=0 -max_len="$(max_len_of "$target")" -close_fd_mask=1 -timeout=60 \
    "fuzz/corpus/$target" "$dir/new" >"$dir/merge.txt" 2>&1 || echo "merge of $target failed: see $dir/merge.txt"
  runs=$(ls "$dir"/log-*.txt 2>/dev/null | wc -l)
  executions=$(cat "$dir"/log-*.txt | awk '/stat::number_of_executed_units/ {sum += $2} END {print sum + 0}')
  # Coverage: the highest cov and ft any run reached.
  cov=$(cat "$dir"/log-*.txt | grep -o 'cov: [0-9]*' | awk '{if ($2 > max) max = $2} END {print max + 0}')
  ft=$(cat "$dir"/log-*.txt | grep -o 'ft: [0-9]*' | awk '{if ($2 > max) max = $2} END {print max + 0}')
  found=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  slow=$(find "$dir" -maxdepth 1 -type f -name 'slow-unit-*' | wc -l)
  cpu=$(cat "$dir"/cpu-*.txt 2>/dev/null | grep -E '^[0-9.]+\+[0-9.]+$' | tr '+' ' ' | awk '{sum += $1 + $2} END {print sum + 0}')
  per_cpu=$(awk -v e="$executions" -v c="$cpu" 'BEGIN {print (c > 0 ? int(e / c) : "-")}')
  printf '%-20s %5s %12s %8s %10s %7s %7s %s\n' "$target" "$runs" "$executions" $(( executions / seconds )) \
    "$per_cpu" "$cov" "$ft" "$found (slow units: $slow)" >>"$summary"
done
cat "$summary"
echo "Findings folder: $findings"
