// Parsing a stream in segments: the packed bytes must depend on the data
// alone, never on the order in which the segments' parses ran or on the
// pieces the data came in, and must extract byte for byte, with matches
// reaching back across segment boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "extraction_fixture.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "pack/lz_encoder.h"
#include "random_bytes.h"
#include "startup/error_state.h"

namespace {

using vek::pack::Bytes;
using vektest::ExtractionTest;
using vektest::readWholeFile;

struct TreeFile {
  std::string name;
  Bytes content;
};

// Blocks of noise used again and again: small only where matches reach back
// into earlier segments.
Bytes repeatedBlocks(size_t size, uint32_t seed) {
  std::vector<Bytes> blocks;
  for (uint32_t i = 0; i < 5; i++) blocks.push_back(randomBytes(20000, seed + i));
  std::mt19937 generator(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    const Bytes& block = blocks[generator() % blocks.size()];
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  bytes.resize(size);
  return bytes;
}

Bytes fileBytes(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

const std::vector<TreeFile>& tree() {
  static const std::vector<TreeFile> files = {
      {"license.txt", fileBytes("/usr/share/common-licenses/GPL-3", 40000)},
      {"blocks.bin", repeatedBlocks(400000, 5)},
      {"empty.txt", {}},
      {"one.txt", {'!'}},
      {"bash-part", fileBytes("/usr/bin/bash", 150000)},
      {"more-blocks.bin", repeatedBlocks(150000, 5)},
  };
  return files;
}

// Holds every task until it is waited for, then runs what is ready latest
// posted first: the order a pool of threads might take them in at its worst.
class ReversingRunner final : public vek::pack::ParseRunner {
 public:
  void post(vek::pack::ParseTask* task) override { posted_.push_back(task); }
  void wait(vek::pack::ParseTask* task) override {
    while (!task->finished) {
      for (auto it = posted_.rbegin(); it != posted_.rend(); ++it) {
        vek::pack::ParseTask* candidate = *it;
        if (candidate->started || (candidate->after != nullptr && !candidate->after->finished)) continue;
        candidate->started = true;
        candidate->run();
        candidate->finished = true;
        ranOutOfOrder_ |= candidate != posted_.front();
        posted_.erase(std::find(posted_.begin(), posted_.end(), candidate));
        break;
      }
    }
  }
  bool ranOutOfOrder() const { return ranOutOfOrder_; }

 private:
  std::vector<vek::pack::ParseTask*> posted_;
  bool ranOutOfOrder_ = false;
};

struct SegmentCase {
  int level;
  bool solid;
};

class LzSegmentsTest : public ExtractionTest, public ::testing::WithParamInterface<SegmentCase> {
 protected:
  // Each file's packed data; piece: the size of each write (0: whole files).
  std::vector<Bytes> pack(vek::pack::ParseRunner* runner, size_t piece) {
    vek::pack::LzEncoderOptions options;
    options.level = GetParam().level;
    options.segmentBytes = 65536;
    options.runner = runner;
    vek::pack::LzEncoder encoder(options);
    Bytes packed;
    encoder.setSink([&](const uint8_t* data, size_t size) { packed.insert(packed.end(), data, data + size); });
    std::vector<Bytes> result;
    for (size_t i = 0; i < tree().size(); i++) {
      const Bytes& content = tree()[i].content;
      packed.clear();
      encoder.beginFile(GetParam().solid && i > 0);
      for (size_t done = 0; done < content.size();) {
        const size_t count = piece == 0 ? content.size() : std::min(piece, content.size() - done);
        encoder.write(content.data() + done, count);
        done += count;
      }
      encoder.endFile(GetParam().solid && i % 2 == 1);
      result.push_back(packed);
    }
    return result;
  }
};

TEST_P(LzSegmentsTest, PackedBytesDoNotDependOnTaskOrderAndExtract) {
  const std::vector<Bytes> inOrder = pack(nullptr, 0);
  ReversingRunner reversing;
  const std::vector<Bytes> reversed = pack(&reversing, 7777);
  EXPECT_TRUE(reversing.ranOutOfOrder());
  ASSERT_EQ(reversed.size(), inOrder.size());
  for (size_t i = 0; i < inOrder.size(); i++) EXPECT_TRUE(reversed[i] == inOrder[i]) << tree()[i].name;

  vek::pack::ArchiveWriter writer;
  vek::pack::MainBlockFields main;
  if (GetParam().solid) main.flags = vek::mainSolid;
  writer.begin(main);
  for (size_t i = 0; i < tree().size(); i++) {
    const TreeFile& file = tree()[i];
    vek::pack::EntryFields entry;
    entry.name = file.name;
    entry.flags = GetParam().solid && i > 0 ? vek::fileSolid : 0;
    entry.unpVer = 29;
    entry.method = static_cast<uint8_t>(0x30 + GetParam().level);
    entry.unpSize = file.content.size();
    entry.fileCrc = vek::crc32Of(file.content.data(), file.content.size());
    entry.data = reversed[i];
    writer.addEntry(entry);
  }
  writer.end();
  const std::string archivePath = scratch.path("segments.vek");
  ASSERT_TRUE(writer.saveTo(archivePath));
  vek::extractArchive(archivePath.c_str());
  EXPECT_EQ(vek::storedErrorCode(), vek::codeSuccess);
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{});
  for (const TreeFile& file : tree()) {
    EXPECT_TRUE(readWholeFile(file.name) == std::string(file.content.begin(), file.content.end())) << file.name;
  }
  // Five blocks of noise make up blocks.bin, cut into several segments.
  const size_t blocksIndex = 1;
  EXPECT_LT(reversed[blocksIndex].size(), tree()[blocksIndex].content.size() / 3);
}

INSTANTIATE_TEST_SUITE_P(Levels, LzSegmentsTest,
                         ::testing::Values(SegmentCase{1, true}, SegmentCase{3, true}, SegmentCase{3, false}),
                         [](const ::testing::TestParamInfo<SegmentCase>& info) {
                           return "Level" + std::to_string(info.param.level) + (info.param.solid ? "Solid" : "");
                         });

}  // namespace
