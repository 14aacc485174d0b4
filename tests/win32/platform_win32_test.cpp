// The Win32 side of the platform seam, checked against what the system itself
// reports (GetFileAttributesW, GetFileTime, the bytes on disk) in a scratch
// folder per test. Built by the x86_64 cross build and run under wine64.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "platform/platform.h"

namespace {

using namespace vek;
using namespace vek::platform;

// Views the UTF-16 buffer as wchar_t, which is 16 bits on Windows. The pointer lives only as long
// as the string, so a temporary such as folder + u"\\*" stays valid only until the end of the full
// expression, which here includes the W call.
const wchar_t* w(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Maps each byte to one code unit, so it is meant for ASCII text such as the scratch root.
std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Removes a folder tree by the W functions, clearing read-only bits first.
void removeTree(const std::u16string& folder) {
  // Walks the tree depth first, emptying every subfolder before RemoveDirectoryW is asked to
  // remove it.
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(w(folder + u"\\*"), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::u16string name(reinterpret_cast<const char16_t*>(data.cFileName));
      // In a do-while loop, continue jumps to the condition, so FindNextFileW still advances past
      // "." and "..".
      if (name == u"." || name == u"..") continue;
      std::u16string full = folder + u"\\" + name;
      // Read-only files and folders refuse deletion, so each entry's attributes are cleared before
      // it is removed.
      SetFileAttributesW(w(full), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(full);
      } else {
        DeleteFileW(w(full));
      }
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  // The folder itself may be read-only as well, so its attributes are cleared before removal too.
  SetFileAttributesW(w(folder), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(w(folder));
}

// Each test gets a fresh folder under the temp path, and TearDown removes it whether the test
// passed or not.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof(temp), temp), 0u);
    // The counter is shared by every test of this fixture in the process. For example, the third
    // test in process 4242 gets "vek-platform-4242-3". The process id keeps parallel runs apart.
    static int serial = 0;
    // GetTempPathA ends its path with a backslash, so plain concatenation gives a valid child
    // name.
    root_ = std::string(temp) + "vek-platform-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++serial);
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr)) << root_;
  }
  void TearDown() override { removeTree(widen(root_)); }

  std::string path(const std::string& name) const { return root_ + "\\" + name; }
  std::u16string widePath(const std::u16string& name) const { return widen(root_) + u"\\" + name; }

  // CREATE_ALWAYS truncates any existing file. An ASSERT here returns only from this helper, not
  // from the test.
  void writeBytes(const std::string& name, const std::string& bytes) const {
    HANDLE file = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  // Reads at most 256 bytes in one call, which covers every file these tests write. An unopenable
  // file reads back as "<missing>".
  std::string readBytes(const std::string& name) const {
    HANDLE file = CreateFileA(path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[256];
    DWORD read = 0;
    ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
  }

  std::string root_;
};

// ---- Files

using Win32Files = ScratchFolder;

// Origins 0, 1 and 2 mean start, current and end. Here -4 from the end of 10 bytes gives 6. Then 3
// from the start followed by +2 from the current position gives 5, and setFileEnd cuts the file
// there.
TEST_F(Win32Files, WriteSeekReadAndCutAFile) {
  FileHandle file = createFile(path("data.bin").c_str(), nullptr);
  ASSERT_NE(file, invalidFile);
  uint32_t done = 0;
  ASSERT_TRUE(writeFile(file, "0123456789", 10, &done));
  EXPECT_EQ(done, 10u);
  int64_t position = -1;
  ASSERT_TRUE(seekFile(file, -4, 2, &position));
  EXPECT_EQ(position, 6);
  char buffer[16] = {};
  ASSERT_TRUE(readFile(file, buffer, sizeof(buffer), &done));
  EXPECT_EQ(std::string(buffer, done), "6789");
  // A read at end of file still succeeds, but reports zero bytes.
  ASSERT_TRUE(readFile(file, buffer, sizeof(buffer), &done));
  EXPECT_EQ(done, 0u);
  ASSERT_TRUE(seekFile(file, 3, 0, &position));
  ASSERT_TRUE(seekFile(file, 2, 1, &position));
  EXPECT_EQ(position, 5);
  ASSERT_TRUE(setFileEnd(file));
  ASSERT_TRUE(closeFile(file));
  EXPECT_EQ(readBytes("data.bin"), "01234");

  // Read-only opens cannot write; update opens can.
  file = openExistingFile(path("data.bin").c_str(), nullptr, false, false);
  ASSERT_NE(file, invalidFile);
  EXPECT_FALSE(writeFile(file, "x", 1, &done));
  closeFile(file);
  // A write at position 0 overwrites only the first byte, so "01234" becomes "X1234".
  file = openExistingFile(path("data.bin").c_str(), nullptr, true, true);
  ASSERT_NE(file, invalidFile);
  EXPECT_TRUE(writeFile(file, "X", 1, &done));
  closeFile(file);
  EXPECT_EQ(readBytes("data.bin"), "X1234");
}

// A missing file in an existing folder gives errorFileNotFound. A missing parent folder gives
// errorPathNotFound.
TEST_F(Win32Files, MissingFilesAndFoldersGiveTheirErrorValues) {
  EXPECT_EQ(openExistingFile(path("missing.txt").c_str(), nullptr, false, false), invalidFile);
  EXPECT_EQ(lastError(), errorFileNotFound);
  EXPECT_EQ(openExistingFile(path("none\\missing.txt").c_str(), nullptr, false, false), invalidFile);
  EXPECT_EQ(lastError(), errorPathNotFound);

  EXPECT_TRUE(createFolder(path("made").c_str(), nullptr));
  // Creating a folder that already exists fails and sets errorAlreadyExists.
  EXPECT_FALSE(createFolder(path("made").c_str(), nullptr));
  EXPECT_EQ(lastError(), errorAlreadyExists);
  EXPECT_FALSE(createFolder(path("none\\new").c_str(), nullptr));
  EXPECT_EQ(lastError(), errorPathNotFound);
}

// When both names are given, the file exists only under the wide one. The name includes a
// character outside the basic plane, so a surrogate pair must pass through intact.
TEST_F(Win32Files, WideNamesWinOverNarrowOnes) {
  const std::u16string name = u"gr\u00FC\u00DFe-\u4E2D-\U0001F600.txt";
  FileHandle file = createFile(path("ignored.txt").c_str(), widePath(name).c_str());
  ASSERT_NE(file, invalidFile);
  closeFile(file);
  EXPECT_NE(GetFileAttributesW(w(widePath(name))), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(path("ignored.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(getAttributes(nullptr, widePath(name).c_str()), invalidAttributes);
  // The narrow name passed here is bare and matches nothing, so the deletion can only have gone
  // through the wide name.
  EXPECT_TRUE(deleteFile("ignored.txt", widePath(name).c_str()));
  EXPECT_EQ(GetFileAttributesW(w(widePath(name))), INVALID_FILE_ATTRIBUTES);
}

// An anonymous pipe handle counts as a pipe. A handle on a disk file does not.
TEST_F(Win32Files, PipesAndDevicesAreTold) {
  HANDLE readEnd, writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  EXPECT_TRUE(isCharDeviceOrPipe(reinterpret_cast<FileHandle>(readEnd)));
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
  writeBytes("plain.txt", "x");
  FileHandle plain = openExistingFile(path("plain.txt").c_str(), nullptr, false, false);
  ASSERT_NE(plain, invalidFile);
  EXPECT_FALSE(isCharDeviceOrPipe(plain));
  closeFile(plain);
}

TEST_F(Win32Files, TimesReadBackThroughGetFileTime) {
  writeBytes("stamped.txt", "x");
  const uint64_t modified = 132670224001234567ULL;  // 2021-06-01 12:00:00.1234567 UTC
  // One day in 100-nanosecond ticks, the FILETIME unit, so creation is set one day before
  // modification.
  const uint64_t created = modified - 86400ULL * 10000000;
  FileHandle file = openExistingFile(path("stamped.txt").c_str(), nullptr, true, false);
  ASSERT_NE(file, invalidFile);
  // A null time leaves the access time unchanged.
  ASSERT_TRUE(setFileTimes(file, &created, nullptr, &modified));
  closeFile(file);

  HANDLE check = CreateFileA(path("stamped.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  ASSERT_NE(check, INVALID_HANDLE_VALUE);
  FILETIME readCreated, readAccessed, readModified;
  ASSERT_TRUE(GetFileTime(check, &readCreated, &readAccessed, &readModified));
  CloseHandle(check);
  // Joins the two 32-bit halves into the same 64-bit tick count the platform functions take.
  auto value = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  EXPECT_EQ(value(readModified), modified);
  // The creation time is not compared: wine keeps none on a Linux file system.
  (void)readCreated;

  // A folder's times by name.
  ASSERT_TRUE(CreateDirectoryA(path("dated").c_str(), nullptr));
  // This sets a folder's time by path, without an open handle. Only the last time is given.
  ASSERT_TRUE(setPathTimes(path("dated").c_str(), nullptr, nullptr, nullptr, &modified));
  // CreateFile opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
  check = CreateFileA(path("dated").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(check, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(GetFileTime(check, nullptr, nullptr, &readModified));
  CloseHandle(check);
  EXPECT_EQ(value(readModified), modified);
}

// ---- Folders and attributes

using Win32Folders = ScratchFolder;

TEST_F(Win32Folders, AttributesRoundTrip) {
  writeBytes("file.txt", "x");
  // The platform's attribute bits must land as the matching Win32 bits, checked through the system
  // call and read back through getAttributes.
  ASSERT_TRUE(setAttributes(path("file.txt").c_str(), nullptr, attributeReadOnly | attributeArchive));
  EXPECT_NE(GetFileAttributesA(path("file.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(getAttributes(path("file.txt").c_str(), nullptr) & attributeReadOnly, 0u);
  // Zero clears every settable attribute, including read-only.
  ASSERT_TRUE(setAttributes(path("file.txt").c_str(), nullptr, 0));
  EXPECT_EQ(GetFileAttributesA(path("file.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

  // A Unix mode in the high half is dropped; the Win32 bits still apply.
  ASSERT_TRUE(setAttributes(path("file.txt").c_str(), nullptr, attributeUnixModeFlag | (0755u << 16) | attributeReadOnly));
  EXPECT_NE(GetFileAttributesA(path("file.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  setAttributes(path("file.txt").c_str(), nullptr, 0);

  ASSERT_TRUE(CreateDirectoryA(path("folder").c_str(), nullptr));
  EXPECT_NE(getAttributes(path("folder").c_str(), nullptr) & attributeDirectory, 0u);
  // A missing path reports invalidAttributes rather than zero.
  EXPECT_EQ(getAttributes(path("none").c_str(), nullptr), invalidAttributes);
}

TEST_F(Win32Folders, RenameNeverReplacesAndRemoveNeedsAnEmptyFolder) {
  writeBytes("a.txt", "first");
  writeBytes("b.txt", "second");
  // Renaming onto an existing file fails with errorAlreadyExists, and the target keeps its
  // contents.
  EXPECT_FALSE(renameFile(path("a.txt").c_str(), nullptr, path("b.txt").c_str(), nullptr));
  EXPECT_EQ(lastError(), errorAlreadyExists);
  EXPECT_EQ(readBytes("b.txt"), "second");
  // One wide name makes it a W call; the narrow other is converted.
  EXPECT_TRUE(renameFile(path("a.txt").c_str(), nullptr, "ignored", widePath(u"\u00E9t\u00E9.txt").c_str()));
  EXPECT_NE(GetFileAttributesW(w(widePath(u"\u00E9t\u00E9.txt"))), INVALID_FILE_ATTRIBUTES);

  ASSERT_TRUE(createFolder(path("full").c_str(), nullptr));
  writeBytes("full\\inside", "x");
  // A folder that still holds a file cannot be removed. Once the file is deleted, removal
  // succeeds.
  EXPECT_FALSE(removeFolder(path("full").c_str(), nullptr));
  EXPECT_TRUE(deleteFile(path("full\\inside").c_str(), nullptr));
  EXPECT_TRUE(removeFolder(path("full").c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesA(path("full").c_str()), INVALID_FILE_ATTRIBUTES);
}

// This changes the process's current folder, so the saved folder is restored before the
// temp-folder checks.
TEST_F(Win32Folders, PathsAndTheCurrentFolder) {
  char saved[MAX_PATH];
  ASSERT_TRUE(currentFolder(saved, sizeof(saved)));
  ASSERT_TRUE(setCurrentFolder(root_.c_str()));
  char here[MAX_PATH];
  ASSERT_TRUE(currentFolder(here, sizeof(here)));
  char full[1024];
  // A relative name resolves against the current folder. The test compares against currentFolder
  // rather than root_, since the two spellings may differ.
  ASSERT_TRUE(fullPathOf("sub\\name.txt", full, sizeof(full)));
  EXPECT_EQ(std::string(full), std::string(here) + "\\sub\\name.txt");
  char inPlace[1024] = "x.txt";
  // Input and output may be the same buffer.
  ASSERT_TRUE(fullPathOf(inPlace, inPlace, sizeof(inPlace)));
  EXPECT_EQ(std::string(inPlace), std::string(here) + "\\x.txt");
  char tiny[4];
  // A 4-byte buffer cannot hold a full path, so the call reports failure.
  EXPECT_FALSE(fullPathOf("name", tiny, sizeof(tiny)));
  ASSERT_TRUE(setCurrentFolder(saved));

  char temp[MAX_PATH];
  ASSERT_TRUE(tempFolder(temp, sizeof(temp)));
  EXPECT_EQ(temp[strlen(temp) - 1], '\\');
  // Three bytes are too few for any temp path.
  EXPECT_FALSE(tempFolder(temp, 3));

  EXPECT_TRUE(createPrivateFolder(path("private").c_str()));
  // A second creation of the same private folder fails, because it already exists.
  EXPECT_FALSE(createPrivateFolder(path("private").c_str()));
}

// Results are normalised to -1, 0 and 1. The count -1 compares whole strings. With a count of 3,
// "abcX" and "ABCy" compare only "abc", which gives 0.
TEST(Win32Compare, CaseInsensitiveOrdering) {
  EXPECT_EQ(compareNoCase("ABC", "abc", -1), 0);
  EXPECT_EQ(compareNoCase("abc", "abd", -1), -1);
  EXPECT_EQ(compareNoCase("b", "A", -1), 1);
  EXPECT_EQ(compareNoCase("abcX", "ABCy", 3), 0);
}

// ---- Directory search

using Win32Search = ScratchFolder;

TEST_F(Win32Search, StarFindsEverythingWithWideNames) {
  writeBytes("a.txt", "12345");
  writeBytes("B.TXT", "");
  ASSERT_TRUE(CreateDirectoryA(path("d").c_str(), nullptr));
  const std::u16string chinese = u"\u4E2D\u6587.txt";
  HANDLE file = CreateFileW(w(widePath(chinese)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);

  std::set<std::u16string> wideNames;
  std::set<std::string> names;
  SearchEntry entry;
  // "*" also returns "." and "..". Each entry carries both a narrow and a wide name. The Chinese
  // name is created through the W call so that it is a true wide name.
  SearchHandle search = findFirst(path("*").c_str(), nullptr, &entry);
  ASSERT_NE(search, invalidSearch);
  do {
    wideNames.insert(entry.wideName);
    names.insert(entry.name);
    if (std::string(entry.name) == "a.txt") {
      EXPECT_EQ(entry.size, 5u);
      EXPECT_EQ(entry.attributes & attributeDirectory, 0u);
    }
    if (std::string(entry.name) == "d") {
      EXPECT_NE(entry.attributes & attributeDirectory, 0u);
    }
  } while (findNext(search, &entry));
  findClose(search);
  EXPECT_EQ(wideNames, (std::set<std::u16string>{u".", u"..", u"a.txt", u"B.TXT", u"d", chinese}));
  // In the narrow set only the ASCII names a.txt and d are checked.
  EXPECT_TRUE(names.count("a.txt") == 1 && names.count("d") == 1);

  // A wide search path, with a mask that is matched case-insensitively.
  search = findFirst(nullptr, widePath(u"*.TXT").c_str(), &entry);
  ASSERT_NE(search, invalidSearch);
  std::set<std::u16string> textFiles;
  do {
    textFiles.insert(entry.wideName);
  } while (findNext(search, &entry));
  findClose(search);
  EXPECT_EQ(textFiles, (std::set<std::u16string>{u"a.txt", u"B.TXT", chinese}));

  // A mask matching nothing gives invalidSearch with errorFileNotFound.
  EXPECT_EQ(findFirst(path("*.none").c_str(), nullptr, &entry), invalidSearch);
  EXPECT_EQ(lastError(), errorFileNotFound);
}

// ---- Times

TEST(Win32LocalTime, RoundTripAndInvalidDates) {
  // February 29 of the leap year 2020 is valid. The round trip through UTC must keep every field,
  // plus the sub-second remainder of 1234567 ticks.
  CalendarTime local{2020, 2, 29, 13, 45, 10};
  uint64_t utc = 0;
  ASSERT_TRUE(localTimeToFileTime(local, 1234567, &utc));
  CalendarTime back{};
  uint32_t remainder = 0;
  ASSERT_TRUE(fileTimeToLocalTime(utc, &back, &remainder));
  EXPECT_EQ(back.year, 2020);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 45);
  EXPECT_EQ(back.second, 10);
  EXPECT_EQ(remainder, 1234567u);

  uint64_t half = 0;
  ASSERT_TRUE(localTimeToFileTime(local, 5000000, &half));
  // utc - 1234567 is the whole-second value. A half second, 5000000 ticks, must add exactly that
  // much to it.
  EXPECT_EQ(half - (utc - 1234567), 5000000u);

  // The rejected dates are month 0, April 31, February 30 in a leap year, hour 24, a negative
  // hour, and month 65537. Month 65537 would read as 1 if cut to 16 bits, and it must still be
  // rejected.
  const CalendarTime invalid[] = {
      // (February 29 of a common year is left out: wine accepts it, Windows does not.)
      {2020, 0, 10, 0, 0, 0}, {2020, 4, 31, 0, 0, 0}, {2020, 2, 30, 0, 0, 0},
      {2020, 5, 5, 24, 0, 0}, {2020, 65537, 1, 0, 0, 0}, {2020, 5, 5, -1, 0, 0},
  };
  for (const CalendarTime& time : invalid) {
    EXPECT_FALSE(localTimeToFileTime(time, 0, &utc)) << time.year << "-" << time.month << "-" << time.day;
  }

  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  uint64_t system = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Two seconds is 20000000 ticks. The subtraction is unsigned, so a value earlier than the system
  // reading would wrap to a huge number and fail.
  EXPECT_LT(currentFileTime() - system, 20000000u);
}

// ---- Code pages

TEST(Win32CodePages, AnsiCodePage1252RoundTrip) {
  // The byte values below only mean these characters in code page 1252.
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP();
  const char ansi[] = "\x80\xE9\x9F";  // euro, e-acute, Y-diaeresis
  WideChar wide[8];
  ASSERT_TRUE(narrowToWide(ansi, wide, 8));
  EXPECT_EQ(std::u16string(wide), u"\u20AC\u00E9\u0178");
  char back[8];
  ASSERT_TRUE(wideToNarrow(wide, back, sizeof(back)));
  EXPECT_STREQ(back, ansi);
  EXPECT_FALSE(wideToNarrow(wide, back, 3)) << "three characters and a terminator need 4 bytes";
  // On failure the output is left as an empty string.
  EXPECT_EQ(back[0], 0);

  uint8_t lead[256];
  // A single-byte code page has no lead bytes, so the call returns false and zeroes all 256
  // entries.
  EXPECT_FALSE(narrowLeadBytes(lead));
  for (int i = 0; i < 256; i++) EXPECT_EQ(lead[i], 0) << i;
  EXPECT_NE(ntVersion(), 0);
}

TEST(Win32CodePages, OemCodePage437) {
  if (GetOEMCP() != 437 || GetACP() != 1252) GTEST_SKIP() << "OEM " << GetOEMCP() << ", ANSI " << GetACP();
  char text[16] = "a\x80\x81\xE1";  // a, C-cedilla, u-umlaut, sharp s
  // The conversion runs in place, with the same buffer as input and output.
  ASSERT_TRUE(oemToNarrow(text, text, sizeof(text)));
  EXPECT_STREQ(text, "a\xC7\xFC\xDF");
  ASSERT_TRUE(narrowToOem(text, text, sizeof(text)));
  EXPECT_STREQ(text, "a\x80\x81\xE1");
  char small[3];
  // Three bytes hold two characters and a terminator. The call reports failure but keeps what
  // fits, terminated.
  EXPECT_FALSE(oemToNarrow("\x80\x81\x82", small, sizeof(small)));
  EXPECT_STREQ(small, "\xC7\xFC");
  // Upper-casing works within the OEM code page, not only on ASCII letters.
  EXPECT_EQ(upperOemChar(0x87), 0x80);
  EXPECT_EQ(upperOemChar('q'), 'Q');
}

// ---- Process and memory

TEST(Win32Process, CommandLineModuleAndEnvironment) {
  EXPECT_NE(std::string(commandLine()).find("vek_win32_tests"), std::string::npos) << commandLine();
  char module[MAX_PATH];
  ASSERT_TRUE(moduleFilePath(module, sizeof(module)));
  std::string modulePath(module);
  // 19 is the length of "vek_win32_tests.exe", so this compares the path's final name exactly.
  EXPECT_EQ(modulePath.substr(modulePath.size() - 19), "vek_win32_tests.exe");
  char tiny[4];
  EXPECT_FALSE(moduleFilePath(tiny, sizeof(tiny)));

  char value[16];
  ASSERT_TRUE(setEnvironment("VEK_WIN32_TEST", "value"));
  ASSERT_TRUE(getEnvironment("VEK_WIN32_TEST", value, sizeof(value)));
  EXPECT_STREQ(value, "value");
  // A capacity of 5 cannot hold "value" plus its terminator, which need 6 bytes.
  EXPECT_FALSE(getEnvironment("VEK_WIN32_TEST", value, 5));
  // A null value removes the variable, so the next lookup fails.
  ASSERT_TRUE(setEnvironment("VEK_WIN32_TEST", nullptr));
  EXPECT_FALSE(getEnvironment("VEK_WIN32_TEST", value, sizeof(value)));

  uint32_t first = tickCount();
  Sleep(100);
  // Unsigned subtraction stays correct across a tick counter wraparound. The 50 to 5000 ms bounds
  // allow for coarse timers and slow hosts.
  uint32_t elapsed = tickCount() - first;
  EXPECT_GE(elapsed, 50u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(Win32Memory, ProcessHeapBlocks) {
  // A zero-size request still yields a non-null block.
  void* block = allocate(0);
  ASSERT_NE(block, nullptr);
  block = reallocate(block, 64);
  ASSERT_NE(block, nullptr);
  memset(block, 0x5A, 64);
  release(block);
  // Releasing null is accepted. Reallocating null acts as a fresh allocation.
  release(nullptr);
  void* fresh = reallocate(nullptr, 16);
  ASSERT_NE(fresh, nullptr);
  release(fresh);
}

}  // namespace
