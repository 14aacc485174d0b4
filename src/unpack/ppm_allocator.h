// PpmAllocator: the memory of the PPMd model. One heap block, sized by the
// packed data (1 to 256 MB), is carved into 12-byte units with free lists
// for 38 block sizes; the model's byte history (the text area) grows upward
// from the bottom, untouched units are cut from both ends of the area above
// it, and free blocks are merged when the lists run dry.
//
// References are 32-bit byte offsets into the block, so the records keep
// their 4-byte fields on 64-bit builds too. Offset 0 is never handed out:
// the block starts with one reserved unit, so 0 means "none".
//
// Exhaustion is not an error: the allocation calls return 0 and the model
// restarts itself. Only getting the block from the heap can fail, with the
// memory error.
#pragma once

#include <stdint.h>
#include <string.h>

namespace vek {

constexpr uint32_t ppmUnitSize = 12;
constexpr uint32_t ppmSizeClasses = 38;
constexpr uint32_t ppmMaxUnits = 128;  // the largest block: 256 states

class PpmAllocator {
 public:
  PpmAllocator() = default;
  ~PpmAllocator() { stopAllocator(); }
  PpmAllocator(const PpmAllocator&) = delete;
  PpmAllocator& operator=(const PpmAllocator&) = delete;

  // Holds a block of megabytes * 2^20 bytes, keeping the current one when
  // the size is the same (the memory error when the heap refuses).
  void startAllocator(uint32_t megabytes);
  void stopAllocator();
  bool holdsMemory() const { return heapSize != 0; }
  // Empties the block: no text, every unit untouched, no free blocks.
  void initAllocator();

  uint32_t allocContext();
  // count: 1 to 128 units. Returns 0 when no room is left.
  uint32_t allocUnits(uint32_t count);
  // Grows a block of count units to count + 1 (moving it when its size
  // class changes); 0 when no room is left, the old block then unchanged.
  uint32_t expandUnits(uint32_t block, uint32_t count);
  uint32_t shrinkUnits(uint32_t block, uint32_t oldCount, uint32_t newCount);
  void freeUnits(uint32_t block, uint32_t count);

  // True when size bytes at offset lie inside the block.
  bool inBlock(uint32_t offset, uint32_t size) const {
    return offset <= blockSize_ && size <= blockSize_ - offset;
  }

  // Little-endian fields of the records; offsets are the model's, which
  // checks them against the block before following them.
  uint8_t byteAt(uint32_t offset) const { return base[offset]; }
  void setByte(uint32_t offset, uint8_t value) { base[offset] = value; }
  uint16_t load16(uint32_t offset) const {
    uint16_t value;
    memcpy(&value, base + offset, sizeof value);
    return value;
  }
  void store16(uint32_t offset, uint16_t value) { memcpy(base + offset, &value, sizeof value); }
  uint32_t load32(uint32_t offset) const {
    uint32_t value;
    memcpy(&value, base + offset, sizeof value);
    return value;
  }
  void store32(uint32_t offset, uint32_t value) { memcpy(base + offset, &value, sizeof value); }

  uint8_t* base = nullptr;   // the heap block; offset 0 is its reserved first unit
  uint32_t heapSize = 0;     // bytes the stream asked for; 0 when no block is held
  uint32_t heapStart = 0;    // first byte of the text area
  uint32_t heapEnd = 0;      // the highest offset a unit may start at
  uint32_t textPos = 0;      // next free byte of the text area
  uint32_t unitsStart = 0;   // lowest unit; moves down into the text area when units run out
  uint32_t fakeUnitsStart = 0;  // the text area's limit: the model restarts when textPos reaches it
  uint32_t loUnit = 0;       // untouched units lie between loUnit and hiUnit
  uint32_t hiUnit = 0;
  uint32_t freeLists[ppmSizeClasses] = {};  // heads of the free lists (offsets, 0 = empty)
  uint8_t glueCount = 0;     // rare-path allocations left before the next merge

 private:
  void insertNode(uint32_t block, uint32_t index);
  uint32_t removeNode(uint32_t index);
  // Returns the tail of a block of class oldIndex beyond newIndex's units to
  // the free lists.
  void splitBlock(uint32_t block, uint32_t oldIndex, uint32_t newIndex);
  void glueFreeBlocks();
  uint32_t allocUnitsRare(uint32_t index);
  uint32_t unitsBytes(uint32_t units) const { return units * ppmUnitSize; }

  uint32_t blockSize_ = 0;  // bytes at base
};

}  // namespace vek
