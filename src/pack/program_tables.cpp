// Finding the record tables of ELF programs from their headers.
#include "pack/program_tables.h"

#include <string.h>

#include <algorithm>

#include "pack/lz_encoder.h"

namespace vek::pack {

namespace {

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t read64(const uint8_t* p) { return read32(p) | static_cast<uint64_t>(read32(p + 4)) << 32; }

constexpr uint32_t sectionHash = 5;
constexpr uint32_t sectionNoBits = 8;
constexpr uint32_t sectionGnuHash = 0x6FFFFFF6;
constexpr uint64_t flagExecutable = 0x4;
constexpr uint64_t flagMergeOrStrings = 0x10 | 0x20;
constexpr uint32_t segmentUnwindLookup = 0x6474E550;
constexpr uint32_t segmentReadOnlyAfterRelocation = 0x6474E552;
constexpr uint32_t widestRecord = 32;

bool isElf(const uint8_t* head, size_t size) {
  // Little-endian only: the filters' numbers are little-endian x86 ones.
  return size >= 64 && memcmp(head, "\x7F" "ELF", 4) == 0 && (head[4] == 1 || head[4] == 2) && head[5] == 1;
}

void addTable(std::vector<FilterRegion>* tables, uint64_t start, uint64_t length, uint32_t width, uint64_t fileSize) {
  if (length < minRecordTable || start > fileSize || fileSize - start < length) return;
  FilterRegion region;
  region.filter = PackFilter::delta;
  region.channels = width;
  region.start = start;
  region.end = start + length;
  region.blockLength = LzEncoder::maxDataFilterBlock / width * width;
  tables->push_back(region);
}

}  // namespace

FileStretch elfSectionTable(const uint8_t* head, size_t size) {
  FileStretch table;
  if (!isElf(head, size)) return table;
  const bool wide = head[4] == 2;
  const uint64_t offset = wide ? read64(head + 40) : read32(head + 32);
  const uint16_t entrySize = read16(head + (wide ? 58 : 46));
  const uint16_t count = read16(head + (wide ? 60 : 48));
  if (offset == 0 || entrySize < (wide ? 64 : 40)) return table;
  table.offset = offset;
  table.size = static_cast<uint64_t>(entrySize) * count;
  return table;
}

std::vector<FilterRegion> elfRecordTables(const uint8_t* head, size_t size, const uint8_t* sections,
                                          size_t sectionsSize, uint64_t fileSize) {
  std::vector<FilterRegion> tables;
  if (!isElf(head, size)) return tables;
  const bool wide = head[4] == 2;
  const uint16_t entrySize = read16(head + (wide ? 58 : 46));
  if (sections != nullptr && entrySize >= (wide ? 64 : 40)) {
    for (size_t at = 0; at <= sectionsSize && sectionsSize - at >= entrySize; at += entrySize) {
      const uint8_t* entry = sections + at;
      const uint32_t type = read32(entry + 4);
      const uint64_t flags = wide ? read64(entry + 8) : read32(entry + 8);
      const uint64_t offset = wide ? read64(entry + 24) : read32(entry + 16);
      const uint64_t length = wide ? read64(entry + 32) : read32(entry + 20);
      const uint64_t recordSize = wide ? read64(entry + 56) : read32(entry + 36);
      if (type == sectionNoBits || (flags & (flagExecutable | flagMergeOrStrings)) != 0) continue;
      if (type == sectionHash || type == sectionGnuHash) {
        addTable(&tables, offset, length, 4, fileSize);
      } else if (recordSize >= 2 && recordSize <= widestRecord) {
        addTable(&tables, offset, length, static_cast<uint32_t>(recordSize), fileSize);
      }
    }
  }
  // Two stretches are no sections of their own type; program headers name
  // them. The unwind lookup table holds, past its 12-byte header, sorted
  // pairs of 4-byte offsets; the part made read-only after relocation
  // holds pointer arrays (constructors, virtual tables, the global offset
  // table) and takes the sections in it along.
  const uint64_t programs = wide ? read64(head + 32) : read32(head + 28);
  const uint16_t programSize = read16(head + (wide ? 54 : 42));
  const uint16_t programCount = read16(head + (wide ? 56 : 44));
  if (programSize >= (wide ? 56 : 32) && programs <= size) {
    for (uint32_t i = 0; i < programCount; i++) {
      const uint64_t at = programs + static_cast<uint64_t>(i) * programSize;
      if (at > size || size - at < programSize) break;
      const uint8_t* entry = head + at;
      const uint32_t type = read32(entry);
      if (type != segmentUnwindLookup && type != segmentReadOnlyAfterRelocation) continue;
      const uint64_t offset = wide ? read64(entry + 8) : read32(entry + 4);
      const uint64_t length = wide ? read64(entry + 32) : read32(entry + 16);
      addTable(&tables, offset, length, type == segmentUnwindLookup ? 8 : (wide ? 8 : 4), fileSize);
    }
  }
  // Of tables that start together the longest comes first; then the first
  // of overlapping tables stays, so sections inside a stretch a program
  // header names go with it.
  std::sort(tables.begin(), tables.end(), [](const FilterRegion& a, const FilterRegion& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::vector<FilterRegion> apart;
  for (const FilterRegion& table : tables) {
    if (apart.empty() || table.start >= apart.back().end) apart.push_back(table);
  }
  return apart;
}

namespace {

// The file offset of length bytes at a PE image's relative address rva:
// inside one section's raw data, or UINT64_MAX.
uint64_t peFileOffset(const uint8_t* head, size_t size, uint64_t sections, uint32_t count, uint32_t rva,
                      uint32_t length) {
  for (uint32_t i = 0; i < count; i++) {
    const uint64_t at = sections + 40ull * i;
    if (at > size || size - at < 40) break;
    const uint32_t address = read32(head + at + 12);
    const uint32_t rawSize = read32(head + at + 16);
    const uint32_t raw = read32(head + at + 20);
    if (rva < address || rva - address >= rawSize) continue;
    if (rawSize - (rva - address) < length) return UINT64_MAX;
    return static_cast<uint64_t>(raw) + (rva - address);
  }
  return UINT64_MAX;
}

}  // namespace

std::vector<FilterRegion> peRecordTables(const uint8_t* head, size_t size, uint64_t fileSize) {
  std::vector<FilterRegion> tables;
  if (size < 0x40 || head[0] != 'M' || head[1] != 'Z') return tables;
  const uint64_t pe = read32(head + 0x3C);
  if (pe > size || size - pe < 24 + 112 || memcmp(head + pe, "PE\0\0", 4) != 0) return tables;
  const uint16_t machine = read16(head + pe + 4);
  const uint16_t sectionCount = read16(head + pe + 6);
  const uint16_t optionalSize = read16(head + pe + 20);
  const uint64_t optional = pe + 24;
  const uint16_t magic = read16(head + optional);
  if (magic != 0x10B && magic != 0x20B) return tables;
  const uint64_t directories = optional + (magic == 0x20B ? 112 : 96);
  const uint32_t directoryCount = read32(head + optional + (magic == 0x20B ? 108 : 92));
  const uint64_t sections = optional + optionalSize;
  // The exception directory of x86-64 programs: 12-byte records of
  // increasing code addresses; the base relocations: 2-byte entries of
  // increasing page offsets.
  const struct {
    uint32_t directory;
    uint32_t width;
  } kinds[] = {{3, 12}, {5, 2}};
  for (const auto& kind : kinds) {
    if (kind.directory == 3 && machine != 0x8664) continue;
    const uint64_t at = directories + 8ull * kind.directory;
    if (kind.directory >= directoryCount || at > size || size - at < 8) continue;
    const uint32_t rva = read32(head + at);
    const uint32_t length = read32(head + at + 4);
    const uint64_t offset = peFileOffset(head, size, sections, sectionCount, rva, length);
    if (offset != UINT64_MAX) addTable(&tables, offset, length, kind.width, fileSize);
  }
  std::sort(tables.begin(), tables.end(),
            [](const FilterRegion& a, const FilterRegion& b) { return a.start < b.start; });
  if (tables.size() == 2 && tables[1].start < tables[0].end) tables.pop_back();
  return tables;
}

}  // namespace vek::pack
