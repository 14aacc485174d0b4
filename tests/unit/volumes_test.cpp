// Split archives: the names of the following volumes, and extraction
// across volume sets made by the packer's splitter. The tests look at the
// files on disk, the message lines, the questions for a missing volume and
// the exit code.
//
// Sections: volume names; sets read through (both schemes, stored, packed,
// solid, encrypted); volumes that are missing, renamed, damaged or not
// archives.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/volume_names.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "extraction_fixture.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "pack/lz_encoder.h"
#include "pack/volume_splitter.h"
#include "startup/error_state.h"

namespace {

namespace fs = std::filesystem;
using vek::pack::Block;
using vek::pack::Bytes;
using vek::pack::EntryFields;
using vektest::ExtractionPrompts;
using vektest::ExtractionTest;
using vektest::readWholeFile;
using vektest::writeWholeFile;

// ---- Volume names

struct NameCase {
  const char* name;
  bool oldNumbering;
  const char* next;
};

const NameCase nameCases[] = {
    // Old numbering: counter extensions, carried into letters.
    {"DATA.VEK", true, "DATA.V00"},
    {"DATA.V00", true, "DATA.V01"},
    {"DATA.V09", true, "DATA.V10"},
    {"DATA.V99", true, "DATA.W00"},
    {"data.001", true, "data.002"},
    {"data.999", true, "data.A00"},
    {"SETUP.EXE", true, "SETUP.v00"},
    {"setup.sfx", true, "setup.v00"},
    {"setup", true, "setup.v00"},
    {"archive.", true, "archive.v00"},
    {"D:\\MY.DIR\\SETUP", true, "D:\\MY.DIR\\SETUP.v00"},
    {"/home/me/my.dir/setup", true, "/home/me/my.dir/setup.v00"},
    // New numbering: the volume number inside the name.
    {"setup.part1.exe", false, "setup.part2.vek"},
    {"setup.part1.vek", false, "setup.part2.vek"},
    {"setup.part9.vek", false, "setup.part10.vek"},
    {"setup.part99.vek", false, "setup.part100.vek"},
    {"setup.part1", false, "setup.part2"},
    {"name.part05of10.vek", false, "name.part06of10.vek"},
    {"name.part09of10.vek", false, "name.part10of10.vek"},
    {"/srv/v1.2/set.part3.vek", false, "/srv/v1.2/set.part4.vek"},
    {"D:\\MY.DIR\\SETUP.part1", false, "D:\\MY.DIR\\SETUP.part2"},
    {"9.vek", false, "10.vek"},
    {"a5b10.vek", false, "a5b11.vek"},
};

class NextVolumeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NextVolumeNameTest, FollowsTheScheme) {
  char name[vek::volumeNameCapacity];
  vek::copyText(name, GetParam().name, sizeof name);
  vek::nextVolumeName(name, GetParam().oldNumbering);
  EXPECT_STREQ(name, GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Names, NextVolumeNameTest, ::testing::ValuesIn(nameCases));

// A name at the buffer's capacity is never written past it.
TEST(NextVolumeNameLimitTest, InsertedDigitStaysInsideTheBuffer) {
  char name[vek::volumeNameCapacity + 8];
  memset(name, '#', sizeof name);
  std::string longName = std::string(vek::volumeNameCapacity - 10, 'n') + ".part99";
  vek::copyText(name, longName.c_str(), vek::volumeNameCapacity);
  vek::nextVolumeName(name, false);
  EXPECT_EQ(std::string(name), std::string(vek::volumeNameCapacity - 10, 'n') + ".part100");
  for (size_t k = vek::volumeNameCapacity; k < sizeof name; k++) EXPECT_EQ(name[k], '#');
}

// ---- Volume sets

Bytes noise(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// Text that packs, but not into nothing: words chosen by a fixed generator.
Bytes prose(size_t size, uint32_t seed) {
  static const char* const words[] = {"volume ", "archive ", "split ", "part ", "data ", "next ", "first ",
                                      "the ", "of ", "\n"};
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    text += words[(seed >> 16) % 10];
    text += std::to_string((seed >> 8) % 97);
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

const vek::pack::Salt fileSalt = {1, 2, 3, 4, 5, 6, 7, 8};
const char* const password = "secret";

struct SetCase {
  const char* label;
  bool oldNumbering;
  bool packed;
  bool solid;
  bool encrypted;
};

std::ostream& operator<<(std::ostream& out, const SetCase& set) { return out << set.label; }

// Makes the blocks of files: stored, or packed by one encoder (a solid
// stream when solid), encrypted with one key per file.
std::vector<Block> fileBlocks(const std::vector<std::pair<std::string, Bytes>>& files, const SetCase& set) {
  vek::crc32BuildTable();
  std::vector<Block> blocks;
  vek::pack::LzEncoder encoder(vek::pack::LzEncoderOptions{});
  Bytes packed;
  encoder.setSink([&packed](const uint8_t* data, size_t size) { packed.insert(packed.end(), data, data + size); });
  bool streamStarted = false;
  for (const auto& [name, content] : files) {
    EntryFields fields = vek::pack::storedFileFields(name, content);
    fields.unpVer = 36;
    if (set.packed) {
      packed.clear();
      encoder.beginFile(set.solid && streamStarted);
      if (set.solid && streamStarted) fields.flags |= vek::fileSolid;
      streamStarted = true;
      encoder.write(content.data(), content.size());
      encoder.endFile();
      fields.method = 0x33;
      fields.data = packed;
    }
    if (set.encrypted) {
      fields.flags |= vek::fileEncrypted;
      fields.salt = fileSalt;
      fields.data = vek::pack::encryptData(fields.data, password, &fileSalt, true);
    }
    fields.packSize.reset();
    blocks.push_back(vek::pack::entryBlock(fields));
  }
  return blocks;
}

// A front end that answers the next-volume question from a script and
// records the names it was shown.
class VolumePrompts : public ExtractionPrompts {
 public:
  bool askNextVolume(char* volumeName) override {
    volumeQuestions.push_back(volumeName);
    if (volumeAnswers.empty()) return false;
    vek::copyText(volumeName, volumeAnswers.front().c_str(), vek::volumeNameCapacity);
    volumeAnswers.pop_front();
    return true;
  }
  std::vector<std::string> volumeQuestions;
  std::deque<std::string> volumeAnswers;
};

class VolumeSetTest : public ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    vek::installUiPrompts(&volumePrompts);
    vek::runState.storedPassword[0] = 0;
  }

  // Splits blocks into volumes of volumeSize bytes, written beside the
  // destination under the names the scheme derives from firstName.
  std::vector<std::string> writeSet(const std::vector<Block>& blocks, const std::string& firstName, bool oldNumbering,
                                    uint64_t volumeSize, bool solid = false) {
    vek::pack::VolumeOptions options;
    options.volumeSize = volumeSize;
    options.oldNumbering = oldNumbering;
    if (solid) options.main.flags |= vek::mainSolid;
    std::vector<Bytes> volumes;
    std::string error;
    EXPECT_TRUE(vek::pack::splitInMemory(blocks, options, &volumes, &error)) << error;
    std::vector<std::string> names;
    char name[vek::volumeNameCapacity];
    vek::copyText(name, scratch.path(firstName).c_str(), sizeof name);
    for (const Bytes& volume : volumes) {
      names.push_back(name);
      writeWholeFile(name, std::string(volume.begin(), volume.end()));
      vek::nextVolumeName(name, oldNumbering);
    }
    return names;
  }
  int extract(const std::string& archivePath) {
    vek::extractArchive(archivePath.c_str());
    return vek::storedErrorCode();
  }
  std::set<std::string> filesOnDisk() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.root() / "dest")) {
      if (!entry.is_directory()) names.insert(entry.path().lexically_relative(scratch.root() / "dest").generic_string());
    }
    return names;
  }
  std::vector<std::string> volumeLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : volumePrompts.plainLines()) {
      if (line.rfind("Extracting from ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  VolumePrompts volumePrompts;
};

const Bytes smallFirst = prose(300, 1);
const Bytes bigMiddle = noise(5000, 2);
const Bytes proseMiddle = prose(60000, 3);
const Bytes smallLast = prose(200, 4);

class VolumeSetCaseTest : public VolumeSetTest, public ::testing::WithParamInterface<SetCase> {};

// A file whose data runs through three volumes and more, between files that
// fit whole, is extracted with each volume named as it is reached.
TEST_P(VolumeSetCaseTest, FileSpanningVolumesIsExtracted) {
  const SetCase& set = GetParam();
  const Bytes& middle = set.packed ? proseMiddle : bigMiddle;
  std::vector<Block> blocks = fileBlocks({{"first.txt", smallFirst}, {"middle.bin", middle}, {"last.txt", smallLast}}, set);
  ASSERT_GT(blocks[1].data.size(), 3u * 1200u);
  if (set.encrypted) volumePrompts.passwordAnswer = password;
  std::vector<std::string> names =
      writeSet(blocks, set.oldNumbering ? "set.vek" : "set.part1.vek", set.oldNumbering, 1200, set.solid);
  ASSERT_GE(names.size(), 4u);

  EXPECT_EQ(extract(names[0]), vek::codeSuccess);
  EXPECT_EQ(volumePrompts.errorLines(), std::vector<std::string>{});
  EXPECT_EQ(filesOnDisk(), (std::set<std::string>{"first.txt", "middle.bin", "last.txt"}));
  EXPECT_EQ(readWholeFile("first.txt"), std::string(smallFirst.begin(), smallFirst.end()));
  EXPECT_EQ(readWholeFile("middle.bin"), std::string(middle.begin(), middle.end()));
  EXPECT_EQ(readWholeFile("last.txt"), std::string(smallLast.begin(), smallLast.end()));
  std::vector<std::string> expected;
  for (size_t k = 1; k < names.size(); k++) expected.push_back("Extracting from " + fs::path(names[k]).filename().string());
  EXPECT_EQ(volumeLines(), expected);
  EXPECT_TRUE(volumePrompts.volumeQuestions.empty());
}

const SetCase setCases[] = {
    {"NewSchemeStored", false, false, false, false}, {"OldSchemeStored", true, false, false, false},
    {"NewSchemePacked", false, true, false, false},  {"OldSchemePacked", true, true, false, false},
    {"NewSchemeSolid", false, true, true, false},    {"OldSchemeSolid", true, true, true, false},
    {"StoredEncrypted", false, false, false, true},  {"PackedEncrypted", false, true, false, true},
    {"SolidEncrypted", true, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Sets, VolumeSetCaseTest, ::testing::ValuesIn(setCases),
                         [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.label); });

const SetCase storedSet = {"Stored", false, false, false, false};

// A set whose later volumes carry the old scheme's names is still followed
// without a question.
TEST_F(VolumeSetTest, OldSchemeNameIsTriedWhenTheNewOneIsMissing) {
  std::vector<std::string> names =
      writeSet(fileBlocks({{"middle.bin", bigMiddle}}, storedSet), "set.part1.vek", false, 2000);
  ASSERT_EQ(names.size(), 3u);
  fs::rename(names[1], scratch.path("set.part1.v00"));
  fs::rename(names[2], scratch.path("set.part1.v01"));
  EXPECT_EQ(extract(names[0]), vek::codeSuccess);
  EXPECT_EQ(readWholeFile("middle.bin"), std::string(bigMiddle.begin(), bigMiddle.end()));
  EXPECT_TRUE(volumePrompts.volumeQuestions.empty());
  EXPECT_EQ(volumeLines(), (std::vector<std::string>{"Extracting from set.part1.v00", "Extracting from set.part1.v01"}));
}

// The user gives up on a volume the file's data runs into: the file fails
// its CRC and is deleted, and the run ends there.
TEST_F(VolumeSetTest, MissingVolumeInTheMiddleOfAFileDeletesIt) {
  std::vector<std::string> names = writeSet(
      fileBlocks({{"first.txt", smallFirst}, {"middle.bin", bigMiddle}, {"last.txt", smallLast}}, storedSet),
      "set.part1.vek", false, 2000);
  ASSERT_GE(names.size(), 3u);
  fs::remove(names[1]);
  EXPECT_EQ(extract(names[0]), vek::codeCrc);
  EXPECT_EQ(filesOnDisk(), std::set<std::string>{"first.txt"});
  EXPECT_EQ(volumePrompts.volumeQuestions, std::vector<std::string>{names[1]});
  EXPECT_EQ(volumePrompts.errorLines(),
            (std::vector<std::string>{"The required volume is absent", "CRC failed in middle.bin"}));
}

// A volume that ends between files, with the next one missing: what came
// before stays, and the run ends with a warning.
TEST_F(VolumeSetTest, MissingVolumeAtAnEndBlockEndsWithAWarning) {
  const uint64_t firstVolume = 7 + 13 + 7 + 2 + vek::pack::entryBlock(vek::pack::storedFileFields("first.txt", smallFirst)).header.size() +
                               smallFirst.size();
  std::vector<std::string> names =
      writeSet(fileBlocks({{"first.txt", smallFirst}, {"last.txt", smallLast}}, storedSet), "set.part1.vek", false,
               firstVolume);
  ASSERT_EQ(names.size(), 2u);
  fs::remove(names[1]);
  EXPECT_EQ(extract(names[0]), vek::codeWarning);
  EXPECT_EQ(filesOnDisk(), std::set<std::string>{"first.txt"});
  EXPECT_EQ(volumePrompts.volumeQuestions, std::vector<std::string>{names[1]});
  EXPECT_EQ(volumePrompts.errorLines(), std::vector<std::string>{"The required volume is absent"});
}

// A volume renamed by the user is named at the question, and the set is
// followed from there on under the new name's numbering.
TEST_F(VolumeSetTest, RenamedVolumeGivenAtTheQuestionIsRead) {
  std::vector<std::string> names =
      writeSet(fileBlocks({{"middle.bin", bigMiddle}}, storedSet), "set.part1.vek", false, 2000);
  ASSERT_EQ(names.size(), 3u);
  fs::create_directory(scratch.path("moved"));
  fs::rename(names[1], scratch.path("moved/other.part2.vek"));
  fs::rename(names[2], scratch.path("moved/other.part3.vek"));
  volumePrompts.volumeAnswers.push_back(scratch.path("moved/missing-too.vek"));
  volumePrompts.volumeAnswers.push_back(scratch.path("moved/other.part2.vek"));
  EXPECT_EQ(extract(names[0]), vek::codeSuccess);
  EXPECT_EQ(readWholeFile("middle.bin"), std::string(bigMiddle.begin(), bigMiddle.end()));
  EXPECT_EQ(volumePrompts.volumeQuestions,
            (std::vector<std::string>{names[1], scratch.path("moved/missing-too.vek")}));
  EXPECT_EQ(volumeLines(), (std::vector<std::string>{"Extracting from other.part2.vek", "Extracting from other.part3.vek"}));
}

// A part whose packed bytes do not match their recorded CRC is reported;
// the file itself is still checked by its own CRC and kept when that holds.
TEST_F(VolumeSetTest, DamagedPartCrcIsReportedAndExtractionGoesOn) {
  std::vector<std::string> names =
      writeSet(fileBlocks({{"middle.bin", bigMiddle}}, storedSet), "set.part1.vek", false, 2000);
  ASSERT_EQ(names.size(), 3u);
  // The CRC field of the first part's file header (signature 7, main block
  // 13, then the CRC at offset 16 of the header), and the header CRC made anew.
  std::string first = readWholeFile(names[0]);
  Block header;
  header.header.assign(first.begin() + 20, first.begin() + 20 + 32 + 10);
  header.crcEnd = header.header.size();
  header.header[16] ^= 0xFF;
  vek::pack::refreshCrc(header);
  first.replace(20, header.header.size(), std::string(header.header.begin(), header.header.end()));
  writeWholeFile(names[0], first);

  EXPECT_EQ(extract(names[0]), vek::codeSuccess);
  EXPECT_EQ(volumePrompts.errorLines(), std::vector<std::string>{"Packed data CRC failed in middle.bin"});
  EXPECT_EQ(readWholeFile("middle.bin"), std::string(bigMiddle.begin(), bigMiddle.end()));
}

using VolumeSetDeathTest = VolumeSetTest;

// A next volume that is not an archive ends the run with the fatal code.
TEST_F(VolumeSetDeathTest, NextVolumeThatIsNotAnArchiveEndsTheRun) {
  std::vector<std::string> names =
      writeSet(fileBlocks({{"middle.bin", bigMiddle}}, storedSet), "set.part1.vek", false, 2000);
  ASSERT_EQ(names.size(), 3u);
  writeWholeFile(names[1], std::string(3000, 'x'));
  EXPECT_EXIT(extract(names[0]), ::testing::ExitedWithCode(vek::codeFatal),
              "\\[error: The archive is either in unknown format or damaged\\]");
}

}  // namespace
