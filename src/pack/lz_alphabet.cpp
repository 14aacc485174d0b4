// Slot look-ups for lengths and distances.
#include "pack/lz_alphabet.h"

namespace vek::pack::lz {

namespace {

struct SlotTables {
  uint8_t length[256];
  uint8_t shortDistance[257];
};

constexpr SlotTables makeSlotTables() {
  SlotTables tables{};
  int slot = 0;
  for (uint32_t value = 0; value < 256; ++value) {
    while (slot + 1 < lengthSlots && lengthBase[slot + 1] <= value) ++slot;
    tables.length[value] = static_cast<uint8_t>(slot);
  }
  slot = 0;
  for (uint32_t distance = 1; distance <= 256; ++distance) {
    while (slot + 1 < shortSlots && shortBase[slot + 1] < distance) ++slot;
    tables.shortDistance[distance] = static_cast<uint8_t>(slot);
  }
  return tables;
}
constexpr SlotTables slotTables = makeSlotTables();

int highestBit(uint32_t value) { return 31 - __builtin_clz(value); }

}  // namespace

int lengthSlot(uint32_t value) { return slotTables.length[value & 0xFF]; }

int shortSlot(uint32_t distance) { return slotTables.shortDistance[distance <= 256 ? distance : 256]; }

int distanceSlot(uint32_t distance) {
  const uint32_t value = distance - 1;
  if (value < 4) return static_cast<int>(value);
  // Below 2^17 every power of two holds two slots, split by the bit under
  // the highest; above it the slots are evenly spaced.
  if (value < (1u << 17)) {
    const int high = highestBit(value);
    return 2 * high + static_cast<int>((value >> (high - 1)) & 1);
  }
  if (value < (1u << 20)) return 34 + static_cast<int>((value - (1u << 17)) >> 16);
  return 48 + static_cast<int>((value - (1u << 20)) >> 18);
}

}  // namespace vek::pack::lz
