// The PPMd sub-allocator on its own: size classes, splitting, the merge of
// adjacent free blocks, and keeping the memory block while its size stays.
// Blocks are offsets into the allocator's memory, so a test can tell which
// block it got back.
#include <gtest/gtest.h>

#include "unpack/ppm_allocator.h"

namespace {

using vek::PpmAllocator;
using vek::ppmUnitSize;

class PpmAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alloc.startAllocator(1);
    alloc.initAllocator();
  }
  // Uses up the untouched units, so the next allocations come from the
  // free lists or the rare path.
  void exhaustUntouchedUnits() {
    while (alloc.hiUnit != alloc.loUnit) alloc.allocContext();
  }

  PpmAllocator alloc;
};

TEST_F(PpmAllocatorTest, LayoutOfAFreshBlock) {
  // Seven eighths of 1 MB in whole units above the text area.
  uint32_t unitsBytes = 84 * ((1u << 20) / 8 / 12);
  EXPECT_EQ(alloc.hiUnit - alloc.loUnit, unitsBytes);
  EXPECT_EQ(alloc.loUnit - alloc.textPos, (1u << 20) - unitsBytes);
  EXPECT_EQ(alloc.unitsStart, alloc.loUnit);
  EXPECT_EQ(alloc.fakeUnitsStart, alloc.loUnit);
  // Contexts come from the top, other blocks from the bottom.
  uint32_t context = alloc.allocContext();
  EXPECT_EQ(context, alloc.loUnit + unitsBytes - ppmUnitSize);
  uint32_t block = alloc.allocUnits(3);
  EXPECT_EQ(alloc.loUnit, block + 3 * ppmUnitSize);
}

// There is no 5-unit class: 5 units take a 6-unit block, and a freed
// 6-unit block serves a request for 5.
TEST_F(PpmAllocatorTest, FiveUnitsTakeASixUnitBlock) {
  uint32_t first = alloc.allocUnits(5);
  uint32_t second = alloc.allocUnits(1);
  EXPECT_EQ(second - first, 6 * ppmUnitSize);
  alloc.freeUnits(first, 6);
  EXPECT_EQ(alloc.allocUnits(5), first);
}

// Shrinking a 10-unit block to 3 in place leaves a 7-unit remainder, filed
// as a 6-unit block and a 1-unit block behind it.
TEST_F(PpmAllocatorTest, SevenUnitRemainderSplitsIntoSixAndOne) {
  uint32_t block = alloc.allocUnits(10);
  alloc.allocUnits(1);  // keeps the split blocks off the untouched area
  EXPECT_EQ(alloc.shrinkUnits(block, 10, 3), block);
  exhaustUntouchedUnits();
  EXPECT_EQ(alloc.allocUnits(6), block + 3 * ppmUnitSize);
  EXPECT_EQ(alloc.allocUnits(1), block + 9 * ppmUnitSize);
}

// Adjacent free blocks of 40 and 28 + 2 units merge into 70 units, filed
// as a 68-unit block and a 2-unit block; that happens at the first rare
// allocation.
TEST_F(PpmAllocatorTest, AdjacentFreeBlocksMerge) {
  uint32_t forty = alloc.allocUnits(40);
  uint32_t twentyEight = alloc.allocUnits(28);
  uint32_t two = alloc.allocUnits(2);
  alloc.allocUnits(1);  // in use: the merge stops here
  EXPECT_EQ(twentyEight, forty + 40 * ppmUnitSize);
  EXPECT_EQ(two, twentyEight + 28 * ppmUnitSize);
  alloc.freeUnits(forty, 40);
  alloc.freeUnits(twentyEight, 28);
  alloc.freeUnits(two, 2);
  exhaustUntouchedUnits();
  // Nothing of 128 units is free: the rare path merges first, then takes
  // the units from the text area.
  uint32_t fromText = alloc.allocUnits(128);
  EXPECT_EQ(fromText, alloc.unitsStart);
  EXPECT_LT(fromText, forty);
  EXPECT_EQ(alloc.allocUnits(68), forty);
  EXPECT_EQ(alloc.allocUnits(2), forty + 68 * ppmUnitSize);
}

// Growing within a class keeps the block; across classes it moves and the
// old block is free again.
TEST_F(PpmAllocatorTest, ExpandMovesOnlyAcrossClasses) {
  uint32_t block = alloc.allocUnits(5);  // a 6-unit block
  alloc.store32(block, 0x12345678);
  EXPECT_EQ(alloc.expandUnits(block, 5), block);
  uint32_t grown = alloc.expandUnits(block, 6);
  EXPECT_NE(grown, block);
  EXPECT_EQ(alloc.load32(grown), 0x12345678u);
  EXPECT_EQ(alloc.allocUnits(6), block);
}

// When the units and the free lists are used up, the rare path borrows
// from the text area until the text would have no room left; then it fails.
TEST_F(PpmAllocatorTest, ExhaustionReturnsNone) {
  exhaustUntouchedUnits();
  uint32_t taken = 0;
  while (alloc.allocUnits(128) != 0) taken++;
  EXPECT_GT(taken, 0u);
  EXPECT_LE(alloc.fakeUnitsStart - alloc.textPos, 128 * ppmUnitSize);
  while (alloc.allocContext() != 0) {
  }
  // The text area keeps at least one byte, and less than a unit more.
  EXPECT_GT(alloc.fakeUnitsStart, alloc.textPos);
  EXPECT_LE(alloc.fakeUnitsStart - alloc.textPos, ppmUnitSize);
  EXPECT_EQ(alloc.unitsStart, alloc.fakeUnitsStart);
}

TEST(PpmAllocatorMemoryTest, SameSizeKeepsTheBlock) {
  PpmAllocator alloc;
  alloc.startAllocator(2);
  uint8_t* block = alloc.base;
  EXPECT_EQ(alloc.heapSize, 2u << 20);
  alloc.startAllocator(2);
  EXPECT_EQ(alloc.base, block);
  alloc.startAllocator(1);
  EXPECT_EQ(alloc.heapSize, 1u << 20);
  alloc.stopAllocator();
  EXPECT_FALSE(alloc.holdsMemory());
  EXPECT_EQ(alloc.base, nullptr);
}

}  // namespace
