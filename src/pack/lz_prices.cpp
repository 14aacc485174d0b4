// Price tables for the parser.
#include "pack/lz_prices.h"

#include <math.h>

namespace vek::pack {

namespace {

constexpr int tableSizes[4] = {lz::mainSymbols, lz::distanceSymbols, lz::lowDistanceSymbols,
                               lz::repeatLengthSymbols};

void fill(uint16_t* prices, int count, uint32_t bits) {
  for (int i = 0; i < count; ++i) prices[i] = static_cast<uint16_t>(bits * priceScale);
}

}  // namespace

void LzPrices::setDefaults() {
  // Literals a little under a byte, frequent short slots cheaper than rare
  // long ones: enough for the first block to find sensible matches.
  fill(mainBits, 256, 8);
  fill(mainBits + 256, lz::mainSymbols - 256, 9);
  // Runs after the 9-bit fill above and overwrites it, so long-match slots, the repeat-last symbol
  // and old distances end up cheaper than other match symbols.
  fill(mainBits + lz::symbolLongMatch, 8, 6);
  fill(mainBits + lz::symbolRepeatLast, 1, 6);
  // Old distance k costs 6 + k bits: 6, 7, 8 and 9 bits for k = 0 to 3.
  for (int k = 0; k < 4; ++k) fill(mainBits + lz::symbolOldDistance + k, 1, static_cast<uint32_t>(6 + k));
  fill(distanceBits, 20, 5);
  fill(distanceBits + 20, lz::distanceSymbols - 20, 6);
  fill(lowDistanceBits, lz::lowDistanceSymbols, 4);
  fill(repeatLengthBits, lz::repeatLengthSymbols, 4);
  // The length-cost tables are built from mainBits and repeatLengthBits, so they must be rebuilt
  // after every change to those.
  derive();
}

void LzPrices::derive() {
  for (uint32_t value = 0; value < 256; ++value) {
    const int slot = lz::lengthSlot(value);
    const uint32_t extra = lz::lengthExtra[slot] * priceScale;
    // A length value's price is its slot symbol plus that slot's extra bits, worked out once per
    // value so match pricing needs only one lookup.
    longLengthCost[value] = static_cast<uint16_t>(mainBits[lz::symbolLongMatch + slot] + extra);
    repeatLengthCost[value] = static_cast<uint16_t>(repeatLengthBits[slot] + extra);
  }
}

void LzPrices::setFromLengths(const uint8_t* lengths, uint8_t missingPenalty) {
  uint16_t* targets[4] = {mainBits, distanceBits, lowDistanceBits, repeatLengthBits};
  int offset = 0;
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < tableSizes[t]; ++i) {
      const uint8_t length = lengths[offset + i];
      // A code length of 0 marks a symbol absent from the table, priced at missingPenalty instead.
      targets[t][i] = static_cast<uint16_t>((length != 0 ? length : missingPenalty) * priceScale);
    }
    offset += tableSizes[t];
  }
  derive();
}

void LzPrices::setFromFrequencies(const uint32_t* frequencies, uint8_t missingPenalty) {
  uint16_t* targets[4] = {mainBits, distanceBits, lowDistanceBits, repeatLengthBits};
  int offset = 0;
  for (int t = 0; t < 4; ++t) {
    uint64_t total = 0;
    for (int i = 0; i < tableSizes[t]; ++i) total += frequencies[offset + i];
    for (int i = 0; i < tableSizes[t]; ++i) {
      const uint32_t count = frequencies[offset + i];
      double bits = missingPenalty;
      if (count != 0) {
        // A code is at least 1 bit and at most the longest length.
        bits = log2(static_cast<double>(total) / count);
        // A symbol holding every count would get 0 bits; it is clamped to 1.
        if (bits < 1) bits = 1;
        if (bits > lz::maxCodeLength) bits = lz::maxCodeLength;
      }
      // Rounds to sixteenths: log2(3) ≈ 1.585 bits becomes 25 units.
      targets[t][i] = static_cast<uint16_t>(lround(bits * priceScale));
    }
    offset += tableSizes[t];
  }
  derive();
}

}  // namespace vek::pack
