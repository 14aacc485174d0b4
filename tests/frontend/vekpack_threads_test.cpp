// `vekpack a -T N` packs separate files ahead on N threads. The archive a
// user gets must not depend on N: the same bytes for -T1, -T2 and -T4 (with
// a password, where salts are random, the same sizes and the same files
// back), and a file that cannot be read gives the same messages, in the
// same order, and the same exit code.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "program_runner.h"
#include "sample_tree.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;
// Generous: a debug build under load packs slowly, and no result here depends on time.
constexpr int patience = 600000;

const char* const threadCounts[] = {"-T1", "-T2", "-T4"};

// Text with numbers that do not repeat: packs, but not to nothing.
std::string numberedText(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) {
    text += "Entry " + std::to_string(random() % 100000) + " of the ledger moves " +
            std::to_string(random() % 1000) + " units to account " + std::to_string(random() % 97) + "\n";
  }
  text.resize(bytes);
  return text;
}

std::string noise(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::string data(bytes, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

class VekpackThreads : public ::testing::Test {
 protected:
  ProgramResult vekpack(const std::vector<std::string>& arguments) {
    return runProgram(vekpackProgram, arguments, scratch.root().string(), InputKind::none, patience);
  }
  std::string at(const std::string& relative) const { return scratch.path(relative); }

  // `vekpack a <threads> <options> tree<threads>.vek src/tree`.
  static std::string archiveFor(const char* threads) { return std::string("tree") + threads + ".vek"; }
  ProgramResult packTree(const char* threads, const std::vector<std::string>& options) {
    std::vector<std::string> add = {"a", threads};
    add.insert(add.end(), options.begin(), options.end());
    add.insert(add.end(), {archiveFor(threads), "src/tree"});
    return vekpack(add);
  }
  // The tree packed at every thread count, -T1's archive first.
  void packAtEveryThreadCount(const std::vector<std::string>& options, std::vector<std::string>* archives) {
    for (const char* threads : threadCounts) {
      ProgramResult added = packTree(threads, options);
      ASSERT_EQ(added.exitCode, 0) << threads << ": " << added.errors;
      archives->push_back(readWholeFile(at(archiveFor(threads))));
    }
  }

  // Many files of every kind a tree holds: generated small files, text,
  // noise that is stored, an x86 program for the filter.
  void makeMixedTree(bool withLargeFile) {
    fs::create_directories(at("src/tree/real"));
    TreeShape shape;
    shape.files = 40;
    makeSampleTree(at("src/tree"), shape);
    fs::copy_file("/usr/bin/ls", at("src/tree/real/ls"));
    for (uint32_t i = 0; i < 6; i++) {
      writeWholeFile(at("src/tree/real/ledger" + std::to_string(i) + ".txt"), numberedText(20000 + i * 40000, i));
      writeWholeFile(at("src/tree/real/noise" + std::to_string(i) + ".bin"), noise(20000 + i * 30000, i));
    }
    // Larger than a file the packer takes ahead: packed in line between the others.
    if (withLargeFile) writeWholeFile(at("src/tree/real/large.txt"), numberedText(9u << 20, 99));
  }

  ScratchFolder scratch;
};

struct ThreadCase {
  const char* name;
  std::vector<std::string> options;
  bool largeFile;
};
void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.name; }

class VekpackThreadCounts : public VekpackThreads, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(VekpackThreadCounts, ArchiveIsTheSameForEveryThreadCount) {
  makeMixedTree(GetParam().largeFile);
  const bool encrypted = !GetParam().options.empty() && GetParam().options.back().find("psecret") != std::string::npos;
  std::vector<std::string> archives;
  ASSERT_NO_FATAL_FAILURE(packAtEveryThreadCount(GetParam().options, &archives));
  for (size_t i = 1; i < archives.size(); i++) {
    if (encrypted) {
      // Every salt differs; every choice, and so every length, does not.
      EXPECT_EQ(archives[i].size(), archives[0].size()) << threadCounts[i];
    } else {
      EXPECT_TRUE(archives[i] == archives[0]) << threadCounts[i] << " wrote other bytes than -T1";
    }
  }
  // The archive packed on the most threads holds the files.
  std::vector<std::string> extract = {"x"};
  if (encrypted) extract.push_back("-psecret");
  extract.insert(extract.end(), {"tree-T4.vek", "restored"});
  ProgramResult extracted = vekpack(extract);
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(compareTrees(at("src"), at("restored")), "");
}

const ThreadCase threadCases[] = {
    {"Fastest", {"-m1"}, true},
    {"Default", {"-m3"}, false},
    {"MethodAuto", {"-m3", "--method", "auto"}, false},
    {"Encrypted", {"-m3", "-psecret"}, false},
    {"EncryptedHeaders", {"-m1", "-hpsecret"}, false},
};
INSTANTIATE_TEST_SUITE_P(Threads, VekpackThreadCounts, ::testing::ValuesIn(threadCases),
                         [](const ::testing::TestParamInfo<ThreadCase>& info) { return info.param.name; });

// Long streams (a solid archive, a file larger than a segment) are parsed
// in segments, side by side on -T threads, each segment's matches reaching
// back into the ones before it. The archive must be the same for every
// thread count and hold the files. Segments are made small here (a setting
// for tests only) so that a debug build crosses many of them.
class VekpackSegments : public VekpackThreads, public ::testing::WithParamInterface<ThreadCase> {
 protected:
  void SetUp() override { setenv("VEKPACK_SEGMENT_BYTES", "262144", 1); }
  void TearDown() override { unsetenv("VEKPACK_SEGMENT_BYTES"); }

  // Blocks of noise, each used many times at distances of 100 KB to 1.5 MB:
  // it packs small only where matches reach across segment boundaries.
  std::string repeatedBlocks(size_t bytes, uint32_t seed) {
    constexpr size_t blockBytes = 50000;
    std::vector<std::string> blocks;
    for (uint32_t i = 0; i < 6; i++) blocks.push_back(noise(blockBytes, seed + i));
    std::mt19937 random(seed);
    std::string data;
    while (data.size() < bytes) data += blocks[random() % blocks.size()];
    data.resize(bytes);
    return data;
  }
};

TEST_P(VekpackSegments, ArchiveIsTheSameForEveryThreadCount) {
  // Small files around the long one, text for PPMd, a program for the filter.
  fs::create_directories(at("src/tree/real"));
  TreeShape shape;
  shape.files = 20;
  makeSampleTree(at("src/tree"), shape);
  fs::copy_file("/usr/bin/ls", at("src/tree/real/ls"));
  writeWholeFile(at("src/tree/real/ledger.txt"), numberedText(100000, 3));
  const size_t crossingBytes = 1500000;
  uint64_t otherBytes = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(at("src/tree"))) {
    if (entry.is_regular_file()) otherBytes += entry.file_size();
  }
  writeWholeFile(at("src/tree/real/crossing.bin"), repeatedBlocks(crossingBytes, 7));
  std::vector<std::string> archives;
  ASSERT_NO_FATAL_FAILURE(packAtEveryThreadCount(GetParam().options, &archives));
  // Six blocks of noise make up the file: packed, it is hardly more
  // than those, which only matches into earlier segments allow.
  EXPECT_LT(archives[0].size(), otherBytes + crossingBytes / 2);
  for (size_t i = 1; i < archives.size(); i++) {
    EXPECT_TRUE(archives[i] == archives[0]) << threadCounts[i] << " wrote other bytes than -T1";
  }
  ProgramResult extracted = vekpack({"x", "tree-T4.vek", "restored"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(compareTrees(at("src"), at("restored")), "");
}

const ThreadCase segmentCases[] = {
    {"Solid", {"-s", "-m3"}, false},
    {"SolidFastest", {"-s", "-m1"}, false},
    {"SolidMethodAuto", {"-s", "-m3", "--method", "auto"}, false},
    {"Separate", {"-m3"}, false},
};
INSTANTIATE_TEST_SUITE_P(Threads, VekpackSegments, ::testing::ValuesIn(segmentCases),
                         [](const ::testing::TestParamInfo<ThreadCase>& info) { return info.param.name; });

// A file that cannot be opened: without read permission, or, for root,
// whom permissions do not stop, a link to a kernel file that cannot be read.
bool makeUnreadable(const fs::path& path) {
  if (geteuid() != 0) {
    writeWholeFile(path.string(), "secret\n");
    fs::permissions(path, fs::perms::none);
  } else {
    const fs::path writeOnly = "/sys/bus/pci/rescan";
    std::error_code failure;
    if (!fs::exists(writeOnly, failure) || std::ifstream(writeOnly).is_open()) return false;
    fs::create_symlink(writeOnly, path);
  }
  return !std::ifstream(path).is_open();
}

TEST_F(VekpackThreads, UnreadableFilesGiveTheSameMessagesForEveryThreadCount) {
  makeMixedTree(false);
  if (!makeUnreadable(at("src/tree/real/ledger2a.txt")) || !makeUnreadable(at("src/tree/real/noise3a.bin"))) {
    GTEST_SKIP() << "no file here that cannot be read";
  }
  ProgramResult first;
  std::string firstArchive;
  for (const char* threads : threadCounts) {
    fs::remove(at("tree.vek"));
    ProgramResult added = vekpack({"a", threads, "tree.vek", "src/tree"});
    EXPECT_EQ(added.exitCode, 1) << threads << ": " << added.errors;
    EXPECT_NE(added.errors.find("ledger2a.txt, left out"), std::string::npos) << added.errors;
    EXPECT_NE(added.errors.find("noise3a.bin, left out"), std::string::npos) << added.errors;
    const std::string archive = readWholeFile(at("tree.vek"));
    if (firstArchive.empty()) {
      first = added;
      firstArchive = archive;
      continue;
    }
    EXPECT_EQ(added.exitCode, first.exitCode) << threads;
    EXPECT_EQ(added.errors, first.errors) << threads;
    EXPECT_EQ(added.output, first.output) << threads;
    EXPECT_TRUE(archive == firstArchive) << threads << " wrote other bytes than -T1";
  }
  ProgramResult extracted = vekpack({"x", "tree.vek", "restored"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_FALSE(fs::exists(at("restored/tree/real/ledger2a.txt")));
  EXPECT_EQ(readWholeFile(at("restored/tree/real/ledger3.txt")), readWholeFile(at("src/tree/real/ledger3.txt")));
}

TEST_F(VekpackThreads, BadThreadCountIsAUsageError) {
  writeWholeFile(at("file.txt"), "some text\n");
  const std::vector<std::vector<std::string>> lines = {
      {"-T", "x"}, {"-T-1"}, {"--threads=257"}, {"--threads", "2k"}, {"--threads="}, {"-T"},
  };
  for (const std::vector<std::string>& options : lines) {
    std::vector<std::string> add = {"a"};
    add.insert(add.end(), options.begin(), options.end());
    add.insert(add.end(), {"out.vek", "file.txt"});
    ProgramResult added = vekpack(add);
    EXPECT_EQ(added.exitCode, 2) << options.front();
    EXPECT_NE(added.errors.find("vekpack: "), std::string::npos) << options.front();
    EXPECT_FALSE(fs::exists(at("out.vek"))) << options.front();
  }
  for (const char* good : {"-T0", "--threads=3", "-T1"}) {
    fs::remove(at("out.vek"));
    EXPECT_EQ(vekpack({"a", good, "out.vek", "file.txt"}).exitCode, 0) << good;
  }
}

}  // namespace
