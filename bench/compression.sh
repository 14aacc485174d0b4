#!/usr/bin/env bash
# The compression benchmark: builds a corpus from files every Debian 12
# build machine has plus fixed-seed synthetic data, then measures in one run
# on the same bytes:
#   - archive size: vekpack at every level (and solid at the default level)
#     against gzip -9 and xz -6 of a tar of the corpus;
#   - packing speed: vekpack a at the default level against gzip -9;
#   - extraction speed: vekpack t (decoding and CRC check of every file)
#     against gzip -d and xz -d, in corpus bytes per CPU second;
#   - peak memory of the extraction;
#   - executables (the corpus's programs alone): archive size with and
#     without the E8E9 filter against xz -6 and xz --x86, and extraction of
#     the filtered archive against the unfiltered one and xz -d of the
#     x86-filtered one;
#   - the other filters (RGB, Delta, Audio) on generated pictures, sound and
#     records outside the corpus: each file's size with and without them;
#   - PPMd on the text part (licenses, C headers, synthetic text): archive
#     size at the defaults and at the best order and memory of a small
#     search against xz -9e (file by file against xz -9e of each file, solid
#     against xz -9e of one tar), extraction speed against bzip2 -d, and peak
#     extraction memory against the model's size.
# It ends with " ratio " lines, which bench/run.sh repeats in its summary.
#
#   bench/compression.sh BUILD_FOLDER
# The build folder must hold apps/vekpack/vekpack, bench/measure_command and
# bench/synthetic_corpus (bench/run.sh builds them). VEK_BENCH_REPEAT sets
# how often each timed command runs (default 3; the fastest run counts).
set -euo pipefail

build=${1:?usage: bench/compression.sh BUILD_FOLDER}
build=$(cd "$build" && pwd)
# The Windows modules' build folders, by default those of scripts/build-all.sh.
root=$(cd "$(dirname "$0")/.." && pwd)
win32Build=${VEK_WIN32_BUILD_DIR:-$root/build/mingw-i686}
win64Build=${VEK_WIN64_BUILD_DIR:-$root/build/mingw-x86_64}
vekpack=$build/apps/vekpack/vekpack
measure=$build/bench/measure_command
synthetic=$build/bench/synthetic_corpus
repeat=${VEK_BENCH_REPEAT:-3}
work=$build/compression-bench
for tool in "$vekpack" "$measure" "$synthetic"; do
  [ -x "$tool" ] || { echo "missing $tool: build the target vek_benchmarks first" >&2; exit 2; }
done

# ---- The corpus. Files that are missing are named and left out.
rm -rf "$work"
mkdir -p "$work/corpus/text/licenses" "$work/corpus/text/include" "$work/corpus/programs" \
  "$work/corpus/compressed" "$work/corpus/synthetic" "$work/media"
corpus=$work/corpus
missing=()
copy() {  # copy SOURCE TARGET_FOLDER [NAME]
  if [ -f "$1" ]; then cp -L "$1" "$2/${3:-$(basename "$1")}"; else missing+=("$1"); fi
}
for file in /usr/share/common-licenses/*; do copy "$file" "$corpus/text/licenses"; done
# The C headers of the packages every build machine has (g++ brings libc6-dev
# and libcrypt-dev, the build needs zlib1g-dev), not whatever other -dev
# packages a machine happens to carry.
headers=$(dpkg-query -L libc6-dev libcrypt-dev zlib1g-dev 2>/dev/null | grep -E '^/usr/include/[^/]+\.h$' | sort -u) ||
  missing+=("/usr/include/*.h (dpkg-query found none of libc6-dev libcrypt-dev zlib1g-dev)")
for file in $headers; do copy "$file" "$corpus/text/include"; done
for program in /usr/bin/bash /usr/bin/perl /usr/bin/ls /usr/bin/cp /usr/bin/sort /usr/bin/tar /usr/bin/grep \
  /usr/bin/sed /usr/bin/find /usr/lib/x86_64-linux-gnu/libstdc++.so.6; do
  copy "$program" "$corpus/programs"
done
# The Windows module itself, a 32-bit PE program (scripts/build-all.sh builds it).
windowsModule=$win32Build/apps/sfx-win32/veksfx.exe
copy "$windowsModule" "$corpus/programs" veksfx-win32.exe
for package in bash coreutils dpkg findutils gcc-12 grep gzip make sed tar; do
  copy "/usr/share/doc/$package/changelog.gz" "$corpus/compressed" "$package.changelog.gz"
done
copy /usr/share/doc/libc6/NEWS.gz "$corpus/compressed" libc6.NEWS.gz
copy /usr/share/doc/binutils/changelog.Debian.gz "$corpus/compressed" binutils.changelog.Debian.gz
"$synthetic" "$corpus/synthetic" "$work/media"

bytesOf() { find "$1" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum + 0 }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1000000 }'; }
total=$(bytesOf "$corpus")
files=$(find "$corpus" -type f | wc -l)
echo "Corpus: $files files, $(mb "$total") MB: text $(mb "$(bytesOf "$corpus/text")") MB," \
  "programs $(mb "$(bytesOf "$corpus/programs")") MB, already compressed $(mb "$(bytesOf "$corpus/compressed")") MB," \
  "synthetic $(mb "$(bytesOf "$corpus/synthetic")") MB"
for file in "${missing[@]}"; do echo "  (not on this machine, left out: $file)"; done

# ---- Measuring. run NAME [measure options] -- COMMAND...: sets NAME_cpu, NAME_rss.
run() {
  local name=$1
  shift
  local line
  line=$("$measure" "$@" 2>/dev/null) || { echo "failed: ${*}" >&2; exit 1; }
  read -r _ cpu _ _ _ rss _ _ <<<"$line"
  printf -v "${name}_cpu" '%s' "$cpu"
  printf -v "${name}_rss" '%s' "$rss"
}
sizeOf() { stat -c %s "$1"; }
rate() { awk -v b="$total" -v s="$1" 'BEGIN { printf "%.1f", (s > 0 ? b / s / 1000000 : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# Sizes get a third decimal, so that a ratio just above a target never reads as on it.
sizeRatio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

cd "$work"
tar -cf corpus.tar corpus
run gzip_pack --repeat "$repeat" --in corpus.tar --out corpus.tar.gz -- gzip -9 -c
run xz_pack --repeat 1 --in corpus.tar --out corpus.tar.xz -- xz -6 -T1 -c
for level in 1 2 3 4 5; do
  rm -f "m$level.vek"
  runs=1
  [ "$level" = 3 ] && runs=$repeat
  run "vek${level}_pack" --repeat "$runs" --out /dev/null -- "$vekpack" a -m"$level" "m$level.vek" corpus
done
run vek_solid_pack --repeat 1 --out /dev/null -- "$vekpack" a -s solid.vek corpus

run vek_test --repeat "$repeat" --out /dev/null -- "$vekpack" t m3.vek
run gzip_test --repeat "$repeat" --in corpus.tar.gz --out /dev/null -- gzip -d -c
run xz_test --repeat "$repeat" --in corpus.tar.xz --out /dev/null -- xz -d -T1 -c

gzipSize=$(sizeOf corpus.tar.gz)
# gzip -9 file by file, as a non-solid archive packs: what each file costs alone.
gzipEachSize=$(find corpus -type f -exec sh -c 'gzip -9 -c "$1" | wc -c' _ {} \; | awk '{ sum += $1 } END { print sum }')
xzSize=$(sizeOf corpus.tar.xz)
echo
echo "Archive size (percent of the corpus; packing speed in corpus MB per CPU second):"
for level in 1 2 3 4 5; do
  size=$(sizeOf "m$level.vek")
  cpu_var="vek${level}_pack_cpu"
  printf '  vekpack a -m%s       %10d bytes  %5.1f %%  %6s MB/s\n' "$level" "$size" \
    "$(awk -v s="$size" -v t="$total" 'BEGIN { print 100 * s / t }')" "$(rate "${!cpu_var}")"
done
size=$(sizeOf solid.vek)
printf '  vekpack a -s        %10d bytes  %5.1f %%  %6s MB/s\n' "$size" \
  "$(awk -v s="$size" -v t="$total" 'BEGIN { print 100 * s / t }')" "$(rate "$vek_solid_pack_cpu")"
printf '  tar | gzip -9       %10d bytes  %5.1f %%  %6s MB/s\n' "$gzipSize" \
  "$(awk -v s="$gzipSize" -v t="$total" 'BEGIN { print 100 * s / t }')" "$(rate "$gzip_pack_cpu")"
printf '  gzip -9 each file   %10d bytes  %5.1f %%\n' "$gzipEachSize" \
  "$(awk -v s="$gzipEachSize" -v t="$total" 'BEGIN { print 100 * s / t }')"
printf '  tar | xz -6         %10d bytes  %5.1f %%  %6s MB/s\n' "$xzSize" \
  "$(awk -v s="$xzSize" -v t="$total" 'BEGIN { print 100 * s / t }')" "$(rate "$xz_pack_cpu")"
echo "Extraction (corpus MB per CPU second; peak resident memory):"
printf '  vekpack t -m3 archive  %7s MB/s  %6.1f MB\n' "$(rate "$vek_test_cpu")" "$(awk -v k="$vek_test_rss" 'BEGIN { print k / 1024 }')"
printf '  gzip -d                %7s MB/s  %6.1f MB\n' "$(rate "$gzip_test_cpu")" "$(awk -v k="$gzip_test_rss" 'BEGIN { print k / 1024 }')"
printf '  xz -d                  %7s MB/s  %6.1f MB\n' "$(rate "$xz_test_cpu")" "$(awk -v k="$xz_test_rss" 'BEGIN { print k / 1024 }')"

# ---- Executables: the programs alone, packed with and without the filter.
programsTotal=$(bytesOf corpus/programs)
programRate() { awk -v b="$programsTotal" -v s="$1" 'BEGIN { printf "%.1f", (s > 0 ? b / s / 1000000 : 0) }'; }
tar -cf programs.tar corpus/programs
run xz_programs --repeat 1 --in programs.tar --out programs.tar.xz -- xz -6 -T1 -c
run xz86_programs --repeat 1 --in programs.tar --out programs.x86.xz -- xz --x86 --lzma2=preset=6 -T1 -c
rm -f programs.vek programs-unfiltered.vek
"$vekpack" a programs.vek corpus/programs >/dev/null
"$vekpack" a --no-filters programs-unfiltered.vek corpus/programs >/dev/null
run vek_programs_test --repeat "$repeat" --out /dev/null -- "$vekpack" t programs.vek
run vek_programs_unfiltered_test --repeat "$repeat" --out /dev/null -- "$vekpack" t programs-unfiltered.vek
run xz86_programs_test --repeat "$repeat" --in programs.x86.xz --out /dev/null -- xz -d -T1 -c
filteredSize=$(sizeOf programs.vek)
unfilteredSize=$(sizeOf programs-unfiltered.vek)
xzProgramsSize=$(sizeOf programs.tar.xz)
xz86ProgramsSize=$(sizeOf programs.x86.xz)
pct() { awk -v s="$1" -v t="$programsTotal" 'BEGIN { printf "%5.1f", 100 * s / t }'; }
echo "Executables ($(mb "$programsTotal") MB of programs and libraries):"
printf '  vekpack a           %10d bytes  %s %%\n' "$filteredSize" "$(pct "$filteredSize")"
printf '  vekpack a --no-filters %7d bytes  %s %%\n' "$unfilteredSize" "$(pct "$unfilteredSize")"
printf '  tar | xz -6         %10d bytes  %s %%\n' "$xzProgramsSize" "$(pct "$xzProgramsSize")"
printf '  tar | xz --x86 -6   %10d bytes  %s %%\n' "$xz86ProgramsSize" "$(pct "$xz86ProgramsSize")"
printf '  vekpack t (filtered)   %7s MB/s\n' "$(programRate "$vek_programs_test_cpu")"
printf '  vekpack t (unfiltered) %7s MB/s\n' "$(programRate "$vek_programs_unfiltered_test_cpu")"
printf '  xz -d (x86)            %7s MB/s\n' "$(programRate "$xz86_programs_test_cpu")"

# ---- The other filters, on generated files of their kinds (not part of
# the corpus above): each file packed on its own with and without filters.
echo "Filters on generated files (each packed alone):"
for file in media/*; do
  name=$(basename "$file")
  rm -f media.vek media-unfiltered.vek
  "$vekpack" a media.vek "$file" >/dev/null
  "$vekpack" a --no-filters media-unfiltered.vek "$file" >/dev/null
  with=$(sizeOf media.vek)
  without=$(sizeOf media-unfiltered.vek)
  printf '  %-12s %9d bytes: %9d with filters, %9d without, %5.1f %% smaller\n' "$name" "$(sizeOf "$file")" \
    "$with" "$without" "$(awk -v a="$with" -v b="$without" 'BEGIN { print 100 * (b - a) / b }')"
done

# ---- The parts side by side: text, executables and the whole (mixed)
# corpus, each packed by vekpack at -m1, -m3, -m5 and -s and by gzip -6,
# gzip -9, xz -6 and zstd -19 (a tar of the part, single-threaded); the -m3
# archive extracted by vekpack t against gzip -d, libdeflate-gunzip, xz -d
# and zstd -d of those. Throughput in part bytes per CPU second. A tool that
# is not installed is named and left out.
tools=()
for tool in zstd libdeflate-gunzip; do
  command -v "$tool" >/dev/null && tools+=("$tool") || echo "  ($tool is not installed: its rows are left out)"
done
has() { [[ " ${tools[*]} " == *" $1 "* ]]; }
partRate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", (s > 0 ? b / s / 1000000 : 0) }'; }
partRow() {  # partRow LABEL BYTES FILE CPU PART_BYTES
  printf '    %-22s %10d bytes  %5.1f %%  %7s MB/s\n' "$1" "$(sizeOf "$3")" \
    "$(awk -v s="$(sizeOf "$3")" -v t="$5" 'BEGIN { print 100 * s / t }')" "$(partRate "$5" "$4")"
}
memMb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# partTable NAME PATH...: prints the part's table and sets NAME_vek_cpu,
# NAME_gzip_cpu and NAME_deflate_cpu for the summary lines.
partTable() {
  local name=$1
  shift
  local bytes=0 path
  for path in "$@"; do bytes=$((bytes + $(bytesOf "$path"))); done
  tar -cf "part-$name.tar" "$@"
  rm -f "part-$name-m1.vek" "part-$name-m3.vek" "part-$name-m5.vek" "part-$name-s.vek"
  for level in 1 3 5; do
    run p_m$level --repeat 1 --out /dev/null -- "$vekpack" a -m$level "part-$name-m$level.vek" "$@"
  done
  run p_s --repeat 1 --out /dev/null -- "$vekpack" a -s "part-$name-s.vek" "$@"
  # One thread, as xz -6 -T1 and gzip run: the packing speed targets compare CPU time on one core.
  for level in 1 3; do
    rm -f "part-$name-m$level-t1.vek"
    run p_m${level}t1 --repeat 1 --out /dev/null -- "$vekpack" a -T1 -m$level "part-$name-m$level-t1.vek" "$@"
  done
  run p_gz6 --repeat 1 --in "part-$name.tar" --out "part-$name.6.gz" -- gzip -6 -c
  run p_gz9 --repeat 1 --in "part-$name.tar" --out "part-$name.9.gz" -- gzip -9 -c
  run p_xz --repeat 1 --in "part-$name.tar" --out "part-$name.xz" -- xz -6 -T1 -c
  has zstd && run p_zstd --repeat 1 --in "part-$name.tar" --out "part-$name.zst" -- zstd -19 -T1 -q -c
  echo "  $name ($(mb "$bytes") MB, $# paths): archive size, packing speed"
  partRow "vekpack a -m1" "$bytes" "part-$name-m1.vek" "$p_m1_cpu" "$bytes"
  partRow "vekpack a -m3" "$bytes" "part-$name-m3.vek" "$p_m3_cpu" "$bytes"
  partRow "vekpack a -m5" "$bytes" "part-$name-m5.vek" "$p_m5_cpu" "$bytes"
  partRow "vekpack a -s" "$bytes" "part-$name-s.vek" "$p_s_cpu" "$bytes"
  partRow "vekpack a -T1 -m1" "$bytes" "part-$name-m1-t1.vek" "$p_m1t1_cpu" "$bytes"
  partRow "vekpack a -T1 -m3" "$bytes" "part-$name-m3-t1.vek" "$p_m3t1_cpu" "$bytes"
  partRow "tar | gzip -6" "$bytes" "part-$name.6.gz" "$p_gz6_cpu" "$bytes"
  partRow "tar | gzip -9" "$bytes" "part-$name.9.gz" "$p_gz9_cpu" "$bytes"
  partRow "tar | xz -6" "$bytes" "part-$name.xz" "$p_xz_cpu" "$bytes"
  has zstd && partRow "tar | zstd -19" "$bytes" "part-$name.zst" "$p_zstd_cpu" "$bytes"
  echo "  $name: extraction speed, peak memory"
  extractRow() {  # extractRow LABEL VAR
    local cpu="${2}_cpu" rss="${2}_rss"
    printf '    %-22s %7s MB/s  %6s MB\n' "$1" "$(partRate "$bytes" "${!cpu}")" "$(memMb "${!rss}")"
  }
  run p_vt --repeat "$repeat" --out /dev/null -- "$vekpack" t "part-$name-m3.vek"
  extractRow "vekpack t (-m3)" p_vt
  run p_gd --repeat "$repeat" --in "part-$name.9.gz" --out /dev/null -- gzip -d -c
  extractRow "gzip -d" p_gd
  p_ld_cpu=0
  if has libdeflate-gunzip; then
    run p_ld --repeat "$repeat" --in "part-$name.9.gz" --out /dev/null -- libdeflate-gunzip -c
    extractRow "libdeflate-gunzip" p_ld
  fi
  run p_xd --repeat "$repeat" --in "part-$name.xz" --out /dev/null -- xz -d -T1 -c
  extractRow "xz -d" p_xd
  if has zstd; then
    run p_zd --repeat "$repeat" --in "part-$name.zst" --out /dev/null -- zstd -d -q -c
    extractRow "zstd -d" p_zd
  fi
  printf -v "${name}_vek_cpu" '%s' "$p_vt_cpu"
  printf -v "${name}_gzip_cpu" '%s' "$p_gd_cpu"
  printf -v "${name}_deflate_cpu" '%s' "$p_ld_cpu"
  printf -v "${name}_bytes" '%s' "$bytes"
  printf -v "${name}_m1t1_cpu" '%s' "$p_m1t1_cpu"
  printf -v "${name}_m3t1_cpu" '%s' "$p_m3t1_cpu"
  printf -v "${name}_gz6_cpu" '%s' "$p_gz6_cpu"
  printf -v "${name}_xz_cpu" '%s' "$p_xz_cpu"
  printf -v "${name}_m1t1_size" '%s' "$(sizeOf "part-$name-m1-t1.vek")"
  printf -v "${name}_gz6_size" '%s' "$(sizeOf "part-$name.6.gz")"
}
echo "The parts (size in percent of the part; speeds in part MB per CPU second):"
partTable text corpus/text corpus/synthetic/text.txt
partTable executables corpus/programs
partTable mixed corpus

# Many small files: the text part cut into 10,000 files of equal share,
# packed file by file; gzip and libdeflate decompress a tar of the same tree.
mkdir -p small
cat corpus/text/licenses/* corpus/text/include/* corpus/synthetic/text.txt >small.all
split -n 10000 -a 4 -d small.all small/f
rm -f small.all
partTable small small

# Module sizes: the Linux module and the Windows ones when they are built
# (VEK_WIN32_BUILD_DIR and VEK_WIN64_BUILD_DIR name their build folders).
echo "Module sizes:"
moduleRow() {  # moduleRow LABEL FILE
  if [ -f "$2" ]; then printf '  %-24s %8d bytes\n' "$1" "$(sizeOf "$2")"; else echo "  $1: not built"; fi
}
moduleRow "Linux module" "$build/apps/sfx-console/veksfx"
moduleRow "Windows i686 module" "$win32Build/apps/sfx-win32/veksfx.exe"
moduleRow "Windows x86_64 module" "$win64Build/apps/sfx-win32/veksfx.exe"

echo
vekSize=$(sizeOf m3.vek)
echo "Archive size -m3: vek $(mb "$vekSize") MB, gzip -9 $(mb "$gzipSize") MB, ratio $(sizeRatio "$vekSize" "$gzipSize")x (target: 0.900x or less)"
solidSize=$(sizeOf solid.vek)
echo "Archive size -s (solid, default level): vek $(mb "$solidSize") MB, gzip -9 $(mb "$gzipSize") MB, ratio $(sizeRatio "$solidSize" "$gzipSize")x"
echo "Archive size -m3, file by file: vek $(mb "$vekSize") MB, gzip -9 each file $(mb "$gzipEachSize") MB, ratio $(sizeRatio "$vekSize" "$gzipEachSize")x"
echo "Archive size -m3: vek $(mb "$vekSize") MB, xz -6 $(mb "$xzSize") MB, ratio $(sizeRatio "$vekSize" "$xzSize")x"
echo "Extraction speed: vek $(rate "$vek_test_cpu") MB/s, gzip -d $(rate "$gzip_test_cpu") MB/s, ratio $(ratio "$gzip_test_cpu" "$vek_test_cpu")x (target: 1.0x or more)"
echo "Extraction speed: vek $(rate "$vek_test_cpu") MB/s, xz -d $(rate "$xz_test_cpu") MB/s, ratio $(ratio "$xz_test_cpu" "$vek_test_cpu")x"
echo "Packing speed -m3: vek $(rate "$vek3_pack_cpu") MB/s, gzip -9 $(rate "$gzip_pack_cpu") MB/s, ratio $(ratio "$gzip_pack_cpu" "$vek3_pack_cpu")x"
echo "Executables: vek $(mb "$filteredSize") MB with filters, $(mb "$unfilteredSize") MB without, ratio $(sizeRatio "$filteredSize" "$unfilteredSize")x"
echo "Executables: vek $(mb "$filteredSize") MB, xz --x86 -6 $(mb "$xz86ProgramsSize") MB, ratio $(sizeRatio "$filteredSize" "$xz86ProgramsSize")x"
echo "Executables extraction: vek $(programRate "$vek_programs_test_cpu") MB/s, xz -d (x86) $(programRate "$xz86_programs_test_cpu") MB/s, ratio $(ratio "$xz86_programs_test_cpu" "$vek_programs_test_cpu")x"
echo "Executables extraction: vek $(programRate "$vek_programs_test_cpu") MB/s with filters, $(programRate "$vek_programs_unfiltered_test_cpu") MB/s without, ratio $(ratio "$vek_programs_unfiltered_test_cpu" "$vek_programs_test_cpu")x"

for part in text executables mixed small; do
  vc="${part}_vek_cpu" gc="${part}_gzip_cpu" dc="${part}_deflate_cpu" bc="${part}_bytes"
  echo "Extraction speed, $part: vek $(partRate "${!bc}" "${!vc}") MB/s, gzip -d $(partRate "${!bc}" "${!gc}") MB/s, ratio $(ratio "${!gc}" "${!vc}")x (target: 3.0x or more)"
  has libdeflate-gunzip &&
    echo "Extraction speed, $part: vek $(partRate "${!bc}" "${!vc}") MB/s, libdeflate-gunzip $(partRate "${!bc}" "${!dc}") MB/s, ratio $(ratio "${!dc}" "${!vc}")x (target: 1.5x or more)"
done
for part in text executables mixed; do
  bc="${part}_bytes" m3="${part}_m3t1_cpu" xc="${part}_xz_cpu" m1="${part}_m1t1_cpu" g6="${part}_gz6_cpu"
  m1s="${part}_m1t1_size" g6s="${part}_gz6_size"
  echo "Packing speed -T1 -m3, $part: vek $(partRate "${!bc}" "${!m3}") MB/s, xz -6 -T1 $(partRate "${!bc}" "${!xc}") MB/s, ratio $(ratio "${!xc}" "${!m3}")x (target: 1.0x or more)"
  echo "Packing speed -T1 -m1, $part: vek $(partRate "${!bc}" "${!m1}") MB/s, gzip -6 $(partRate "${!bc}" "${!g6}") MB/s, ratio $(ratio "${!g6}" "${!m1}")x (target: 1.0x or more)"
  echo "Archive size -m1, $part: vek $(mb "${!m1s}") MB, gzip -6 $(mb "${!g6s}") MB, ratio $(sizeRatio "${!m1s}" "${!g6s}")x (target: 1.0x or less)"
done
echo "Extraction memory: vek $(awk -v k="$vek_test_rss" 'BEGIN { printf "%.1f", k / 1024 }') MB, limit 16 MB, ratio $(ratio "$vek_test_rss" 16384)x (target: below 1.0x)"

# ---- PPMd on the text part of the corpus: the licenses, the C headers and
# the synthetic text. xz -9e and bzip2 -9 pack one tar of the same files.
echo
textPaths=(corpus/text corpus/synthetic/text.txt)
textTotal=$(( $(bytesOf corpus/text) + $(sizeOf corpus/synthetic/text.txt) ))
textRate() { awk -v b="$textTotal" -v s="$1" 'BEGIN { printf "%.1f", (s > 0 ? b / s / 1000000 : 0) }'; }
tar -cf text.tar "${textPaths[@]}"
run xz9e_pack --repeat 1 --in text.tar --out text.tar.xz -- xz -9e -T1 -c
run bzip2_pack --repeat 1 --in text.tar --out text.tar.bz2 -- bzip2 -9 -c
rm -f ppmd.vek ppmd-solid.vek
run ppmd_pack --repeat 1 --out /dev/null -- "$vekpack" a --method ppmd ppmd.vek "${textPaths[@]}"
run ppmd_solid_pack --repeat 1 --out /dev/null -- "$vekpack" a -s --method ppmd ppmd-solid.vek "${textPaths[@]}"

# The best order and memory: solid archives over a small grid (each model
# size is also the memory extraction needs).
bestSize=0 bestOrder=6 bestMemory=16
for order in 4 6 8 10 12 16 25; do
  for memory in 16 64 256; do
    rm -f search.vek
    "$vekpack" a -s --method ppmd --ppmd-order "$order" --ppmd-mem "$memory" search.vek "${textPaths[@]}" >/dev/null
    size=$(sizeOf search.vek)
    if [ "$bestSize" = 0 ] || [ "$size" -lt "$bestSize" ]; then
      bestSize=$size bestOrder=$order bestMemory=$memory
      mv search.vek ppmd-best.vek
    fi
  done
done
rm -f search.vek

run ppmd_test --repeat "$repeat" --out /dev/null -- "$vekpack" t ppmd.vek
run ppmd_best_test --repeat "$repeat" --out /dev/null -- "$vekpack" t ppmd-best.vek
run bzip2_test --repeat "$repeat" --in text.tar.bz2 --out /dev/null -- bzip2 -d -c
run xz9e_test --repeat "$repeat" --in text.tar.xz --out /dev/null -- xz -d -T1 -c

xz9eSize=$(sizeOf text.tar.xz)
# xz -9e file by file, as the non-solid PPMd archive packs: what each file costs alone.
xz9eEachSize=$(find "${textPaths[@]}" -type f -exec sh -c 'xz -9e -T1 -c "$1" | wc -c' _ {} \; | awk '{ sum += $1 } END { print sum }')
bzip2Size=$(sizeOf text.tar.bz2)
ppmdSize=$(sizeOf ppmd.vek)
ppmdSolidSize=$(sizeOf ppmd-solid.vek)
textPercent() { awk -v s="$1" -v t="$textTotal" 'BEGIN { print 100 * s / t }'; }
echo "PPMd on the text part ($(mb "$textTotal") MB; packing speed in text MB per CPU second):"
printf '  vekpack a --method ppmd        %10d bytes  %5.1f %%  %6s MB/s\n' "$ppmdSize" "$(textPercent "$ppmdSize")" \
  "$(textRate "$ppmd_pack_cpu")"
printf '  vekpack a -s --method ppmd     %10d bytes  %5.1f %%  %6s MB/s\n' "$ppmdSolidSize" \
  "$(textPercent "$ppmdSolidSize")" "$(textRate "$ppmd_solid_pack_cpu")"
printf '  best: -s order %-2s memory %-3s  %10d bytes  %5.1f %%\n' "$bestOrder" "$bestMemory" "$bestSize" \
  "$(textPercent "$bestSize")"
printf '  tar | xz -9e                   %10d bytes  %5.1f %%  %6s MB/s\n' "$xz9eSize" "$(textPercent "$xz9eSize")" \
  "$(textRate "$xz9e_pack_cpu")"
printf '  xz -9e each file               %10d bytes  %5.1f %%\n' "$xz9eEachSize" "$(textPercent "$xz9eEachSize")"
printf '  tar | bzip2 -9                 %10d bytes  %5.1f %%  %6s MB/s\n' "$bzip2Size" "$(textPercent "$bzip2Size")" \
  "$(textRate "$bzip2_pack_cpu")"
echo "Extraction of the text part (text MB per CPU second; peak resident memory):"
printf '  vekpack t PPMd (16 MB model)   %7s MB/s  %6.1f MB\n' "$(textRate "$ppmd_test_cpu")" \
  "$(awk -v k="$ppmd_test_rss" 'BEGIN { print k / 1024 }')"
printf '  vekpack t PPMd best (%3s MB)   %7s MB/s  %6.1f MB\n' "$bestMemory" "$(textRate "$ppmd_best_test_cpu")" \
  "$(awk -v k="$ppmd_best_test_rss" 'BEGIN { print k / 1024 }')"
printf '  bzip2 -d                       %7s MB/s  %6.1f MB\n' "$(textRate "$bzip2_test_cpu")" \
  "$(awk -v k="$bzip2_test_rss" 'BEGIN { print k / 1024 }')"
printf '  xz -d                          %7s MB/s  %6.1f MB\n' "$(textRate "$xz9e_test_cpu")" \
  "$(awk -v k="$xz9e_test_rss" 'BEGIN { print k / 1024 }')"

echo
echo "PPMd size, text, file by file: vek $(mb "$ppmdSize") MB, xz -9e each file $(mb "$xz9eEachSize") MB, ratio $(sizeRatio "$ppmdSize" "$xz9eEachSize")x (target: 0.900x or less)"
echo "PPMd size -s, text: vek $(mb "$ppmdSolidSize") MB, xz -9e $(mb "$xz9eSize") MB, ratio $(sizeRatio "$ppmdSolidSize" "$xz9eSize")x (target: 0.900x or less)"
echo "PPMd size, text, file by file against one tar: vek $(mb "$ppmdSize") MB, xz -9e $(mb "$xz9eSize") MB, ratio $(sizeRatio "$ppmdSize" "$xz9eSize")x"
echo "PPMd size -s order $bestOrder memory $bestMemory, text: vek $(mb "$bestSize") MB, xz -9e $(mb "$xz9eSize") MB, ratio $(sizeRatio "$bestSize" "$xz9eSize")x (target: 0.900x or less)"
echo "PPMd extraction speed, text: vek $(textRate "$ppmd_test_cpu") MB/s, bzip2 -d $(textRate "$bzip2_test_cpu") MB/s, ratio $(ratio "$bzip2_test_cpu" "$ppmd_test_cpu")x (target: 1.0x or more)"
echo "PPMd extraction speed order $bestOrder memory $bestMemory, text: vek $(textRate "$ppmd_best_test_cpu") MB/s, bzip2 -d $(textRate "$bzip2_test_cpu") MB/s, ratio $(ratio "$bzip2_test_cpu" "$ppmd_best_test_cpu")x"
echo "PPMd extraction memory: vek $(awk -v k="$ppmd_test_rss" 'BEGIN { printf "%.1f", k / 1024 }') MB, model 16 MB + 16 MB, ratio $(ratio "$ppmd_test_rss" $(((16 + 16) * 1024)))x (target: 1.0x or less)"
echo "PPMd extraction memory, memory $bestMemory: vek $(awk -v k="$ppmd_best_test_rss" 'BEGIN { printf "%.1f", k / 1024 }') MB, model $bestMemory MB + 16 MB, ratio $(ratio "$ppmd_best_test_rss" $(((bestMemory + 16) * 1024)))x (target: 1.0x or less)"
