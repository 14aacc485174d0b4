// Choosing Delta, RGB or Audio from a file's content, and their forward
// transforms.
#include "pack/data_filters.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "pack/lz_encoder.h"
#include "pack/program_tables.h"
#include "pack/x64_filter.h"
#include "pack/x86_filter.h"
#include "unpack/audio_predictor.h"

namespace vek::pack {

namespace {

uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t maxBlock = LzEncoder::maxDataFilterBlock;

// Blocks of whole units (rows, frames, records) as long as the filter takes.
uint32_t blockOfUnits(uint32_t unit) { return unit == 0 || unit > maxBlock ? 0 : maxBlock / unit * unit; }

FilterPlan plan(PackFilter filter, uint32_t channels, uint64_t start, uint64_t end, uint32_t unit) {
  FilterPlan result;
  result.blockLength = blockOfUnits(unit);
  if (result.blockLength == 0 || end <= start) return FilterPlan{};
  result.filter = filter;
  result.channels = channels;
  result.start = start;
  result.end = end;
  return result;
}

// Order-0 entropy in bits per byte of a histogram of count bytes.
double entropyOf(const uint32_t histogram[256], size_t count) {
  double bits = 0;
  for (int i = 0; i < 256; i++) {
    if (histogram[i] == 0) continue;
    const double p = static_cast<double>(histogram[i]) / static_cast<double>(count);
    bits -= p * log2(p);
  }
  return bits;
}

// The mean order-0 entropy of 4 KiB pieces: the coder's tables follow
// the statistics of the stretch they code, not those of the whole file.
double localEntropy(const uint8_t* bytes, uint32_t length) {
  constexpr uint32_t piece = 4096;
  double bits = 0;
  uint32_t pieces = 0;
  for (uint32_t at = 0; at + piece <= length; at += piece, pieces++) {
    uint32_t histogram[256] = {};
    for (uint32_t i = at; i < at + piece; i++) histogram[bytes[i]]++;
    bits += entropyOf(histogram, piece);
  }
  return pieces > 0 ? bits / pieces : 8;
}

// Of the ways to filter a picture, the one whose output is the most
// predictable on a sample of whole rows (at most 64 KiB), if any is
// clearly more predictable than the bytes themselves.
FilterPlan bestPictureFilter(const FilterPlan* candidates, size_t count, const uint8_t* pixels, size_t available,
                             uint32_t row) {
  const size_t rows = (available < (1u << 16) ? available : (1u << 16)) / row;
  if (rows < 2) return FilterPlan{};
  const uint32_t length = static_cast<uint32_t>(rows * row);
  std::vector<uint8_t> out(length);
  // Noisy pictures may pack better as they are: a filter must beat the
  // bytes themselves.
  FilterPlan best;
  double bestBits = localEntropy(pixels, length) - 0.1;
  for (size_t i = 0; i < count; i++) {
    const FilterPlan& candidate = candidates[i];
    if (candidate.filter == PackFilter::none) continue;
    if (candidate.filter == PackFilter::rgb) {
      rgbEncode(FilterArgs{candidate.channels + 3, 0}, pixels, length, out.data());
    } else {
      deltaEncode(candidate.channels, pixels, length, out.data());
    }
    const double bits = localEntropy(out.data(), length);
    if (bits < bestBits) {
      bestBits = bits;
      best = candidate;
    }
  }
  return best;
}

FilterPlan bitmapPlan(const uint8_t* head, size_t size, uint64_t fileSize) {
  if (size < 54 || head[0] != 'B' || head[1] != 'M') return FilterPlan{};
  const uint32_t pixels = read32(head + 10);
  const uint32_t infoSize = read32(head + 14);
  const int32_t width = static_cast<int32_t>(read32(head + 18));
  const int32_t height = static_cast<int32_t>(read32(head + 22));
  const uint16_t bits = read16(head + 28);
  const uint32_t compression = read32(head + 30);
  if (infoSize < 40 || width <= 0 || width > 0x1000000 || height == 0 || pixels < 14 + infoSize) return FilterPlan{};
  if (!(compression == 0 || (compression == 3 && bits == 32)) || (bits != 24 && bits != 32)) return FilterPlan{};
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t rows = height < 0 ? 0 - static_cast<int64_t>(height) : height;
  uint64_t end = pixels + stride * rows;
  if (end > fileSize) end = fileSize;
  const bool twoRowsFit = stride * 2 <= maxBlock;
  const uint32_t row = static_cast<uint32_t>(stride);
  const uint32_t pixelBytes = bits / 8;
  // Each byte against the same byte of the pixel before, or of the pixel
  // above; and RGB, which predicts from both, where the row above holds
  // the same colour at the same place in its threes of bytes (four bytes
  // a pixel, or padded rows, do not line up with them).
  const FilterPlan candidates[] = {
      plan(PackFilter::delta, pixelBytes, pixels, end, twoRowsFit ? row : pixelBytes),
      twoRowsFit ? plan(PackFilter::delta, row, pixels, end, row) : FilterPlan{},
      twoRowsFit && bits == 24 && stride % 3 == 0 ? plan(PackFilter::rgb, row, pixels, end, row) : FilterPlan{},
  };
  return bestPictureFilter(candidates, 3, head + pixels, size > pixels ? size - pixels : 0, row);
}

FilterPlan wavePlan(const uint8_t* head, size_t size, uint64_t fileSize) {
  if (size < 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) return FilterPlan{};
  uint32_t frame = 0;
  size_t at = 12;
  while (at + 8 <= size) {
    const uint32_t chunkSize = read32(head + at + 4);
    if (memcmp(head + at, "fmt ", 4) == 0 && at + 24 <= size) {
      const uint16_t format = read16(head + at + 8);
      const uint16_t channels = read16(head + at + 10);
      const uint16_t bits = read16(head + at + 22);
      if ((format != 1 && format != 0xFFFE) || (bits != 8 && bits != 16) || channels == 0) return FilterPlan{};
      frame = channels * bits / 8u;
      if (frame > 32) return FilterPlan{};
    } else if (memcmp(head + at, "data", 4) == 0) {
      if (frame == 0) return FilterPlan{};
      const uint64_t start = at + 8;
      uint64_t end = start + chunkSize;
      if (end > fileSize) end = fileSize;
      return plan(PackFilter::audio, frame, start, end, frame);
    }
    at += 8 + static_cast<size_t>(chunkSize) + (chunkSize & 1);
  }
  return FilterPlan{};
}

FilterPlan recordPlan(const uint8_t* head, size_t size, uint64_t fileSize) {
  constexpr size_t sampleLimit = 1 << 16;
  constexpr uint32_t widest = 32;
  if (size < 4096) return FilterPlan{};
  const size_t sample = size < sampleLimit ? size : sampleLimit;
  // Text in lines of one length is no table of numbers: its repeats are
  // what LZ finds, and differences would only hide them.
  size_t textBytes = 0;
  for (size_t i = 0; i < sample; i++) {
    textBytes += (head[i] >= 0x20 && head[i] < 0x7F) || head[i] == '\n' || head[i] == '\r' || head[i] == '\t';
  }
  if (textBytes * 20 >= sample * 19) return FilterPlan{};
  uint32_t histogram[256] = {};
  for (size_t i = widest; i < sample; i++) histogram[head[i]]++;
  const size_t count = sample - widest;
  const double plain = entropyOf(histogram, count);
  double best = plain;
  uint32_t bestWidth = 0;
  for (uint32_t width = 1; width <= widest; width++) {
    memset(histogram, 0, sizeof histogram);
    for (size_t i = widest; i < sample; i++) histogram[static_cast<uint8_t>(head[i] - head[i - width])]++;
    const double bits = entropyOf(histogram, count);
    // A wider record must beat a narrower one clearly: multiples of the
    // true width predict about as well.
    if (bits < best - 0.05) {
      best = bits;
      bestWidth = width;
    }
  }
  // Worth it only when the differences are clearly the better guess.
  if (bestWidth == 0 || best > plain * 0.75 || plain - best < 1.0) return FilterPlan{};
  return plan(PackFilter::delta, bestWidth, 0, fileSize, bestWidth);
}

int32_t absolute(int32_t value) { return value < 0 ? -value : value; }

}  // namespace

FilterPlan chooseFilterPlan(const uint8_t* head, size_t size, uint64_t fileSize, const uint8_t* sectionTable,
                            size_t sectionTableSize) {
  FilterPlan result;
  result.filter = chooseX86Filter(head, size);
  if (result.filter != PackFilter::none) {
    // Only the code: call opcodes in tables, strings and relocations are
    // no calls, and rewriting them would only spoil their repeats.
    const X86CodeRange code = x86CodeRange(head, size);
    if (code.end > code.start) {
      result.start = code.start;
      result.end = code.end;
    }
    result.blockLength = LzEncoder::maxFilterBlock;
    if (sectionTable == nullptr) {
      const FileStretch table = elfSectionTable(head, size);
      if (table.offset <= size && size - table.offset >= table.size) {
        sectionTable = head + table.offset;
        sectionTableSize = static_cast<size_t>(table.size);
      }
    }
    result.tables = elfRecordTables(head, size, sectionTable, sectionTableSize, fileSize);
    if (result.tables.empty()) result.tables = peRecordTables(head, size, fileSize);
    return result;
  }
  return chooseDataFilter(head, size, fileSize);
}

const FilterRegion& filterRegionAt(const FilterPlan& plan, uint64_t offset) {
  for (const FilterRegion& table : plan.tables) {
    if (offset >= table.start && offset < table.end) return table;
  }
  return plan;
}

bool encodeFilterBlock(const FilterPlan& plan, const uint8_t* in, uint32_t length, uint64_t offset, uint8_t* out,
                       FilterArgs* args) {
  *args = dataFilterArgs(plan, offset);
  switch (filterRegionAt(plan, offset).filter) {
    case PackFilter::e8:
    case PackFilter::e8e9:
      memcpy(out, in, length);
      return x86Encode(plan.filter, out, length, offset);
    case PackFilter::x64:
      memcpy(out, in, length);
      return x64Encode(out, length, offset);
    case PackFilter::delta: deltaEncode(args->r0, in, length, out); return true;
    case PackFilter::rgb: rgbEncode(*args, in, length, out); return true;
    case PackFilter::audio: audioEncode(args->r0, in, length, out); return true;
    default: return false;
  }
}

FilterPlan chooseDataFilter(const uint8_t* head, size_t size, uint64_t fileSize) {
  FilterPlan result = bitmapPlan(head, size, fileSize);
  if (result.filter == PackFilter::none) result = wavePlan(head, size, fileSize);
  if (result.filter == PackFilter::none) result = recordPlan(head, size, fileSize);
  return result;
}

namespace {

// The bytes from offset to the next block or region edge of region, which
// holds offset.
uint64_t pieceInRegion(const FilterRegion& region, uint64_t offset) {
  const uint64_t edge = region.start + ((offset - region.start) / region.blockLength + 1) * region.blockLength;
  return (edge < region.end ? edge : region.end) - offset;
}

}  // namespace

uint64_t filterPieceAt(const FilterPlan& plan, uint64_t offset, bool* filtered) {
  *filtered = false;
  uint64_t nextTable = UINT64_MAX;
  for (const FilterRegion& table : plan.tables) {
    if (offset >= table.start && offset < table.end) {
      *filtered = true;
      return pieceInRegion(table, offset);
    }
    if (table.start > offset && table.start < nextTable) nextTable = table.start;
  }
  uint64_t piece = UINT64_MAX;
  if (plan.filter != PackFilter::none && offset < plan.end) {
    if (offset < plan.start) {
      piece = plan.start - offset;
    } else {
      *filtered = true;
      piece = pieceInRegion(plan, offset);
    }
  }
  // A table inside the code, or before it, cuts the piece short.
  if (nextTable != UINT64_MAX && nextTable - offset < piece) piece = nextTable - offset;
  return piece;
}

FilterArgs dataFilterArgs(const FilterPlan& plan, uint64_t offset) {
  const FilterRegion& region = filterRegionAt(plan, offset);
  FilterArgs args;
  if (region.filter == PackFilter::rgb) {
    // The filter's width reaches back to the byte above and one pixel
    // left of it; green is the middle of each three from the pixels' start.
    args.r0 = region.channels + 3;
    args.r1 = static_cast<uint32_t>((3 - (offset - region.start) % 3) % 3);
  } else {
    args.r0 = region.channels;
  }
  return args;
}

void deltaEncode(uint32_t channels, const uint8_t* in, uint32_t length, uint8_t* out) {
  uint32_t source = 0;
  for (uint32_t channel = 0; channel < channels; channel++) {
    uint8_t previous = 0;
    for (uint32_t i = channel; i < length; i += channels) {
      out[source++] = static_cast<uint8_t>(previous - in[i]);
      previous = in[i];
    }
  }
}

void rgbEncode(const FilterArgs& args, const uint8_t* in, uint32_t length, uint8_t* out) {
  // Undo the green step first: the prediction works on what it leaves.
  std::vector<uint8_t> planes(in, in + length);
  for (uint64_t i = args.r1; i + 2 < length; i += 3) {
    planes[i] = static_cast<uint8_t>(in[i] - in[i + 1]);
    planes[i + 2] = static_cast<uint8_t>(in[i + 2] - in[i + 1]);
  }
  const uint32_t width = args.r0;
  uint32_t source = 0;
  for (uint32_t channel = 0; channel < 3; channel++) {
    uint32_t previous = 0;
    for (uint32_t i = channel; i < length; i += 3) {
      uint32_t prediction = previous;
      if (i >= width) {
        const int32_t up = planes[i - width + 3];
        const int32_t upLeft = planes[i - width];
        const int32_t guess = static_cast<int32_t>(previous) + up - upLeft;
        const int32_t pa = absolute(guess - static_cast<int32_t>(previous));
        const int32_t pb = absolute(guess - up);
        const int32_t pc = absolute(guess - upLeft);
        if (pa <= pb && pa <= pc) {
          prediction = previous;
        } else if (pb <= pc) {
          prediction = static_cast<uint32_t>(up);
        } else {
          prediction = static_cast<uint32_t>(upLeft);
        }
      }
      out[source++] = static_cast<uint8_t>(prediction - planes[i]);
      previous = planes[i];
    }
  }
}

void audioEncode(uint32_t channels, const uint8_t* in, uint32_t length, uint8_t* out) {
  uint32_t source = 0;
  for (uint32_t channel = 0; channel < channels && channel < length; channel++) {
    AudioPredictor predictor;
    for (uint64_t i = channel; i < length; i += channels) {
      const uint8_t residue = static_cast<uint8_t>(predictor.predict() - in[i]);
      out[source++] = residue;
      predictor.update(in[i], residue);
    }
  }
}

}  // namespace vek::pack
