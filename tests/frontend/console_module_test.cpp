// The Linux module on self-extracting files that vekpack made, run as a user
// runs them: silently, without a terminal, and on a pseudo-terminal that
// the test types into. HOME and the XDG folders point into the test's
// scratch folder, so "Path" and shortcuts land there.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "program_runner.h"
#include "shell/language.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;
const std::string moduleProgram = VEK_SFX_CONSOLE;

// Records its parameters, one per line in brackets, and $sfxname.
const char setupScript[] =
    "#!/bin/sh\n"
    "{ for p in \"$@\"; do echo \"[$p]\"; done; echo \"sfxname=$sfxname\"; } > setup-output.txt\n";

const char licenseLine[] = "Only for testing the console module.";

// Title, an HTML text, a license, the destination below the program files
// folder, a launcher and the setup program.
std::string scriptWith(const std::string& extra) {
  return extra +
         "Title=Console Test Setup\n"
         "Text\n{\n<p>Installs the <b>console</b> test.</p>\n}\n"
         "License=Test License\n{\n" + std::string(licenseLine) + "\n}\n"
         "Path=ConsoleApp\n"
         "Shortcut=P,hello.sh,Console App,Says hello,Hello\n"
         "Setup=setup.sh --from-script\n";
}

class ConsoleModule : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch_.path("run"));
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = getenv(name);
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
    setenv("HOME", scratch_.path("home").c_str(), 1);
    setenv("XDG_DATA_HOME", scratch_.path("home/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch_.path("home/config").c_str(), 1);
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.wasSet) {
        setenv(s.name.c_str(), s.value.c_str(), 1);
      } else {
        unsetenv(s.name.c_str());
      }
    }
  }

  // The self-extracting file "setup" of a small application and the script.
  void makeSetup(const std::string& script, const std::vector<std::string>& options = {}) {
    fs::create_directories(scratch_.path("app/data"));
    writeWholeFile(scratch_.path("app/setup.sh"), setupScript);
    writeWholeFile(scratch_.path("app/hello.sh"), "#!/bin/sh\necho hello\n");
    writeWholeFile(scratch_.path("app/data/greeting.txt"), "greeting content\n");
    fs::permissions(scratch_.path("app/setup.sh"), fs::perms(0755));
    fs::permissions(scratch_.path("app/hello.sh"), fs::perms(0750));
    fs::permissions(scratch_.path("app/data/greeting.txt"), fs::perms(0640));
    writeWholeFile(scratch_.path("script.txt"), script);
    std::vector<std::string> arguments = {"a", "--sfx=" + moduleProgram, "-z", "script.txt"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-C", "app", "setup", "."});
    ProgramResult made = runProgram(vekpackProgram, arguments, scratch_.root().string());
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }

  std::string setupFile() const { return scratch_.path("setup"); }
  std::string installed(const std::string& relative) const { return scratch_.path("home/data/ConsoleApp/" + relative); }
  std::string run() const { return scratch_.path("run"); }
  bool setupRan() const { return fs::exists(installed("setup-output.txt")); }

  ScratchFolder scratch_;

 private:
  struct Saved {
    std::string name;
    bool wasSet;
    std::string value;
  };
  std::vector<Saved> saved_;
};

mode_t permissionsOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// ---- Silent runs

TEST_F(ConsoleModule, SilentSwitchInstallsIntoThePathFolderAndRunsSetup) {
  makeSetup(scriptWith(""));
  for (const char* silentSwitch : {"/s", "-S"}) {
    fs::remove_all(scratch_.path("home"));
    ProgramResult result = runProgram(setupFile(), {silentSwitch, "two words"}, run());
    ASSERT_EQ(result.exitCode, 0) << silentSwitch << "\n" << result.errors;
    // Nothing of the dialog in silent mode: no text, no license, no lines.
    EXPECT_EQ(result.output.find(licenseLine), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Extracting"), std::string::npos) << result.output;

    EXPECT_EQ(readWholeFile(installed("data/greeting.txt")), "greeting content\n");
    // The script's parameters first, then the module's own, switch included.
    EXPECT_EQ(readWholeFile(installed("setup-output.txt")),
              "[--from-script]\n[" + std::string(silentSwitch) + "]\n[two words]\nsfxname=" + setupFile() + "\n");
    // Modes packed on Linux come back, so the setup script could run.
    EXPECT_EQ(permissionsOf(installed("setup.sh")), 0755u);
    EXPECT_EQ(permissionsOf(installed("hello.sh")), 0750u);
    EXPECT_EQ(permissionsOf(installed("data/greeting.txt")), 0640u);
    // The launcher in the programs menu.
    std::string launcher = readWholeFile(scratch_.path("home/data/applications/Console App/Hello.desktop"));
    EXPECT_NE(launcher.find(installed("hello.sh")), std::string::npos) << launcher;
    // Nothing in the current folder.
    EXPECT_TRUE(fs::is_empty(run()));
  }
}

TEST_F(ConsoleModule, WithoutATerminalItRunsAsSilentAndNeverWaits) {
  makeSetup(scriptWith(""));
  // Standard input is a pipe that is never written to: a question would hang.
  ProgramResult result = runProgram(setupFile(), {}, run(), InputKind::heldOpen, 20000);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.output.find(licenseLine), std::string::npos) << result.output;
  EXPECT_EQ(readWholeFile(installed("hello.sh")), "#!/bin/sh\necho hello\n");
  EXPECT_EQ(readWholeFile(installed("setup-output.txt")), "[--from-script]\nsfxname=" + setupFile() + "\n");
}

TEST_F(ConsoleModule, DamagedArchiveShowsErrorsAndTheSummaryAndEndsWithCode3) {
  makeSetup(scriptWith(""), {"-m0"});
  std::string bytes = readWholeFile(setupFile());
  size_t at = bytes.find("greeting content");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  writeWholeFile(setupFile(), bytes);
  fs::permissions(setupFile(), fs::perms(0755));

  ProgramResult silent = runProgram(setupFile(), {"/s"}, run());
  EXPECT_EQ(silent.exitCode, 3);
  EXPECT_NE(silent.errors.find("CRC failed in data/greeting.txt"), std::string::npos) << silent.errors;
  EXPECT_NE(silent.errors.find("Some installation files are corrupt"), std::string::npos) << silent.errors;
  EXPECT_FALSE(setupRan());

  // On a terminal the errors stay on show until the user closes them.
  fs::remove_all(scratch_.path("home"));
  TerminalSession session(setupFile(), {"/s"}, run());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.expect("Press Enter to Close")) << session.transcript();
  EXPECT_NE(session.transcript().find("CRC failed in data/greeting.txt"), std::string::npos);
  session.type("\n");
  EXPECT_EQ(session.finish(), 3) << session.transcript();
  EXPECT_FALSE(setupRan());
}

// ---- On a terminal

struct TerminalCase {
  const char* name;
  // Pairs of what to wait for and what to type then.
  std::vector<std::pair<std::string, std::string>> steps;
  int exitCode;
  bool installs;
};

const char licenseQuestion[] = "[a]ccept or [d]ecline: ";
const char destinationQuestion[] = "Destination folder [";
const char installQuestion[] = "(Enter: yes): ";

const TerminalCase terminalCases[] = {
    {"Accept", {{licenseQuestion, "a\n"}, {destinationQuestion, "\n"}, {installQuestion, "\n"}}, 0, true},
    {"Decline", {{licenseQuestion, "d\n"}}, 255, false},
    {"LicenseCtrlC", {{licenseQuestion, "\x03"}}, 255, false},
    {"CancelBeforeInstall", {{licenseQuestion, "a\n"}, {destinationQuestion, "\n"}, {installQuestion, "c\n"}}, 255,
     false},
    {"CtrlCAtDestination", {{licenseQuestion, "a\n"}, {destinationQuestion, "\x03"}}, 255, false},
};

class ConsoleModuleOnTerminal : public ConsoleModule, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(ConsoleModuleOnTerminal, FollowsTheUsersAnswers) {
  const TerminalCase& c = GetParam();
  makeSetup(scriptWith(""));
  TerminalSession session(setupFile(), {}, run());
  ASSERT_TRUE(session.started());
  // The caption and the HTML text as plain text come first.
  ASSERT_TRUE(session.expect("Console Test Setup")) << session.transcript();
  ASSERT_TRUE(session.expect("Installs the console test.")) << session.transcript();
  ASSERT_TRUE(session.expect(licenseLine)) << session.transcript();
  for (const auto& step : c.steps) {
    ASSERT_TRUE(session.expect(step.first)) << session.transcript();
    session.type(step.second);
  }
  EXPECT_EQ(session.finish(), c.exitCode) << session.transcript();
  EXPECT_EQ(fs::exists(installed("data/greeting.txt")), c.installs);
  EXPECT_EQ(setupRan(), c.installs);
  if (c.installs) {
    EXPECT_NE(session.transcript().find("Extracting data/greeting.txt"), std::string::npos);
  } else {
    EXPECT_FALSE(fs::exists(installed(""))) << "nothing extracted";
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ConsoleModuleOnTerminal, ::testing::ValuesIn(terminalCases),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) { return info.param.name; });

TEST_F(ConsoleModule, TypedDestinationIsUsedAndRememberedForTheNextRun) {
  makeSetup(scriptWith("SavePath\n"));
  std::string chosen = scratch_.path("chosen place");
  {
    TerminalSession session(setupFile(), {}, run());
    ASSERT_TRUE(session.expect(licenseQuestion)) << session.transcript();
    session.type("a\n");
    ASSERT_TRUE(session.expect(destinationQuestion)) << session.transcript();
    session.type(chosen + "\n");
    ASSERT_TRUE(session.expect(installQuestion)) << session.transcript();
    session.type("y\n");
    EXPECT_EQ(session.finish(), 0) << session.transcript();
  }
  EXPECT_EQ(readWholeFile(chosen + "/data/greeting.txt"), "greeting content\n");
  EXPECT_FALSE(fs::exists(installed("")));

  // The next run offers the remembered folder as its default.
  TerminalSession again(setupFile(), {}, run());
  ASSERT_TRUE(again.expect(licenseQuestion)) << again.transcript();
  again.type("a\n");
  ASSERT_TRUE(again.expect(std::string(destinationQuestion) + chosen + "]")) << again.transcript();
  again.type("\x03");
  EXPECT_EQ(again.finish(), 255);
}

// A silent mode above 1 from the script asks only for the license, then
// installs at once and shows its lines; the language block given to vekpack
// translates them.
TEST_F(ConsoleModule, LanguageBlockTranslatesTheModulesTexts) {
  char block[200];
  snprintf(block, sizeof block, "***messages***\n%08x=\"Entpacke %%s\"\n",
           vek::languageKey('s', nullptr, "Extracting %s"));
  writeWholeFile(scratch_.path("german.txt"), block);
  makeSetup(scriptWith("Silent=3\n"), {"--lang", "german.txt"});
  TerminalSession session(setupFile(), {}, run());
  ASSERT_TRUE(session.expect(licenseQuestion)) << session.transcript();
  session.type("a\n");
  EXPECT_EQ(session.finish(), 0) << session.transcript();
  EXPECT_NE(session.transcript().find("Entpacke data/greeting.txt"), std::string::npos) << session.transcript();
  EXPECT_EQ(session.transcript().find("Extracting"), std::string::npos) << session.transcript();
  EXPECT_TRUE(setupRan());
}

}  // namespace
