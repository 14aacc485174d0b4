// Shared by the archive reader, block header, Unicode name and block writer
// tests: a fixture with a fresh run state, the recording front end and a
// scratch folder, that saves archive images built with the packer's writer
// and opens them in an ArchiveReader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "recording_prompts.h"
#include "scratch_folder.h"
#include "startup/error_state.h"

namespace vektest {

using vek::pack::Bytes;

// A tiny hand-made byte writer for fixtures the packer cannot express.
struct RawBytes {
  Bytes bytes;
  RawBytes& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  RawBytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  RawBytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
  RawBytes& text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // Stores the header CRC of bytes[start+2, end) at bytes[start].
  RawBytes& crcAt(size_t start) {
    uint16_t crc = vek::pack::headerCrcOf(bytes.data() + start, bytes.size() - start);
    bytes[start] = static_cast<uint8_t>(crc);
    bytes[start + 1] = static_cast<uint8_t>(crc >> 8);
    return *this;
  }
};

inline uint32_t dosOf(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2);
}

// A time as a test expects it; year 0 for an unset time.
struct Clock {
  int year, month, day, hour, minute, second;
  uint32_t remainder;
};
constexpr Clock unset = {0, 0, 0, 0, 0, 0, 0};

inline void expectTime(const vek::TimeRecord& time, const Clock& expected, const char* which) {
  EXPECT_EQ(time.year, expected.year) << which;
  if (expected.year == 0) return;
  EXPECT_EQ(time.month, expected.month) << which;
  EXPECT_EQ(time.day, expected.day) << which;
  EXPECT_EQ(time.hour, expected.hour) << which;
  EXPECT_EQ(time.minute, expected.minute) << which;
  EXPECT_EQ(time.second, expected.second) << which;
  EXPECT_EQ(time.remainder, expected.remainder) << which;
}

inline Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Signature and a plain 13-byte main block.
inline Bytes archiveStart(const vek::pack::MainBlockFields& main = {}) {
  vek::pack::ArchiveWriter writer;
  writer.begin(main);
  return writer.bytes();
}

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline void append(Bytes& to, const vek::pack::Block& block) {
  append(to, block.header);
  append(to, block.data);
}

class ArchiveTest : public RunStateTest {
 protected:
  void SetUp() override {
    RunStateTest::SetUp();
    vek::resetErrorState();
  }
  void TearDown() override {
    reader.reset();
    RunStateTest::TearDown();
  }

  // Saves the image and opens it in a new reader (no check yet).
  vek::ArchiveReader& open(const Bytes& image, const std::string& fileName = "test.vek") {
    path = scratch.path(fileName);
    writeWholeFile(path, std::string(image.begin(), image.end()));
    reader = std::make_unique<vek::ArchiveReader>();
    EXPECT_TRUE(reader->openExisting(path.c_str(), nullptr));
    return *reader;
  }
  // Saves, opens and runs checkArchive, which must succeed.
  vek::ArchiveReader& openChecked(const Bytes& image) {
    vek::ArchiveReader& opened = open(image);
    EXPECT_TRUE(opened.checkArchive(false));
    return opened;
  }

  std::vector<std::string> errorLines() const {
    std::vector<std::string> result;
    for (const RecordedLine& line : prompts.lines)
      if (line.isError) result.push_back(line.text);
    return result;
  }

  ScratchFolder scratch;
  std::string path;
  std::unique_ptr<vek::ArchiveReader> reader;
};

}  // namespace vektest
