// Symbolic links below the current folder at the POSIX platform seam: every
// call that changes a relative name, and getAttributes, must neither follow
// a link on the way nor write through one in the name's own place. Each
// case plants a link to a folder or file outside, makes one call, and checks
// its result and that nothing outside changed (bytes, mode, time).
#ifndef _WIN32

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using namespace vek::platform;

const uint64_t someTime = 130000000000000000ull;  // 2012, far from the files' own times

struct LinkCall {
  const char* name;
  std::function<bool()> call;
  bool succeeds;
  // What stands at "inside/<planted>" afterwards: still the link, or a plain file.
  bool linkRemains;
};

void PrintTo(const LinkCall& c, std::ostream* out) { *out << c.name; }

// "inside" (the current folder) holds file -> outside/target.txt and
// folder -> outside; outside/target.txt and outside/inner.txt hold bytes.
class PlatformLinks : public ::testing::TestWithParam<LinkCall> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vek-links-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "inside");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "target.txt") << "outside target";
    std::ofstream(root_ / "outside" / "inner.txt") << "outside inner";
    fs::create_symlink(root_ / "outside" / "target.txt", root_ / "inside" / "file");
    fs::create_directory_symlink(root_ / "outside", root_ / "inside" / "folder");
    std::ofstream(root_ / "inside" / "plain.txt") << "plain";
    saved_ = fs::current_path();
    fs::current_path(root_ / "inside");
  }
  void TearDown() override {
    fs::current_path(saved_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::map<std::string, std::string> outside() const {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "outside")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      struct stat info {};
      stat(entry.path().c_str(), &info);
      entries[entry.path().filename().string()] = bytes + " mode " + std::to_string(info.st_mode) + " time " +
                                                  std::to_string(info.st_mtim.tv_sec);
    }
    return entries;
  }

  fs::path root_;
  fs::path saved_;
};

TEST_P(PlatformLinks, NothingOutsideChanges) {
  const LinkCall& c = GetParam();
  const std::map<std::string, std::string> before = outside();
  EXPECT_EQ(c.call(), c.succeeds);
  EXPECT_EQ(outside(), before);
  EXPECT_EQ(fs::is_symlink("file"), c.linkRemains);
  EXPECT_TRUE(fs::is_symlink("folder"));
}

bool closeIfOpen(FileHandle file) {
  if (file == invalidFile) return false;
  uint32_t done = 0;
  bool wrote = writeFile(file, "new", 3, &done);
  closeFile(file);
  return wrote;
}

const LinkCall linkCalls[] = {
    // The link in the name's own place.
    {"CreateReplacesTheLink", [] { return closeIfOpen(createFile("file", nullptr)); }, true, false},
    {"OpenForUpdateRefusesTheLink", [] { return closeIfOpen(openExistingFile("file", nullptr, true, false)); },
     false, true},
    {"TimesGoToTheLinkItself", [] { return setPathTimes("file", nullptr, nullptr, &someTime, &someTime); }, true,
     true},
    {"AttributesRefuseTheLink", [] { return setAttributes("file", nullptr, attributeReadOnly); }, false, true},
    {"DeleteRemovesTheLinkOnly", [] { return deleteFile("file", nullptr); }, true, false},
    {"LinkShowsAsAReparsePoint",
     [] {
       uint32_t attributes = getAttributes("file", nullptr);
       return attributes != invalidAttributes && (attributes & attributeReparsePoint) != 0 &&
              (attributes & attributeArchive) != 0;
     },
     true, true},
    // A link on the way to the name.
    {"CreateBelowALinkedFolder", [] { return closeIfOpen(createFile("folder\\new.txt", nullptr)); }, false, true},
    {"ReplaceBelowALinkedFolder", [] { return closeIfOpen(createFile("folder/inner.txt", nullptr)); }, false, true},
    {"FolderBelowALinkedFolder", [] { return createFolder("folder\\sub", nullptr); }, false, true},
    {"TimesBelowALinkedFolder",
     [] { return setPathTimes("folder\\inner.txt", nullptr, nullptr, &someTime, &someTime); }, false, true},
    {"AttributesBelowALinkedFolder", [] { return setAttributes("folder\\inner.txt", nullptr, attributeReadOnly); },
     false, true},
    {"DeleteBelowALinkedFolder", [] { return deleteFile("folder\\inner.txt", nullptr); }, false, true},
    {"RenameIntoALinkedFolder", [] { return renameFile("plain.txt", nullptr, "folder\\moved.txt", nullptr); }, false,
     true},
    {"NothingIsSeenBelowALinkedFolder",
     [] { return getAttributes("folder\\inner.txt", nullptr) == invalidAttributes && lastError() == errorPathNotFound; },
     true, true},
};

INSTANTIATE_TEST_SUITE_P(Calls, PlatformLinks, ::testing::ValuesIn(linkCalls),
                         [](const ::testing::TestParamInfo<LinkCall>& info) { return std::string(info.param.name); });

}  // namespace

#endif  // _WIN32
