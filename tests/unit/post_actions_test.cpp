// "Presetup", "Setup", "Delete" and the temporary folder, seen from outside:
// how a command line is cut, what a started program receives (its
// arguments, the module's parameters, "sfxname"), which entries "Delete"
// leaves on disk, and which temporary folder a run makes and removes.
//
// Sections: command lines; started programs (POSIX); deleting by mask;
// the temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/platform.h"
#include "shell/post_actions.h"
#include "shell/start_window.h"
#include "shell_fixture.h"
#include "started_programs.h"
#include "startup/run_state.h"

namespace {

namespace fs = std::filesystem;
using vektest::readWholeFile;
using vektest::ShellTest;
using vektest::waitForStartedPrograms;
using vektest::writeWholeFile;

// ---- Command lines

struct SplitCase {
  const char* line;
  const char* file;
  const char* parameters;
  const char* asWritten;
};

TEST(ProgramCommandTest, SplitsProgramAndParameters) {
  const SplitCase cases[] = {
      {"setup.exe", "setup.exe", "", "setup.exe"},
      {"setup.exe /q", "setup.exe", "/q", "setup.exe"},
      {"\"my setup.exe\" /q", "my setup.exe", "/q", "\"my setup.exe"},
      {"\"my setup.exe\"/q", "my setup.exe", "/q", "\"my setup.exe"},
      {"\"my setup.exe\"", "my setup.exe", "", "\"my setup.exe"},
      // A quote without a partner: the rest is the name, slashes and blanks included.
      {"\"my setup.exe /q", "my setup.exe /q", "", "\"my setup.exe /q"},
      {"my setup.exe /q", "my", "setup.exe /q", "my"},
      {"tool  -x", "tool", "-x", "tool"},
      {"a\"b c\"d e", "a\"b c", "d e", "a\"b c"},
      {"\"bin/setup.sh\" -x", "bin/setup.sh", "-x", "\"bin/setup.sh"},
      {"", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    vek::ProgramCommand command;
    vek::splitProgramCommand(c.line, &command);
    EXPECT_STREQ(command.file, c.file) << c.line;
    EXPECT_STREQ(command.parameters, c.parameters) << c.line;
    EXPECT_STREQ(command.fileAsWritten, c.asWritten) << c.line;
  }
}

// Windows takes a slash after an unquoted name for the start of its
// switches; on POSIX the slash belongs to the path and only a blank ends it.
TEST(ProgramCommandTest, SlashInAnUnquotedNameFollowsThePlatform) {
#ifdef _WIN32
  const SplitCase cases[] = {
      {"setup.exe/q", "setup.exe", "/q", "setup.exe"},
      {"bin/setup.sh", "bin", "/setup.sh", "bin"},
  };
#else
  const SplitCase cases[] = {
      {"setup.exe/q", "setup.exe/q", "", "setup.exe/q"},
      {"bin/setup.sh", "bin/setup.sh", "", "bin/setup.sh"},
      {"/bin/sh bin/setup.sh --quiet", "/bin/sh", "bin/setup.sh --quiet", "/bin/sh"},
      {"./setup.sh /s", "./setup.sh", "/s", "./setup.sh"},
  };
#endif
  for (const SplitCase& c : cases) {
    vek::ProgramCommand command;
    vek::splitProgramCommand(c.line, &command);
    EXPECT_STREQ(command.file, c.file) << c.line;
    EXPECT_STREQ(command.parameters, c.parameters) << c.line;
    EXPECT_STREQ(command.fileAsWritten, c.asWritten) << c.line;
  }
}

TEST(ProgramCommandTest, PassesTheModuleParametersOn) {
  struct {
    const char* value;
    const char* moduleParameters;
    const char* file;
    const char* parameters;
  } cases[] = {
      // "sfx.exe /x /y": the module's parameter text begins with its blank.
      {"setup.exe", " /x /y", "setup.exe", "/x /y"},
      {"setup.exe", "/x", "setup.exe", "/x"},
      {"setup.exe -a", " -b", "setup.exe", "-a -b"},
      {"\"my setup.exe\"", " /s", "my setup.exe", "/s"},
      {"setup.exe", "", "setup.exe", ""},
  };
  for (const auto& c : cases) {
    char line[vek::programCommandCapacity];
    vek::appendModuleParameters(c.value, c.moduleParameters, line, sizeof line);
    vek::ProgramCommand command;
    vek::splitProgramCommand(line, &command);
    EXPECT_STREQ(command.file, c.file) << c.value << "|" << c.moduleParameters;
    EXPECT_STREQ(command.parameters, c.parameters) << c.value << "|" << c.moduleParameters;
  }
}

#ifndef _WIN32

// ---- Started programs

class StartProgramTest : public ShellTest {
 protected:
  // A shell script that writes one line per argument, then $sfxname, to out.txt.
  void writeRecorder(const std::string& name) {
    writeWholeFile(destPath(name),
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > out.tmp\n"
                   "printf 'sfxname=%s\\n' \"$sfxname\" >> out.tmp\nmv out.tmp out.txt\n");
    fs::permissions(destPath(name), fs::perms::owner_all);
  }
  std::string output() const { return readWholeFile(destPath("out.txt")); }
  // For a program started without waiting: its end, then whether it wrote out.txt.
  bool waitForOutput() const {
    waitForStartedPrograms();
    return fs::exists(destPath("out.txt"));
  }
};

TEST_F(StartProgramTest, PresetupWaitsAndReceivesArgumentsParametersAndSfxName) {
  writeRecorder("prep.sh");
  vek::copyText(vek::runState.commandLineParameters, " /x \"two words\"", sizeof vek::runState.commandLineParameters);
  setEnv("sfxname", "/somewhere/module.sfx");
  vek::startProgram("prep.sh first", true);
  // Waited for: the file is complete when startProgram returns.
  ASSERT_TRUE(fs::exists(destPath("out.txt")));
  EXPECT_EQ(output(), "first\n/x\ntwo words\nsfxname=/somewhere/module.sfx\n");
  unsetEnv("sfxname");
}

TEST_F(StartProgramTest, PresetupFindsTheProgramWithExe) {
  writeRecorder("prepare.exe");
  vek::startProgram("prepare -q", true);
  ASSERT_TRUE(fs::exists(destPath("out.txt")));
  EXPECT_EQ(output().substr(0, 3), "-q\n");
}

TEST_F(StartProgramTest, MissingPresetupStartsNothing) {
  // A program of that name in PATH must not be run in its place.
  vek::startProgram("sh -c 'echo ran > out.txt'", true);
  EXPECT_FALSE(fs::exists(destPath("out.txt")));
}

TEST_F(StartProgramTest, SetupInTemporaryModeIsWaitedFor) {
  writeRecorder("setup.exe");
  vek::runState.tempMode = true;
  vek::startProgram("\"setup.exe\" one", false);
  ASSERT_TRUE(fs::exists(destPath("out.txt")));
  EXPECT_EQ(output().substr(0, 4), "one\n");
}

TEST_F(StartProgramTest, SetupRunsOnItsOwn) {
  writeRecorder("setup.exe");
  vek::startProgram("setup.exe", false);
  ASSERT_TRUE(waitForOutput());
  EXPECT_EQ(output().substr(0, 8), "sfxname=");
}

TEST_F(StartProgramTest, ProgramFromPathRunsWhenNoFileOfTheNameIsHere) {
  vek::startProgram("sh -c \"echo ran > out.txt\"", false);
  ASSERT_TRUE(waitForOutput());
  EXPECT_EQ(output(), "ran\n");
}

#endif

// ---- Deleting by mask

class DeleteMatchingTest : public ShellTest {
 protected:
  void makeFile(const std::string& relative, const std::string& content = "x") {
    fs::create_directories(fs::path(destPath(relative)).parent_path());
    writeWholeFile(destPath(relative), content);
  }
  std::vector<std::string> entries(const std::string& folder = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(destPath(folder))) {
      names.push_back(entry.path().lexically_relative(destPath(folder)).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DeleteMatchingTest, DeletesMatchingFilesOnly) {
  makeFile("a.tmp");
  makeFile("b.TMP");
  makeFile("keep.txt");
  makeFile("sub/c.tmp");
  vek::deleteMatching("*.tmp");
  EXPECT_EQ(entries(), (std::vector<std::string>{"keep.txt", "sub", "sub/c.tmp"}));
}

TEST_F(DeleteMatchingTest, DeletesAFolderWithItsContents) {
  makeFile("old/one.txt");
  makeFile("old/deeper/two.txt");
  makeFile("older/three.txt");
  vek::deleteMatching("old");
  EXPECT_EQ(entries(), (std::vector<std::string>{"older", "older/three.txt"}));
}

TEST_F(DeleteMatchingTest, MaskWithAFolderPart) {
  makeFile("sub/a.log");
  makeFile("sub/b.txt");
  makeFile("a.log");
  vek::deleteMatching("sub\\*.log");
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.log", "sub", "sub/b.txt"}));
}

#ifndef _WIN32
TEST_F(DeleteMatchingTest, ReadOnlyFileIsDeleted) {
  makeFile("locked.tmp");
  fs::permissions(destPath("locked.tmp"), fs::perms::owner_read);
  vek::deleteMatching("*.tmp");
  EXPECT_TRUE(entries().empty());
}

TEST_F(DeleteMatchingTest, LinkToAFolderGoesButNotWhatItPointsTo) {
  fs::create_directories(scratch.root() / "outside");
  writeWholeFile(scratch.path("outside/precious.txt"), "keep me");
  fs::create_directory_symlink(scratch.root() / "outside", destPath("link"));
  vek::deleteMatching("link");
  EXPECT_FALSE(fs::exists(fs::symlink_status(destPath("link"))));
  EXPECT_EQ(readWholeFile(scratch.path("outside/precious.txt")), "keep me");
}

TEST_F(DeleteMatchingTest, EntryThatCannotGoIsSetAside) {
  // A folder whose contents cannot be removed: it moves to the first free
  // "name.N.tmp" with everything that is still in it.
  makeFile("old/locked/inner.txt", "inner");
  makeFile("old.0.tmp", "earlier");
  fs::permissions(destPath("old/locked"), fs::perms::owner_read | fs::perms::owner_exec);
  bool blocked = true;
  {
    // Where permissions do not hold (a privileged user) the case cannot be made.
    std::error_code error;
    std::ofstream probe(destPath("old/locked/probe"));
    blocked = !probe.is_open();
  }
  if (!blocked) {
    fs::permissions(destPath("old/locked"), fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not stop this user";
  }
  vek::deleteMatching("old");
  fs::permissions(destPath("old.1.tmp/locked"), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(destPath("old")));
  EXPECT_EQ(readWholeFile(destPath("old.0.tmp")), "earlier");
  EXPECT_EQ(readWholeFile(destPath("old.1.tmp/locked/inner.txt")), "inner");
}
#endif

TEST(RootGuardTest, StopsWildcardsInRootsOnly) {
  struct {
    const char* folder;
    const char* mask;
    bool guarded;
  } cases[] = {
      {"C:\\", "*", true},
      {"C:\\", "*.tmp", true},
      {"C:\\", "old?", true},
      {"C:\\", "old", false},
      {"C:\\dest", "*", false},
      {"\\\\server\\share\\", "*", true},
      {"\\\\server\\share", "*", true},
      {"\\\\server\\share\\dest", "*", false},
      {"/", "*", true},
      {"/ab", "x*", true},
      {"/home/user", "*", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vek::isRootGuarded(c.folder, c.mask), c.guarded) << c.folder << " " << c.mask;
  }
}

// A folder named "C:" in the destination stands in for a drive root: the
// name "C:\" reaches it through the platform layer on Linux.
#ifndef _WIN32
TEST_F(DeleteMatchingTest, WildcardInARootStopsAtAFolder) {
  makeFile("C:/sub/kept.txt", "kept");
  vek::deleteMatchingIn("C:\\", "*");
  EXPECT_EQ(readWholeFile(destPath("C:/sub/kept.txt")), "kept");
}

TEST_F(DeleteMatchingTest, WildcardInARootStillDeletesFiles) {
  makeFile("C:/a.tmp");
  makeFile("C:/b.tmp");
  makeFile("C:/c.txt");
  vek::deleteMatchingIn("C:\\", "*.tmp");
  EXPECT_EQ(entries("C:"), (std::vector<std::string>{"c.txt"}));
}

TEST_F(DeleteMatchingTest, NamedFolderInARootIsDeleted) {
  makeFile("C:/sub/gone.txt");
  vek::deleteMatchingIn("C:\\", "sub");
  EXPECT_TRUE(entries("C:").empty());
}
#endif

// ---- The temporary folder

class TempFolderTest : public ShellTest {
 protected:
  void TearDown() override {
    vek::removeTempFolder();
    ShellTest::TearDown();
  }
  std::string tempPath(const std::string& name) const { return scratch.path("tmp/" + name); }
};

// Records what the script's window is given.
class DestinationWindow : public vek::ScriptWindow {
 public:
  void setCaption(const char*) override {}
  void setDestination(const char* path) override { destination = path; }
  void addDestinationChoice(const char* path) override { choices.push_back(path); }
  vek::BoxAnswer showMessageBox(const char*, const char*, vek::BoxButtons, vek::BoxIcon) override {
    return vek::boxNoAnswer;
  }
  void endDialog(int) override {}

  std::string destination = "unset";
  std::vector<std::string> choices;
};

TEST_F(TempFolderTest, FolderIsMadeWhenChosenAndTakenNamesAreSkipped) {
  // Somebody else's folder, a file and a planted link hold the first three names.
  fs::create_directories(tempPath("VekSFX0"));
  writeWholeFile(tempPath("VekSFX0/theirs.txt"), "theirs");
  writeWholeFile(tempPath("VekSFX1"), "a file");
  fs::create_directories(scratch.root() / "elsewhere");
#ifndef _WIN32
  fs::create_directory_symlink(scratch.root() / "elsewhere", tempPath("VekSFX2"));
  const std::string expected = tempPath("VekSFX3");
#else
  const std::string expected = tempPath("VekSFX2");
#endif
  DestinationWindow window;
  ASSERT_TRUE(vek::chooseTempFolder(window));
  EXPECT_EQ(window.destination, expected);
  EXPECT_EQ(std::string(vek::createdTempFolder()), expected);
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(expected)));
#ifndef _WIN32
  EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
  // A second "TempMode" line names the same folder.
  char again[1024];
  ASSERT_TRUE(vek::chooseTempFolder(again, sizeof again));
  EXPECT_EQ(std::string(again), expected);

  vek::removeTempFolder();
  EXPECT_FALSE(fs::exists(expected));
  EXPECT_EQ(readWholeFile(tempPath("VekSFX0/theirs.txt")), "theirs");
  EXPECT_EQ(readWholeFile(tempPath("VekSFX1")), "a file");
  EXPECT_TRUE(fs::is_directory(scratch.root() / "elsewhere"));
}

TEST_F(TempFolderTest, RemovesItsFolderWithTheExtractedFilesFromInside) {
  char chosen[1024];
  ASSERT_TRUE(vek::chooseTempFolder(chosen, sizeof chosen));
  fs::current_path(chosen);
  fs::create_directories("app/bin");
  writeWholeFile("app/bin/setup", "#!/bin/sh\n");
  vek::removeTempFolder();
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(scratch.root() / "tmp"));
  // Nothing more to remove.
  EXPECT_STREQ(vek::createdTempFolder(), "");
}

TEST_F(TempFolderTest, ForeignTempFolderIsLeftAlone) {
  // The current folder has the right name, but this run did not make it.
  fs::create_directories(tempPath("VekSFX0"));
  writeWholeFile(tempPath("VekSFX0/theirs.txt"), "theirs");
  fs::current_path(tempPath("VekSFX0"));
  vek::removeTempFolder();
  EXPECT_EQ(readWholeFile(tempPath("VekSFX0/theirs.txt")), "theirs");
}

TEST_F(TempFolderTest, DeclinedRunLeavesNoFolderBehind) {
  char chosen[1024];
  ASSERT_TRUE(vek::chooseTempFolder(chosen, sizeof chosen));
  vek::runState.tempModeDeclined = true;
  vek::removeTempFolder();
  EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(TempFolderTest, NoFolderWhereNoneCanBeMade) {
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) setEnv(name, scratch.path("missing/folder"));
  DestinationWindow window;
  EXPECT_FALSE(vek::chooseTempFolder(window));
  // An empty box makes "Install" fail instead of extracting elsewhere.
  EXPECT_EQ(window.destination, "");
  EXPECT_STREQ(vek::createdTempFolder(), "");
}

}  // namespace
