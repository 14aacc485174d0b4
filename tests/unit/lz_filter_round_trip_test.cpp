// Filter commands from the packer's LZ encoder through the extraction
// driver: call-heavy random data, with repeats so that matches run across
// block starts, transformed block by block (blocks of one byte to the
// largest, unfiltered stretches and files between them), solid and not,
// must come back byte for byte; so must programs whose code goes through
// E8E9 or the x86-64 filter and whose tables go through Delta, the stream
// switching between the filters back and forth. A command missing or misplaced, or one
// naming the wrong filter, leaves the transformed bytes on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "extraction_fixture.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "pack/data_filters.h"
#include "pack/lz_encoder.h"
#include "pack/x64_filter.h"
#include "pack/x86_filter.h"
#include "startup/error_state.h"

namespace {

using vek::pack::Bytes;
using vek::pack::PackFilter;
using vektest::ExtractionTest;
using vektest::readWholeFile;

// Segments of E8/E9-rich random bytes, about half of them repeats of
// earlier ones.
Bytes callHeavyData(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes data;
  while (data.size() < size) {
    const size_t length = 20 + generator() % 400;
    if (data.size() > 1000 && generator() % 2 == 0) {
      const size_t from = generator() % (data.size() - length > 0 ? data.size() - length : 1);
      for (size_t i = 0; i < length && from + i < data.size(); i++) data.push_back(data[from + i]);
      continue;
    }
    for (size_t i = 0; i < length; i++) {
      const uint32_t pick = generator() % 6;
      data.push_back(pick == 0 ? 0xE8 : pick == 1 ? 0xE9 : pick == 2 ? 0x00 : static_cast<uint8_t>(generator()));
    }
  }
  data.resize(size);
  return data;
}

struct FilteredFile {
  std::string name;
  Bytes content;
  std::vector<uint32_t> blocks;  // block lengths in turn, 0 for an unfiltered stretch of 5000 bytes
};

class LzFilterRoundTripTest : public ExtractionTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Packs `count` files one after another through one encoder, a solid
  // archive's files continuing the stream: feed(encoder, f, &name,
  // &content) writes file f into the encoder and says its name and
  // original bytes. Then extracts the archive and checks every file.
  using FileFeeder = std::function<void(vek::pack::LzEncoder&, size_t, std::string*, Bytes*)>;
  void packAndExpectBack(bool solid, size_t count, const FileFeeder& feed) {
    vek::pack::LzEncoder encoder(vek::pack::LzEncoderOptions{});
    Bytes packed;
    encoder.setSink([&](const uint8_t* data, size_t size) { packed.insert(packed.end(), data, data + size); });
    vek::pack::ArchiveWriter writer;
    vek::pack::MainBlockFields main;
    if (solid) main.flags = vek::mainSolid;
    writer.begin(main);
    std::vector<std::pair<std::string, Bytes>> expected;
    for (size_t f = 0; f < count; f++) {
      const bool continues = solid && f > 0;
      packed.clear();
      encoder.beginFile(continues);
      std::string name;
      Bytes content;
      feed(encoder, f, &name, &content);
      if (HasFatalFailure()) return;
      encoder.endFile();
      addPackedEntry(&writer, name, continues, content, packed);
      expected.emplace_back(name, content);
    }
    expectFilesBack(&writer, expected);
  }

  // One file's packed data as an entry of method 29's syntax.
  static void addPackedEntry(vek::pack::ArchiveWriter* writer, const std::string& name, bool continues,
                             const Bytes& content, const Bytes& packed) {
    vek::pack::EntryFields entry;
    entry.name = name;
    entry.flags = continues ? vek::fileSolid : 0;
    entry.unpVer = 29;
    entry.method = 0x33;
    entry.unpSize = content.size();
    entry.fileCrc = vek::crc32Of(content.data(), content.size());
    entry.data = packed;
    writer->addEntry(entry);
  }

  // Saves the archive, extracts it, and checks that every file came back.
  void expectFilesBack(vek::pack::ArchiveWriter* writer, const std::vector<std::pair<std::string, Bytes>>& files) {
    writer->end();
    const std::string archivePath = scratch.path("filtered.vek");
    ASSERT_TRUE(writer->saveTo(archivePath));
    vek::extractArchive(archivePath.c_str());
    EXPECT_EQ(vek::storedErrorCode(), vek::codeSuccess);
    EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{});
    for (const auto& [name, content] : files) {
      ASSERT_TRUE(std::filesystem::exists(name)) << name;
      EXPECT_TRUE(readWholeFile(name) == std::string(content.begin(), content.end())) << name;
    }
  }
};

TEST_P(LzFilterRoundTripTest, FilteredFilesComeBackByteForByte) {
  const bool solid = GetParam();
  const uint32_t largest = vek::pack::LzEncoder::maxFilterBlock;
  const std::vector<FilteredFile> files = {
      {"small.bin", callHeavyData(3000, 1), {1, 5, 6, 100, 2888}},
      {"plain.bin", callHeavyData(20000, 2), {}},
      {"mixed.bin", callHeavyData(600000, 3), {0, 70000, largest, 0, largest}},
      {"whole.bin", callHeavyData(300000, 4), {largest}},
  };
  packAndExpectBack(solid, files.size(), [&](vek::pack::LzEncoder& encoder, size_t f, std::string* name,
                                             Bytes* content) {
    const FilteredFile& file = files[f];
    size_t at = 0;
    size_t next = 0;
    while (at < file.content.size()) {
      const uint32_t wanted = next < file.blocks.size() ? file.blocks[next++] : 0;
      const size_t left = file.content.size() - at;
      if (wanted == 0 || file.blocks.empty()) {
        const size_t plain = left < 5000 || file.blocks.empty() ? left : 5000;
        encoder.write(file.content.data() + at, plain);
        at += plain;
        continue;
      }
      const uint32_t length = static_cast<uint32_t>(wanted < left ? wanted : left);
      Bytes block(file.content.begin() + at, file.content.begin() + at + length);
      ASSERT_TRUE(vek::pack::x86Encode(PackFilter::e8e9, block.data(), length, at));
      encoder.filterNextBytes(PackFilter::e8e9, length);
      encoder.write(block.data(), length);
      at += length;
    }
    *name = file.name;
    *content = file.content;
  });
}

// One stretch of a file: filtered by filter (none: as it is) with channels.
struct Stretch {
  PackFilter filter;
  uint32_t channels;
  uint32_t length;
};

TEST_P(LzFilterRoundTripTest, CodeAndTablesComeBackByteForByte) {
  const bool solid = GetParam();
  const uint32_t largestData = vek::pack::LzEncoder::maxDataFilterBlock / 24 * 24;
  // The second file starts with the filter the first one ended on, the
  // third with the one defined second; tables of one record width follow
  // each other.
  const std::vector<std::vector<Stretch>> layouts = {
      {{PackFilter::none, 0, 700}, {PackFilter::delta, 24, 24 * 300}, {PackFilter::e8e9, 0, 40000},
       {PackFilter::delta, 8, 4000}, {PackFilter::delta, 4, 1000}, {PackFilter::e8e9, 0, 5},
       {PackFilter::none, 0, 3000}, {PackFilter::delta, 24, largestData}, {PackFilter::delta, 24, 48},
       {PackFilter::x64, 0, 20000}, {PackFilter::e8e9, 0, 700}, {PackFilter::x64, 0, 9}},
      {{PackFilter::delta, 24, 24 * 50}, {PackFilter::e8e9, 0, vek::pack::LzEncoder::maxFilterBlock},
       {PackFilter::delta, 2, 999}},
      {{PackFilter::e8e9, 0, 30000}, {PackFilter::none, 0, 100}, {PackFilter::e8e9, 0, 1}},
      {{PackFilter::x64, 0, vek::pack::LzEncoder::maxFilterBlock}, {PackFilter::delta, 8, 800},
       {PackFilter::x64, 0, 3000}},
  };
  packAndExpectBack(solid, layouts.size(), [&](vek::pack::LzEncoder& encoder, size_t f, std::string* name,
                                               Bytes* content) {
    uint32_t seed = static_cast<uint32_t>(10 + f);
    for (const Stretch& stretch : layouts[f]) {
      Bytes original = callHeavyData(stretch.length, seed++);
      // Tables: records whose fields grow by small steps.
      if (stretch.filter == PackFilter::delta) {
        for (uint32_t i = 0; i < stretch.length; i++) original[i] = static_cast<uint8_t>(i / stretch.channels * 8 + i % 3);
      }
      Bytes block(original.size());
      if (stretch.filter == PackFilter::e8e9) {
        block = original;
        ASSERT_TRUE(vek::pack::x86Encode(PackFilter::e8e9, block.data(), stretch.length, content->size()));
      } else if (stretch.filter == PackFilter::x64) {
        block = original;
        ASSERT_TRUE(vek::pack::x64Encode(block.data(), stretch.length, content->size()));
      } else if (stretch.filter == PackFilter::delta) {
        vek::pack::deltaEncode(stretch.channels, original.data(), stretch.length, block.data());
      } else {
        block = original;
      }
      if (stretch.filter != PackFilter::none) {
        vek::pack::FilterArgs args;
        args.r0 = stretch.channels;
        encoder.filterNextBytes(stretch.filter, stretch.length, args);
      }
      encoder.write(block.data(), block.size());
      content->insert(content->end(), original.begin(), original.end());
    }
    *name = "program" + std::to_string(f);
  });
}

INSTANTIATE_TEST_SUITE_P(Streams, LzFilterRoundTripTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Solid" : "Separate"; });

}  // namespace
