// The bit reader: fields read back most significant bit first at any bit
// offset; refills that keep the unread bytes, move them to the front once
// half the buffer is consumed, ask for whole multiples of 16 bytes, treat the
// end of the data as no failure and fail once the position passes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "bit_writer.h"
#include "extraction_fixture.h"
#include "unpack/bit_buffer.h"
#include "unpack/bit_input.h"
#include "unpack/packed_stream.h"

namespace {

using vektest::ExtractionTest;

TEST(BitInputTest, FieldsReadBackMostSignificantBitFirst) {
  std::mt19937 generator(77);
  std::vector<std::pair<uint32_t, unsigned>> fields;
  vektest::BitWriter writer;
  for (int i = 0; i < 2000; i++) {
    unsigned width = 1 + generator() % 16;
    uint32_t value = generator() & ((1u << width) - 1);
    fields.emplace_back(value, width);
    writer.put(value, width);
  }
  vek::BitInput input;
  input.createBuffer();
  ASSERT_LE(writer.bytes().size(), static_cast<size_t>(vek::bitInputSize));
  std::copy(writer.bytes().begin(), writer.bytes().end(), input.buffer);
  for (const auto& [value, width] : fields) {
    uint32_t peeked = input.peek16() >> (16 - width);
    ASSERT_EQ(peeked, value);
    ASSERT_EQ(input.readBits(width), value);
  }
  EXPECT_EQ(static_cast<size_t>(input.inPos) * 8 + input.inBit, writer.bitCount());
}

// The symbol loop's 64-bit reader: fields of 0 to 32 bits read back at any
// bit offset, with refills only when fewer bits than the next field are
// loaded (so up to 63 are used from one load), and its position matches the
// bit reader's at every step, so the two can hand over in either direction.
TEST(BitInputTest, BitBufferReadsTheSameFieldsAndKeepsThePlace) {
  std::mt19937 generator(78);
  std::vector<std::pair<uint32_t, unsigned>> fields;
  vektest::BitWriter writer;
  writer.put(5, 3);  // start inside a byte
  for (int i = 0; i < 3000; i++) {
    unsigned width = generator() % 33;
    uint32_t value = width == 0 ? 0 : static_cast<uint32_t>(generator() & (0xFFFFFFFFull >> (32 - width)));
    fields.emplace_back(value, width);
    if (width > 16) {
      writer.put(value >> 16, width - 16);
      writer.put(value & 0xFFFF, 16);
    } else if (width > 0) {
      writer.put(value, width);
    }
  }
  vek::BitInput input;
  input.createBuffer();
  ASSERT_LE(writer.bytes().size(), static_cast<size_t>(vek::bitInputSize));
  std::copy(writer.bytes().begin(), writer.bytes().end(), input.buffer);
  vek::BitBuffer bits;
  bits.start(input.buffer, 0, 3);
  size_t consumed = 3;
  for (const auto& [value, width] : fields) {
    if (bits.count < width) bits.refill();
    ASSERT_EQ(bits.readBits(width), value) << consumed;
    consumed += width;
    ASSERT_EQ(static_cast<size_t>(bits.bytePosition()) * 8 + bits.bitInByte(), consumed);
    if (consumed % 7 == 0) bits.start(input.buffer, bits.bytePosition(), bits.bitInByte());  // a hand-over
  }
  EXPECT_EQ(consumed, writer.bitCount());
}

TEST(BitInputTest, AlignSkipsToTheNextByteOnlyInsideOne) {
  vek::BitInput input;
  input.createBuffer();
  input.alignToByte();
  EXPECT_EQ(input.inPos, 0);
  input.skipBits(3);
  input.alignToByte();
  EXPECT_EQ(input.inPos, 1);
  EXPECT_EQ(input.inBit, 0u);
}

class BitInputRefillTest : public ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    data = std::string(100000, '\0');
    std::mt19937 generator(5);
    for (char& c : data) c = static_cast<char>(generator());
  }
  void open(size_t packedSize) {
    vektest::writeWholeFile("data.bin", data);
    ASSERT_TRUE(archive.openExisting("data.bin", nullptr));
    stream.initStream();
    stream.setFiles(&archive, nullptr);
    stream.packedLeft = static_cast<int64_t>(packedSize);
    input.createBuffer();
    input.setSource(&stream);
    input.resetInput();
  }
  std::string buffered() const {
    return std::string(reinterpret_cast<const char*>(input.buffer) + input.inPos,
                       static_cast<size_t>(input.readEnd - input.inPos));
  }

  std::string data;
  vek::ArchiveReader archive;
  vek::PackedStream stream;
  vek::BitInput input;
};

TEST_F(BitInputRefillTest, RefillKeepsUnreadBytesAndReadsWholeBlocks) {
  open(data.size());
  ASSERT_TRUE(input.fillInput());
  EXPECT_EQ(input.readEnd, 32768);
  EXPECT_EQ(input.readTop, 32768 - 30);
  EXPECT_EQ(buffered(), data.substr(0, 32768));

  // Below half the buffer nothing moves, and a full buffer asks for nothing.
  input.inPos = 16384;
  ASSERT_TRUE(input.fillInput());
  EXPECT_EQ(input.inPos, 16384);
  EXPECT_EQ(input.readEnd, 32768);

  // Past half: the 12767 unread bytes move to the front and 20001 free
  // bytes are filled with the 20000 of whole 16-byte blocks.
  input.inPos = 20001;
  ASSERT_TRUE(input.fillInput());
  EXPECT_EQ(input.inPos, 0);
  EXPECT_EQ(input.readEnd, 12767 + 20000);
  EXPECT_EQ(buffered(), data.substr(20001, 12767 + 20000));
  EXPECT_EQ(stream.packedRead, 32768u + 20000u);
}

TEST_F(BitInputRefillTest, EndOfDataIsNoFailureButPassingItIs) {
  open(1000);
  ASSERT_TRUE(input.fillInput());
  EXPECT_EQ(input.readEnd, 1000);
  input.inPos = 1000;
  EXPECT_TRUE(input.fillInput());  // nothing more to read
  EXPECT_EQ(input.readEnd, 1000);
  input.inPos = 1001;
  EXPECT_FALSE(input.fillInput());
}

TEST_F(BitInputRefillTest, StreamFailureFailsTheRefill) {
  open(1000);
  archive.closeFile();
  EXPECT_FALSE(input.fillInput());
}

}  // namespace
