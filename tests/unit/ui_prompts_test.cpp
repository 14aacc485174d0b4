// The engine side of UiPrompts: the password asked once per run, the file
// line of announceFile, the safe answers without a front end, and the cancel
// check of pumpMessages with its first 100 ms of grace.
#include "startup/ui_prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "recording_prompts.h"
#include "startup/run_state.h"

namespace {

using UiPromptRules = vektest::RunStateTest;

uint32_t fakeNow = 0;
uint32_t fakeClock() { return fakeNow; }

TEST_F(UiPromptRules, PasswordIsAskedOncePerRun) {
  prompts.passwordAnswer = "s3cret";
  char first[128];
  ASSERT_TRUE(vek::askPassword(vek::passwordForFile, "a.txt", first, sizeof(first)));
  EXPECT_STREQ(first, "s3cret");

  prompts.passwordAnswer = "other";
  char second[128] = "garbage";
  ASSERT_TRUE(vek::askPassword(vek::passwordForHeaders, "archive.exe", second, sizeof(second)));
  EXPECT_STREQ(second, "s3cret");
  ASSERT_EQ(prompts.passwordQuestions.size(), 1u);
  EXPECT_EQ(prompts.passwordQuestions[0], "a.txt");
}

TEST_F(UiPromptRules, EmptyOrCancelledPasswordIsNotStored) {
  char buffer[128];
  prompts.passwordAnswer = "";
  EXPECT_FALSE(vek::askPassword(vek::passwordForFile, "a.txt", buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "");

  prompts.passwordAnswer = "typed";
  prompts.cancelPassword = true;
  EXPECT_FALSE(vek::askPassword(vek::passwordForFile, "b.txt", buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(vek::runState.cancelState, vek::cancelRequested);

  // Nothing was stored, so the next request asks again.
  prompts.cancelPassword = false;
  EXPECT_TRUE(vek::askPassword(vek::passwordForFile, "c.txt", buffer, sizeof(buffer)));
  EXPECT_EQ(prompts.passwordQuestions.size(), 3u);
}

TEST_F(UiPromptRules, AnnounceFileWritesThePlainLineAndPumpsOnce) {
  EXPECT_TRUE(vek::announceFile("docs\\readme.txt", false));
  EXPECT_TRUE(vek::announceFile("old.dll", true));
  ASSERT_EQ(prompts.lines.size(), 2u);
  // An archived name shows with the system's separator.
  EXPECT_EQ(prompts.lines[0].text, "Extracting docs/readme.txt");
  EXPECT_EQ(prompts.lines[1].text, "Skipping old.dll");
  EXPECT_FALSE(prompts.lines[0].isError || prompts.lines[1].isError);
  EXPECT_EQ(prompts.pumpCount, 2);
  EXPECT_EQ(vek::runState.errorCount, 0);
}

TEST_F(UiPromptRules, AnnounceFileTellsTheDriverToStopAfterACancel) {
  vek::runState.cancelState = vek::cancelRequested;
  EXPECT_FALSE(vek::announceFile("a.txt", false));
  // The line still appears: only engine errors are silenced by a cancel.
  EXPECT_EQ(prompts.lines.size(), 1u);
}

TEST_F(UiPromptRules, WithoutAFrontEndPromptsGiveTheSafeAnswer) {
  vek::installUiPrompts(nullptr);
  char name[1024] = "existing.txt";
  EXPECT_EQ(vek::askReplace(name, 10, 0), vek::replaceNo);
  EXPECT_FALSE(vek::askRename(name));
  EXPECT_FALSE(vek::askNextVolume(name));
  EXPECT_STREQ(name, "existing.txt");
  char password[128] = "left over";
  EXPECT_FALSE(vek::askPassword(vek::passwordForFile, "a", password, sizeof(password)));
  EXPECT_STREQ(password, "");
}

TEST_F(UiPromptRules, PumpMessagesDoesNothingInTheFirst100Milliseconds) {
  fakeNow = 5000;
  vek::setTickSource(fakeClock);
  vek::runState.cancelState = vek::cancelRequested;
  for (uint32_t elapsed : {0u, 1u, 50u, 100u}) {
    fakeNow = 5000 + elapsed;
    vek::pumpMessages();
  }
  EXPECT_EQ(prompts.pumpCount, 0);

  vek::runState.cancelState = vek::cancelNone;
  fakeNow = 5101;
  vek::pumpMessages();
  vek::pumpMessages();
  EXPECT_EQ(prompts.pumpCount, 2);
}

TEST_F(UiPromptRules, PumpMessagesMeasuresAcrossTheCounterWrap) {
  fakeNow = 0xFFFFFFC0u;
  vek::setTickSource(fakeClock);
  vek::pumpMessages();
  fakeNow = 0x20;  // 96 ms later
  vek::pumpMessages();
  EXPECT_EQ(prompts.pumpCount, 0);
  fakeNow = 0x30;  // 112 ms later
  vek::pumpMessages();
  EXPECT_EQ(prompts.pumpCount, 1);
}

class PumpMessagesDeathTest : public vektest::RunStateTest {};

TEST_F(PumpMessagesDeathTest, CancelEndsTheRunWithUserBreakAfterTheGrace) {
  fakeNow = 70000;
  vek::setTickSource(fakeClock);
  vek::pumpMessages();
  vek::runState.cancelState = vek::cancelRequested;
  fakeNow = 70101;
  EXPECT_EXIT(vek::pumpMessages(), ::testing::ExitedWithCode(255), "\\[fatal stop: stored 255, fatalStop 1\\]");
  // An error recorded before the cancel stays the stored code; the exit code
  // is still the user break.
  vek::setErrorCode(vek::codeCrc);
  EXPECT_EXIT(vek::pumpMessages(), ::testing::ExitedWithCode(255), "\\[fatal stop: stored 3, fatalStop 1\\]");
}

}  // namespace
