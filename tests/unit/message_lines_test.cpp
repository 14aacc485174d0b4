// Message lines: plain and error lines reaching the front end, error
// counting, the cut at 1023 characters, and reportError's silence during a
// cancel and its care for the system's last-error value.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "recording_prompts.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"

namespace {

using MessageLines = vektest::RunStateTest;

TEST_F(MessageLines, PlainAndErrorLinesReachTheFrontEnd) {
  vek::writeLine(vek::loadText(vek::msgExtracting), "readme.txt");
  vek::writeErrorLine(vek::loadText(vek::msgCrcFailed), "setup.exe");
  vek::reportError("archive.exe", vek::loadText(vek::msgFileHeaderCorrupt), "data.bin");

  ASSERT_EQ(prompts.lines.size(), 3u);
  EXPECT_EQ(prompts.lines[0].text, "Extracting readme.txt");
  EXPECT_FALSE(prompts.lines[0].isError);
  EXPECT_EQ(prompts.lines[1].text, "CRC failed in setup.exe");
  EXPECT_TRUE(prompts.lines[1].isError);
  // The archive name is accepted but not shown.
  EXPECT_EQ(prompts.lines[2].text, "The file \"data.bin\" header is corrupt");
  EXPECT_TRUE(prompts.lines[2].isError);
  EXPECT_EQ(vek::runState.errorCount, 2);
}

TEST_F(MessageLines, NullErrorFormatOnlyCountsAndEmptyDoesNothing) {
  vek::writeErrorLine(nullptr);
  EXPECT_TRUE(prompts.lines.empty());
  EXPECT_EQ(vek::runState.errorCount, 1);

  vek::writeErrorLine("");
  vek::writeLine("");
  vek::reportError(nullptr, "");
  vek::reportError(nullptr, vek::loadText(vek::msgSecurityNotApplied), "x");
  EXPECT_TRUE(prompts.lines.empty());
  EXPECT_EQ(vek::runState.errorCount, 1);
}

TEST_F(MessageLines, LongLinesAreCutTo1023Characters) {
  std::string longName(3000, 'n');
  vek::writeLine("Extracting %s", longName.c_str());
  vek::writeErrorLine("Cannot create %s", longName.c_str());
  // reportError formats into a larger buffer first; the line is still cut.
  std::string longer(5000, 'm');
  vek::reportError(nullptr, "CRC failed in %s", longer.c_str());

  ASSERT_EQ(prompts.lines.size(), 3u);
  EXPECT_EQ(prompts.lines[0].text, "Extracting " + std::string(1023 - 11, 'n'));
  EXPECT_EQ(prompts.lines[1].text, "Cannot create " + std::string(1023 - 14, 'n'));
  EXPECT_EQ(prompts.lines[2].text, "CRC failed in " + std::string(1023 - 14, 'm'));
}

TEST_F(MessageLines, ReportErrorIsSilentWhileACancelIsPending) {
  for (int32_t state : {vek::cancelRequested, vek::cancelFinished}) {
    vek::runState.cancelState = state;
    vek::reportError(nullptr, vek::loadText(vek::msgCrcFailed), "damaged.bin");
  }
  EXPECT_TRUE(prompts.lines.empty());
  EXPECT_EQ(vek::runState.errorCount, 0);

  // The lines written directly still appear: they are not the cancel's fallout.
  vek::writeLine("Extracting %s", "a");
  vek::writeErrorLine("Wrong password for %s", "b");
  ASSERT_EQ(prompts.lines.size(), 2u);
  EXPECT_EQ(vek::runState.errorCount, 1);
}

TEST_F(MessageLines, ReportErrorKeepsTheLastErrorOfTheFailedCall) {
  prompts.lastErrorWhileShowing = 1400;
  vek::platform::setLastError(5);
  vek::reportError(nullptr, vek::loadText(vek::msgCannotOpen), "locked.txt");
  EXPECT_EQ(vek::platform::lastError(), 5u);
  ASSERT_EQ(prompts.lines.size(), 1u);
  EXPECT_EQ(prompts.lines[0].text, "Cannot open locked.txt");
}

TEST_F(MessageLines, WithoutAFrontEndLinesGoNowhereButErrorsCount) {
  vek::installUiPrompts(nullptr);
  vek::writeLine("Extracting %s", "a");
  vek::writeErrorLine("CRC failed in %s", "b");
  EXPECT_EQ(vek::runState.errorCount, 1);
  EXPECT_TRUE(prompts.lines.empty());
}

}  // namespace
