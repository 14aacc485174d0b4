// The packed data stream over a plain data file: reads cut to the packed size
// and made once per part, the packed CRC of split parts, a missing next
// volume, the stored copy with its limit, memory output that drops blocks it
// cannot hold, the output flags, and decryption of encrypted stored data.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/disk_file.h"
#include "extraction_fixture.h"
#include "pack/archive_writer.h"
#include "startup/ui_prompts.h"
#include "unpack/packed_stream.h"

namespace {

using vektest::ExtractionTest;
using vektest::readWholeFile;
using vektest::writeWholeFile;

// A clock that moves a second at every look, so every pumpMessages after the
// first dispatches one message.
uint32_t racingClock() {
  static uint32_t now = 0;
  return now += 1000;
}

std::string patternBytes(size_t count, uint8_t seed) {
  std::string bytes(count, '\0');
  uint32_t state = seed;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

uint32_t crcOf(const std::string& bytes) { return vek::crc32Of(bytes.data(), bytes.size()); }

class PackedStreamTest : public ExtractionTest {
 protected:
  // Makes the file "packed.bin" with these bytes the stream's source, with
  // packedLeft bytes of the current file part left to read.
  void openSource(const std::string& bytes, int64_t packedLeft) {
    writeWholeFile("packed.bin", bytes);
    ASSERT_TRUE(archive.openExisting("packed.bin", nullptr));
    archive.currentBlockPos = 1000;
    stream.initStream();
    stream.setFiles(&archive, nullptr);
    stream.packedLeft = packedLeft;
    stream.progressTotal = 5000;
  }
  // The stream writes into "out.bin"; returns what it holds once closed.
  void openOutput() {
    ASSERT_TRUE(output.createNew("out.bin", nullptr));
    stream.setFiles(nullptr, &output);
  }
  std::string closedOutput() {
    output.closeFile();
    return readWholeFile("out.bin");
  }

  vek::ArchiveReader archive;
  vek::PackedStream stream;
  vek::DiskFile output;
};

TEST_F(PackedStreamTest, ReadOfZeroReportsProgressAndPumps) {
  openSource("abc", 3);
  vek::setTickSource(racingClock);
  vek::pumpMessages();  // takes the run's reference tick
  int pumpsBefore = prompts.pumpCount;
  uint8_t buffer[16];
  EXPECT_EQ(stream.readPacked(buffer, 0), 0);
  EXPECT_EQ(prompts.pumpCount, pumpsBefore + 1);
  ASSERT_EQ(prompts.progress.size(), 1u);
  EXPECT_EQ(prompts.progress[0], std::make_pair(uint64_t{5000}, uint64_t{1000}));
  EXPECT_EQ(stream.packedLeft, 3);
}

TEST_F(PackedStreamTest, ReadIsCutToWhatThePartHolds) {
  std::string data = patternBytes(100, 1);
  openSource(data, 60);
  uint8_t buffer[128] = {};
  ASSERT_EQ(stream.readPacked(buffer, 80), 60);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 60), data.substr(0, 60));
  EXPECT_EQ(stream.packedRead, 60u);
  EXPECT_EQ(stream.packedLeft, 0);
  EXPECT_EQ(prompts.progress.back(), std::make_pair(uint64_t{5000}, uint64_t{1060}));
  // Nothing left and no continuation: the end of the file's data.
  EXPECT_EQ(stream.readPacked(buffer, 80), 0);
  EXPECT_EQ(stream.packedRead, 60u);
  EXPECT_TRUE(prompts.errorLines().empty());
}

TEST_F(PackedStreamTest, ReadFromAClosedArchiveFails) {
  uint8_t buffer[16];
  stream.initStream();
  stream.packedLeft = 10;
  EXPECT_EQ(stream.readPacked(buffer, 16), -1);
  stream.setFiles(&archive, nullptr);
  EXPECT_EQ(stream.readPacked(buffer, 16), -1);
}

struct PackedCrcCase {
  const char* label;
  uint16_t fileFlags;
  bool useOverride;
  uint16_t overrideFlags;
  bool crcExpected;
};
void PrintTo(const PackedCrcCase& c, std::ostream* out) { *out << c.label; }

class PackedStreamCrcTest : public PackedStreamTest, public ::testing::WithParamInterface<PackedCrcCase> {};

// Only parts that continue in the next volume carry a CRC of their packed bytes.
TEST_P(PackedStreamCrcTest, FollowsTheSplitFlagOfTheHeaderInForce) {
  const PackedCrcCase& c = GetParam();
  std::string data = patternBytes(40, 2);
  openSource(data, 40);
  archive.fileHeader.flags = c.fileFlags;
  vek::BlockEntry override;
  vek::clearBlockEntry(&override);
  override.flags = c.overrideFlags;
  if (c.useOverride) stream.headerOverride = &override;
  uint8_t buffer[48];
  ASSERT_EQ(stream.readPacked(buffer, 16), 16);
  ASSERT_EQ(stream.readPacked(buffer + 16, 32), 24);
  EXPECT_EQ(stream.packedCrc, c.crcExpected ? static_cast<uint32_t>(~crcOf(data)) : 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, PackedStreamCrcTest,
    ::testing::Values(PackedCrcCase{"FileSplitAfter", vek::fileSplitAfter, false, 0, true},
                      PackedCrcCase{"FileNotSplit", vek::fileSplitBefore, false, 0, false},
                      PackedCrcCase{"OverrideSplitAfter", 0, true, vek::fileSplitAfter, true},
                      PackedCrcCase{"OverrideNotSplit", vek::fileSplitAfter, true, 0, false}),
    [](const ::testing::TestParamInfo<PackedCrcCase>& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(PackedStreamTest, MissingNextVolumeFailsTheRead) {
  openSource(patternBytes(30, 3), 10);
  stream.continuesInNextVolume = true;
  uint8_t buffer[32];
  EXPECT_EQ(stream.readPacked(buffer, 32), -1);
  EXPECT_TRUE(stream.nextVolumeMissing);
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{"The required volume is absent"});
}

struct LimitCase {
  const char* label;
  int64_t limit;
  size_t written;
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.label; }

class PackedStreamLimitTest : public PackedStreamTest, public ::testing::WithParamInterface<LimitCase> {};

// The limit cuts what is written, never what is read: the packed data is
// always read to its end.
TEST_P(PackedStreamLimitTest, StoredCopyWritesAtMostTheLimit) {
  const LimitCase& c = GetParam();
  // More than one buffer of the copy, so the limit has to hold across reads.
  std::string data = patternBytes(150000, 4);
  openSource(data, static_cast<int64_t>(data.size()));
  openOutput();
  stream.copyStored(c.limit);
  EXPECT_EQ(closedOutput(), data.substr(0, c.written));
  EXPECT_EQ(stream.packedRead, data.size());
  EXPECT_EQ(stream.packedLeft, 0);
  EXPECT_EQ(stream.unpackedWritten, c.written);
  EXPECT_EQ(static_cast<uint32_t>(~stream.unpackedCrc), crcOf(data.substr(0, c.written)));
}

INSTANTIATE_TEST_SUITE_P(Limits, PackedStreamLimitTest,
                         ::testing::Values(LimitCase{"Zero", 0, 0}, LimitCase{"Small", 5, 5},
                                           LimitCase{"BeyondOneBuffer", 70000, 70000},
                                           LimitCase{"Exact", 150000, 150000},
                                           LimitCase{"Larger", 1000000, 150000},
                                           LimitCase{"None", -1, 150000}),
                         [](const ::testing::TestParamInfo<LimitCase>& caseInfo) {
                           return std::string(caseInfo.param.label);
                         });

TEST_F(PackedStreamTest, MemoryOutputDropsWholeBlocksThatDoNotFit) {
  stream.initStream();
  uint8_t memory[10];
  memset(memory, '.', sizeof memory);
  stream.setMemoryOutput(memory, 8);
  std::string all = "abcde" "WXYZ" "fgh";
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(all.data());
  stream.writeUnpacked(bytes, 5);      // fits: 3 left
  stream.writeUnpacked(bytes + 5, 4);  // too large: dropped whole
  stream.writeUnpacked(bytes + 9, 3);  // fits exactly
  EXPECT_EQ(std::string(reinterpret_cast<char*>(memory), 10), "abcdefgh..");
  EXPECT_EQ(stream.unpackedWritten, 12u);
  EXPECT_EQ(static_cast<uint32_t>(~stream.unpackedCrc), crcOf(all));
}

TEST_F(PackedStreamTest, DiscardedOutputIsCountedButNotWritten) {
  stream.initStream();
  openOutput();
  stream.discardOutput = true;
  stream.writeUnpacked(reinterpret_cast<const uint8_t*>("hello"), 5);
  EXPECT_EQ(stream.unpackedWritten, 5u);
  EXPECT_EQ(static_cast<uint32_t>(~stream.unpackedCrc), crcOf("hello"));
  EXPECT_EQ(closedOutput(), "");
}

TEST_F(PackedStreamTest, SkippedCrcLeavesTheRegister) {
  stream.initStream();
  openOutput();
  stream.skipUnpackedCrc = true;
  stream.writeUnpacked(reinterpret_cast<const uint8_t*>("hello"), 5);
  EXPECT_EQ(stream.unpackedCrc, 0xFFFFFFFFu);
  EXPECT_EQ(closedOutput(), "hello");
}

struct DecryptionCase {
  const char* label;
  uint8_t unpVer;
  bool withSalt;
  const char* password;      // what the stream is given
  bool expectPlain;
};
void PrintTo(const DecryptionCase& c, std::ostream* out) { *out << c.label; }

class PackedStreamDecryptionTest : public PackedStreamTest,
                                   public ::testing::WithParamInterface<DecryptionCase> {};

// The data is encrypted by the packer with "secret"; its packed size is a
// multiple of 16 and the unpacked size cuts the fill bytes off.
TEST_P(PackedStreamDecryptionTest, StoredDataDecryptsWithTheRightPassword) {
  const DecryptionCase& c = GetParam();
  std::string plain = patternBytes(100, 5);
  vek::pack::Salt salt = {1, 2, 3, 4, 5, 6, 7, 8};
  bool keepInput = c.unpVer >= 36;
  vek::pack::Bytes encrypted = vek::pack::encryptData(vek::pack::Bytes(plain.begin(), plain.end()), "secret",
                                                      c.withSalt ? &salt : nullptr, keepInput);
  ASSERT_EQ(encrypted.size(), 112u);
  openSource(std::string(encrypted.begin(), encrypted.end()), static_cast<int64_t>(encrypted.size()));
  openOutput();
  stream.setDecryption(c.unpVer, c.password, c.withSalt ? salt.data() : nullptr, keepInput);
  stream.copyStored(static_cast<int64_t>(plain.size()));
  std::string result = closedOutput();
  ASSERT_EQ(result.size(), plain.size());
  EXPECT_EQ(result == plain, c.expectPlain);
  EXPECT_EQ(static_cast<uint32_t>(~stream.unpackedCrc) == crcOf(plain), c.expectPlain);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, PackedStreamDecryptionTest,
    ::testing::Values(DecryptionCase{"Version29", 29, false, "secret", true},
                      DecryptionCase{"Version36WithSalt", 36, true, "secret", true},
                      DecryptionCase{"WrongPassword", 36, true, "Secret", false},
                      DecryptionCase{"NoPasswordCopiesRawBytes", 36, true, "", false}),
    [](const ::testing::TestParamInfo<DecryptionCase>& caseInfo) { return std::string(caseInfo.param.label); });

}  // namespace
