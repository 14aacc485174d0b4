#!/usr/bin/env bash
# Regenerates the seed corpus in fuzz/corpus/<target>/ with our own tools:
# vekpack makes the archives (stored, LZ at several levels, solid, PPMd,
# encrypted data and headers, volumes, a filtered program, a script as the
# comment, a self-extracting image), vek_make_corpus everything else (raw
# packed streams, filter programs, scripts, language blocks, texts, key
# derivation and round-trip inputs, hand-made archives with rare blocks).
#
# Usage: fuzz/make_corpus.sh [BUILD_DIR]     (default build/linux; the two
# programs are built there first). Seeds keep their names, so running it
# again replaces them; inputs the fuzzer added stay.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
cmake --build "$build" -j2 --target vekpack vek_make_corpus
vekpack=$build/apps/vekpack/vekpack
maker=$build/fuzz/vek_make_corpus
corpus=fuzz/corpus

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" sources "$work/src"
"$maker" seeds "$corpus"
# Fixed times, so that the archives change only when the packer does.
find "$work/src" -exec touch -h -d @1700000000 {} +

out=$work/out
mkdir -p "$out"
pack() {  # pack NAME OPTIONS... : the sample files into $out/NAME
  local name=$1
  shift
  "$vekpack" a "$@" "$out/$name" -C "$work/src" docs bin >/dev/null
}
# Encrypted archives hold one file: every header and file has a salt of its
# own, and with more salts than the engine's four cached keys every run of
# the fuzzer would pay a full key derivation for each.
pack_one() {  # pack_one NAME OPTIONS... : one small file into $out/NAME
  local name=$1
  shift
  "$vekpack" a "$@" "$out/$name" -C "$work/src/docs" notes.txt >/dev/null
}
pack stored.vek -m0
pack lz-level1.vek -m1
pack lz-level3.vek
pack lz-level5.vek -m5
pack solid.vek -m3 -s
pack ppmd.vek --method ppmd --ppmd-mem 1 --ppmd-order 4
pack ppmd-solid.vek --method ppmd --ppmd-mem 1 -s
pack no-filters.vek --no-filters
pack_one encrypted-data.vek -pfuzz --format-version 29
pack_one encrypted-headers.vek -hpfuzz
pack script-comment.vek -z "$work/src/script.txt"
pack script-utf16.vek -z "$work/src/script.txt" --comment-utf16
pack volumes.vek -v 1k
# A self-extracting image: program bytes in front of an archive with a script.
{ head -c 2000 /dev/zero | tr '\0' 'M'; cat "$out/script-comment.vek"; } > "$out/sfx-with-script"

for target in extract_archive block_header comment; do
  mkdir -p "$corpus/$target"
  for file in "$out"/*; do
    cp "$file" "$corpus/$target/vekpack-$(basename "$file")"
  done
done
echo "corpus: $(du -sh "$corpus" | cut -f1) in $(find "$corpus" -type f | wc -l) files"
