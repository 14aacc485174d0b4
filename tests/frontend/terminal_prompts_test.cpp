// The terminal front end's own rules: the words the replace question
// understands, the progress bar, and Ctrl+C as Cancel (a second one ends the
// process at once and takes the unfinished files along). The
// questions themselves are tested on a pseudo-terminal in vekpack_test.cpp.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "../unit/scratch_folder.h"
#include "progress_bar.h"
#include "replace_answer.h"
#include "startup/run_state.h"
#include "terminal_input.h"

namespace {

using vek::ReplaceChoice;

struct AnswerCase {
  const char* typed;
  ReplaceChoice choice;
};

TEST(TerminalReplaceAnswer, UnderstandsLettersAndWordsOnly) {
  const AnswerCase cases[] = {
      {"y", ReplaceChoice::replace},      {"YES", ReplaceChoice::replace},   {"  y ", ReplaceChoice::replace},
      {"n", ReplaceChoice::keep},         {"No", ReplaceChoice::keep},       {"a", ReplaceChoice::replaceAll},
      {"all", ReplaceChoice::replaceAll}, {"v", ReplaceChoice::keepAll},     {"never", ReplaceChoice::keepAll},
      {"r", ReplaceChoice::rename},       {"Rename", ReplaceChoice::rename}, {"c", ReplaceChoice::cancel},
      {"cancel", ReplaceChoice::cancel},  {"", ReplaceChoice::invalid},      {"   ", ReplaceChoice::invalid},
      {"ye", ReplaceChoice::invalid},     {"yess", ReplaceChoice::invalid},  {"nev", ReplaceChoice::invalid},
      {"x", ReplaceChoice::invalid},      {"y n", ReplaceChoice::invalid},
  };
  for (const AnswerCase& check : cases) {
    EXPECT_EQ(vek::parseReplaceAnswer(check.typed), check.choice) << '"' << check.typed << '"';
  }
}

TEST(TerminalProgress, DrawsABarOfTheGivenWidth) {
  char bar[64];
  vek::formatProgressBar(bar, sizeof bar, 50, 10);
  EXPECT_STREQ(bar, "[#####-----]  50%");
  vek::formatProgressBar(bar, sizeof bar, 100, 4);
  EXPECT_STREQ(bar, "[####] 100%");
  vek::formatProgressBar(bar, sizeof bar, 0, 3);
  EXPECT_STREQ(bar, "[---]   0%");
  // A buffer too small for the bar keeps its capacity.
  char small[12];
  vek::formatProgressBar(small, sizeof small, 50, 40);
  EXPECT_LT(std::string(small).size(), sizeof small);
  EXPECT_EQ(std::string(small).find("50%"), std::string(small).size() - 3);
}

// Each case runs in a child process: the handler counts interrupts for the
// whole process.
TEST(TerminalInterrupt, FirstCtrlCRequestsACancel) {
  EXPECT_EXIT(
      {
        vek::runState.cancelState = vek::cancelNone;
        vek::cancelOnInterrupt();
        raise(SIGINT);
        exit(vek::runState.cancelState == vek::cancelRequested ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TerminalInterrupt, SecondCtrlCEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        vek::cancelOnInterrupt();
        raise(SIGINT);
        raise(SIGINT);
        exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

// An unfinished file written under a temporary name goes with the process
// that a second Ctrl+C ends; the first Ctrl+C leaves it to the program.
TEST(TerminalInterrupt, SecondCtrlCRemovesTheUnfinishedFiles) {
  vektest::ScratchFolder scratch;
  const std::string first = scratch.path("first.vektmp"), second = scratch.path("second.vektmp");
  const std::string kept = scratch.path("kept.txt");
  for (const std::string& path : {first, second, kept}) vektest::writeWholeFile(path, "partial");
  EXPECT_EXIT(
      {
        vek::cancelOnInterrupt();
        vek::removeOnAbruptEnd(first.c_str());
        vek::removeOnAbruptEnd(second.c_str());
        raise(SIGINT);
        if (!std::filesystem::exists(first) || !std::filesystem::exists(second)) exit(1);
        raise(SIGINT);
        exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_EQ(vektest::readWholeFile(kept), "partial");
}

}  // namespace
