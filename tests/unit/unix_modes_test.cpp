// Permission bits of files archived on a Unix host (host system 3): a Linux
// extraction gives them back as the user's own files would get them, so an
// archived setup script stays executable, while set-user-id, set-group-id
// and sticky bits never come out of an archive, and a folder always lets its
// owner extract into it. Other hosts keep the modes new files get.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extract/extractor.h"
#include "extraction_fixture.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "startup/error_state.h"

namespace {

namespace fs = std::filesystem;
using vek::pack::Bytes;
using vek::pack::EntryFields;
using vektest::ExtractionTest;

class UnixModeTest : public ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    savedMask_ = umask(022);
  }
  void TearDown() override {
    umask(savedMask_);
    ExtractionTest::TearDown();
  }

  int extract(const std::vector<EntryFields>& entries) {
    vek::pack::ArchiveWriter writer;
    writer.begin({});
    for (const EntryFields& entry : entries) writer.add(vek::pack::entryBlock(entry));
    writer.end();
    std::string path = scratch.path("modes.vek");
    EXPECT_TRUE(writer.saveTo(path));
    vek::extractArchive(path.c_str());
    return vek::storedErrorCode();
  }
  static EntryFields unixFile(const std::string& name, uint32_t mode) {
    EntryFields fields = vek::pack::storedFileFields(name, Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    fields.hostOs = vek::hostUnix;
    fields.attributes = mode;
    return fields;
  }
  mode_t modeOf(const std::string& name) const {
    struct stat info;
    EXPECT_EQ(stat(destPath(name).c_str(), &info), 0) << name;
    return info.st_mode & 07777;
  }

 private:
  mode_t savedMask_ = 022;
};

TEST_F(UnixModeTest, FileModesComeBackWithoutSpecialBits) {
  struct {
    const char* name;
    uint32_t archived;
    mode_t extracted;
  } cases[] = {
      {"setup.sh", 0100755, 0755},
      {"private.key", 0100600, 0600},
      {"readonly.txt", 0100444, 0444},
      {"setuid", 0104755, 0755},
      {"setgid", 0102755, 0755},
      {"sticky", 0101755, 0755},
      // The user's creation mask still holds.
      {"everyone", 0100777, 0755},
  };
  std::vector<EntryFields> entries;
  for (const auto& c : cases) entries.push_back(unixFile(c.name, c.archived));
  EXPECT_EQ(extract(entries), vek::codeSuccess);
  for (const auto& c : cases) EXPECT_EQ(modeOf(c.name), c.extracted) << c.name;
}

TEST_F(UnixModeTest, ReadOnlyFolderStillTakesItsFiles) {
  EntryFields folder = vek::pack::directoryFields("app");
  folder.hostOs = vek::hostUnix;
  folder.attributes = 040555;
  EXPECT_EQ(extract({folder, unixFile("app\\run", 0100750)}), vek::codeSuccess);
  EXPECT_EQ(modeOf("app"), 0755);
  EXPECT_EQ(modeOf("app/run"), 0750);
}

TEST_F(UnixModeTest, OtherHostsGetTheModesOfNewFiles) {
  EntryFields windows = vek::pack::storedFileFields("windows.exe", Bytes{'x'});
  windows.attributes = 0x20;
  EntryFields mac = unixFile("mac", 0100755);
  mac.hostOs = vek::hostMacOs;
  EXPECT_EQ(extract({windows, mac}), vek::codeSuccess);
  EXPECT_EQ(modeOf("windows.exe"), 0644);
  EXPECT_EQ(modeOf("mac"), 0644);
}

TEST_F(UnixModeTest, CreationMaskOfTheUser) {
  umask(077);
  EXPECT_EQ(extract({unixFile("tool", 0100755)}), vek::codeSuccess);
  EXPECT_EQ(modeOf("tool"), 0700);
}

}  // namespace

#endif
