// Fixtures for tests that decode hand-made LZ streams: LzDecoderTest decodes
// one file's packed bytes straight from a data file through a PackedStream
// into memory, as the driver would; LzExtractionTest writes an archive and
// extracts it through the driver, for what a user sees (files, message
// lines, exit codes).
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "extraction_fixture.h"
#include "lz_stream_writer.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "startup/error_state.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_stream.h"

namespace vektest {

inline std::string randomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

class LzDecoderTest : public ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    vek::crc32BuildTable();
    stream.initStream();
    decoder.createDecoder(&stream);
    decoder.setWindow(nullptr);
  }

  // Decodes one file from these packed bytes, as the driver does: the
  // stream's counters restart, the decoder is told the file's size. The
  // output goes to memory with room to spare, so bytes written beyond the
  // size would show.
  std::string decode(const std::vector<uint8_t>& packed, int64_t size, bool solid = false, uint32_t version = 29) {
    std::string name = "packed" + std::to_string(++fileNumber) + ".bin";
    writeWholeFile(name, std::string(packed.begin(), packed.end()));
    archive.closeFile();
    EXPECT_TRUE(archive.openExisting(name.c_str(), nullptr));
    stream.resetStream();
    stream.setFiles(&archive, nullptr);
    stream.packedLeft = static_cast<int64_t>(packed.size());
    output.assign(static_cast<size_t>(size) + 65536, 0);
    stream.setMemoryOutput(output.data(), static_cast<uint32_t>(output.size()));
    decoder.fileSize = size;
    decoder.decodeFile(version, solid);
    written = stream.unpackedWritten;
    return std::string(output.begin(), output.begin() + (stream.memoryNext - output.data()));
  }
  std::string decode(LzStreamWriter& writer, const LzModel& model) {
    return decode(writer.finish(), static_cast<int64_t>(model.text.size()));
  }

  vek::ArchiveReader archive;
  vek::PackedStream stream;
  vek::LzDecoder decoder;
  std::vector<uint8_t> output;
  uint64_t written = 0;
  int fileNumber = 0;
};

class LzExtractionTest : public ExtractionTest {
 protected:
  std::string writeArchive(const std::vector<vek::pack::EntryFields>& entries, uint16_t mainFlags = 0) {
    vek::pack::ArchiveWriter writer;
    vek::pack::MainBlockFields main;
    main.flags = mainFlags;
    writer.begin(main);
    for (const vek::pack::EntryFields& entry : entries) writer.addEntry(entry);
    writer.end();
    std::string path = scratch.path("test.vek");
    EXPECT_TRUE(writer.saveTo(path));
    return path;
  }
  int extract(const std::string& path) {
    vek::extractArchive(path.c_str());
    return vek::storedErrorCode();
  }
};

inline vek::pack::EntryFields packedEntry(const std::string& name, const std::vector<uint8_t>& packed,
                                         const std::string& content, uint16_t flags = 0) {
  vek::pack::EntryFields fields;
  fields.name = name;
  fields.flags = flags;
  fields.unpVer = 29;
  fields.method = 0x33;
  fields.data = packed;
  fields.unpSize = content.size();
  fields.fileCrc = vek::crc32Of(content.data(), content.size());
  return fields;
}

}  // namespace vektest
