// The POSIX side of the platform seam, checked against what the system itself
// reports (stat, readlink, the bytes on disk) in a scratch folder per test.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using namespace vek;
using namespace vek::platform;

// Gives each test its own folder under /tmp and removes it afterwards. Names built by path() are
// absolute, so a test only depends on the current folder if it changes that folder itself.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place and creates the folder, so the pattern must
    // be a writable local array and not a string literal.
    char pattern[] = "/tmp/vek-platform-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // Read-only folders made by a test must become writable to be removed.
    std::error_code ignored;
    // The iterator is built with an error code, so an unreadable entry ends the walk instead of
    // throwing. chmod 0700 on every entry gives the owner read, write and search rights again, so
    // remove_all can descend into folders a test left read-only. Removal errors are ignored as
    // well.
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(root_, ignored);
  }
  // Joins with a forward slash. Tests that check backslash handling build their names from root_
  // by hand instead.
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  // Creates or truncates the file in binary mode. The temporary stream closes, and so flushes, at
  // the end of the statement.
  void writeBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string readBytes(const std::string& name) const {
    // A missing file opens no stream, and the iterator pair then yields an empty string instead of
    // failing.
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // If stat fails, the current test is marked failed with the name, and the zero mode from the
  // zeroed struct is returned.
  mode_t modeOf(const std::string& name) const {
    struct stat info {};
    EXPECT_EQ(stat(path(name).c_str(), &info), 0) << name;
    return info.st_mode;
  }

  std::string root_;
};

// ---- Files

using PlatformFiles = ScratchFolder;

// Worked positions: ten bytes are written, and seeking -4 from the end (origin 2) lands at 6, so
// the next read gives "6789". Seeking to 3 from the start (origin 0) and then 2 from the current
// point (origin 1) lands at 5. setFileEnd cuts the file there, which leaves "01234".
TEST_F(PlatformFiles, WriteSeekReadAndCutAFile) {
  FileHandle file = createFile(path("data.bin").c_str(), nullptr);
  ASSERT_NE(file, invalidFile);
  uint32_t done = 0;
  ASSERT_TRUE(writeFile(file, "0123456789", 10, &done));
  EXPECT_EQ(done, 10u);

  int64_t position = -1;
  ASSERT_TRUE(seekFile(file, -4, 2, &position));  // from the end
  EXPECT_EQ(position, 6);
  char buffer[16] = {};
  ASSERT_TRUE(readFile(file, buffer, sizeof(buffer), &done));
  EXPECT_EQ(std::string(buffer, done), "6789");
  ASSERT_TRUE(readFile(file, buffer, sizeof(buffer), &done));
  EXPECT_EQ(done, 0u) << "the end of the file reads nothing and is no failure";

  ASSERT_TRUE(seekFile(file, 3, 0, &position));
  ASSERT_TRUE(seekFile(file, 2, 1, &position));
  EXPECT_EQ(position, 5);
  ASSERT_TRUE(setFileEnd(file));
  ASSERT_TRUE(closeFile(file));
  EXPECT_EQ(readBytes("data.bin"), "01234");

  EXPECT_FALSE(seekFile(file, 0, 0, nullptr)) << "a closed handle cannot seek";
}

TEST_F(PlatformFiles, CreateTruncatesAndOpenForReadingCannotWrite) {
  writeBytes("old.txt", "previous content");
  FileHandle file = createFile(path("old.txt").c_str(), nullptr);
  ASSERT_NE(file, invalidFile);
  ASSERT_TRUE(closeFile(file));
  EXPECT_EQ(readBytes("old.txt"), "");

  writeBytes("old.txt", "abc");
  file = openExistingFile(path("old.txt").c_str(), nullptr, false, false);
  ASSERT_NE(file, invalidFile);
  // done starts at 99, so the check below proves that a refused write sets the count to zero
  // rather than leaving it alone.
  uint32_t done = 99;
  EXPECT_FALSE(writeFile(file, "x", 1, &done));
  EXPECT_EQ(done, 0u);
  closeFile(file);

  // The third argument asks for write access. Without truncation, the single byte overwrites the
  // first byte of "abc" and gives "Xbc".
  file = openExistingFile(path("old.txt").c_str(), nullptr, true, false);
  ASSERT_NE(file, invalidFile);
  EXPECT_TRUE(writeFile(file, "X", 1, &done));
  closeFile(file);
  EXPECT_EQ(readBytes("old.txt"), "Xbc");
}

TEST_F(PlatformFiles, OpeningWhatIsNotThereTellsWhichPartIsMissing) {
  // Clearing the error first means the check below cannot pass on a value left behind by an
  // earlier call.
  setLastError(0);
  EXPECT_EQ(openExistingFile(path("missing.txt").c_str(), nullptr, false, false), invalidFile);
  EXPECT_EQ(lastError(), errorFileNotFound);
  // A missing parent folder is reported as errorPathNotFound. A missing last part under an
  // existing folder gives errorFileNotFound.
  EXPECT_EQ(openExistingFile(path("no-folder/missing.txt").c_str(), nullptr, false, false), invalidFile);
  EXPECT_EQ(lastError(), errorPathNotFound);
  EXPECT_EQ(createFile(path("no-folder/new.txt").c_str(), nullptr), invalidFile);
  EXPECT_EQ(lastError(), errorPathNotFound);
}

TEST_F(PlatformFiles, AFolderDoesNotOpenAsAFile) {
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  EXPECT_EQ(openExistingFile(path("folder").c_str(), nullptr, false, false), invalidFile);
  // Only a nonzero error is required here, not a particular code.
  EXPECT_NE(lastError(), 0u);
}

TEST_F(PlatformFiles, BackslashesAndWideNamesReachTheRightFile) {
  // The backslash acts as a separator, so this creates a subfolder of the scratch folder, as the
  // slash-form check below confirms.
  ASSERT_TRUE(createFolder((root_ + "\\sub").c_str(), nullptr));
  FileHandle file = createFile((root_ + "\\sub\\inner.txt").c_str(), nullptr);
  ASSERT_NE(file, invalidFile);
  closeFile(file);
  EXPECT_TRUE(fs::is_regular_file(path("sub/inner.txt")));

  // The wide name wins over the narrow one and arrives as UTF-8.
  std::u16string wide;
  // Widening byte by byte is only correct because the mkdtemp path is plain ASCII.
  for (char c : root_) wide += static_cast<char16_t>(c);
  wide += u"\\sub\\gr\u00FC\u00DFe-\U0001F600.txt";
  // The narrow name is a real path too, so showing that it was never created proves the wide name
  // was used instead of both.
  file = createFile(path("narrow-ignored.txt").c_str(), wide.c_str());
  ASSERT_NE(file, invalidFile);
  closeFile(file);
  EXPECT_TRUE(fs::is_regular_file(path("sub/gr\xC3\xBC\xC3\x9F" "e-\xF0\x9F\x98\x80.txt")));
  EXPECT_FALSE(fs::exists(path("narrow-ignored.txt")));

  // An empty wide name counts as absent.
  file = createFile(path("narrow.txt").c_str(), u"");
  ASSERT_NE(file, invalidFile);
  closeFile(file);
  EXPECT_TRUE(fs::exists(path("narrow.txt")));
}

TEST_F(PlatformFiles, AWriteCutShortReportsWhatGotThrough) {
  // A file-size limit stands in for a full disk: the kernel takes the bytes
  // up to the limit and refuses the rest.
  FileHandle file = createFile(path("limited.bin").c_str(), nullptr);
  ASSERT_NE(file, invalidFile);
  struct rlimit saved {};
  // The old limit is saved so it can be restored. SIGXFSZ is ignored because writing past
  // RLIMIT_FSIZE raises that signal, and its default action ends the process. With the signal
  // ignored, the write call fails instead.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered, so the later setrlimit can raise it back to the saved value.
  limited.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  uint32_t done = 0;
  bool written = writeFile(file, "abcdefghijklmnopqrstuvwxy", 25, &done);
  // The limit and handler are restored before any assertion, because an early return from ASSERT
  // would leave every later write in this process capped at 10 bytes.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedHandler);
  closeFile(file);
  EXPECT_FALSE(written);
  // Of the 25 bytes asked for, 10 were accepted. The count reports this partial progress even
  // though the call returns false.
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(readBytes("limited.bin"), "abcdefghij");
}

TEST_F(PlatformFiles, PipesAndDevicesAreTold) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_TRUE(isCharDeviceOrPipe(ends[0]));
  EXPECT_TRUE(isCharDeviceOrPipe(ends[1]));
  close(ends[0]);
  close(ends[1]);

  // /dev/null is a character device on POSIX systems, so it serves as the device case next to the
  // pipe and the plain file.
  FileHandle device = openExistingFile("/dev/null", nullptr, false, false);
  ASSERT_NE(device, invalidFile);
  EXPECT_TRUE(isCharDeviceOrPipe(device));
  closeFile(device);

  writeBytes("plain.txt", "x");
  FileHandle plain = openExistingFile(path("plain.txt").c_str(), nullptr, false, false);
  ASSERT_NE(plain, invalidFile);
  EXPECT_FALSE(isCharDeviceOrPipe(plain));
  closeFile(plain);
}

// ---- Times on files and folders

using PlatformFileTimes = ScratchFolder;

// File times count 100-nanosecond units, ten million per second. unixEpochAsFileTime equals
// 11644473600 seconds times unitsPerSecond, and the test near the end of the local-time cases
// shows that file time zero is 1601-01-01 UTC.
constexpr uint64_t unitsPerSecond = 10000000;
constexpr uint64_t unixEpochAsFileTime = 116444736000000000ULL;

TEST_F(PlatformFileTimes, SetTimesShowInStat) {
  writeBytes("stamped.txt", "x");
  // 2021-06-01 12:00:00 UTC plus 0.1234567 s.
  const uint64_t modified = 132670224001234567ULL;
  // This is one day earlier: 86400 seconds times 10^7 units.
  const uint64_t accessed = modified - 86400 * unitsPerSecond;
  FileHandle file = openExistingFile(path("stamped.txt").c_str(), nullptr, true, false);
  ASSERT_NE(file, invalidFile);
  ASSERT_TRUE(setFileTimes(file, &modified, &accessed, &modified));
  closeFile(file);

  struct stat info {};
  ASSERT_EQ(stat(path("stamped.txt").c_str(), &info), 0);
  // Subtracting gives 132670224001234567 - 116444736000000000 = 16225488001234567 units. That is
  // 1622548800 whole seconds with 1234567 units left over, and 1234567 times 100 gives the
  // 123456700 nanoseconds checked next.
  EXPECT_EQ(info.st_mtim.tv_sec, 1622548800);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456700);
  EXPECT_EQ(info.st_atim.tv_sec, 1622548800 - 86400);

  // Null leaves a time alone.
  const uint64_t later = modified + 3600 * unitsPerSecond;
  file = openExistingFile(path("stamped.txt").c_str(), nullptr, true, false);
  // Only the third pointer is given. The modified time moves one hour later while the accessed
  // time set above stays one day earlier.
  ASSERT_TRUE(setFileTimes(file, nullptr, nullptr, &later));
  closeFile(file);
  ASSERT_EQ(stat(path("stamped.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1622548800 + 3600);
  EXPECT_EQ(info.st_atim.tv_sec, 1622548800 - 86400);
}

// Dates past January 2038 do not fit a 32-bit time_t: the 32-bit build must
// still set them (an archive's MS-DOS dates reach 2107) and read them back
// when it scans a folder.
TEST_F(PlatformFileTimes, TimesPast2038ComeBackFromStatAndScan) {
  writeBytes("future.txt", "x");
  const int64_t seconds = 4102444800LL;  // 2100-01-01 00:00:00 UTC
  // 4102444800 is above 2^31-1 = 2147483647, so a 32-bit time_t cannot hold it. The seconds are
  // scaled to units and shifted by the epoch offset. The extra 1234567 units make the check cover
  // the sub-second part, 123456700 ns, as well.
  const uint64_t modified = static_cast<uint64_t>(seconds) * unitsPerSecond + unixEpochAsFileTime + 1234567;
  FileHandle file = openExistingFile(path("future.txt").c_str(), nullptr, true, false);
  ASSERT_NE(file, invalidFile);
  ASSERT_TRUE(setFileTimes(file, nullptr, &modified, &modified));
  closeFile(file);

  struct stat info {};
  ASSERT_EQ(stat(path("future.txt").c_str(), &info), 0);
  EXPECT_EQ(static_cast<int64_t>(info.st_mtim.tv_sec), seconds);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456700);
  EXPECT_EQ(static_cast<int64_t>(info.st_atim.tv_sec), seconds);

  SearchEntry entry;
  // A plain name with no wildcard yields just that entry. Its times must equal the set file-time
  // values exactly, with nothing lost past 2038.
  SearchHandle search = findFirst(path("future.txt").c_str(), nullptr, &entry);
  ASSERT_NE(search, invalidSearch);
  findClose(search);
  EXPECT_EQ(entry.modified, modified);
  EXPECT_EQ(entry.accessed, modified);
}

TEST_F(PlatformFileTimes, FolderTimesBySlashOrBackslashName) {
  ASSERT_EQ(mkdir(path("dated").c_str(), 0755), 0);
  // This is 10^9 seconds after the Unix epoch plus 5 units, and 5 units of 100 ns give the 500 ns
  // checked below.
  const uint64_t modified = (1000000000ULL * unitsPerSecond) + unixEpochAsFileTime + 5;  // 2001-09-09
  // Only the last time pointer is given, and the backslash form of the name reaches the same
  // folder.
  ASSERT_TRUE(setPathTimes((root_ + "\\dated").c_str(), nullptr, nullptr, nullptr, &modified));
  struct stat info {};
  ASSERT_EQ(stat(path("dated").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 500);
  EXPECT_FALSE(setPathTimes(path("absent").c_str(), nullptr, nullptr, nullptr, &modified));
  EXPECT_EQ(lastError(), errorFileNotFound);
}

// ---- Folders and attributes

using PlatformFolders = ScratchFolder;

TEST_F(PlatformFolders, CreateFolderTellsWhyItFailed) {
  EXPECT_TRUE(createFolder(path("made").c_str(), nullptr));
  EXPECT_TRUE(fs::is_directory(path("made")));

  // Creating an existing folder again fails with errorAlreadyExists instead of passing quietly. A
  // missing parent fails with errorPathNotFound, and no parent is made along the way.
  EXPECT_FALSE(createFolder(path("made").c_str(), nullptr));
  EXPECT_EQ(lastError(), errorAlreadyExists);
  EXPECT_FALSE(createFolder(path("missing/new").c_str(), nullptr));
  EXPECT_EQ(lastError(), errorPathNotFound);
  EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(PlatformFolders, PrivateFolderIsOwnerOnlyAndNeverReused) {
  ASSERT_TRUE(createPrivateFolder(path("private").c_str()));
  EXPECT_EQ(modeOf("private") & 0777, 0700u);
  // The second call fails even though the existing folder already has the right owner-only mode.
  EXPECT_FALSE(createPrivateFolder(path("private").c_str()));
  EXPECT_EQ(lastError(), errorAlreadyExists);
}

TEST_F(PlatformFolders, AttributesDescribeTypeAndWritability) {
  writeBytes("file.txt", "x");
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  // chmod sets exactly 0644, whatever mode the umask gave the file at creation.
  chmod(path("file.txt").c_str(), 0644);

  uint32_t file = getAttributes(path("file.txt").c_str(), nullptr);
  // Of these three bits, a plain writable file gets only the archive bit. A folder gets the
  // directory bit and no archive bit.
  EXPECT_EQ(file & (attributeDirectory | attributeReadOnly | attributeArchive), attributeArchive);
  EXPECT_EQ(file & attributeUnixModeFlag, attributeUnixModeFlag);
  // The Unix permission bits travel in the upper 16 bits, marked by attributeUnixModeFlag.
  // Shifting right by 16 and masking with 07777 gives back 0644.
  EXPECT_EQ((file >> 16) & 07777, 0644u);
  uint32_t folder = getAttributes(path("folder").c_str(), nullptr);
  EXPECT_EQ(folder & (attributeDirectory | attributeArchive), attributeDirectory);
  EXPECT_EQ(getAttributes(path("none").c_str(), nullptr), invalidAttributes);
  EXPECT_EQ(lastError(), errorFileNotFound);
}

TEST_F(PlatformFolders, ReadOnlyRoundTrip) {
  writeBytes("file.txt", "x");
  chmod(path("file.txt").c_str(), 0664);
  // Read-only removes every write bit, so 0664 becomes 0444.
  ASSERT_TRUE(setAttributes(path("file.txt").c_str(), nullptr, attributeReadOnly | attributeArchive));
  EXPECT_EQ(modeOf("file.txt") & 0777, 0444u);
  EXPECT_NE(getAttributes(path("file.txt").c_str(), nullptr) & attributeReadOnly, 0u);

  // Clearing read-only gives back only the owner's write bit. The group write bit of the earlier
  // 0664 is not restored, so the result is 0644.
  ASSERT_TRUE(setAttributes(path("file.txt").c_str(), nullptr, 0));
  EXPECT_EQ(modeOf("file.txt") & 0777, 0644u) << "writable again for the owner only";
  EXPECT_EQ(getAttributes(path("file.txt").c_str(), nullptr) & attributeReadOnly, 0u);
}

TEST_F(PlatformFolders, UnixModesTravelInTheHighHalf) {
  struct Case {
    uint32_t requested;  // mode bits handed over
    mode_t expected;     // what the file gets
  };
  // Requested set-id and sticky bits are stripped and the permission bits kept. For example, 04755
  // ends as 0755.
  const Case cases[] = {
      {0755, 0755}, {0644, 0644}, {0600, 0600}, {0700, 0700},
      {04755, 0755},  // set-user-id is never granted
      {02755, 0755},  // nor set-group-id
      {01777, 0777},  // nor sticky
  };
  writeBytes("moded", "x");
  for (const Case& c : cases) {
    // The mode is shifted into the upper half with the flag set, the same form getAttributes
    // reports. The checks then compare both stat and the round trip through getAttributes.
    ASSERT_TRUE(setAttributes(path("moded").c_str(), nullptr, attributeUnixModeFlag | (c.requested << 16)))
        << std::oct << c.requested;
    EXPECT_EQ(modeOf("moded") & 07777, c.expected) << std::oct << c.requested;
    uint32_t read = getAttributes(path("moded").c_str(), nullptr);
    EXPECT_EQ((read >> 16) & 07777, c.expected) << std::oct << c.requested;
  }
  // The read-only bit is honoured together with the mode.
  ASSERT_TRUE(setAttributes(path("moded").c_str(), nullptr, attributeUnixModeFlag | attributeReadOnly | (0755u << 16)));
  EXPECT_EQ(modeOf("moded") & 07777, 0555u);
}

TEST_F(PlatformFolders, DeleteRemoveAndRenameNeverReplace) {
  writeBytes("a.txt", "first");
  writeBytes("b.txt", "second");
  // Renaming onto an existing name fails with errorAlreadyExists, and both files keep their bytes.
  // POSIX rename(2) alone would have replaced the target.
  EXPECT_FALSE(renameFile(path("a.txt").c_str(), nullptr, path("b.txt").c_str(), nullptr));
  EXPECT_EQ(lastError(), errorAlreadyExists);
  EXPECT_EQ(readBytes("b.txt"), "second");
  EXPECT_EQ(readBytes("a.txt"), "first");

  // The destination name may use a backslash as its separator.
  EXPECT_TRUE(renameFile(path("a.txt").c_str(), nullptr, (root_ + "\\c.txt").c_str(), nullptr));
  EXPECT_EQ(readBytes("c.txt"), "first");
  EXPECT_FALSE(fs::exists(path("a.txt")));

  EXPECT_TRUE(deleteFile(path("c.txt").c_str(), nullptr));
  EXPECT_FALSE(fs::exists(path("c.txt")));
  // A second delete of the same name fails with errorFileNotFound.
  EXPECT_FALSE(deleteFile(path("c.txt").c_str(), nullptr));
  EXPECT_EQ(lastError(), errorFileNotFound);

  ASSERT_EQ(mkdir(path("full").c_str(), 0755), 0);
  writeBytes("full/inside", "x");
  // A folder that still holds a file is not removed and the file survives. Once the file is
  // deleted, the folder can go.
  EXPECT_FALSE(removeFolder(path("full").c_str(), nullptr));
  EXPECT_TRUE(fs::exists(path("full/inside")));
  EXPECT_TRUE(deleteFile(path("full/inside").c_str(), nullptr));
  EXPECT_TRUE(removeFolder(path("full").c_str(), nullptr));
  EXPECT_FALSE(fs::exists(path("full")));
}

// With walks remembered (as during an extraction), a name must still reach
// the folder that now stands at its path: after a rename, a removal and a
// change of the current folder. A folder swapped for a link by someone
// else must not lead a later file through the link.
TEST_F(PlatformFolders, RememberedWalksReachTheFolderThatStandsThereNow) {
  // Reports whether the file could be created and closes it at once, since only its existence is
  // checked later.
  auto create = [](const char* name) {
    FileHandle file = createFile(name, nullptr);
    if (file == invalidFile) return false;
    closeFile(file);
    return true;
  };
  fs::create_directories(path("one/sub"));
  fs::create_directories(path("one/gone"));
  fs::create_directories(path("two/sub"));
  fs::create_directories(path("outside"));
  char saved[4096];
  ASSERT_TRUE(currentFolder(saved, sizeof(saved)));
  ASSERT_TRUE(setCurrentFolder(path("one").c_str()));
  // While remembering is on, walked folders are kept between calls. Each group of steps below
  // changes what stands at a remembered name.
  rememberWalkedFolders(true);

  EXPECT_TRUE(create("sub\\a"));
  // After sub is renamed to old and a new sub is made, b must land in the new folder. A stale kept
  // walk would lead it into old.
  EXPECT_TRUE(renameFile("sub", nullptr, "old", nullptr));
  EXPECT_TRUE(createFolder("sub", nullptr));
  EXPECT_TRUE(create("sub\\b"));

  // gone is emptied, removed and made again, and y must still be created in the newly made folder.
  EXPECT_TRUE(create("gone\\x"));
  EXPECT_TRUE(deleteFile("gone\\x", nullptr));
  EXPECT_TRUE(removeFolder("gone", nullptr));
  EXPECT_TRUE(createFolder("gone", nullptr));
  EXPECT_TRUE(create("gone\\y"));

  EXPECT_TRUE(create("sub\\c"));
  // These two changes go around the platform layer: sub moves to moved, and a link to outside
  // takes its place. The result of creating d is not checked, only that outside stays empty.
  fs::rename(path("one/sub"), path("one/moved"));
  fs::create_directory_symlink(path("outside"), path("one/sub"));
  create("sub\\d");

  // The same relative name now starts from a different current folder, so e must land in two/sub
  // and not in the folder kept from one.
  EXPECT_TRUE(setCurrentFolder(path("two").c_str()));
  EXPECT_TRUE(create("sub\\e"));
  // Remembering is switched off before the current folder is restored.
  rememberWalkedFolders(false);
  ASSERT_TRUE(setCurrentFolder(saved));

  EXPECT_TRUE(fs::exists(path("one/old/a")));
  EXPECT_TRUE(fs::exists(path("one/moved/b")));
  EXPECT_FALSE(fs::exists(path("one/old/b")));
  EXPECT_TRUE(fs::exists(path("one/gone/y")));
  EXPECT_TRUE(fs::exists(path("one/moved/c")));
  EXPECT_TRUE(fs::is_empty(path("outside")));
  EXPECT_TRUE(fs::exists(path("two/sub/e")));
  EXPECT_FALSE(fs::exists(path("one/moved/e")));
}

TEST_F(PlatformFolders, FullPathsAndCurrentFolder) {
  char saved[4096];
  ASSERT_TRUE(currentFolder(saved, sizeof(saved)));
  ASSERT_TRUE(setCurrentFolder(root_.c_str()));
  char here[4096];
  ASSERT_TRUE(currentFolder(here, sizeof(here)));
  // Both sides pass through canonical, so the check holds even if the two spellings of the folder
  // differ by links or dot parts.
  EXPECT_EQ(fs::canonical(here), fs::canonical(root_));

  char full[4096];
  ASSERT_TRUE(fullPathOf("sub\\name.txt", full, sizeof(full)));
  // The current folder and a slash are put in front, and the backslash inside the relative part is
  // left as written. An absolute name comes back unchanged.
  EXPECT_EQ(std::string(full), std::string(here) + "/sub\\name.txt");
  ASSERT_TRUE(fullPathOf("/abs/olute", full, sizeof(full)));
  EXPECT_STREQ(full, "/abs/olute");
  // In place, as the engine calls it on its own buffer.
  char inPlace[4096] = "x.txt";
  // Source and destination are the same buffer, so the call must not overwrite the name before it
  // has read all of it.
  ASSERT_TRUE(fullPathOf(inPlace, inPlace, sizeof(inPlace)));
  EXPECT_EQ(std::string(inPlace), std::string(here) + "/x.txt");
  char tiny[4];
  // Four bytes cannot hold the current folder plus "/name", so the call fails.
  EXPECT_FALSE(fullPathOf("name", tiny, sizeof(tiny)));

  ASSERT_TRUE(setCurrentFolder(saved));
  EXPECT_FALSE(setCurrentFolder(path("absent").c_str()));
}

TEST(PlatformEnvironmentPaths, TempFolderEndsWithASeparator) {
  // TMPDIR is saved together with a flag for whether it was set at all. That way an unset variable
  // is unset again at the end rather than left as an empty string.
  std::string saved = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "";
  bool hadValue = getenv("TMPDIR") != nullptr;
  char folder[1024];
  const struct {
    const char* value;  // null: unset
    const char* expected;
  } cases[] = {{nullptr, "/tmp/"}, {"", "/tmp/"}, {"/var/scratch", "/var/scratch/"}, {"/already/", "/already/"}};
  for (const auto& c : cases) {
    if (c.value != nullptr) {
      setenv("TMPDIR", c.value, 1);
    } else {
      unsetenv("TMPDIR");
    }
    ASSERT_TRUE(tempFolder(folder, sizeof(folder)));
    EXPECT_STREQ(folder, c.expected);
  }
  setenv("TMPDIR", "/0123456789", 1);
  // "/0123456789" is 11 bytes, the added slash makes 12, and the terminator a 13th. On failure the
  // buffer holds an empty string rather than a cut-off path.
  EXPECT_FALSE(tempFolder(folder, 12)) << "the separator needs a 13th byte";
  EXPECT_STREQ(folder, "");
  if (hadValue) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// The result is exactly -1, 0 or 1. A length of -1 compares whole strings, while a positive length
// compares only that many bytes, so "abcX" and "ABCy" agree over 3. A string that is a prefix of
// another sorts first.
TEST(PlatformCompare, CaseInsensitiveOrdering) {
  const struct {
    const char *a, *b;
    int length;
    int expected;
  } cases[] = {
      {"ABC", "abc", -1, 0},     {"abc", "abd", -1, -1}, {"b", "A", -1, 1},        {"ab", "abc", -1, -1},
      {"abcX", "ABCy", 3, 0},    {"abc", "ab", 2, 0},    {"readme.TXT", "README.txt", -1, 0},
      {"", "", -1, 0},           {"", "a", -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareNoCase(c.a, c.b, c.length), c.expected) << c.a << " vs " << c.b << " / " << c.length;
  }
}

TEST(PlatformCompare, LettersBeyondAsciiFollowTheLocale) {
  const char* upper = "\xC3\x84rger";  // A-umlaut
  const char* lower = "\xC3\xA4rger";
  // The current LC_CTYPE name is copied before it changes, because the next setlocale call may
  // overwrite the string the first call returned.
  std::string saved = setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  int inUtf8Locale = compareNoCase(upper, lower, -1);
  setlocale(LC_CTYPE, "C");
  int inCLocale = compareNoCase(upper, lower, -1);
  setlocale(LC_CTYPE, saved.c_str());
  EXPECT_EQ(inUtf8Locale, 0);
  EXPECT_EQ(inCLocale, -1) << "the C locale folds ASCII only; U+00C4 sorts before U+00E4";
}

// ---- Directory search

class PlatformSearch : public ScratchFolder {
 protected:
  // The base SetUp must run first, because it creates root_. a.txt holds 5 bytes for the size
  // check, and B.TXT is upper case for the case-folding masks.
  void SetUp() override {
    ScratchFolder::SetUp();
    writeBytes("a.txt", "12345");
    writeBytes("B.TXT", "");
    writeBytes("c.dat", "");
    writeBytes("gr\xC3\xBC\xC3\x9F" "e.txt", "");
    ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
  }

  // Collects every name a search reports and uses the insert result to catch a name reported
  // twice. An invalid search gives an empty set, so a mask with no matches compares equal to {}.
  std::set<std::string> names(const std::string& searchPath) {
    std::set<std::string> found;
    SearchEntry entry;
    SearchHandle search = findFirst(searchPath.c_str(), nullptr, &entry);
    if (search == invalidSearch) return found;
    // A do-while loop is used because findFirst already filled entry with the first match.
    // findNext returning false ends the loop.
    do {
      EXPECT_TRUE(found.insert(entry.name).second) << "reported twice: " << entry.name;
    } while (findNext(search, &entry));
    findClose(search);
    return found;
  }
};

// "*" and "*.*" match the same names, including . and .. and names without a dot such as d. Masks
// with wildcards fold case, so *.TxT finds B.TXT. A mask without wildcards is looked up as
// written, so A.TXT finds nothing.
TEST_F(PlatformSearch, MasksMatchLikeWindows) {
  using Names = std::set<std::string>;
  const std::string umlaut = "gr\xC3\xBC\xC3\x9F" "e.txt";
  const struct {
    const char* mask;
    Names expected;
  } cases[] = {
      {"*.txt", {"a.txt", "B.TXT", umlaut}},
      {"*.TxT", {"a.txt", "B.TXT", umlaut}},
      {"*", {".", "..", "a.txt", "B.TXT", "c.dat", umlaut, "d"}},
      {"*.*", {".", "..", "a.txt", "B.TXT", "c.dat", umlaut, "d"}},
      {"?.dat", {"c.dat"}},
      {"gr??e.*", {umlaut}},  // '?' takes a whole UTF-8 character
      {"*a*", {"a.txt", "c.dat"}},
      {"a.txt", {"a.txt"}},
      {"A.TXT", {}},  // a plain name is looked up as it is written
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(root_ + "/" + c.mask), c.expected) << c.mask;
    // Each mask is tried with both separators in front of it.
    EXPECT_EQ(names(root_ + "\\" + c.mask), c.expected) << "backslash " << c.mask;
  }
}

TEST_F(PlatformSearch, EntriesDescribeTheFiles) {
  SearchEntry entry;
  SearchHandle search = findFirst((root_ + "\\a.*").c_str(), nullptr, &entry);
  ASSERT_NE(search, invalidSearch);
  EXPECT_STREQ(entry.name, "a.txt");
  EXPECT_EQ(entry.size, 5u);
  EXPECT_EQ(entry.attributes & (attributeDirectory | attributeArchive), attributeArchive);
  EXPECT_EQ(std::u16string(entry.wideName), u"a.txt");
  EXPECT_STREQ(entry.shortName, "");
  struct stat info {};
  ASSERT_EQ(stat(path("a.txt").c_str(), &info), 0);
  // The search converts the stat time: seconds are scaled to units plus the epoch offset, and
  // nanoseconds divided by 100 are added, dropping anything below 100 ns.
  EXPECT_EQ(entry.modified, unixEpochAsFileTime + static_cast<uint64_t>(info.st_mtim.tv_sec) * unitsPerSecond +
                                static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100);
  // "a.*" matches only a.txt, so no second entry follows.
  EXPECT_FALSE(findNext(search, &entry));
  findClose(search);

  search = findFirst(path("gr*").c_str(), nullptr, &entry);
  ASSERT_NE(search, invalidSearch);
  EXPECT_EQ(std::u16string(entry.wideName), u"gr\u00FC\u00DFe.txt");
  findClose(search);

  // A plain folder name yields the folder itself, marked as a directory, rather than what it
  // contains.
  search = findFirst(path("d").c_str(), nullptr, &entry);
  ASSERT_NE(search, invalidSearch);
  EXPECT_NE(entry.attributes & attributeDirectory, 0u);
  findClose(search);
}

TEST_F(PlatformSearch, WideSearchPathAndNamesThatAreNotUtf8) {
  std::u16string wide;
  for (char c : root_) wide += static_cast<char16_t>(c);
  wide += u"\\*.dat";
  SearchEntry entry;
  // The narrow argument names nothing, so finding c.dat shows the wide path took precedence.
  SearchHandle search = findFirst("ignored", wide.c_str(), &entry);
  ASSERT_NE(search, invalidSearch);
  EXPECT_STREQ(entry.name, "c.dat");
  findClose(search);

  // A Latin-1 name has no faithful UTF-16 form: only the narrow name is given.
  writeBytes("latin\xE9.bin", "");
  // A name holding a byte that is not valid UTF-8 still matches. It comes back byte for byte in
  // name, while wideName is left empty.
  search = findFirst(path("latin*").c_str(), nullptr, &entry);
  ASSERT_NE(search, invalidSearch);
  EXPECT_STREQ(entry.name, "latin\xE9.bin");
  EXPECT_EQ(entry.wideName[0], 0);
  findClose(search);
}

TEST_F(PlatformSearch, NothingFoundTellsWhy) {
  SearchEntry entry;
  // An existing folder with no match gives errorFileNotFound. A folder that is itself missing
  // gives errorPathNotFound.
  EXPECT_EQ(findFirst(path("*.none").c_str(), nullptr, &entry), invalidSearch);
  EXPECT_EQ(lastError(), errorFileNotFound);
  EXPECT_EQ(findFirst(path("absent/*").c_str(), nullptr, &entry), invalidSearch);
  EXPECT_EQ(lastError(), errorPathNotFound);
  findClose(invalidSearch);  // harmless
}

TEST_F(PlatformSearch, RelativeSearchUsesTheCurrentFolder) {
  char saved[4096];
  ASSERT_TRUE(currentFolder(saved, sizeof(saved)));
  ASSERT_TRUE(setCurrentFolder(root_.c_str()));
  // A mask without a folder part is searched in the current folder. That folder is restored before
  // the check, so a failed expectation cannot leave it changed.
  std::set<std::string> found = names("*.dat");
  ASSERT_TRUE(setCurrentFolder(saved));
  EXPECT_EQ(found, std::set<std::string>{"c.dat"});
}

// ---- Local times

// Runs a test body in a given time zone and restores the previous one.
class PlatformLocalTime : public ::testing::Test {
 protected:
  // tzset makes the C library reread TZ. Without it, later conversions could keep using the
  // previous zone.
  void useZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  // The zone is copied into a std::string, because the pointer getenv returns need not stay valid
  // after setenv changes the variable.
  void SetUp() override {
    const char* zone = getenv("TZ");
    hadZone_ = zone != nullptr;
    if (hadZone_) savedZone_ = zone;
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", savedZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  bool hadZone_ = false;
  std::string savedZone_;
};

TEST_F(PlatformLocalTime, ConvertsWithTheZoneRulesOfTheDate) {
  // Under UTC0, 2020-02-29 13:45:10 is 1582983910 seconds after the Unix epoch. Times 10^7, plus
  // 116444736000000000, plus the 1234567 remainder, gives 132274575101234567. The CET cases are
  // 10:00 UTC in July (offset +2) and 11:00 UTC in January (offset +1).
  const struct {
    const char* zone;
    CalendarTime local;
    uint32_t remainder;
    uint64_t expected;  // UTC file time worked out by hand from the zone offset
  } cases[] = {
      {"UTC0", {2020, 2, 29, 13, 45, 10}, 1234567, 132274575101234567ULL},
      // Central Europe: summer time +2 in July, +1 in January.
      {"CET-1CEST,M3.5.0,M10.5.0/3", {2020, 7, 1, 12, 0, 0}, 0, 132380712000000000ULL},
      {"CET-1CEST,M3.5.0,M10.5.0/3", {2020, 1, 15, 12, 0, 0}, 0, 132235596000000000ULL},
  };
  for (const auto& c : cases) {
    useZone(c.zone);
    uint64_t utc = 0;
    ASSERT_TRUE(localTimeToFileTime(c.local, c.remainder, &utc)) << c.zone;
    EXPECT_EQ(utc, c.expected) << c.zone;

    // Converting back must give the same fields and the same remainder, so nothing below a second
    // is lost in the round trip.
    CalendarTime back{};
    uint32_t remainder = 0;
    ASSERT_TRUE(fileTimeToLocalTime(utc, &back, &remainder));
    EXPECT_EQ(back.year, c.local.year);
    EXPECT_EQ(back.month, c.local.month);
    EXPECT_EQ(back.day, c.local.day);
    EXPECT_EQ(back.hour, c.local.hour);
    EXPECT_EQ(back.minute, c.local.minute);
    EXPECT_EQ(back.second, c.local.second);
    EXPECT_EQ(remainder, c.remainder);
  }
}

// Conversions are kept per hour of local time: the hours in which summer
// time begins and ends, and the same hour under another zone, must still
// convert as the C library's own zone rules do.
TEST_F(PlatformLocalTime, HoursOfAnOffsetChangeAndZoneChangesConvertAsTheZoneRules) {
  // The rules in each POSIX zone string fix the change days. For 2020 these are 29 March and 25
  // October under the European rule, and 8 March and 1 November under the US rule. Under UTC0 the
  // same four days are ordinary.
  const char* const zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC0", "EST5EDT,M3.2.0,M11.1.0"};
  const CalendarTime days[] = {{2020, 3, 29, 0, 0, 0}, {2020, 10, 25, 0, 0, 0}, {2020, 3, 8, 0, 0, 0},
                               {2020, 11, 1, 0, 0, 0}};
  for (const char* zone : zones) {
    useZone(zone);
    for (const CalendarTime& day : days) {
      // A 7-minute step visits 206 times per day and lands in every hour, including the skipped
      // and the repeated one. seconds = minutes % 59 varies the seconds, so not every sample sits
      // on :00.
      for (int32_t minutes = 0; minutes < 24 * 60; minutes += 7) {
        CalendarTime local = day;
        local.hour = minutes / 60;
        local.minute = minutes % 60;
        local.second = minutes % 59;
        tm fields = {};
        fields.tm_year = local.year - 1900;
        fields.tm_mon = local.month - 1;
        fields.tm_mday = local.day;
        fields.tm_hour = local.hour;
        fields.tm_min = local.minute;
        fields.tm_sec = local.second;
        // tm_isdst -1 lets mktime decide from the zone rules whether summer time applies. mktime's
        // answer is the reference the platform result must match, even in a skipped or repeated
        // hour.
        fields.tm_isdst = -1;
        const time_t expected = mktime(&fields);
        uint64_t utc = 0;
        ASSERT_TRUE(localTimeToFileTime(local, 0, &utc));
        // 11644473600 is unixEpochAsFileTime expressed in seconds, so adding it before scaling by
        // 10^7 gives the same file time.
        EXPECT_EQ(utc, (static_cast<uint64_t>(expected) + 11644473600ULL) * 10000000ULL)
            << zone << " " << local.month << "-" << local.day << " " << local.hour << ":" << local.minute << ":"
            << local.second;
      }
    }
  }
}

TEST_F(PlatformLocalTime, HalfASecondOfRemainderIsHalfASecondLater) {
  useZone("CET-1CEST,M3.5.0,M10.5.0/3");
  CalendarTime local{2009, 3, 11, 15, 33, 30};
  uint64_t whole = 0, half = 0;
  ASSERT_TRUE(localTimeToFileTime(local, 0, &whole));
  ASSERT_TRUE(localTimeToFileTime(local, 5000000, &half));
  // 5000000 units are half of the 10^7 units in a second, and they are added unchanged to the
  // whole-second result.
  EXPECT_EQ(half - whole, 5000000u);
}

TEST_F(PlatformLocalTime, ImpossibleDatesAreRejected) {
  useZone("UTC0");
  // The cases cover month 0 and 13, 31 April, 29 February in 2021 and in 1900 (divisible by 100
  // but not 400), day 0, hour 24, minute 60, second 60, a negative hour, and a year before 1601.
  const CalendarTime invalid[] = {
      {2020, 0, 10, 0, 0, 0},  {2020, 13, 10, 0, 0, 0}, {2020, 4, 31, 0, 0, 0},  {2021, 2, 29, 0, 0, 0},
      {1900, 2, 29, 0, 0, 0},  {2020, 5, 0, 0, 0, 0},   {2020, 5, 5, 24, 0, 0},  {2020, 5, 5, 23, 60, 0},
      {2020, 5, 5, 23, 59, 60}, {2020, 5, 5, -1, 0, 0}, {1600, 12, 31, 0, 0, 0},
  };
  for (const CalendarTime& time : invalid) {
    // 12345 is a marker: the output must stay untouched when a date is refused.
    uint64_t utc = 12345;
    EXPECT_FALSE(localTimeToFileTime(time, 0, &utc))
        << time.year << "-" << time.month << "-" << time.day << " " << time.hour << ":" << time.minute << ":"
        << time.second;
    EXPECT_EQ(utc, 12345u);
  }
  uint64_t utc = 0;
  EXPECT_TRUE(localTimeToFileTime({2000, 2, 29, 23, 59, 59}, 0, &utc)) << "2000 is a leap year";
  // Under UTC0, 1601-01-01 00:00:00 is file time zero, the earliest instant accepted.
  EXPECT_TRUE(localTimeToFileTime({1601, 1, 1, 0, 0, 0}, 0, &utc));
  EXPECT_EQ(utc, 0u);
}

TEST(PlatformClock, CurrentFileTimeMatchesTheSystemClock) {
  uint64_t now = currentFileTime();
  uint64_t seconds = static_cast<uint64_t>(time(nullptr));
  // Subtracting the epoch before dividing gives whole Unix seconds. The 2-second tolerance allows
  // for a second boundary between the two reads.
  EXPECT_NEAR(static_cast<double>((now - unixEpochAsFileTime) / unitsPerSecond), static_cast<double>(seconds), 2.0);

  uint32_t first = tickCount();
  usleep(20000);
  uint32_t second = tickCount();
  // Unsigned subtraction gives the elapsed ticks even if the counter wraps between the two reads.
  // A 20000-microsecond sleep must show as at least 15 and well under 5000.
  EXPECT_GE(second - first, 15u);
  EXPECT_LT(second - first, 5000u);
}

// ---- Code pages

TEST(PlatformCodePages, Utf16AndUtf8RoundTrip) {
  // a, e-acute, euro sign, G clef (outside the BMP: a surrogate pair).
  const char16_t wide[] = u"a\u00E9\u20AC\U0001D11E";
  const char utf8[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  char narrow[32];
  ASSERT_TRUE(wideToNarrow(wide, narrow, sizeof(narrow)));
  EXPECT_STREQ(narrow, utf8);
  char16_t back[16];
  ASSERT_TRUE(narrowToWide(utf8, back, 16));
  EXPECT_EQ(std::u16string(back), std::u16string(wide));
  // The clef is U+1D11E. Subtracting 0x10000 leaves 0xD11E. Its top ten bits, 0x34, added to
  // 0xD800 give 0xD834, and its low ten bits, 0x11E, added to 0xDC00 give 0xDD1E.
  EXPECT_EQ(back[3], 0xD834);
  EXPECT_EQ(back[4], 0xDD1E);

  // The narrow side is UTF-8, so there are no lead bytes.
  uint8_t lead[256];
  // The table is filled with 7 first, so the count of zeros proves the call wrote all 256 entries.
  memset(lead, 7, sizeof(lead));
  EXPECT_FALSE(narrowLeadBytes(lead));
  EXPECT_EQ(std::count(lead, lead + 256, 0), 256);
  EXPECT_NE(ntVersion(), 0);
}

TEST(PlatformCodePages, MalformedInputBecomesReplacementCharacters) {
  char narrow[32];
  const char16_t loneHigh[] = {u'x', 0xD800, u'y', 0};
  // A lone surrogate cannot be encoded, so it becomes the three-byte UTF-8 replacement character.
  // Conversion carries on past it, and the call still returns true.
  ASSERT_TRUE(wideToNarrow(loneHigh, narrow, sizeof(narrow)));
  EXPECT_STREQ(narrow, "x\xEF\xBF\xBDy");
  const char16_t loneLow[] = {0xDC00, 0};
  ASSERT_TRUE(wideToNarrow(loneLow, narrow, sizeof(narrow)));
  EXPECT_STREQ(narrow, "\xEF\xBF\xBD");

  const struct {
    const char* utf8;
    std::u16string expected;
  } cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},          // never a UTF-8 byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xE2\x82", u"\uFFFD"},             // cut short by the terminator
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    char16_t wide[16];
    // Malformed input is no failure: each case still converts, and the expected strings show how
    // many replacement characters each bad sequence yields.
    ASSERT_TRUE(narrowToWide(c.utf8, wide, 16));
    EXPECT_EQ(std::u16string(wide), c.expected);
  }
}

TEST(PlatformCodePages, ConversionsStayWithinCapacity) {
  char narrow[8];
  memset(narrow, 'Z', sizeof(narrow));
  // "ab" + euro (3 bytes) fits in 6 with the terminator; the clef does not.
  EXPECT_FALSE(wideToNarrow(u"ab\u20AC\U0001D11E", narrow, 6));
  EXPECT_STREQ(narrow, "ab\xE2\x82\xAC");
  EXPECT_EQ(narrow[6], 'Z') << "nothing written past the capacity";

  char16_t wide[8];
  for (char16_t& unit : wide) unit = u'Z';
  // A surrogate pair is never split: with room for "ab" and one unit, it stops.
  EXPECT_FALSE(narrowToWide("ab\xF0\x9D\x84\x9E", wide, 4));
  EXPECT_EQ(std::u16string(wide), u"ab");
  EXPECT_EQ(wide[4], u'Z');

  // Capacity 0 cannot hold even the terminator, so the call fails. Capacity 1 is enough for an
  // empty result.
  EXPECT_FALSE(wideToNarrow(u"x", narrow, 0));
  EXPECT_TRUE(wideToNarrow(u"", narrow, 1));
  EXPECT_STREQ(narrow, "");
}

// oemToNarrow turns code page 437 bytes into UTF-8 and narrowToOem turns them back, so these
// characters survive the round trip unchanged.
TEST(PlatformCodePages, Cp437ToUtf8AndBack) {
  const char oem[] = "\x80\x81\xE1\xFE";
  const char utf8[] = "\xC3\x87\xC3\xBC\xC3\x9F\xE2\x96\xA0";  // C-cedilla, u-umlaut, sharp s, black square
  char converted[32];
  ASSERT_TRUE(oemToNarrow(oem, converted, sizeof(converted)));
  EXPECT_STREQ(converted, utf8);
  char back[32];
  ASSERT_TRUE(narrowToOem(converted, back, sizeof(back)));
  EXPECT_STREQ(back, oem);

  // In place, as the engine converts its name buffers.
  char buffer[32] = "x\x80y\xFE";
  // In place, the UTF-8 result is longer than the input, so the conversion must not overwrite
  // bytes it has not yet read.
  ASSERT_TRUE(oemToNarrow(buffer, buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "x\xC3\x87y\xE2\x96\xA0");
  ASSERT_TRUE(narrowToOem(buffer, buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "x\x80y\xFE");

  // Characters code page 437 lacks become '?'.
  ASSERT_TRUE(narrowToOem("\xE2\x82\xAC-\xE4\xB8\xAD", back, sizeof(back)));
  EXPECT_STREQ(back, "?-?");
}

TEST(PlatformCodePages, Cp437ConversionsCutAtWholeCharacters) {
  char small[6];
  memset(small, 'Z', sizeof(small));
  // Three 2-byte characters need 7 bytes: two fit.
  EXPECT_FALSE(oemToNarrow("\x80\x81\x82", small, 6));
  EXPECT_STREQ(small, "\xC3\x87\xC3\xBC");
  char inPlace[4] = "\x80\x81\x82";
  // The 4-byte buffer holds one 2-byte character and the terminator. A second character would need
  // 5 bytes.
  EXPECT_FALSE(oemToNarrow(inPlace, inPlace, sizeof(inPlace)));
  EXPECT_STREQ(inPlace, "\xC3\x87");
  char oem[3];
  // "abc" needs 4 bytes with its terminator, so capacity 3 keeps "ab" and reports failure.
  EXPECT_FALSE(narrowToOem("abc", oem, sizeof(oem)));
  EXPECT_STREQ(oem, "ab");
}

TEST(PlatformCodePages, UpperCaseOfOemCharacters) {
  const struct {
    uint8_t in, out;
  } cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'1', '1'},   {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90},
      {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0x80, 0x80},
      {0xE1, 0xE1},  // sharp s has no capital here
      {0xE0, 0xE0},  // nor alpha
      {0xE5, 0xE4},  // sigma
  };
  // ASCII letters are uppercased and digits left alone. The other pairs map code page 437 bytes to
  // their capital form, and bytes without one come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(upperOemChar(c.in), c.out) << std::hex << int(c.in);
}

// ---- Process and environment

TEST(PlatformProcess, CommandLineIsRebuiltWindowsStyle) {
  // An argument that holds a blank or is empty gets quoted. Inner quotes get a backslash, and a
  // trailing backslash inside quotes is doubled so it does not escape the closing quote. Other
  // arguments stay bare.
  const struct {
    std::vector<std::string> argv;
    const char* expected;
  } cases[] = {
      // The program name is always quoted: its slashes are no switches.
      {{"/usr/bin/setup", "-s", "x"}, "\"/usr/bin/setup\" -s x"},
      {{"/my apps/setup", "/s"}, "\"/my apps/setup\" /s"},
      {{"setup", "two words", ""}, "\"setup\" \"two words\" \"\""},
      {{"./s"}, "\"./s\""},
      {{"setup", "say \"hi\""}, "\"setup\" \"say \\\"hi\\\"\""},
      {{"setup", "C:\\dir with blank\\"}, "\"setup\" \"C:\\dir with blank\\\\\""},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    for (const std::string& argument : c.argv) argv.push_back(const_cast<char*>(argument.c_str()));
    // Each case replaces the arguments before commandLine rebuilds the line. The pointed-to
    // strings live in c.argv for the whole iteration.
    setArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_STREQ(commandLine(), c.expected);
  }
}

TEST(PlatformProcess, ModulePathIsTheRunningProgram) {
  char path[4096];
  ASSERT_TRUE(moduleFilePath(path, sizeof(path)));
  // /proc/self/exe is the Linux link to the running program, and its target is the reference path.
  EXPECT_EQ(fs::path(path), fs::read_symlink("/proc/self/exe"));
  char tiny[4];
  // When the buffer is too small, the call fails and leaves an empty string.
  EXPECT_FALSE(moduleFilePath(tiny, sizeof(tiny)));
  EXPECT_STREQ(tiny, "");
}

TEST(PlatformProcess, EnvironmentVariables) {
  char value[8];
  ASSERT_TRUE(setEnvironment("VEK_PLATFORM_TEST", "value"));
  EXPECT_STREQ(getenv("VEK_PLATFORM_TEST"), "value");
  ASSERT_TRUE(getEnvironment("VEK_PLATFORM_TEST", value, sizeof(value)));
  EXPECT_STREQ(value, "value");
  // "value" is 5 bytes and needs a sixth for its terminator.
  EXPECT_FALSE(getEnvironment("VEK_PLATFORM_TEST", value, 5)) << "5 bytes cannot hold value and terminator";
  // A null value removes the variable, after which reading it fails.
  ASSERT_TRUE(setEnvironment("VEK_PLATFORM_TEST", nullptr));
  EXPECT_FALSE(getEnvironment("VEK_PLATFORM_TEST", value, sizeof(value)));
}

// The block runs in a child process. fflush empties earlier output before dup2 points stdout at
// stderr, where the matcher listens. The text only shows up if exitProcess flushes stdio before
// ending with code 42.
TEST(PlatformProcess, ExitFlushesStandardOutput) {
  // Standard output is sent where the death test listens; the text has no
  // line end, so it is still in the stdio buffer when the process ends.
  EXPECT_EXIT(
      {
        fflush(stdout);
        dup2(2, 1);
        fputs("still buffered", stdout);
        exitProcess(42);
      },
      ::testing::ExitedWithCode(42), "still buffered");
}

TEST(PlatformMemory, ZeroSizesStillGiveBlocks) {
  // A zero-size request must still yield a non-null block, and reallocating to zero keeps a block.
  // The block then grows to 100 bytes and is written in full. release also accepts null.
  void* block = allocate(0);
  ASSERT_NE(block, nullptr);
  block = reallocate(block, 0);
  ASSERT_NE(block, nullptr) << "a null here would read as exhaustion after the block was freed";
  block = reallocate(block, 100);
  ASSERT_NE(block, nullptr);
  memset(block, 0xAB, 100);
  release(block);
  release(nullptr);
}

}  // namespace

#endif  // _WIN32
