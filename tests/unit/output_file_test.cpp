// The overwrite policy: what prepareOutputFile leaves on disk for every
// answer to the replace question, the second attempt that clears attributes
// and makes missing folders, the folder-clearing form without a file, and a
// cancel that ends the run and takes the unfinished outputs with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "extract/disk_file.h"
#include "extract/output_file.h"
#include "extraction_fixture.h"
#include "startup/error_state.h"

namespace {

namespace fs = std::filesystem;
using vek::DiskFile;
using vektest::ExtractionTest;
using vektest::readWholeFile;
using vektest::ReplaceAnswer;
using vektest::writeWholeFile;

using OutputFileTest = ExtractionTest;

constexpr uint32_t newDosTime = 0x5A6B7C8Du;
constexpr uint64_t newSize = 12345;

// Writes the new content through a created output and closes it, as the driver does.
void finishOutput(DiskFile& file) {
  file.writeBlock("new", 3);
  file.closeFile();
}

struct ReplaceCase {
  const char* label;
  std::vector<ReplaceAnswer> answers;
  bool created;
  const char* finalName;  // where the new content lands (relative), when created
  size_t questions;
};
void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.label; }

class OutputFileAnswerTest : public ExtractionTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(OutputFileAnswerTest, LeavesTheExpectedFilesOnDisk) {
  const ReplaceCase& c = GetParam();
  fs::create_directories("sub");
  fs::create_directories("other");
  writeWholeFile("sub/old.txt", "old");
  writeWholeFile("other/taken.txt", "taken");
  prompts.replaceAnswers.assign(c.answers.begin(), c.answers.end());

  char name[1024] = "sub\\old.txt";
  // A wide name that no longer matches after a rename must not be used.
  vek::WideChar wideName[1024] = u"sub\\old.txt";
  DiskFile file;
  bool skipped = true;
  bool created = vek::prepareOutputFile(&file, name, wideName, newDosTime, newSize, &skipped);

  EXPECT_EQ(created, c.created);
  EXPECT_EQ(skipped, !c.created);
  ASSERT_EQ(prompts.replaceQuestions.size(), c.questions);
  EXPECT_EQ(prompts.replaceQuestions[0], "sub\\old.txt");
  EXPECT_EQ(prompts.replaceSizes[0], newSize);
  EXPECT_EQ(prompts.replaceTimes[0], newDosTime);
  if (created) finishOutput(file);

  // Every file on disk with its content: the new one where the answers led,
  // the others untouched.
  std::map<std::string, std::string> expected = {{"sub/old.txt", "old"}, {"other/taken.txt", "taken"}};
  if (c.created) expected[c.finalName] = "new";
  std::map<std::string, std::string> actual;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    if (entry.is_regular_file()) actual[entry.path().lexically_relative(".").generic_string()] = readWholeFile(entry.path().string());
  }
  EXPECT_EQ(actual, expected);
  if (c.created && std::string(c.finalName) != "sub/old.txt") {
    EXPECT_EQ(wideName[0], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OutputFileAnswerTest,
    ::testing::Values(
        ReplaceCase{"Yes", {{'Y', ""}}, true, "sub/old.txt", 1},
        ReplaceCase{"No", {{'N', ""}}, false, "", 1},
        ReplaceCase{"NoValidAnswer", {}, false, "", 1},
        ReplaceCase{"RenameBareNameKeepsFolder", {{'R', "new.txt"}}, true, "sub/new.txt", 1},
        ReplaceCase{"RenameWithFolderReplacesIt", {{'R', "other\\fresh.txt"}}, true, "other/fresh.txt", 1},
        ReplaceCase{"RenameToExistingAsksAgain", {{'R', "other\\taken.txt"}, {'Y', ""}}, true, "other/taken.txt", 2},
        ReplaceCase{"RenameToExistingThenNo", {{'R', "other\\taken.txt"}, {'N', ""}}, false, "", 2}),
    [](const ::testing::TestParamInfo<ReplaceCase>& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(OutputFileTest, MissingTargetIsCreatedWithoutAQuestion) {
  char name[1024] = "fresh.txt";
  DiskFile file;
  bool skipped = true;
  ASSERT_TRUE(vek::prepareOutputFile(&file, name, nullptr, newDosTime, newSize, &skipped));
  EXPECT_FALSE(skipped);
  EXPECT_TRUE(file.isOpen());
  EXPECT_TRUE(prompts.replaceQuestions.empty());
  finishOutput(file);
  EXPECT_EQ(readWholeFile("fresh.txt"), "new");
}

TEST_F(OutputFileTest, TargetInMissingFoldersIsCreatedAfterTheChain) {
  char name[1024] = "a\\b\\c\\file.txt";
  DiskFile file;
  bool skipped = true;
  ASSERT_TRUE(vek::prepareOutputFile(&file, name, nullptr, newDosTime, newSize, &skipped));
  finishOutput(file);
  EXPECT_EQ(readWholeFile("a/b/c/file.txt"), "new");
  EXPECT_TRUE(prompts.replaceQuestions.empty());
}

// Run as root, the first create already succeeds on a read-only file; the
// outcome the user sees is the same either way.
TEST_F(OutputFileTest, ReadOnlyFileAnsweredYesIsReplaced) {
  writeWholeFile("locked.txt", "old");
  fs::permissions("locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  prompts.replaceAnswers.push_back({'Y', ""});
  char name[1024] = "locked.txt";
  DiskFile file;
  bool skipped = true;
  ASSERT_TRUE(vek::prepareOutputFile(&file, name, nullptr, newDosTime, newSize, &skipped));
  finishOutput(file);
  EXPECT_EQ(readWholeFile("locked.txt"), "new");
}

TEST_F(OutputFileTest, WithoutAFileYesDeletesTheFileInTheWay) {
  writeWholeFile("folder", "a file where a folder must go");
  prompts.replaceAnswers.push_back({'Y', ""});
  char name[1024] = "folder";
  bool skipped = true;
  EXPECT_TRUE(vek::prepareOutputFile(nullptr, name, nullptr, newDosTime, newSize, &skipped));
  EXPECT_FALSE(fs::exists("folder"));
}

TEST_F(OutputFileTest, WithoutAFileNoKeepsTheFile) {
  writeWholeFile("folder", "keep");
  prompts.replaceAnswers.push_back({'N', ""});
  char name[1024] = "folder";
  bool skipped = false;
  EXPECT_FALSE(vek::prepareOutputFile(nullptr, name, nullptr, newDosTime, newSize, &skipped));
  EXPECT_TRUE(skipped);
  EXPECT_EQ(readWholeFile("folder"), "keep");
}

// No short names on this system: the alias repair never moves anything, so
// an existing name always reaches the question.
TEST_F(OutputFileTest, ShortNameRepairFindsNoAliasHere) {
  writeWholeFile("LONGFI~1.TXT", "old");
  EXPECT_FALSE(vek::freeShortNameAlias("LONGFI~1.TXT", nullptr));
  EXPECT_FALSE(vek::freeShortNameAlias("absent.txt", nullptr));
  EXPECT_EQ(readWholeFile("LONGFI~1.TXT"), "old");
}

using OutputFileDeathTest = ExtractionTest;

TEST_F(OutputFileDeathTest, CancelEndsTheRunAndDeletesOpenOutputs) {
  // The forked child shares this folder and the table of open files, as the
  // real fatal stop would.
  writeWholeFile("existing.txt", "old");
  // An output half written when the question comes: the stop must delete it.
  DiskFile unfinished;
  ASSERT_TRUE(unfinished.createNew("unfinished.bin", nullptr));
  unfinished.writeBlock("partial", 7);
  ASSERT_TRUE(fs::exists("unfinished.bin"));

  prompts.replaceAnswers.push_back({'C', ""});
  EXPECT_EXIT(
      {
        char name[1024] = "existing.txt";
        DiskFile file;
        bool skipped = false;
        vek::prepareOutputFile(&file, name, nullptr, newDosTime, newSize, &skipped);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_FALSE(fs::exists("unfinished.bin"));
  EXPECT_EQ(readWholeFile("existing.txt"), "old");
}

}  // namespace
