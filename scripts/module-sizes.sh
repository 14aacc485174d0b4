#!/usr/bin/env bash
# Where the bytes of the shipped Windows module (i686) go.
#
#   scripts/module-sizes.sh [BUILD_DIR]
#
# Builds the module twice with the i686 toolchain: as shipped (link-time
# optimisation, build/mingw-i686 unless BUILD_DIR is given) for the true
# size and its sections, and once more without link-time optimisation
# (build/module-sizes), whose linker map tells which object each byte of
# code and data comes from. That build is somewhat larger than the shipped
# one, so its table shows shares, not the shipped bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
shipped=${1:-build/mingw-i686}
attributed=build/module-sizes
budget=98304
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

if [ "$shipped" = build/mingw-i686 ]; then
  cmake --preset mingw-i686 "${launcher[@]}" >/dev/null
fi
cmake --build "$shipped" --target veksfx -j2 >/dev/null
cmake -S . -B "$attributed" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DVEK_WERROR=ON -DVEK_SFX_LTO=OFF "${launcher[@]}" >/dev/null
cmake --build "$attributed" --target veksfx -j2 >/dev/null

module=$shipped/apps/sfx-win32/veksfx.exe
size=$(stat -c %s "$module")
echo "i686 module: $size bytes of $budget ($((budget - size)) to spare)"
echo
echo "Sections of $module (bytes of content, before alignment):"
i686-w64-mingw32-objdump -h "$module" |
  while read -r index name bytes _; do
    if [[ $index =~ ^[0-9]+$ ]]; then printf '  %-10s %7d\n' "$name" "$((16#$bytes))"; fi
  done
echo
echo "Without link-time optimisation: $(stat -c %s "$attributed/apps/sfx-win32/veksfx.exe") bytes."
python3 - "$attributed/apps/sfx-win32/veksfx.map" <<'PY'
# Sums the input sections of the linker map by object (archive members by
# their own name, the runtime libraries by library) and by output section.
import collections
import os
import re
import sys

lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().split("\n")
start = next(i for i, line in enumerate(lines) if line.startswith("Linker script and memory map"))
kept = {".text": "code", ".rdata": "constants", ".data": "data", ".eh_frame": "unwind", ".rsrc": "resources",
        ".idata": "imports", ".CRT": "data", ".tls": "data", ".pdata": "unwind", ".xdata": "unwind"}
sizes = collections.defaultdict(lambda: collections.Counter())
output = None
pending = None
entry = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def owner(path):
    path = path.strip()
    member = re.match(r"(.*\.a)\((.*)\)$", path)
    if member:
        library = os.path.basename(member.group(1))
        if library.startswith("libvek_") or library == "objects.a":
            return re.sub(r"\.(cpp|c)\.obj$", "", member.group(2))
        return library
    name = os.path.basename(path)
    if name.endswith(".res") or ".rc." in name:
        return "resources"
    return re.sub(r"\.(cpp|c)\.obj$", "", name)


for line in lines[start:]:
    top = re.match(r"^(\.\S+)\s", line) or re.match(r"^(\.\S+)$", line)
    if top:
        output = top.group(1)
        pending = None
        continue
    if output not in kept:
        continue
    if re.match(r"^ \S+$", line):
        pending = line.strip()
        continue
    match = entry.match(line)
    if match:
        size = int(match.group(3), 16)
        if size and (match.group(1) or pending):
            sizes[owner(match.group(4))][kept[output]] += size
        pending = None

columns = ["code", "constants", "data", "unwind", "imports", "resources"]
print()
print("| Object | " + " | ".join(columns) + " | total |")
print("|---|" + "---:|" * (len(columns) + 1))
rows = sorted(sizes.items(), key=lambda item: -sum(item[1].values()))
totals = collections.Counter()
for name, counts in rows:
    totals.update(counts)
    print("| %s | %s | %d |" % (name, " | ".join(str(counts[c]) for c in columns), sum(counts.values())))
print("| **all** | %s | %d |" % (" | ".join(str(totals[c]) for c in columns), sum(totals.values())))
PY
