// The tables of fixed-size records in a program: in ELF files relocations,
// symbols, version and hash tables, pointer arrays and the sorted lookup
// table of its unwind data; in PE files unwind records and relocations.
// Their records repeat the same fields with small steps (increasing
// addresses, the same type and flags), which Delta by the record size
// turns into runs of equal bytes for the LZ coder.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/data_filters.h"

namespace vek::pack {

// Where the section header table lies in the file (size 0 when head holds
// no ELF header or it names no table).
struct FileStretch {
  uint64_t offset = 0;
  uint64_t size = 0;
};
FileStretch elfSectionTable(const uint8_t* head, size_t size);

// Delta regions, by start and not overlapping, for the record tables that
// the section headers (sections: the table's bytes) and the program
// headers in head name: sections of records 2 to 32 bytes wide that hold
// no code, no strings and no mergeable constants, hash tables as 4-byte
// words, the unwind lookup table as pairs of 4-byte words and the part
// made read-only after relocation as pointers; each at least
// minRecordTable bytes and inside the file.
constexpr uint64_t minRecordTable = 512;
std::vector<FilterRegion> elfRecordTables(const uint8_t* head, size_t size, const uint8_t* sections,
                                          size_t sectionsSize, uint64_t fileSize);

// Delta regions for the record tables of a PE program whose headers head
// holds: the exception directory of x86-64 programs (12-byte records) and
// the base relocations (2-byte entries), where the data directories name
// them inside a section's raw data.
std::vector<FilterRegion> peRecordTables(const uint8_t* head, size_t size, uint64_t fileSize);

}  // namespace vek::pack
