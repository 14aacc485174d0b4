// The symbols of a method-29 stream as the encoder sees them: the four
// alphabets and the bit-length pre-table, the special main symbols, and the
// slot tables that split lengths and distances into a Huffman-coded slot
// and extra bits. The decoder in unpack/ keeps its own copy of these tables;
// the round-trip tests hold the two together.
#pragma once

#include <stdint.h>

namespace vek::pack::lz {

// Alphabet sizes, in the order their code lengths follow one another in a
// table header.
constexpr int mainSymbols = 299;
constexpr int distanceSymbols = 60;
constexpr int lowDistanceSymbols = 17;
constexpr int repeatLengthSymbols = 28;
constexpr int tableLengths = mainSymbols + distanceSymbols + lowDistanceSymbols + repeatLengthSymbols;  // 404
constexpr int preSymbols = 20;
constexpr int maxCodeLength = 15;

// Main symbols above the literals.
constexpr int symbolEndOfBlock = 256;   // then bit 1: new tables; bit 0: end of file
constexpr int symbolFilterCommand = 257;  // then a filter command's first byte, count and bytes
constexpr int symbolRepeatLast = 258;   // the previous match again, length and distance
constexpr int symbolOldDistance = 259;  // 259-262: one of the last four distances
constexpr int symbolShortMatch = 263;   // 263-270: length 2, distance 1-256
constexpr int symbolLongMatch = 271;    // 271-298: length slot, then a distance slot
constexpr int lowDistanceRepeat = 16;   // low-distance symbol: the previous low value for 16 distances

// Pre-table symbols 16-19: runs in the list of code lengths.
constexpr int preRepeatShort = 16;  // previous length, 3-10 times (3 bits)
constexpr int preRepeatLong = 17;   // previous length, 11-138 times (7 bits)
constexpr int preZerosShort = 18;   // zeros, 3-10 (3 bits)
constexpr int preZerosLong = 19;    // zeros, 11-138 (7 bits)

// Length slots, shared by the long matches and the repeat-length table.
constexpr int lengthSlots = 28;
constexpr uint8_t lengthBase[lengthSlots] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16,  20,
                                             24, 28, 32, 40, 48, 56, 64,  80,  96,  112, 128, 160, 192, 224};
constexpr uint8_t lengthExtra[lengthSlots] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                              2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Short distances (symbols 263-270): distance = base + 1 + extra bits.
constexpr int shortSlots = 8;
constexpr uint8_t shortBase[shortSlots] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t shortExtra[shortSlots] = {2, 2, 3, 4, 5, 6, 6, 6};

// Match lengths: a long match codes length - 3 - lengthBonus(distance), a
// repeated distance codes length - 2; both keep the coded value below 256.
constexpr uint32_t minMatch = 2;
constexpr uint32_t maxMatch = 257;
constexpr uint32_t lengthBonus(uint32_t distance) {
  return (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
}
// Shortest long match at a distance (length 2 exists only for distances up
// to 256, through the short symbols).
constexpr uint32_t minLongMatch(uint32_t distance) { return 3 + lengthBonus(distance); }

// Distance slots: 4 with no extra bits, 2 each for 1-15 extra bits, 14 with
// 16 and 12 with 18. Distance = base + 1 + extra bits; from slot 10 on the
// low 4 extra bits go through the low-distance table.
struct DistanceSlots {
  uint32_t base[distanceSymbols];
  uint8_t extra[distanceSymbols];
};
constexpr DistanceSlots makeDistanceSlots() {
  DistanceSlots slots{};
  int slot = 0;
  uint32_t base = 0;
  auto add = [&](int count, uint8_t bits) {
    for (int i = 0; i < count; ++i) {
      slots.base[slot] = base;
      slots.extra[slot] = bits;
      base += 1u << bits;
      ++slot;
    }
  };
  add(4, 0);
  for (uint8_t bits = 1; bits <= 15; ++bits) add(2, bits);
  add(14, 16);
  add(12, 18);
  return slots;
}
constexpr DistanceSlots distanceSlots = makeDistanceSlots();
static_assert(distanceSlots.base[59] + (1u << 18) == 0x400000, "the distance slots cover the 4 MB window");
constexpr int firstLowDistanceSlot = 10;
constexpr uint32_t windowSize = 0x400000;

// Slot of a length value (length - 3 - bonus, or length - 2), 0-255.
int lengthSlot(uint32_t value);
// Slot of a short distance 1-256.
int shortSlot(uint32_t distance);
// Slot of a distance 1-0x400000.
int distanceSlot(uint32_t distance);

}  // namespace vek::pack::lz
