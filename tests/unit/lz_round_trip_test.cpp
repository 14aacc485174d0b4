// Round trips through the packer's LZ encoder and the extraction driver: a
// tree of real and synthetic files, more than the 4 MB window in all, packed
// at every level, each file on its own and as one solid stream, must come
// back byte for byte with no message line and exit code 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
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
using vek::pack::EntryFields;
using vektest::ExtractionTest;
using vektest::readWholeFile;

struct TreeFile {
  std::string name;
  Bytes content;
};

Bytes fileBytes(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

// Text-like bytes: words from a fixed vocabulary with punctuation and line
// breaks, so matches of every length and distance occur.
Bytes syntheticText(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 4000; i++) {
    std::string word;
    int length = 2 + static_cast<int>(generator() % 9);
    for (int k = 0; k < length; k++) word.push_back(static_cast<char>('a' + generator() % 26));
    words.push_back(word);
  }
  Bytes text;
  while (text.size() < size) {
    const std::string& word = words[generator() % words.size()];
    text.insert(text.end(), word.begin(), word.end());
    uint32_t pick = generator() % 16;
    text.push_back(pick == 0 ? '\n' : (pick == 1 ? ',' : ' '));
  }
  text.resize(size);
  return text;
}

const std::vector<TreeFile>& tree() {
  static const std::vector<TreeFile> files = {
      {"text\\license.txt", fileBytes("/usr/share/common-licenses/GPL-3", 1 << 20)},
      {"bin\\bash-part", fileBytes("/usr/bin/bash", 200000)},
      {"empty.txt", {}},
      {"one.txt", {'!'}},
      {"noise.bin", randomBytes(70000, 31)},
      {"big\\synthetic.txt", syntheticText(0x400000 + 65536, 32)},  // past the window's end
      {"after.txt", syntheticText(30000, 33)},
  };
  return files;
}

struct RoundTripCase {
  int level;
  bool solid;
};

std::ostream& operator<<(std::ostream& out, const RoundTripCase& c) {
  return out << "level " << c.level << (c.solid ? " solid" : "");
}

class LzRoundTripTest : public ExtractionTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(LzRoundTripTest, TreeComesBackByteForByte) {
  const RoundTripCase& param = GetParam();
  for (const TreeFile& file : tree()) ASSERT_FALSE(file.name != "empty.txt" && file.content.empty()) << file.name;

  vek::pack::LzEncoderOptions options;
  options.level = param.level;
  vek::pack::LzEncoder encoder(options);
  Bytes packed;
  encoder.setSink([&](const uint8_t* data, size_t size) { packed.insert(packed.end(), data, data + size); });

  vek::pack::ArchiveWriter writer;
  vek::pack::MainBlockFields main;
  if (param.solid) main.flags = vek::mainSolid;
  writer.begin(main);
  for (size_t i = 0; i < tree().size(); i++) {
    const TreeFile& file = tree()[i];
    bool continues = param.solid && i > 0;
    packed.clear();
    encoder.beginFile(continues);
    encoder.write(file.content.data(), file.content.size());
    // In a solid stream, every other file asks the next one to start with
    // tables of its own.
    encoder.endFile(param.solid && i % 2 == 1);
    EntryFields entry;
    entry.name = file.name;
    entry.flags = continues ? vek::fileSolid : 0;
    entry.unpVer = 29;
    entry.method = static_cast<uint8_t>(0x30 + param.level);
    entry.unpSize = file.content.size();
    entry.fileCrc = vek::crc32Of(file.content.data(), file.content.size());
    entry.data = packed;
    writer.addEntry(entry);
  }
  writer.end();
  std::string archivePath = scratch.path("round.vek");
  ASSERT_TRUE(writer.saveTo(archivePath));

  vek::extractArchive(archivePath.c_str());
  EXPECT_EQ(vek::storedErrorCode(), vek::codeSuccess);
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{});
  for (const TreeFile& file : tree()) {
    std::string onDisk = file.name;
    for (char& c : onDisk) c = c == '\\' ? '/' : c;
    ASSERT_TRUE(std::filesystem::exists(onDisk)) << onDisk;
    std::string content = readWholeFile(onDisk);
    EXPECT_TRUE(content == std::string(file.content.begin(), file.content.end())) << onDisk;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LzRoundTripTest,
                         ::testing::Values(RoundTripCase{1, false}, RoundTripCase{1, true}, RoundTripCase{2, false},
                                           RoundTripCase{2, true}, RoundTripCase{3, false}, RoundTripCase{3, true},
                                           RoundTripCase{4, false}, RoundTripCase{4, true}, RoundTripCase{5, false},
                                           RoundTripCase{5, true}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return "Level" + std::to_string(info.param.level) + (info.param.solid ? "Solid" : "");
                         });

}  // namespace
