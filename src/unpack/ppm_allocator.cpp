// The PPMd sub-allocator: size classes, free lists, the rare path that
// splits larger blocks or borrows from the text area, and the merge of free
// blocks.
#include "unpack/ppm_allocator.h"

#include "common/growable_array.h"
#include "platform/platform.h"

namespace vek {

namespace {

struct SizeTables {
  uint8_t indexToUnits[ppmSizeClasses];  // units of each size class
  uint8_t unitsToIndex[ppmMaxUnits];     // the smallest class for n units, at n - 1
};

// 1-4 units one by one, then four classes each in steps of 2 and 3, and
// steps of 4 up to 128.
constexpr SizeTables buildSizeTables() {
  SizeTables tables = {};
  uint32_t units = 0;
  uint32_t index = 0;
  for (uint32_t step = 1; step <= 4; step++) {
    uint32_t classes = step == 4 ? 26 : 4;
    for (uint32_t i = 0; i < classes; i++) {
      units += step;
      tables.indexToUnits[index++] = static_cast<uint8_t>(units);
    }
  }
  for (uint32_t n = 1, k = 0; n <= ppmMaxUnits; n++) {
    if (tables.indexToUnits[k] < n) k++;
    tables.unitsToIndex[n - 1] = static_cast<uint8_t>(k);
  }
  return tables;
}

constexpr SizeTables sizes = buildSizeTables();
static_assert(sizes.indexToUnits[ppmSizeClasses - 1] == ppmMaxUnits, "the last class holds 128 units");
static_assert(sizes.indexToUnits[11] == 24 && sizes.indexToUnits[12] == 28, "steps of 3 end at 24");
static_assert(sizes.unitsToIndex[4] == 4 && sizes.indexToUnits[4] == 6, "5 units take a 6-unit block");

// A block during a merge: stamp, unit count, and the links of the merge
// list. The reserved unit at offset 0 heads that list.
constexpr uint16_t freeStamp = 0xFFFF;
constexpr uint32_t unitsField = 2, nextField = 4, prevField = 8;
constexpr uint32_t glueHead = 0;

}  // namespace

void PpmAllocator::startAllocator(uint32_t megabytes) {
  uint32_t size = megabytes << 20;
  if (size == heapSize && base != nullptr) return;
  stopAllocator();
  // The reserved unit, the heap rounded down to whole units, and one unit
  // more: the top unit starts at heapStart + heapSize - 12, which may pass
  // the rounded size by up to 11 bytes.
  uint32_t heapBytes = size / ppmUnitSize * ppmUnitSize + ppmUnitSize;
  uint32_t total = ppmUnitSize + heapBytes;
  base = static_cast<uint8_t*>(platform::allocate(total));
  if (base == nullptr) reportOutOfMemory();
  blockSize_ = total;
  heapSize = size;
  heapStart = ppmUnitSize;
  heapEnd = heapStart + heapBytes - ppmUnitSize;
  memset(base, 0, ppmUnitSize);
  // The bytes above the last unit are never a block; zero, they never look
  // like a free one to the merge.
  memset(base + heapStart + size, 0, total - heapStart - size);
}

void PpmAllocator::stopAllocator() {
  platform::release(base);
  base = nullptr;
  heapSize = 0;
  blockSize_ = 0;
}

void PpmAllocator::initAllocator() {
  memset(freeLists, 0, sizeof freeLists);
  textPos = heapStart;
  uint32_t unitsBytesTotal = 84 * (heapSize / 8 / ppmUnitSize);  // seven eighths, whole units
  uint32_t textBytes = heapSize - unitsBytesTotal;
  hiUnit = heapStart + heapSize;
  loUnit = unitsStart = fakeUnitsStart = heapStart + textBytes;
  glueCount = 0;
}

void PpmAllocator::insertNode(uint32_t block, uint32_t index) {
  store32(block, freeLists[index]);
  freeLists[index] = block;
}

uint32_t PpmAllocator::removeNode(uint32_t index) {
  uint32_t block = freeLists[index];
  freeLists[index] = load32(block);
  return block;
}

void PpmAllocator::splitBlock(uint32_t block, uint32_t oldIndex, uint32_t newIndex) {
  uint32_t rest = sizes.indexToUnits[oldIndex] - sizes.indexToUnits[newIndex];
  uint32_t at = block + unitsBytes(sizes.indexToUnits[newIndex]);
  uint32_t index = sizes.unitsToIndex[rest - 1];
  if (sizes.indexToUnits[index] != rest) {
    // No class of exactly this size: the next smaller class, and the rest
    // of the rest as a block of its own.
    index--;
    insertNode(at, index);
    at += unitsBytes(sizes.indexToUnits[index]);
    rest -= sizes.indexToUnits[index];
  }
  insertNode(at, sizes.unitsToIndex[rest - 1]);
}

void PpmAllocator::glueFreeBlocks() {
  // The untouched area never looks free.
  if (loUnit != hiUnit) base[loUnit] = 0;

  // Every free block into one doubly linked list, the newest in front,
  // stamped with its size.
  store32(glueHead + nextField, glueHead);
  store32(glueHead + prevField, glueHead);
  for (uint32_t index = 0; index < ppmSizeClasses; index++) {
    while (freeLists[index] != 0) {
      uint32_t block = removeNode(index);
      uint32_t first = load32(glueHead + nextField);
      store32(block + nextField, first);
      store32(block + prevField, glueHead);
      store32(first + prevField, block);
      store32(glueHead + nextField, block);
      store16(block, freeStamp);
      store16(block + unitsField, sizes.indexToUnits[index]);
    }
  }

  auto unlink = [&](uint32_t block) {
    uint32_t next = load32(block + nextField);
    uint32_t prev = load32(block + prevField);
    store32(prev + nextField, next);
    store32(next + prevField, prev);
  };

  // Each block swallows the free blocks that follow it in memory.
  uint32_t top = heapStart + heapSize;
  for (uint32_t block = load32(glueHead + nextField); block != glueHead; block = load32(block + nextField)) {
    for (;;) {
      uint32_t units = load16(block + unitsField);
      uint32_t neighbour = block + unitsBytes(units);
      if (neighbour >= top || load16(neighbour) != freeStamp) break;
      uint32_t more = load16(neighbour + unitsField);
      if (units + more >= 0x10000) break;
      unlink(neighbour);
      store16(block + unitsField, static_cast<uint16_t>(units + more));
    }
  }

  // Back onto the lists: 128-unit pieces, then the class of the rest's size
  // or the next smaller class plus the remainder.
  for (uint32_t block = load32(glueHead + nextField); block != glueHead; block = load32(glueHead + nextField)) {
    unlink(block);
    uint32_t units = load16(block + unitsField);
    for (; units > ppmMaxUnits; units -= ppmMaxUnits, block += unitsBytes(ppmMaxUnits)) {
      insertNode(block, ppmSizeClasses - 1);
    }
    uint32_t index = sizes.unitsToIndex[units - 1];
    if (sizes.indexToUnits[index] != units) {
      index--;
      // Classes differ by at most 4 units, so the remainder (1 to 3) is
      // also the class index plus one.
      uint32_t remainder = units - sizes.indexToUnits[index];
      insertNode(block + unitsBytes(units - remainder), remainder - 1);
    }
    insertNode(block, index);
  }
}

uint32_t PpmAllocator::allocUnitsRare(uint32_t index) {
  if (glueCount == 0) {
    glueCount = 255;
    glueFreeBlocks();
    if (freeLists[index] != 0) return removeNode(index);
  }
  uint32_t larger = index;
  do {
    if (++larger == ppmSizeClasses) {
      glueCount--;
      uint32_t bytes = unitsBytes(sizes.indexToUnits[index]);
      if (fakeUnitsStart - textPos > bytes) {
        fakeUnitsStart -= bytes;
        unitsStart -= bytes;
        return unitsStart;
      }
      return 0;
    }
  } while (freeLists[larger] == 0);
  uint32_t block = removeNode(larger);
  splitBlock(block, larger, index);
  return block;
}

uint32_t PpmAllocator::allocContext() {
  if (hiUnit != loUnit) return hiUnit -= ppmUnitSize;
  if (freeLists[0] != 0) return removeNode(0);
  return allocUnitsRare(0);
}

uint32_t PpmAllocator::allocUnits(uint32_t count) {
  if (count == 0 || count > ppmMaxUnits) return 0;
  uint32_t index = sizes.unitsToIndex[count - 1];
  if (freeLists[index] != 0) return removeNode(index);
  uint32_t bytes = unitsBytes(sizes.indexToUnits[index]);
  if (hiUnit - loUnit >= bytes) {
    uint32_t block = loUnit;
    loUnit += bytes;
    return block;
  }
  return allocUnitsRare(index);
}

uint32_t PpmAllocator::expandUnits(uint32_t block, uint32_t count) {
  if (count == 0 || count >= ppmMaxUnits) return 0;
  uint32_t oldIndex = sizes.unitsToIndex[count - 1];
  if (oldIndex == sizes.unitsToIndex[count]) return block;
  uint32_t grown = allocUnits(count + 1);
  if (grown != 0) {
    memmove(base + grown, base + block, unitsBytes(count));
    insertNode(block, oldIndex);
  }
  return grown;
}

uint32_t PpmAllocator::shrinkUnits(uint32_t block, uint32_t oldCount, uint32_t newCount) {
  uint32_t oldIndex = sizes.unitsToIndex[oldCount - 1];
  uint32_t newIndex = sizes.unitsToIndex[newCount - 1];
  if (oldIndex == newIndex) return block;
  if (freeLists[newIndex] != 0) {
    uint32_t moved = removeNode(newIndex);
    memmove(base + moved, base + block, unitsBytes(newCount));
    insertNode(block, oldIndex);
    return moved;
  }
  splitBlock(block, oldIndex, newIndex);
  return block;
}

void PpmAllocator::freeUnits(uint32_t block, uint32_t count) { insertNode(block, sizes.unitsToIndex[count - 1]); }

}  // namespace vek
