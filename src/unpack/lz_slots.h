// The slot tables of the LZ stream: what a length slot, a short-distance
// slot or a distance slot stands for (a base value and the number of extra
// bits read after the symbol). They are fixed by the format, so they are
// built at compile time.
#pragma once

#include <stdint.h>

namespace vek {

constexpr uint32_t lzLengthSlots = 28;
constexpr uint32_t lzShortDistanceSlots = 8;
constexpr uint32_t lzDistanceSlots = 60;

// Length slots: symbols 271-298 and the repeat-length table.
constexpr uint8_t lzLengthBase[lzLengthSlots] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                                 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t lzLengthBits[lzLengthSlots] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Short distances: symbols 263-270, always length 2.
constexpr uint8_t lzShortDistanceBase[lzShortDistanceSlots] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t lzShortDistanceBits[lzShortDistanceSlots] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots: 4 slots without extra bits, 2 for each of 1 to 15 bits,
// 14 with 16 bits, none with 17 and 12 with 18. Each base is the previous
// base plus 2 to the previous slot's extra bits, so the slots tile the
// distances 0 to 4 MB - 1 without a gap.
struct LzDistanceSlots {
  uint32_t base[lzDistanceSlots];
  uint8_t bits[lzDistanceSlots];

  constexpr LzDistanceSlots() : base(), bits() {
    constexpr uint8_t slotsWithBits[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    uint32_t slot = 0;
    uint32_t nextBase = 0;
    for (uint32_t extra = 0; extra < 19; extra++) {
      for (uint32_t n = 0; n < slotsWithBits[extra]; n++) {
        base[slot] = nextBase;
        bits[slot] = static_cast<uint8_t>(extra);
        nextBase += 1u << extra;
        slot++;
      }
    }
  }
};
constexpr LzDistanceSlots lzDistance;

static_assert(lzDistance.base[10] == 32 && lzDistance.bits[10] == 4, "slot 10");
static_assert(lzDistance.base[34] == (1u << 17) && lzDistance.bits[34] == 16, "slot 34");
static_assert(lzDistance.base[48] == (1u << 20) && lzDistance.bits[48] == 18, "slot 48");
static_assert(lzDistance.base[59] + (1u << lzDistance.bits[59]) == 0x400000, "the slots end at the window size");

}  // namespace vek
