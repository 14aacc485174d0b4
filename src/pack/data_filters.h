// The packer's half of the Delta, RGB and Audio filters: which files hold
// pictures, sound or fixed-width records (judged from their content, never
// from their names), and the forward transforms the extractor's filters
// undo.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/filter_code.h"

namespace vek::pack {

// A stretch of a file under one filter. Bytes before start (headers) and
// from end on (chunks after the pixels or samples) go unfiltered; from
// start on, blocks of blockLength bytes (whole rows or frames) follow one
// another, the last one shorter.
struct FilterRegion {
  PackFilter filter = PackFilter::none;
  uint32_t channels = 0;  // Delta and Audio: channels; RGB: bytes per row
  uint64_t start = 0;
  uint64_t end = UINT64_MAX;
  uint32_t blockLength = 0;
};

// How a file is cut into filter blocks: the region of its main filter,
// and for programs the tables of fixed-size records (relocations, symbols,
// hash and lookup tables) that Delta by the record size takes instead,
// sorted by start, none overlapping another.
struct FilterPlan : FilterRegion {
  std::vector<FilterRegion> tables;
};

// RGB or Delta by the pixel or by the row for 24 and 32-bit BMP pictures,
// whichever predicts a sample best (RGB only where rows hold whole threes
// of bytes);
// Audio for 8 and 16-bit PCM WAV sound; Delta for records of 1 to 32 bytes
// whose byte-wise differences are clearly more predictable than the bytes.
// head: the file's first bytes; fileSize: all of it.
FilterPlan chooseDataFilter(const uint8_t* head, size_t size, uint64_t fileSize);

// The plan for a file: E8E9 for x86 code (blocks from the file's start)
// with Delta on the record tables an ELF program's section headers name,
// else one of the above. sectionTable: the bytes of the section header
// table (elfSectionTable) when head does not reach them; null otherwise.
FilterPlan chooseFilterPlan(const uint8_t* head, size_t size, uint64_t fileSize, const uint8_t* sectionTable = nullptr,
                            size_t sectionTableSize = 0);

// The region that takes the block at offset of the file: the table that
// holds it, else the plan's main region.
const FilterRegion& filterRegionAt(const FilterPlan& plan, uint64_t offset);

// Transforms the block of length bytes at offset of the file into out
// (length bytes) and tells the filter's arguments. False: the block has no
// filtered form and goes as it is.
bool encodeFilterBlock(const FilterPlan& plan, const uint8_t* in, uint32_t length, uint64_t offset, uint8_t* out,
                       FilterArgs* args);

// Whether the block of length bytes at offset of the file lies where plan
// filters, and how long it may be: the bytes from offset up to the next
// block or region edge (UINT64_MAX for an unfiltered rest).
uint64_t filterPieceAt(const FilterPlan& plan, uint64_t offset, bool* filtered);

// What the extractor's filter reads for the block at offset of the file.
FilterArgs dataFilterArgs(const FilterPlan& plan, uint64_t offset);

// The block's bytes as the filter's source: its output from them is in.
void deltaEncode(uint32_t channels, const uint8_t* in, uint32_t length, uint8_t* out);
void rgbEncode(const FilterArgs& args, const uint8_t* in, uint32_t length, uint8_t* out);
void audioEncode(uint32_t channels, const uint8_t* in, uint32_t length, uint8_t* out);

}  // namespace vek::pack
