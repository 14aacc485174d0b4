// Huffman tables built from code lengths: canonical codes (made here the
// textbook way) decode to their symbols; the quick table agrees with the
// limit walk for every 16-bit input, including incomplete and over-full
// codes; an index beyond the table yields its first sorted symbol; a build
// replaces everything the previous one left.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "random_code_lengths.h"
#include "unpack/bit_buffer.h"
#include "unpack/bit_input.h"
#include "unpack/huffman_table.h"

namespace {

// A BitInput over fixed bytes (no stream behind it).
struct FixedInput {
  explicit FixedInput(const std::vector<uint8_t>& bytes) {
    input.createBuffer();
    std::copy(bytes.begin(), bytes.end(), input.buffer);
    input.readEnd = static_cast<int32_t>(bytes.size());
  }
  vek::BitInput input;
};

struct LengthSet {
  const char* name;
  std::vector<uint8_t> lengths;
};

std::ostream& operator<<(std::ostream& out, const LengthSet& set) { return out << set.name; }

std::vector<uint8_t> repeated(std::initializer_list<std::pair<size_t, uint8_t>> runs) {
  std::vector<uint8_t> lengths;
  for (const auto& [count, length] : runs) lengths.insert(lengths.end(), count, length);
  return lengths;
}

std::vector<uint8_t> randomComplete(uint32_t seed, size_t count) {
  std::mt19937 generator(seed);
  return randomCompleteLengths(generator, count);
}

const LengthSet lengthSets[] = {
    {"UniformNineBits", repeated({{299, 9}})},
    {"CompleteWithFifteenBitCodes", repeated({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8},
                                              {1, 9}, {1, 10}, {1, 11}, {1, 12}, {1, 13}, {1, 14}, {2, 15}})},
    {"RandomCompleteMain", randomComplete(1, 299)},
    {"RandomCompleteSmall", randomComplete(2, 20)},
    {"LengthsTakenModuloSixteen", repeated({{1, 17}, {1, 18}, {2, 3}})},  // 1, 2 and 3 bits
    {"Incomplete", repeated({{3, 2}, {5, 0}, {2, 11}})},
    {"OneSymbol", repeated({{5, 0}, {1, 1}, {4, 0}})},
    {"OverFull", repeated({{40, 4}, {10, 12}})},
    {"NoCodeAtAll", repeated({{17, 0}})},
};

class HuffmanLengthsTest : public ::testing::TestWithParam<LengthSet> {};

// The quick table is only a shortcut: for every possible next 16 bits it
// gives the same symbol and consumes the same bits as the limit walk, also
// where it is narrower than usual because the code is short.
TEST_P(HuffmanLengthsTest, QuickTableAgreesWithTheLimitWalk) {
  vek::HuffmanTable table;
  const std::vector<uint8_t>& lengths = GetParam().lengths;
  ASSERT_TRUE(table.build(lengths.data(), static_cast<uint32_t>(lengths.size())));
  FixedInput fixed({0, 0, 0});
  for (uint32_t value = 0; value < 0x10000; value++) {
    fixed.input.buffer[0] = static_cast<uint8_t>(value >> 8);
    fixed.input.buffer[1] = static_cast<uint8_t>(value);
    fixed.input.inPos = 0;
    fixed.input.inBit = 0;
    uint32_t symbol = table.decodeSymbol(&fixed.input);
    uint32_t even = value & 0xFFFE;
    uint32_t length = table.codeLength(even);
    ASSERT_EQ(symbol, table.symbolOf(even, length)) << value;
    ASSERT_EQ(fixed.input.inPos * 8 + static_cast<int32_t>(fixed.input.inBit), static_cast<int32_t>(length))
        << value;
    // The symbol loop's 64-bit reader decodes the same.
    vek::BitBuffer bits;
    bits.start(fixed.input.buffer, 0, 0);
    ASSERT_EQ(table.decodeSymbol(&bits), symbol) << value;
    ASSERT_EQ(bits.bytePosition() * 8 + static_cast<int32_t>(bits.bitInByte()), static_cast<int32_t>(length))
        << value;
  }
}

// Canonical codes of a code that is not over-full decode to their symbols,
// one after another at any bit offset.
class HuffmanCodesTest : public ::testing::TestWithParam<LengthSet> {};

TEST_P(HuffmanCodesTest, CanonicalCodesDecodeToTheirSymbols) {
  const std::vector<uint8_t>& lengths = GetParam().lengths;
  std::vector<uint32_t> codes = vektest::canonicalCodes(lengths);
  std::vector<uint32_t> sent;
  vektest::BitWriter writer;
  writer.put(5, 3);  // start off a byte boundary
  for (int round = 0; round < 3; round++) {
    for (size_t symbol = 0; symbol < lengths.size(); symbol++) {
      if ((lengths[symbol] & 15) == 0) continue;
      writer.put(codes[symbol], lengths[symbol] & 15);
      sent.push_back(static_cast<uint32_t>(symbol));
    }
  }
  vek::HuffmanTable table;
  ASSERT_TRUE(table.build(lengths.data(), static_cast<uint32_t>(lengths.size())));
  std::vector<uint8_t> bytes = writer.bytes();
  bytes.resize(bytes.size() + 4, 0);
  FixedInput fixed(bytes);
  fixed.input.skipBits(3);
  for (size_t i = 0; i < sent.size(); i++) ASSERT_EQ(table.decodeSymbol(&fixed.input), sent[i]) << i;
  EXPECT_EQ(static_cast<size_t>(fixed.input.inPos) * 8 + fixed.input.inBit, writer.bitCount());
}

std::string nameOf(const ::testing::TestParamInfo<LengthSet>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Sets, HuffmanLengthsTest, ::testing::ValuesIn(lengthSets), nameOf);
// The sets with a canonical code (not over-full, not empty).
INSTANTIATE_TEST_SUITE_P(Sets, HuffmanCodesTest, ::testing::ValuesIn(lengthSets, lengthSets + 7), nameOf);

// Symbol 5 alone has a code ("0"). Input starting with "1" walks to length
// 15 and an index past the ten symbols, which yields the first sorted
// symbol: 5 again, after 15 bits.
TEST(HuffmanTableTest, IndexBeyondTheTableYieldsTheFirstSymbol) {
  vek::HuffmanTable table;
  std::vector<uint8_t> lengths = repeated({{5, 0}, {1, 1}, {4, 0}});
  ASSERT_TRUE(table.build(lengths.data(), 10));
  FixedInput fixed({0xFF, 0xFF, 0x00, 0x00});
  EXPECT_EQ(table.decodeSymbol(&fixed.input), 5u);
  EXPECT_EQ(fixed.input.inPos * 8 + static_cast<int32_t>(fixed.input.inBit), 15);
}

// A slot no symbol filled reads as symbol 0, also after a build that did
// fill it.
TEST(HuffmanTableTest, RebuildLeavesNothingOfThePreviousTable) {
  vek::HuffmanTable table;
  std::vector<uint8_t> full = repeated({{10, 4}});  // slots 0-9 hold symbols 0-9
  ASSERT_TRUE(table.build(full.data(), 10));
  std::vector<uint8_t> single = repeated({{7, 0}, {1, 1}, {2, 0}});  // symbol 7: "0"
  ASSERT_TRUE(table.build(single.data(), 10));
  // 0x8000 walks to length 15 and index 1, which no symbol filled.
  FixedInput fixed({0x80, 0x00, 0x00, 0x00});
  EXPECT_EQ(table.decodeSymbol(&fixed.input), 0u);
}

TEST(HuffmanTableTest, BuildRefusesSizesItCannotHold) {
  vek::HuffmanTable table;
  std::vector<uint8_t> lengths(400, 9);
  ASSERT_TRUE(table.build(lengths.data(), 3));
  EXPECT_FALSE(table.build(lengths.data(), 0));
  EXPECT_FALSE(table.build(lengths.data(), vek::huffmanMaxSymbols + 1));
  EXPECT_EQ(table.symbolCount, 3u);
}

}  // namespace
