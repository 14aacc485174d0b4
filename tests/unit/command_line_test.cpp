// The command line: the parameter text handed on to setup programs and the
// silent switch, and the start sequence that publishes the module's path.
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "recording_prompts.h"
#include "startup/run_state.h"

namespace {

// One table row: the whole command line, the parameter text expected after the program name, and
// whether the silent switch is expected.
struct CommandLineCase {
  const char* label;
  const char* commandLine;
  const char* parameters;
  bool silent;
};

// The rows pin down the scan. The parameter text starts right after a quoted program name, or at
// the first blank, tab or slash of an unquoted one, so "C:/tools/setup.exe" keeps
// "/tools/setup.exe". A switch counts only when it is not inside quotes and is followed by a
// blank, a tab or the end. A minus switch needs a blank before it ("a-s" fails), while a slash
// switch does not ("x/s" passes). Parameter text made only of blanks, or a program name with no
// closing quote, gives "".
const CommandLineCase commandLineCases[] = {
    {"SlashS", "setup.exe /s", " /s", true},
    {"MinusUpperS", "setup.exe -S", " -S", true},
    {"SlashNeedsNoBlankBefore", "setup.exe x/s", " x/s", true},
    {"SwitchAmongOthers", "setup.exe /a /S /b", " /a /S /b", true},
    {"TabIsABlank", "setup.exe\t-s", "\t-s", true},
    {"LetterAfterSwitch", "setup.exe /sx", " /sx", false},
    {"MinusAfterLetter", "setup.exe a-s", " a-s", false},
    {"QuotedSwitch", "setup.exe \"/s\"", " \"/s\"", false},
    {"SwitchAfterQuotedPair", "setup.exe \"a b\" /s", " \"a b\" /s", true},
    {"SwitchInsideUnclosedQuote", "setup.exe \"a /s", " \"a /s", false},
    {"QuoteRightAfterSwitch", "setup.exe /s\"x\"", " /s\"x\"", false},
    {"SlashAlone", "setup.exe /", " /", false},
    {"BlanksOnlyCleared", "setup.exe    ", "", false},
    {"NoParameters", "setup.exe", "", false},
    {"QuotedPathWithBlanks", "\"C:\\Program Files\\My App\\setup.exe\"", "", false},
    {"QuotedPathThenSwitch", "\"C:\\Program Files\\setup.exe\" /s", " /s", true},
    {"QuotedPathWithSlash", "\"C:/Program Files/setup.exe\" -s", " -s", true},
    {"UnquotedPathWithSlash", "C:/tools/setup.exe", "/tools/setup.exe", false},
    {"UnquotedPathWithSlashThenSwitch", "C:/tools/setup.exe /S", "/tools/setup.exe /S", true},
    {"NoClosingQuote", "\"C:\\Program Files\\setup.exe /s", "", false},
    {"EmptyCommandLine", "", "", false},
};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, GivesParametersAndSwitch) {
  const CommandLineCase& c = GetParam();
  vek::CommandLineResult result;
  // Filling the result with 'x' means a field the parser leaves unset shows up as garbage rather
  // than a lucky zero, so these checks prove that both fields, and the terminator of an empty
  // parameter text, are written.
  memset(&result, 'x', sizeof(result));
  vek::parseCommandLine(c.commandLine, &result);
  EXPECT_STREQ(result.parameters, c.parameters);
  EXPECT_EQ(result.silent, c.silent);
}

// Each label becomes the test name, so labels must be unique and made only of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTable, ::testing::ValuesIn(commandLineCases),
                         [](const ::testing::TestParamInfo<CommandLineCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

// The parameter text would be " " plus 3000 'a' plus " /s", which is 3004 characters. Only the
// first 1023 are kept: the blank and 1022 'a'.
TEST(CommandLine, LongParameterTextIsCutTo1023Characters) {
  std::string line = "setup.exe " + std::string(3000, 'a') + " /s";
  vek::CommandLineResult result;
  vek::parseCommandLine(line.c_str(), &result);
  EXPECT_EQ(strlen(result.parameters), 1023u);
  EXPECT_EQ(std::string(result.parameters), " " + std::string(1022, 'a'));
  // The switch was cut off with the rest: the run is not silent.
  EXPECT_FALSE(result.silent);
}

class StartupSequence : public vektest::RunStateTest {};

TEST_F(StartupSequence, FillsRunStateAndPublishesModulePath) {
  char program[] = "setup";
  char blankArgument[] = "two words";
  char silentSwitch[] = "-s";
  char* argv[] = {program, blankArgument, silentSwitch, nullptr};
  vek::platform::setArguments(3, argv);

  vek::readStartupState();

  EXPECT_STREQ(vek::runState.commandLineParameters, " \"two words\" -s");
  EXPECT_EQ(vek::runState.silentMode, 1);
  EXPECT_TRUE(vek::runState.silentFromCommandLine);

  char expectedPath[1024];
  // The expected path comes from the platform call itself, so the test holds wherever the binary
  // runs. readStartupState must also publish that path in the environment variable "sfxname".
  ASSERT_TRUE(vek::platform::moduleFilePath(expectedPath, sizeof(expectedPath)));
  EXPECT_STREQ(vek::runState.moduleFileName, expectedPath);
  char published[1024];
  ASSERT_TRUE(vek::platform::getEnvironment("sfxname", published, sizeof(published)));
  EXPECT_STREQ(published, expectedPath);
}

TEST_F(StartupSequence, WithoutSwitchStaysInteractive) {
  char program[] = "setup";
  char argument[] = "/sx";
  char* argv[] = {program, argument, nullptr};
  vek::platform::setArguments(2, argv);

  vek::readStartupState();

  // The text is kept as given, but a letter right after the switch makes it no switch, as in the
  // table row LetterAfterSwitch.
  EXPECT_STREQ(vek::runState.commandLineParameters, " /sx");
  EXPECT_EQ(vek::runState.silentMode, 0);
  EXPECT_FALSE(vek::runState.silentFromCommandLine);
}

TEST_F(StartupSequence, ProgramPathWithSlashesGivesNoParameters) {
  // A Linux program path is full of slashes; none of them may start the
  // parameter text, and a program named "s" is no silent switch.
  char program[] = "/tmp/dir/s";
  char* argv[] = {program, nullptr};
  vek::platform::setArguments(1, argv);

  vek::readStartupState();

  // Unlike the table row UnquotedPathWithSlash, a program path that comes in through argv gives no
  // parameter text from its slashes.
  EXPECT_STREQ(vek::runState.commandLineParameters, "");
  EXPECT_EQ(vek::runState.silentMode, 0);
}

}  // namespace
