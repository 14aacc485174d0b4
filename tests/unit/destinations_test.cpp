// The destination of "Path" and the destinations remembered for "SavePath":
// which folder the start dialog proposes, which names the remembered
// destinations are stored under, and what a later run finds in the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/platform.h"
#include "shell/destinations.h"
#include "shell/start_window.h"
#include "shell_fixture.h"
#include "startup/run_state.h"

namespace {

namespace fs = std::filesystem;
using vektest::readWholeFile;
using vektest::ShellTest;

// A relative value is joined below the program-files folder without doubling a trailing separator.
// A leading ".\" or "./" drops the folder and the prefix. A value starting with a separator or a
// drive letter is kept as it is. Surrounding quotes are removed first. An empty folder leaves the
// value alone, and an empty value leaves the folder with a separator.
TEST(DefaultPathTest, ResolvesRelativeAbsoluteAndProgramFilesValues) {
  struct {
    const char* value;
    const char* programFiles;
    const char* path;
  } cases[] = {
      {"MyApp", "C:\\Program Files", "C:\\Program Files\\MyApp"},
      {"MyApp", "C:\\Program Files\\", "C:\\Program Files\\MyApp"},
      {"Vendor\\MyApp", "C:\\Program Files", "C:\\Program Files\\Vendor\\MyApp"},
      {".\\MyApp", "C:\\Program Files", "MyApp"},
      {"\\Apps\\MyApp", "C:\\Program Files", "\\Apps\\MyApp"},
      {"D:\\Apps", "C:\\Program Files", "D:\\Apps"},
      {"D:", "C:\\Program Files", "D:"},
      {"\"MyApp\"", "C:\\Program Files", "C:\\Program Files\\MyApp"},
      {"\"D:\\My Apps\"", "C:\\Program Files", "D:\\My Apps"},
      {"\".\\My App\"", "C:\\Program Files", "My App"},
      {"MyApp", "", "MyApp"},
      {"", "C:\\Program Files", "C:\\Program Files\\"},
      // Linux folders keep their own separator; '/' counts as '\'.
      {"MyApp", "/home/u/.local/share", "/home/u/.local/share/MyApp"},
      {"./MyApp", "/home/u/.local/share", "MyApp"},
      {"/opt/MyApp", "/home/u/.local/share", "/opt/MyApp"},
  };
  for (const auto& c : cases) {
    char path[1024];
    vek::resolveDefaultPath(c.value, c.programFiles, path, sizeof path);
    EXPECT_STREQ(path, c.path) << c.value << " | " << c.programFiles;
  }
}

// Every '\', '/' and ':' becomes '%'. So "C:\Program Files\MyApp" turns ':' and the following '\'
// into "%%", giving "C%%Program Files%MyApp".
TEST(DefaultPathTest, ValueNamesReplaceSeparatorsAndColons) {
  struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\Program Files\\MyApp", "C%%Program Files%MyApp"},
      {"/home/u/.local/share/MyApp", "%home%u%.local%share%MyApp"},
      {"\\\\server\\share\\x", "%%server%share%x"},
      {"MyApp", "MyApp"},
  };
  for (const auto& c : cases) {
    char name[1024];
    vek::destinationValueName(c.path, name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

// Pointing both XDG folders into the scratch folder makes the program-files folder and the store
// of remembered destinations land there.
class RememberedDestinationTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    setEnv("XDG_DATA_HOME", scratch.path("data"));
    setEnv("XDG_CONFIG_HOME", scratch.path("config"));
  }
};

// What the destination box got.
class DestinationBox : public vek::ScriptWindow {
 public:
  void setCaption(const char*) override {}
  // Only the last destination is kept, while choices pile up in the order they are added, so the
  // tests can check that order.
  void setDestination(const char* path) override { text = path; }
  void addDestinationChoice(const char* path) override { list.push_back(path); }
  // Every message box is answered with boxNoAnswer.
  vek::BoxAnswer showMessageBox(const char*, const char*, vek::BoxButtons, vek::BoxIcon) override {
    return vek::boxNoAnswer;
  }
  void endDialog(int) override {}

  std::string text;
  std::vector<std::string> list;
};

#ifndef _WIN32
TEST_F(RememberedDestinationTest, ChangedDestinationIsProposedNextTime) {
  const std::string proposed = scratch.path("data") + "/MyApp";
  // Without savePath, applyDefaultPath remembers nothing and saveDestination writes nothing, as
  // the next test shows.
  vek::runState.savePath = true;
  {
    DestinationBox box;
    vek::applyDefaultPath(box, "MyApp");
    EXPECT_EQ(box.text, proposed);
    EXPECT_EQ(box.list, std::vector<std::string>{proposed});
    EXPECT_STREQ(vek::runState.defaultPathKey, proposed.c_str());
  }
  vek::saveDestination("/srv/apps/MyApp");

  // The next run of an archive with the same "Path".
  vek::runState.defaultPathKey[0] = '\0';
  DestinationBox box;
  vek::applyDefaultPath(box, "MyApp");
  EXPECT_EQ(box.text, "/srv/apps/MyApp");
  // The resolved default comes first, then the remembered destination, and the remembered one is
  // what the box shows.
  EXPECT_EQ(box.list, (std::vector<std::string>{proposed, "/srv/apps/MyApp"}));
  EXPECT_STREQ(vek::runState.defaultPathKey, proposed.c_str());

  // Another default path has nothing remembered.
  DestinationBox other;
  vek::applyDefaultPath(other, "Other");
  EXPECT_EQ(other.text, scratch.path("data") + "/Other");

  // The store lives under the XDG config home and must be readable and writable by the owner only.
  const fs::path store = scratch.root() / "config" / "vekpack-sfx" / "destinations";
  ASSERT_TRUE(fs::is_regular_file(store));
  EXPECT_EQ(fs::status(store).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RememberedDestinationTest, NothingIsRememberedWithoutSavePath) {
  DestinationBox box;
  vek::applyDefaultPath(box, "MyApp");
  vek::saveDestination("/srv/apps/MyApp");
  // Not even the folder of the store may be created.
  EXPECT_FALSE(fs::exists(scratch.root() / "config" / "vekpack-sfx"));

  // Saved by an earlier run with "SavePath", but this archive does not ask.
  vek::runState.savePath = true;
  vek::saveDestination("/srv/apps/MyApp");
  // The entry now exists, yet with savePath off applyDefaultPath ignores it and proposes the plain
  // default.
  vek::runState.savePath = false;
  DestinationBox again;
  vek::applyDefaultPath(again, "MyApp");
  EXPECT_EQ(again.text, scratch.path("data") + "/MyApp");
}

TEST_F(RememberedDestinationTest, StoreKeepsAnyNameAndValue) {
  // The names and values hold '=', backslashes, line breaks and an empty value, and each must come
  // back unchanged.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"C%%Program Files%MyApp", "D:\\Apps\\MyApp"},
      {"name=with=equals", "value=with=equals"},
      {"back\\slash\\n", "line\nbreak\r\\"},
      {"plain", ""},
  };
  for (const auto& [name, value] : entries) {
    ASSERT_TRUE(vek::platform::writeRememberedDestination(name.c_str(), value.c_str())) << name;
  }
  // Replacing one leaves the others.
  ASSERT_TRUE(vek::platform::writeRememberedDestination("name=with=equals", "second"));
  for (const auto& [name, value] : entries) {
    char read[1024];
    ASSERT_TRUE(vek::platform::readRememberedDestination(name.c_str(), read, sizeof read)) << name;
    EXPECT_EQ(std::string(read), name == "name=with=equals" ? "second" : value) << name;
  }
  char read[1024];
  // Lookup is exact and case-sensitive: "name" is only a prefix of a stored name, and "PLAIN"
  // differs from "plain".
  EXPECT_FALSE(vek::platform::readRememberedDestination("name", read, sizeof read));
  EXPECT_FALSE(vek::platform::readRememberedDestination("PLAIN", read, sizeof read));
}

TEST_F(RememberedDestinationTest, ProgramFilesFolderFollowsXdg) {
  char folder[1024];
  ASSERT_TRUE(vek::platform::programFilesFolder(folder, sizeof folder));
  EXPECT_EQ(std::string(folder), scratch.path("data"));
  // A relative value does not count; the default below the home folder does.
  setEnv("XDG_DATA_HOME", "relative/data");
  ASSERT_TRUE(vek::platform::programFilesFolder(folder, sizeof folder));
  EXPECT_EQ(std::string(folder), scratch.path("home") + "/.local/share");
  unsetEnv("XDG_DATA_HOME");
  ASSERT_TRUE(vek::platform::programFilesFolder(folder, sizeof folder));
  EXPECT_EQ(std::string(folder), scratch.path("home") + "/.local/share");
}
#endif

}  // namespace
