// Price tables for the parser.
#include "pack/lz_prices.h"

namespace vek::pack {

namespace {

void fill(uint8_t* prices, int count, uint8_t value) {
  for (int i = 0; i < count; ++i) prices[i] = value;
}

}  // namespace

void LzPrices::setDefaults() {
  // Literals a little under a byte, frequent short slots cheaper than rare
  // long ones: enough for the first block to find sensible matches.
  fill(mainBits, 256, 8);
  fill(mainBits + 256, lz::mainSymbols - 256, 9);
  for (int s = 0; s < 8; ++s) mainBits[lz::symbolLongMatch + s] = 6;
  mainBits[lz::symbolRepeatLast] = 6;
  for (int k = 0; k < 4; ++k) mainBits[lz::symbolOldDistance + k] = static_cast<uint8_t>(6 + k);
  for (int s = 0; s < lz::distanceSymbols; ++s) distanceBits[s] = static_cast<uint8_t>(s < 20 ? 5 : 6);
  fill(lowDistanceBits, lz::lowDistanceSymbols, 4);
  fill(repeatLengthBits, lz::repeatLengthSymbols, 4);
  derive();
}

void LzPrices::derive() {
  for (uint32_t value = 0; value < 256; ++value) {
    const int slot = lz::lengthSlot(value);
    longLengthCost[value] = static_cast<uint16_t>(mainBits[lz::symbolLongMatch + slot] + lz::lengthExtra[slot]);
    repeatLengthCost[value] = static_cast<uint16_t>(repeatLengthBits[slot] + lz::lengthExtra[slot]);
  }
}

void LzPrices::setFromLengths(const uint8_t* lengths, uint8_t missingPenalty) {
  uint8_t* targets[4] = {mainBits, distanceBits, lowDistanceBits, repeatLengthBits};
  const int sizes[4] = {lz::mainSymbols, lz::distanceSymbols, lz::lowDistanceSymbols, lz::repeatLengthSymbols};
  int offset = 0;
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < sizes[t]; ++i) {
      const uint8_t length = lengths[offset + i];
      targets[t][i] = length != 0 ? length : missingPenalty;
    }
    offset += sizes[t];
  }
  derive();
}

}  // namespace vek::pack
