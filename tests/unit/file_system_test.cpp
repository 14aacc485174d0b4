// File-system operations by name and the directory scan, run in a scratch
// folder: folder creation results, folder chains split at backslashes only,
// times set on read-only folders, lookups and scans by mask, comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "expected_file_time.h"
#include "extract/disk_file.h"
#include "extract/file_system.h"
#include "extract/file_times.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using vektest::ScratchFolder;

// Each byte becomes one UTF-16 unit, which only gives the right text for ASCII input.
std::u16string toWide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class FileSystemTest : public testing::Test {
 protected:
  // Each test gets its own scratch folder.
  ScratchFolder scratch;
};

TEST_F(FileSystemTest, AttributesTellFilesFoldersAndMissingNames) {
  vektest::writeWholeFile(scratch.path("file.txt"), "12345");
  fs::create_directory(scratch.path("folder"));
  // The engine takes names joined with a backslash. The host-side checks use scratch.path instead.
  const std::string file = scratch.windowsPath("file.txt");
  const std::string folder = scratch.windowsPath("folder");
  const std::string missing = scratch.windowsPath("missing");

  EXPECT_TRUE(vek::pathExists(file.c_str(), nullptr));
  EXPECT_TRUE(vek::pathExists(folder.c_str(), nullptr));
  EXPECT_FALSE(vek::pathExists(missing.c_str(), nullptr));
  EXPECT_FALSE(vek::isDirectoryAttribute(vek::getAttributes(file.c_str(), nullptr)));
  EXPECT_TRUE(vek::isDirectoryAttribute(vek::getAttributes(folder.c_str(), nullptr)));
  // A missing name gives invalidAttributes, not zero.
  EXPECT_EQ(vek::getAttributes(missing.c_str(), nullptr), vek::platform::invalidAttributes);
  // The "no such file" value has every bit set, the directory bit among them.
  EXPECT_FALSE(vek::isDirectoryAttribute(vek::platform::invalidAttributes));
}

TEST_F(FileSystemTest, ReadOnlyIsSetClearedAndFileDeleted) {
  vektest::writeWholeFile(scratch.path("file.txt"), "x");
  const std::string file = scratch.windowsPath("file.txt");
  // ASSERT is used because the remaining checks mean nothing if the bit was never set.
  ASSERT_TRUE(vek::setAttributes(file.c_str(), nullptr, vek::platform::attributeReadOnly));
  EXPECT_NE(vek::getAttributes(file.c_str(), nullptr) & vek::platform::attributeReadOnly, 0u);
  ASSERT_TRUE(vek::clearAttributes(file.c_str(), nullptr));
  EXPECT_EQ(vek::getAttributes(file.c_str(), nullptr) & vek::platform::attributeReadOnly, 0u);

  EXPECT_TRUE(vek::deleteFile(file.c_str(), nullptr));
  EXPECT_FALSE(fs::exists(scratch.path("file.txt")));
  // A second delete of the same name fails.
  EXPECT_FALSE(vek::deleteFile(file.c_str(), nullptr));
}

TEST_F(FileSystemTest, MakeDirectoryTellsCreatedExistingAndMissingParent) {
  fs::create_directory(scratch.path("existing"));
  struct Case {
    const char* relative;      // as the engine gets it
    const char* hostRelative;  // the same below the scratch folder on this host
    int expected;
    bool existsAfter;
  };
  // "existing" reports directoryFailed and stays a folder. "missing\\new" reports a missing parent
  // and creates neither folder.
  const Case cases[] = {
      {"new", "new", vek::directoryCreated, true},
      {"existing", "existing", vek::directoryFailed, true},
      {"missing\\new", "missing/new", vek::directoryParentMissing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    const std::string name = scratch.windowsPath(c.relative);
    // Zero attributes are passed, so only creation is tested here.
    EXPECT_EQ(vek::makeDirectory(name.c_str(), nullptr, 0), c.expected);
    EXPECT_EQ(fs::is_directory(scratch.path(c.hostRelative)), c.existsAfter);
  }
  EXPECT_FALSE(fs::exists(scratch.path("missing")));
}

// A read-only folder on Linux is one whose mode says so: the Windows
// read-only bit alone only marks a folder for the shell there, and taking the
// write bits away would stop the files that are extracted into it.
constexpr uint32_t readOnlyFolderAttributes =
    vek::platform::attributeReadOnly | vek::platform::attributeUnixModeFlag | (0555u << 16);

TEST_F(FileSystemTest, MakeDirectoryGivesTheNewFolderItsAttributes) {
  const std::string name = scratch.windowsPath("locked");
  ASSERT_EQ(vek::makeDirectory(name.c_str(), nullptr, readOnlyFolderAttributes), vek::directoryCreated);
  uint32_t attributes = vek::getAttributes(name.c_str(), nullptr);
  EXPECT_TRUE(vek::isDirectoryAttribute(attributes));
  EXPECT_NE(attributes & vek::platform::attributeReadOnly, 0u);
  // The read-only state is cleared again before the fixture tidies up.
  vek::clearAttributes(name.c_str(), nullptr);
}

TEST_F(FileSystemTest, WindowsReadOnlyBitLeavesAFolderWritable) {
  const std::string folder = scratch.windowsPath("shell-marked");
  // Only the Windows bit is given, with no Unix mode. The folder must not report read-only, and a
  // file can still be created inside it.
  ASSERT_EQ(vek::makeDirectory(folder.c_str(), nullptr, vek::platform::attributeReadOnly), vek::directoryCreated);
  EXPECT_EQ(vek::getAttributes(folder.c_str(), nullptr) & vek::platform::attributeReadOnly, 0u);
  vek::DiskFile inside;
  // The file is opened through the engine's own file class, with a backslash-joined name.
  EXPECT_TRUE(inside.createNew((folder + "\\file.txt").c_str(), nullptr));
  EXPECT_TRUE(inside.closeFile());
}

struct ChainCase {
  const char* label;
  const char* relative;  // below the scratch folder, which is joined with a backslash
  bool parentsOnly;
  // The name is passed as UTF-16 alone, with a null narrow name.
  bool wideOnly;                       // pass the name as UTF-16 alone
  std::vector<std::string> folders;    // every folder below the scratch folder afterwards
};

class MakeDirectoryChainTest : public FileSystemTest, public testing::WithParamInterface<ChainCase> {};

TEST_P(MakeDirectoryChainTest, CreatesExactlyTheFoldersAlongTheBackslashes) {
  const ChainCase& c = GetParam();
  const std::string name = scratch.windowsPath(c.relative);
  if (c.wideOnly) {
    const std::u16string wide = toWide(name);
    // The wide name takes the path the narrow one would, with the same results expected.
    vek::makeDirectoryChain(nullptr, wide.c_str(), c.parentsOnly);
  } else {
    vek::makeDirectoryChain(name.c_str(), nullptr, c.parentsOnly);
  }
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(scratch.root())) {
    // Every entry must be a folder: the chain never creates a file, even for the parents-only
    // name.
    EXPECT_TRUE(entry.is_directory()) << entry.path();
    found.push_back(fs::relative(entry.path(), scratch.root()).generic_string());
  }
  // The walk order is unspecified, so the names are sorted before they are compared with the
  // expected list.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, c.folders);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MakeDirectoryChainTest,
    testing::Values(
        // A trailing backslash: the walk makes the last folder, no whole-path attempt follows.
        ChainCase{"TrailingBackslash", "x\\y\\", false, false, {"x", "x/y"}},
        ChainCase{"WholePath", "a\\b\\c", false, false, {"a", "a/b", "a/b/c"}},
        // Parents only: the last part is a file name and stays uncreated.
        ChainCase{"ParentsOnly", "a\\b\\file.txt", true, false, {"a", "a/b"}},
        // '/' does not split: the whole-path attempt fails for want of its parents.
        ChainCase{"SlashesDoNotSplit", "p/q/r", false, false, {}},
        ChainCase{"WideTrailingBackslash", "w\\v\\", false, true, {"w", "w/v"}},
        ChainCase{"WideParentsOnly", "w\\v\\file.txt", true, true, {"w", "w/v"}}),
    [](const testing::TestParamInfo<ChainCase>& caseInfo) { return caseInfo.param.label; });

TEST_F(FileSystemTest, ReadOnlyFolderGetsItsTimesAndStaysReadOnly) {
  const std::string folder = scratch.windowsPath("locked");
  ASSERT_EQ(vek::makeDirectory(folder.c_str(), nullptr, readOnlyFolderAttributes), vek::directoryCreated);
  // The leading fields match expectedFileTime's year, month, day, hour, minute and second.
  const vek::TimeRecord modified{2010, 6, 1, 9, 30, 0, 0};
  const vek::TimeRecord unset{0, 0, 0, 0, 0, 0, 0};

  // The folder is read-only with mode 0555, yet its modified time must still be set, and it must
  // stay read-only afterwards.
  vek::setTimesByName(folder.c_str(), &modified, &unset, nullptr);

  vek::FoundFile found;
  ASSERT_TRUE(vek::queryFile(folder.c_str(), nullptr, &found));
  EXPECT_EQ(found.modified, vektest::expectedFileTime(2010, 6, 1, 9, 30, 0));
  EXPECT_TRUE(found.isDirectory);
  EXPECT_NE(vek::getAttributes(folder.c_str(), nullptr) & vek::platform::attributeReadOnly, 0u);

  // Absent and unset records leave the times alone.
  vek::setTimesByName(folder.c_str(), &unset, nullptr, nullptr);
  ASSERT_TRUE(vek::queryFile(folder.c_str(), nullptr, &found));
  EXPECT_EQ(found.modified, vektest::expectedFileTime(2010, 6, 1, 9, 30, 0));
  vek::clearAttributes(folder.c_str(), nullptr);
}

TEST_F(FileSystemTest, QueryFileFindsExactNamesOnly) {
  vektest::writeWholeFile(scratch.path("data.bin"), std::string(1234, 'd'));
  vektest::writeWholeFile(scratch.path("data.txt"), "t");
  const std::string exact = scratch.windowsPath("data.bin");

  vek::FoundFile found;
  // An exact name is found, and the reported name is the full name passed in.
  ASSERT_TRUE(vek::queryFile(exact.c_str(), nullptr, &found));
  EXPECT_STREQ(found.name, exact.c_str());
  EXPECT_EQ(found.size, 1234u);
  EXPECT_FALSE(found.isDirectory);

  const std::u16string wide = toWide(exact);
  // The wide form of the same name reports the narrow name in found.name.
  ASSERT_TRUE(vek::queryFile(nullptr, wide.c_str(), &found));
  EXPECT_STREQ(found.name, exact.c_str());

  // queryFile does not expand wildcards: every mask fails even where files match it.
  for (const char* relative : {"data.*", "*.bin", "data.b?n", "missing.bin"}) {
    SCOPED_TRACE(relative);
    const std::string name = scratch.windowsPath(relative);
    EXPECT_FALSE(vek::queryFile(name.c_str(), nullptr, &found));
  }
}

std::set<std::string> scanAll(vek::DirScanner& scanner, std::set<std::string>* folders = nullptr) {
  std::set<std::string> names;
  vek::FoundFile found;
  while (scanner.nextEntry(&found)) {
    // insert returns false for a name already in the set, so a name listed twice fails the test.
    EXPECT_TRUE(names.insert(found.name).second) << "listed twice: " << found.name;
    if (folders != nullptr && found.isDirectory) folders->insert(found.name);
  }
  return names;
}

TEST_F(FileSystemTest, ScanListsEveryEntryWithItsFolderAndNoDotEntries) {
  fs::create_directory(scratch.path("dir"));
  vektest::writeWholeFile(scratch.path("dir/a.txt"), "a");
  vektest::writeWholeFile(scratch.path("dir/B.DAT"), "bb");
  vektest::writeWholeFile(scratch.path("dir/\xC3\xA9t\xC3\xA9.txt"), "e");  // UTF-8 "été.txt"
  fs::create_directory(scratch.path("dir/sub"));
  // Every name the scan reports begins with this prefix, the mask's folder part.
  const std::string prefix = scratch.windowsPath("dir\\");
  const std::string mask = prefix + "*";

  vek::DirScanner scanner;
  // The scan lists the folder's entries without "." or "..", and a UTF-8 name comes back
  // unchanged.
  scanner.setMask(mask.c_str());
  std::set<std::string> folders;
  std::set<std::string> names = scanAll(scanner, &folders);
  const std::set<std::string> expected = {prefix + "a.txt", prefix + "B.DAT", prefix + "\xC3\xA9t\xC3\xA9.txt",
                                          prefix + "sub"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(folders, std::set<std::string>{prefix + "sub"});

  vek::FoundFile found;
  EXPECT_FALSE(scanner.nextEntry(&found));  // stays ended

  // A new mask starts over; the name part filters case-insensitively.
  const std::string textMask = prefix + "*.TXT";
  // The upper-case mask matches both ".txt" names but not "B.DAT".
  scanner.setMask(textMask.c_str());
  EXPECT_EQ(scanAll(scanner), (std::set<std::string>{prefix + "a.txt", prefix + "\xC3\xA9t\xC3\xA9.txt"}));
}

TEST_F(FileSystemTest, ScanWithEmptyOrUnmatchedMaskFindsNothing) {
  vek::DirScanner scanner;
  vek::FoundFile found;
  // A scanner with no mask set, with an empty mask, or with a mask in a missing folder ends at
  // once.
  EXPECT_FALSE(scanner.nextEntry(&found));
  scanner.setMask("");
  EXPECT_FALSE(scanner.nextEntry(&found));
  const std::string missing = scratch.windowsPath("nowhere\\*");
  scanner.setMask(missing.c_str());
  EXPECT_FALSE(scanner.nextEntry(&found));
}

TEST_F(FileSystemTest, ScanSkipsEntriesWhoseFullPathWouldNotFitRatherThanCuttingThem) {
  // A folder about 1000 bytes deep: its short entry fits a 1024-byte name,
  // a 60-byte entry does not, and a cut path would name some other entry.
  std::string folder = scratch.root().string();
  while (folder.size() < 1000) folder += "/" + std::string(std::min<size_t>(200, 1000 - folder.size()), 'd');
  fs::create_directories(folder);
  vektest::writeWholeFile(folder + "/a", "short");
  // At about 1001 bytes, "/a" fits within 1024, while "/" plus 60 bytes passes it. That entry must
  // be left out rather than cut.
  vektest::writeWholeFile(folder + "/" + std::string(60, 'n'), "long");

  vek::DirScanner scanner;
  const std::string mask = folder + "/*";
  scanner.setMask(mask.c_str());
  EXPECT_EQ(scanAll(scanner), std::set<std::string>{folder + "/a"});
}

TEST(FileSystemCompareTest, CaseInsensitiveComparisonOrdersNames) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"ABC", "abc", 0}, {"abc", "ABD", -1}, {"b", "A", 1}, {"Setup.exe", "SETUP.EXE", 0}, {"", "a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(vek::compareNoCase(c.a, c.b), c.expected);
  }
  // Only 3 characters are compared, so the differing fourth does not count. At 4, 'X' against 'y'
  // compares as 'x' before 'y' and gives -1.
  EXPECT_EQ(vek::compareNoCaseN("abcX", "ABCy", 3), 0);
  EXPECT_EQ(vek::compareNoCaseN("abcX", "ABCy", 4), -1);
}

TEST_F(FileSystemTest, FullPathJoinsRelativeNamesWithTheCurrentFolder) {
  const std::string current = fs::current_path().string();
  char output[1024];
  // The relative backslash name is joined onto the current folder.
  vek::fullPathOf("some\\file.txt", output);
  const std::string full = output;
  EXPECT_EQ(full.rfind(current, 0), 0u) << full;
  EXPECT_NE(full.find("file.txt"), std::string::npos) << full;

  const std::string absolute = scratch.path("abs.txt");
  char inPlace[1024];
  snprintf(inPlace, sizeof(inPlace), "%s", absolute.c_str());
  // The same buffer is passed as input and output. An absolute name comes back unchanged.
  vek::fullPathOf(inPlace, inPlace);
  EXPECT_EQ(std::string(inPlace), absolute);
}

}  // namespace
