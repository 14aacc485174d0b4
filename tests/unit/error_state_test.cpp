// Exit codes: how recorded codes combine, and the fatal stop, which deletes
// unfinished output files and ends the process with the code it was given.
#include "startup/error_state.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extract/disk_file.h"
#include "recording_prompts.h"
#include "scratch_folder.h"
#include "startup/run_state.h"

namespace {

using vektest::RunStateTest;
using ErrorReporting = RunStateTest;

struct CodeSequence {
  std::vector<int32_t> codes;
  int32_t expected;
};

const CodeSequence codeSequences[] = {
    {{1, 3, 2}, 3},    // a fatal error does not hide a CRC error
    {{6, 1}, 6},       // a warning replaces nothing
    {{1, 2}, 2},       // a fatal error replaces a warning
    {{255, 9}, 9},     // a create error replaces a user break
    {{3, 2}, 3},
    {{5, 2}, 5},
    {{2, 3}, 3},       // a later CRC error replaces a fatal error
    {{9, 3}, 3},       // specific errors replace each other
    {{3, 8}, 8},
    {{255}, 255},
    {{1, 255}, 1},     // a user break only when nothing was recorded
    {{2, 255}, 2},
    {{255, 1}, 255},
    {{255, 2}, 255},   // a fatal error replaces only a warning
};

class CodeCombination : public RunStateTest, public ::testing::WithParamInterface<CodeSequence> {};

TEST_P(CodeCombination, LeavesTheExpectedCode) {
  for (int32_t code : GetParam().codes) vek::setErrorCode(code);
  EXPECT_EQ(vek::storedErrorCode(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sequences, CodeCombination, ::testing::ValuesIn(codeSequences));

TEST_F(ErrorReporting, ResetForgetsTheRecordedCode) {
  vek::setErrorCode(vek::codeCrc);
  vek::resetErrorState();
  EXPECT_EQ(vek::storedErrorCode(), 0);
  vek::setErrorCode(vek::codeWarning);
  EXPECT_EQ(vek::storedErrorCode(), 1);
}

// ---- The fatal stop

// The children are forked at the point of the check, so they see the
// parent's files and names: the parent can then look at what they left.
class FatalStopDeathTest : public RunStateTest {};

TEST_F(FatalStopDeathTest, DeletesUnfinishedOutputAndEndsWithItsCode) {
  vektest::ScratchFolder folder;
  std::string outputName = folder.path("unfinished.bin");
  std::string inputName = folder.path("input.bin");
  vektest::writeWholeFile(inputName, "kept");
  EXPECT_EXIT(
      {
        vek::DiskFile input;
        vek::DiskFile output;
        if (input.openExisting(inputName.c_str(), nullptr) && output.createNew(outputName.c_str(), nullptr)) {
          output.writeBlock("partial data", 12);
          fprintf(stderr, "output written\n");
        }
        vek::fatalExit(vek::codeWrite);
      },
      ::testing::ExitedWithCode(5), "output written(.|\n)*\\[fatal stop: stored 5, fatalStop 1\\]");
  EXPECT_FALSE(std::filesystem::exists(outputName));
  // A file that was only read is the user's own: the stop leaves it alone.
  EXPECT_EQ(vektest::readWholeFile(inputName), "kept");
}

struct FatalCase {
  int32_t recorded;  // 0: nothing recorded before the stop
  int32_t fatal;
  int32_t stored;    // what the front end sees in its last look
};

const FatalCase fatalCases[] = {
    {3, 2, 3},     // a read error after a CRC error: ends with 2, keeps 3
    {3, 5, 5},     // a write error after a CRC error: stores and ends with 5
    {0, 2, 2},
    {1, 2, 2},
    {9, 255, 9},
    {0, 255, 255},
};

class FatalStopCodes : public FatalStopDeathTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalStopCodes, EndWithTheFatalCode) {
  const FatalCase& c = GetParam();
  std::string expectedLine = "\\[fatal stop: stored " + std::to_string(c.stored) + ", fatalStop 1\\]";
  EXPECT_EXIT(
      {
        if (c.recorded != 0) vek::setErrorCode(c.recorded);
        vek::fatalExit(c.fatal);
      },
      ::testing::ExitedWithCode(c.fatal), expectedLine);
}

INSTANTIATE_TEST_SUITE_P(Cases, FatalStopCodes, ::testing::ValuesIn(fatalCases));

void announceRemoval() {
  fprintf(stderr, "temporary folder removed\n");
  fflush(stderr);
}

TEST_F(FatalStopDeathTest, RemovesTheTemporaryFolderOnlyInTemporaryMode) {
  vek::setTempFolderRemover(announceRemoval);
  EXPECT_EXIT(
      {
        vek::runState.tempMode = true;
        vek::fatalExit(vek::codeFatal);
      },
      ::testing::ExitedWithCode(2), "fatal stop(.|\n)*temporary folder removed");
  EXPECT_EXIT(
      {
        fprintf(stderr, "start\n");
        vek::fatalExit(vek::codeFatal);
      },
      ::testing::ExitedWithCode(2), "^start\n\\[fatal stop: stored 2, fatalStop 1\\]\n$");
  vek::setTempFolderRemover(nullptr);
}

// ---- The reporters that end the run

struct StopCase {
  const char* label;
  void (*stop)();
  int exitCode;
  const char* line;  // the error line the user sees; null for none
};

const StopCase stopCases[] = {
    {"OutOfMemory", [] { vek::reportOutOfMemory(); }, 8, "Not enough memory"},
    {"ReadError", [] { vek::stopOnReadError("data.bin"); }, 2, "Read error in the file data.bin"},
    {"WriteError", [] { vek::stopOnWriteError("data.bin"); }, 5,
     "Write error in the file data.bin. Probably the disk is full"},
    {"CloseError", [] { vek::stopOnCloseError("data.bin"); }, 2, "File close error"},
    {"SeekError", [] { vek::stopOnSeekError(); }, 2, nullptr},
};

class FatalReporters : public FatalStopDeathTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(FatalReporters, WriteTheirLineAndEndWithTheirCode) {
  const StopCase& c = GetParam();
  std::string expected = "\\[fatal stop: stored " + std::to_string(c.exitCode) + ", fatalStop 1\\]\n";
  if (c.line != nullptr) expected += "\\[error: " + std::string(c.line) + "\\]\n";
  expected = "^" + expected + "$";
  EXPECT_EXIT(c.stop(), ::testing::ExitedWithCode(c.exitCode), expected);
}

TEST_P(FatalReporters, DuringACancelOnlyTheMemoryErrorIsShown) {
  const StopCase& c = GetParam();
  bool shown = c.exitCode == vek::codeMemory;
  std::string expected = "^\\[fatal stop: stored " + std::to_string(c.exitCode) + ", fatalStop 1\\]\n";
  if (shown) expected += "\\[error: " + std::string(c.line) + "\\]\n";
  expected += "$";
  EXPECT_EXIT(
      {
        vek::runState.cancelState = vek::cancelRequested;
        c.stop();
      },
      ::testing::ExitedWithCode(c.exitCode), expected);
}

INSTANTIATE_TEST_SUITE_P(Reporters, FatalReporters, ::testing::ValuesIn(stopCases),
                         [](const ::testing::TestParamInfo<StopCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

// ---- The reporters that return

TEST_F(ErrorReporting, OpenAndCreateErrorsWriteALineAndRecordNoCode) {
  vek::reportOpenError("a.txt");
  vek::reportCreateError("b.txt");
  ASSERT_EQ(prompts.lines.size(), 2u);
  EXPECT_EQ(prompts.lines[0].text, "Cannot open a.txt");
  EXPECT_EQ(prompts.lines[1].text, "Cannot create b.txt");
  EXPECT_TRUE(prompts.lines[0].isError && prompts.lines[1].isError);
  EXPECT_EQ(vek::runState.errorCount, 2);
  EXPECT_EQ(vek::storedErrorCode(), 0);
}

TEST_F(ErrorReporting, WriteRetryAsksWithTheMessageAndKeepsTheLastError) {
  prompts.lastErrorWhileShowing = 1400;
  for (bool answer : {true, false}) {
    prompts.retryAnswer = answer;
    vek::platform::setLastError(112);
    EXPECT_EQ(vek::askWriteRetry("out.dat"), answer);
    EXPECT_EQ(vek::platform::lastError(), 112u);
  }
  ASSERT_EQ(prompts.retryQuestions.size(), 2u);
  EXPECT_EQ(prompts.retryQuestions[0], "Write error in the file out.dat. Probably the disk is full");
  // The question is not a message line and counts no error.
  EXPECT_TRUE(prompts.lines.empty());
  EXPECT_EQ(vek::runState.errorCount, 0);
}

TEST_F(ErrorReporting, WriteRetryWithoutAFrontEndCancels) {
  vek::installUiPrompts(nullptr);
  EXPECT_FALSE(vek::askWriteRetry("out.dat"));
}

}  // namespace
