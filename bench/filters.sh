#!/usr/bin/env bash
# The filters' part of compression.sh alone, quick enough to run after each
# change to a filter: the corpus's programs packed with and without
# filters against xz --x86, their extraction with and without, and the
# generated pictures, sound and records with and without filters.
#
#   bench/filters.sh BUILD_FOLDER
# The build folder must hold apps/vekpack/vekpack, bench/measure_command and
# bench/synthetic_corpus. VEK_BENCH_REPEAT as in compression.sh.
set -euo pipefail

build=${1:?usage: bench/filters.sh BUILD_FOLDER}
build=$(cd "$build" && pwd)
vekpack=$build/apps/vekpack/vekpack
measure=$build/bench/measure_command
synthetic=$build/bench/synthetic_corpus
repeat=${VEK_BENCH_REPEAT:-3}
work=$build/filters-bench
windowsModule=${VEK_WIN32_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build/mingw-i686}/apps/sfx-win32/veksfx.exe
for tool in "$vekpack" "$measure" "$synthetic"; do
  [ -x "$tool" ] || { echo "missing $tool: build vekpack, measure_command and synthetic_corpus first" >&2; exit 2; }
done

rm -rf "$work"
mkdir -p "$work/programs" "$work/synthetic" "$work/media"
cd "$work"
for program in /usr/bin/bash /usr/bin/perl /usr/bin/ls /usr/bin/cp /usr/bin/sort /usr/bin/tar /usr/bin/grep \
  /usr/bin/sed /usr/bin/find /usr/lib/x86_64-linux-gnu/libstdc++.so.6; do
  if [ -f "$program" ]; then cp -L "$program" programs/; else echo "  (not on this machine, left out: $program)"; fi
done
# The Windows module itself, a 32-bit PE program (scripts/build-all.sh builds it).
if [ -f "$windowsModule" ]; then cp "$windowsModule" programs/veksfx-win32.exe; else echo "  (not built, left out: $windowsModule)"; fi
"$synthetic" synthetic media

cpuOf() { "$measure" --repeat "$repeat" --out /dev/null -- "$@" 2>/dev/null | awk '{ print $2 }'; }
sizeOf() { stat -c %s "$1"; }
total=$(find programs -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum }')
rate() { awk -v b="$total" -v s="$1" 'BEGIN { printf "%.1f", (s > 0 ? b / s / 1000000 : 0) }'; }

tar -cf programs.tar programs
xz --x86 --lzma2=preset=6 -T1 -c programs.tar >programs.x86.xz
"$vekpack" a programs.vek programs >/dev/null
"$vekpack" a --no-filters programs-unfiltered.vek programs >/dev/null
with=$(sizeOf programs.vek)
without=$(sizeOf programs-unfiltered.vek)
xz86=$(sizeOf programs.x86.xz)
withCpu=$(cpuOf "$vekpack" t programs.vek)
withoutCpu=$(cpuOf "$vekpack" t programs-unfiltered.vek)
echo "Executables: vek $with bytes with filters, $without without, $(awk -v a="$with" -v b="$without" \
  'BEGIN { printf "%.1f", 100 * (b - a) / b }') % smaller; ratio to xz --x86 -6 ($xz86 bytes)" \
  "$(awk -v a="$with" -v b="$xz86" 'BEGIN { printf "%.3f", a / b }')x"
echo "Executables extraction: $(rate "$withCpu") MB/s with filters, $(rate "$withoutCpu") MB/s without," \
  "ratio $(awk -v a="$withoutCpu" -v b="$withCpu" 'BEGIN { printf "%.2f", a / b }')x"
for file in media/*; do
  rm -f media.vek media-unfiltered.vek
  "$vekpack" a media.vek "$file" >/dev/null
  "$vekpack" a --no-filters media-unfiltered.vek "$file" >/dev/null
  with=$(sizeOf media.vek)
  without=$(sizeOf media-unfiltered.vek)
  printf '%-12s %9d bytes: %9d with filters, %9d without, %5.1f %% smaller\n' "$(basename "$file")" \
    "$(sizeOf "$file")" "$with" "$without" "$(awk -v a="$with" -v b="$without" 'BEGIN { print 100 * (b - a) / b }')"
done
