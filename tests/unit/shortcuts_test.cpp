// The "Shortcut" command: the folder kind, how the target and its arguments
// are told apart (by the files that exist in the destination), the name of
// the shortcut file, and on Linux the launcher a user finds in the menu, on
// the desktop or among the autostart entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "shell/shortcuts.h"
#include "shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using vek::platform::SpecialFolder;
using vektest::readWholeFile;
using vektest::ShellTest;
using vektest::writeWholeFile;

// Only the first character decides, and S and T match in either case: P, S and T pick programs,
// start menu and startup, while any other letter, an empty field, a leading blank or a null
// pointer falls back to the desktop.
TEST(ShortcutFieldsTest, FolderKindByFirstCharacter) {
  struct {
    const char* field;
    SpecialFolder folder;
  } cases[] = {
      {"P", SpecialFolder::programs},   {"programs", SpecialFolder::programs},
      {"S", SpecialFolder::startMenu},  {"s", SpecialFolder::startMenu},
      {"T", SpecialFolder::startup},    {"t", SpecialFolder::startup},
      {"D", SpecialFolder::desktop},    {"X", SpecialFolder::desktop},
      {"", SpecialFolder::desktop},     {" P", SpecialFolder::desktop},
  };
  for (const auto& c : cases) EXPECT_EQ(vek::shortcutFolderKind(c.field), c.folder) << c.field;
  EXPECT_EQ(vek::shortcutFolderKind(nullptr), SpecialFolder::desktop);
}

// The folder is joined to the name as given; an empty name takes the target field, arguments
// included, minus any folder part; a name already ending in .lnk, in any case, gets no second
// extension; a slash in the name drops what precedes it.
TEST(ShortcutFieldsTest, ShortcutFileName) {
  struct {
    const char* target;
    const char* name;
    const char* path;
  } cases[] = {
      {"program.exe", "Program", "F\\Program.lnk"},
      {"tool.exe -x", "", "F\\tool.exe -x.lnk"},
      {"x.exe", "Name.LNK", "F\\Name.LNK"},
      {"x.exe", "Name.lnk", "F\\Name.lnk"},
      {"bin\\x.exe", "", "F\\x.exe.lnk"},
      {"x.exe", "dir/My", "F\\My.lnk"},
  };
  for (const auto& c : cases) {
    char path[1024];
    vek::shortcutFilePath("F\\", c.target, c.name, path, sizeof path);
    EXPECT_STREQ(path, c.path) << c.target << " | " << c.name;
  }
}

// The two files let the split tell a real target from its arguments; the one with a blank shows
// that a target may contain spaces.
class ShortcutTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    writeWholeFile(destPath("tool.exe"), "#!/bin/sh\n");
    writeWholeFile(destPath("my tool.exe"), "#!/bin/sh\n");
  }
};

// Unquoted, the target is the longest leading part naming an existing file, and blanks after it
// are dropped; "tool.exe/q" shows no blank is needed. Without such a file the whole field is the
// target. A quoted target needs no file, and an unclosed quote takes the rest of the field.
TEST_F(ShortcutTest, TargetAndArgumentsByExistingFiles) {
  struct {
    const char* field;
    const char* target;
    const char* arguments;
  } cases[] = {
      {"tool.exe", "tool.exe", ""},
      {"tool.exe -x", "tool.exe", "-x"},
      {"tool.exe   -x -y", "tool.exe", "-x -y"},
      {"tool.exe/q", "tool.exe", "/q"},
      {"my tool.exe -a -b", "my tool.exe", "-a -b"},
      {"missing.exe -x", "missing.exe -x", ""},
      // A quoted target keeps the blank before its arguments.
      {"\"my tool.exe\" -x", "my tool.exe", " -x"},
      {"\"missing tool.exe\" -x", "missing tool.exe", " -x"},
      {"\"my tool.exe", "my tool.exe", ""},
  };
  for (const auto& c : cases) {
    char target[1024];
    char arguments[1024];
    vek::splitShortcutTarget(c.field, target, sizeof target, arguments, sizeof arguments);
    EXPECT_STREQ(target, c.target) << c.field;
    EXPECT_STREQ(arguments, c.arguments) << c.field;
  }
}

#ifndef _WIN32
// XDG data and config folders go into the scratch folder; the two programs are made
// owner-executable, while readme.txt is not, which makes it a document.
class LauncherTest : public ShortcutTest {
 protected:
  void SetUp() override {
    ShortcutTest::SetUp();
    setEnv("XDG_DATA_HOME", scratch.path("data"));
    setEnv("XDG_CONFIG_HOME", scratch.path("config"));
    fs::permissions(destPath("tool.exe"), fs::perms::owner_all);
    writeWholeFile(destPath("program.exe"), "#!/bin/sh\n");
    fs::permissions(destPath("program.exe"), fs::perms::owner_all);
    writeWholeFile(destPath("readme.txt"), "read me");
  }
  // The launcher's Exec and Path lines hold the resolved absolute destination, so the expected
  // text uses the canonical form.
  std::string dest() const { return fs::canonical(scratch.root() / "dest").string(); }
};

// With XDG_DESKTOP_DIR unset and no user-dirs file, the desktop is $HOME/Desktop; the name field
// names the file, the description becomes Comment, and the launcher must be executable by its
// owner.
TEST_F(LauncherTest, DesktopLauncherWithDescription) {
  vek::createShortcutFromFields("D", "program.exe", "", "My program", "Program", "");
  const std::string launcher = scratch.path("home") + "/Desktop/Program.desktop";
  ASSERT_TRUE(fs::is_regular_file(launcher));
  EXPECT_EQ(readWholeFile(launcher), "[Desktop Entry]\nType=Application\nName=Program\nComment=My program\n"
                                     "Exec=\"" + dest() + "/program.exe\"\nPath=" + dest() +
                                         "\nTerminal=false\n");
  EXPECT_NE(fs::status(launcher).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The folder field becomes a subfolder of applications, and the empty name falls back to the whole
// field. In Exec each argument is quoted on its own and % is doubled, as a single % starts a field
// code in desktop entries; an empty description writes no Comment line.
TEST_F(LauncherTest, MenuLauncherInASubfolderWithArguments) {
  vek::createShortcutFromFields("P", "tool.exe -x 50%", "Tools", "", "", "");
  const std::string launcher = scratch.path("data") + "/applications/Tools/tool.exe -x 50%.desktop";
  ASSERT_TRUE(fs::is_regular_file(launcher));
  const std::string text = readWholeFile(launcher);
  EXPECT_NE(text.find("\nName=tool.exe -x 50%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"" + dest() + "/tool.exe\" \"-x\" \"50%%\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Comment="), std::string::npos) << text;
}

// The startup kind writes into the autostart folder and drops .lnk from the name; a non-executable
// target is opened with xdg-open, and the last field becomes an Icon path inside the destination.
TEST_F(LauncherTest, StartupEntryForADocumentOpensIt) {
  vek::createShortcutFromFields("T", "readme.txt", "", "", "Read me.lnk", "tool.exe");
  const std::string launcher = scratch.path("config") + "/autostart/Read me.desktop";
  ASSERT_TRUE(fs::is_regular_file(launcher));
  const std::string text = readWholeFile(launcher);
  EXPECT_NE(text.find("\nExec=xdg-open \"" + dest() + "/readme.txt\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=" + dest() + "/tool.exe\n"), std::string::npos) << text;
}

// XDG_DESKTOP_DIR in user-dirs.dirs, with $HOME expanded, chooses the desktop folder for an empty
// kind field.
TEST_F(LauncherTest, DesktopFolderFromUserDirs) {
  fs::create_directories(scratch.root() / "config");
  writeWholeFile(scratch.path("config/user-dirs.dirs"),
                 "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  vek::createShortcutFromFields("", "tool.exe", "", "", "", "");
  EXPECT_TRUE(fs::is_regular_file(scratch.path("home") + "/Schreibtisch/tool.exe.desktop"));
}

TEST_F(LauncherTest, ExecLineEscapesWhatTheDesktopWouldRead) {
  fs::create_directories(destPath("odd $dir"));
  writeWholeFile(destPath("odd $dir/run`me"), "#!/bin/sh\n");
  fs::permissions(destPath("odd $dir/run`me"), fs::perms::owner_all);
  vek::createShortcutFromFields("S", "odd $dir/run`me", "", "", "Odd", "");
  const std::string text = readWholeFile(scratch.path("data") + "/applications/Odd.desktop");
  // Inside the quotes $ and ` take a backslash, written doubled as the value is read as a string first.
  EXPECT_NE(text.find("\nExec=\"" + dest() + "/odd \\\\$dir/run\\\\`me\"\n"), std::string::npos) << text;
}
#endif

}  // namespace
