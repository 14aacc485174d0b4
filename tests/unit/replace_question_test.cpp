// The replace question's decisions as the user meets them: which letter the
// engine gets for each button, the "all" answers that silence later
// questions, the rename loop, the read-only file that "Yes" frees, and the
// length rule of a new name.
#include "shell/replace_question.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "recording_prompts.h"
#include "scratch_folder.h"
#include "simulated_code_page.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace {

namespace fs = std::filesystem;
using vektest::ScratchFolder;

// A scripted pair of dialogs: the replace dialog answers from a queue, the
// rename dialog from another (an empty entry stands for its Cancel).
class ScriptedDialogs : public vek::ReplaceDialogs {
 public:
  // Records what the dialog was shown, then answers from the front of the queue. An empty queue
  // returns replaceDialogNotShown; the "DialogNotShownKeepsTheFile" case expects answerReplace to
  // turn that into 'N' and keep the file.
  vek::ReplaceDialogResult showReplaceDialog(const char* fileName, uint64_t newSize, uint32_t newDosTime) override {
    shownNames.push_back(fileName);
    shownSize = newSize;
    shownTime = newDosTime;
    if (results.empty()) return vek::replaceDialogNotShown;
    vek::ReplaceDialogResult result = results.front();
    results.erase(results.begin());
    return result;
  }
  // A used-up queue gives "" just as an explicit empty entry does. acceptNewName refuses "" and
  // leaves fileName as it was (see the NewName cases), so the rename counts as cancelled. The
  // "RenameCancelled…" cases then expect the replace dialog to be shown a second time.
  bool showRenameDialog(char* fileName) override {
    renameCount++;
    std::string entered = renames.empty() ? "" : renames.front();
    if (!renames.empty()) renames.erase(renames.begin());
    return vek::acceptNewName(entered.c_str(), fileName);
  }

  // Answers still to give, in order; each call to showReplaceDialog takes the first one.
  std::vector<vek::ReplaceDialogResult> results;
  std::vector<std::string> renames;
  std::vector<std::string> shownNames;
  int renameCount = 0;
  // Only the last shown dialog's size and time are kept; they stay 0 when no dialog was shown.
  uint64_t shownSize = 0;
  uint32_t shownTime = 0;
};

// One run of answerReplace on an existing file, then a second file in the same run state. For
// cancelled cases nextLetter and nextReplaceDialogs are never checked, because the test returns
// early.
struct ReplaceCase {
  const char* label;
  bool scriptOverwrite;  // the script's "Overwrite" setting before the run
  bool scriptSkip;       // "Overwrite=2"
  std::vector<vek::ReplaceDialogResult> results;
  std::vector<std::string> renames;
  char letter;
  const char* nameAfter;
  int replaceDialogs;
  int renameDialogs;
  bool cancelled;
  // The next existing file of the same run.
  char nextLetter;
  int nextReplaceDialogs;
};
// Makes gtest print only the label when it names a failing parameter, not the struct's raw bytes.
void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.label; }

// RunStateTest zeroes the run state, so overwriteAll, skipExisting and cancelState start cleared
// for each case.
class ReplaceQuestionTest : public vektest::RunStateTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceQuestionTest, AnswersAndRemembersAsTheUserChose) {
  const ReplaceCase& c = GetParam();
  // Either script setting decides without a dialog: ScriptOverwrite gives 'Y' and ScriptSkip gives
  // 'N', with 0 dialogs even though an answer is queued.
  vek::runState.overwriteAll = c.scriptOverwrite;
  vek::runState.skipExisting = c.scriptSkip;
  ScriptedDialogs dialogs;
  dialogs.results = c.results;
  dialogs.renames = c.renames;

  // Writable buffer, because a rename writes the new name into it. The "Rename" case expects the
  // whole text, folder part included, to become "readme-old.txt".
  char name[1024] = "docs\\readme.txt";
  // The size and time are checked again at the assertions below, to confirm they reach the dialog
  // unchanged.
  EXPECT_EQ(vek::answerReplace(dialogs, name, 1234567, 0x5A6B7C8Du), c.letter);
  EXPECT_STREQ(name, c.nameAfter);
  EXPECT_EQ(static_cast<int>(dialogs.shownNames.size()), c.replaceDialogs);
  EXPECT_EQ(dialogs.renameCount, c.renameDialogs);
  // Only a Cancel, given directly or after a refused rename, raises cancelRequested; every other
  // answer leaves cancelNone.
  EXPECT_EQ(vek::runState.cancelState, c.cancelled ? vek::cancelRequested : vek::cancelNone);
  for (const std::string& shown : dialogs.shownNames) EXPECT_EQ(shown, "docs\\readme.txt");
  // Size and time are recorded only when a dialog was shown, so without one there is nothing to
  // compare.
  if (c.replaceDialogs > 0) {
    EXPECT_EQ(dialogs.shownSize, 1234567u);
    EXPECT_EQ(dialogs.shownTime, 0x5A6B7C8Du);
  }
  // After a cancel no later file of the run is asked about.
  if (c.cancelled) return;

  // A later file: an "all" answer decides it without a dialog.
  dialogs.shownNames.clear();
  // The queued answer is No. 'N' with one dialog means the first answer was not remembered; 'Y' or
  // 'N' with zero dialogs means an "all" answer or a script setting decided. A rename is not
  // carried over either.
  dialogs.results = {vek::replaceDialogNo};
  char nextName[1024] = "setup.exe";
  EXPECT_EQ(vek::answerReplace(dialogs, nextName, 1, 0), c.nextLetter);
  EXPECT_EQ(static_cast<int>(dialogs.shownNames.size()), c.nextReplaceDialogs);
}

// Trace of "RenameCancelledAsksAgain": Rename opens the rename dialog, "" is refused, the replace
// dialog is shown again and answers Yes. That gives 'Y', the old name, two replace dialogs and one
// rename.
const ReplaceCase replaceCases[] = {
    {"Yes", false, false, {vek::replaceDialogYes}, {}, 'Y', "docs\\readme.txt", 1, 0, false, 'N', 1},
    {"No", false, false, {vek::replaceDialogNo}, {}, 'N', "docs\\readme.txt", 1, 0, false, 'N', 1},
    {"YesToAll", false, false, {vek::replaceDialogYesToAll}, {}, 'Y', "docs\\readme.txt", 1, 0, false, 'Y', 0},
    {"NoToAll", false, false, {vek::replaceDialogNoToAll}, {}, 'N', "docs\\readme.txt", 1, 0, false, 'N', 0},
    {"Cancel", false, false, {vek::replaceDialogCancel}, {}, 'C', "docs\\readme.txt", 1, 0, true, 0, 0},
    {"Rename", false, false, {vek::replaceDialogRename}, {"readme-old.txt"}, 'R', "readme-old.txt", 1, 1, false,
     'N', 1},
    {"RenameCancelledAsksAgain", false, false, {vek::replaceDialogRename, vek::replaceDialogYes}, {""}, 'Y',
     "docs\\readme.txt", 2, 1, false, 'N', 1},
    {"RenameCancelledThenCancel", false, false, {vek::replaceDialogRename, vek::replaceDialogCancel}, {""}, 'C',
     "docs\\readme.txt", 2, 1, true, 0, 0},
    {"DialogNotShownKeepsTheFile", false, false, {}, {}, 'N', "docs\\readme.txt", 1, 0, false, 'N', 1},
    {"ScriptOverwrite", true, false, {vek::replaceDialogNo}, {}, 'Y', "docs\\readme.txt", 0, 0, false, 'Y', 0},
    {"ScriptSkip", false, true, {vek::replaceDialogYes}, {}, 'N', "docs\\readme.txt", 0, 0, false, 'N', 0},
};

// Each case is named by its label, so labels must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Buttons, ReplaceQuestionTest, ::testing::ValuesIn(replaceCases),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) {
                           return std::string(info.param.label);
                         });

using ReplaceQuestionFiles = vektest::RunStateTest;

// Both files live in one scratch folder; each case makes its own file and its own dialogs.
TEST_F(ReplaceQuestionFiles, YesFreesAReadOnlyFileAndNoLeavesIt) {
  ScratchFolder folder;
  struct {
    vek::ReplaceDialogResult button;
    const char* file;
    bool writableAfter;
  } cases[] = {
      {vek::replaceDialogYes, "yes.txt", true},
      {vek::replaceDialogNo, "no.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = folder.path(c.file);
    vektest::writeWholeFile(path, "old");
    // Leaves only read permissions, so owner_write is gone before the question is asked.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ScriptedDialogs dialogs;
    dialogs.results = {c.button};
    char name[1024];
    snprintf(name, sizeof name, "%s", path.c_str());
    // The returned letter is ignored here; only the file's permission bit and content are checked.
    vek::answerReplace(dialogs, name, 3, 0);
    bool writable = (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
    EXPECT_EQ(writable, c.writableAfter);
    // answerReplace does not write the file's content: "old" is still there whether it answered
    // Yes or No.
    EXPECT_EQ(vektest::readWholeFile(path), "old");
  }
}

// The limit is 79 characters. 79 'a' are kept whole, while 80 'b' plus ".txt" are cut to the first
// 79 'b'. An empty entry is refused and the old name stays.
TEST(NewName, IsCutToTheLimitAndAnEmptyOneNamesNothing) {
  struct {
    std::string entered;
    bool accepted;
    std::string result;
  } cases[] = {
      {"new.txt", true, "new.txt"},
      {std::string(79, 'a'), true, std::string(79, 'a')},
      {std::string(80, 'b') + ".txt", true, std::string(79, 'b')},
      {"", false, "old.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered);
    // The name is reset for each case, so a refusal can be seen to leave "old.txt".
    char name[1024] = "old.txt";
    EXPECT_EQ(vek::acceptNewName(c.entered.c_str(), name), c.accepted);
    EXPECT_EQ(std::string(name), c.result);
  }
}

// Needs the code page object alive while acceptNewName runs, so that the pair of bytes counts as
// one character.
TEST(NewName, NeverEndsInsideADoubleByteCharacter) {
  vek::testing::DoubleByteCodePage codePage;
  // 78 single bytes, then a two-byte character that would straddle the limit.
  std::string entered = std::string(78, 'x') + "\x83\x5C" + "tail";
  char name[1024] = "old.txt";
  // 78 + 2 = 80 bytes would pass the 79-byte limit, so the whole pair and the tail are dropped
  // rather than keeping one byte of it.
  ASSERT_TRUE(vek::acceptNewName(entered.c_str(), name));
  EXPECT_EQ(std::string(name), std::string(78, 'x'));

  // One byte shorter, the same character fits whole.
  entered = std::string(77, 'x') + "\x83\x5C" + "tail";
  // 77 + 2 = 79 bytes fit exactly, so the character is kept and only "tail" is cut. The buffer
  // still holds the first result and is overwritten whole.
  ASSERT_TRUE(vek::acceptNewName(entered.c_str(), name));
  EXPECT_EQ(std::string(name), std::string(77, 'x') + "\x83\x5C");
}

}  // namespace
