// Security descriptors and alternate streams on the Win32 side, run under
// wine64: the privileges and SetFileSecurity through the platform seam, and
// streams written by the engine through the W functions. Wine keeps a
// stream as a plain file named "host:stream" and maps a descriptor's access
// list onto Unix mode bits (tests/wine/README.md), so the checks are what
// the Windows API shows: the stream's bytes read back by name, the host's
// attributes and times, and the read-only attribute a read-only access list
// brings.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/descriptor_check.h"
#include "extract/service_blocks.h"
#include "platform/platform.h"
#include "startup/error_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

const wchar_t* w(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void put16(Bytes* out, uint32_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}
void put32(Bytes* out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// A header with its CRC: the low 16 bits of the CRC-32 of everything after the CRC field.
Bytes sealed(Bytes header) {
  const uint32_t crc = ~vek::crc32Update(0xFFFFFFFFu, header.data() + 2, header.size() - 2);
  header[0] = static_cast<uint8_t>(crc);
  header[1] = static_cast<uint8_t>(crc >> 8);
  return header;
}

// An archive of one stored "STM" sub-block: signature, main block, the
// sub-block (name "STM", the stream name as UTF-16 in the header, the
// content stored after it) and an end block, each header laid out field by field.
Bytes streamArchive(const std::u16string& streamName, const std::string& content) {
  vek::crc32BuildTable();
  Bytes archive = {0x56, 0x65, 0x6B, 0x21, 0x1A, 0x07, 0x00};
  Bytes main = {0, 0, 0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0};
  main = sealed(main);
  archive.insert(archive.end(), main.begin(), main.end());

  Bytes sub = {0, 0, 0x7A, 0, 0};                                      // CRC, type, flags
  put16(&sub, static_cast<uint32_t>(32 + 3 + 2 * streamName.size()));  // header size
  put32(&sub, static_cast<uint32_t>(content.size()));                  // packed size
  put32(&sub, static_cast<uint32_t>(content.size()));                  // unpacked size
  sub.push_back(2);                                                    // host: Win32
  put32(&sub, ~vek::crc32Update(0xFFFFFFFFu, content.data(), content.size()));
  put32(&sub, 0x5A8E3C21);  // time
  sub.push_back(29);        // unpack version
  sub.push_back(0x30);      // stored
  put16(&sub, 3);           // name size
  put32(&sub, 0);           // sub-block flags
  sub.insert(sub.end(), {'S', 'T', 'M'});
  for (char16_t unit : streamName) put16(&sub, unit);
  sub = sealed(sub);
  archive.insert(archive.end(), sub.begin(), sub.end());
  archive.insert(archive.end(), content.begin(), content.end());

  Bytes end = {0, 0, 0x7B, 0, 0, 7, 0};
  end = sealed(end);
  archive.insert(archive.end(), end.begin(), end.end());
  return archive;
}

uint64_t value(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

class Win32ServiceBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof(temp), temp), 0u);
    static int serial = 0;
    root_ = std::string(temp) + "vek-service-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    GetCurrentDirectoryA(sizeof(savedFolder_), savedFolder_);
    ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
    vek::resetErrorState();
  }
  void TearDown() override {
    vek::setServiceDataSupportForTests(vek::ServiceDataSupport::system);
    SetCurrentDirectoryA(savedFolder_);
    // Every file of the test, streams included, lies directly in the folder.
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((root_ + "\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string full = root_ + "\\" + data.cFileName;
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(full.c_str());
      } while (FindNextFileA(search, &data));
      FindClose(search);
    }
    RemoveDirectoryA(root_.c_str());
  }

  void writeFile(const std::string& name, const void* data, size_t size) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
  }
  // The bytes of a file read through CreateFileW; "<missing>" when it cannot be opened.
  std::string readWide(const std::u16string& name) {
    HANDLE file =
        CreateFileW(w(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[256];
    DWORD read = 0;
    ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
  }
  // Opens the archive and reads up to its sub-block, as the driver does before applying it.
  bool openAtSubBlock(vek::ArchiveReader* archive, const Bytes& bytes) {
    writeFile("test.vek", bytes.data(), bytes.size());
    return archive->openOrReport("test.vek", nullptr) && archive->checkArchive(true) &&
           archive->readBlockHeader() > 0 && archive->blockType == vek::blockSub;
  }

  std::string root_;
  char savedFolder_[MAX_PATH] = "";
};

// ---- Descriptors

// A self-relative descriptor made by Windows itself: the user as owner and
// group, an access list that lets Everyone read and execute only.
Bytes readOnlyDescriptor() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  BYTE userBuffer[256];
  DWORD size = 0;
  const bool gotUser = GetTokenInformation(token, TokenUser, userBuffer, sizeof(userBuffer), &size);
  CloseHandle(token);
  if (!gotUser) return {};
  PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;

  BYTE everyoneBuffer[SECURITY_MAX_SID_SIZE];
  DWORD everyoneSize = sizeof(everyoneBuffer);
  if (!CreateWellKnownSid(WinWorldSid, nullptr, everyoneBuffer, &everyoneSize)) return {};
  BYTE aclBuffer[256];
  PACL acl = reinterpret_cast<PACL>(aclBuffer);
  if (!InitializeAcl(acl, sizeof(aclBuffer), ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, everyoneBuffer)) {
    return {};
  }
  SECURITY_DESCRIPTOR absolute;
  if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&absolute, user, FALSE) || !SetSecurityDescriptorGroup(&absolute, user, FALSE) ||
      !SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE)) {
    return {};
  }
  DWORD relativeSize = 0;
  MakeSelfRelativeSD(&absolute, nullptr, &relativeSize);
  Bytes relative(relativeSize);
  if (relativeSize == 0 || !MakeSelfRelativeSD(&absolute, relative.data(), &relativeSize)) return {};
  return relative;
}

TEST_F(Win32ServiceBlocks, SecurityPrivilegesAreAskedForAndADescriptorIsSet) {
  EXPECT_TRUE(vek::platform::keepsSecurityAndStreams());
  const char* const names[] = {"SeSecurityPrivilege", "SeRestorePrivilege", "SeNoSuchPrivilege"};
  bool granted[3] = {true, true, true};
  EXPECT_TRUE(vek::platform::enablePrivileges(names, granted, 3));
  EXPECT_FALSE(granted[2]);

  const Bytes descriptor = readOnlyDescriptor();
  ASSERT_FALSE(descriptor.empty());
  // Windows' own layout passes the engine's bounds check; one byte less does not.
  EXPECT_TRUE(vek::isDescriptorWithin(descriptor.data(), descriptor.size()));
  EXPECT_FALSE(vek::isDescriptorWithin(descriptor.data(), descriptor.size() - 1));

  writeFile("secured.txt", "x", 1);
  EXPECT_EQ(GetFileAttributesA("secured.txt") & FILE_ATTRIBUTE_READONLY, 0u);
  const uint32_t ownerGroupAndAccessList = 0x7;
  EXPECT_TRUE(vek::platform::setFileSecurity(nullptr, widen(root_ + "\\secured.txt").c_str(), ownerGroupAndAccessList,
                                             descriptor.data()));
  // Nobody may write any more: wine shows it as the read-only attribute.
  EXPECT_NE(GetFileAttributesA("secured.txt") & FILE_ATTRIBUTE_READONLY, 0u);
}

// ---- Streams

struct HostCase {
  const char* label;
  const char* host;  // relative to the current folder
  bool wide;         // the host named by its wide name only
  bool readOnly;
};

class Win32Streams : public Win32ServiceBlocks, public ::testing::WithParamInterface<HostCase> {};

TEST_P(Win32Streams, StreamIsReadBackAndTheHostKeepsAttributesAndTimes) {
  const HostCase& c = GetParam();
  writeFile(c.host, "host data", 9);
  const uint64_t accessed = 132000000001111111ULL;
  const uint64_t modified = 132100000002222222ULL;
  HANDLE file = CreateFileA(c.host, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME accessTime = {static_cast<DWORD>(accessed), static_cast<DWORD>(accessed >> 32)};
  FILETIME writeTime = {static_cast<DWORD>(modified), static_cast<DWORD>(modified >> 32)};
  ASSERT_TRUE(SetFileTime(file, nullptr, &accessTime, &writeTime));
  CloseHandle(file);
  if (c.readOnly) {
    ASSERT_TRUE(SetFileAttributesA(c.host, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  }
  const DWORD attributesBefore = GetFileAttributesA(c.host);

  vek::ArchiveReader archive;
  ASSERT_TRUE(openAtSubBlock(&archive, streamArchive(u":s", "stream bytes")));
  const std::u16string wideHost = widen(c.host);
  vek::applyStreamBlock(&archive, c.wide ? nullptr : c.host, c.wide ? wideHost.c_str() : nullptr);

  EXPECT_EQ(vek::storedErrorCode(), vek::codeSuccess);
  // Read as ".\\a:s": "a:s" alone would name drive A.
  EXPECT_EQ(readWide(u".\\" + wideHost + u":s"), "stream bytes");
  EXPECT_EQ(GetFileAttributesA(c.host), attributesBefore);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(c.host, GetFileExInfoStandard, &data));
  EXPECT_EQ(value(data.ftLastAccessTime), accessed);
  EXPECT_EQ(value(data.ftLastWriteTime), modified);
  // Read last: reading the host moves its access time.
  EXPECT_EQ(readWide(wideHost), "host data");
}

INSTANTIATE_TEST_SUITE_P(Hosts, Win32Streams,
                         ::testing::Values(HostCase{"OneLetterReadOnly", "a", false, true},
                                           HostCase{"WideNameWritable", "wide host.txt", true, false},
                                           HostCase{"NarrowNameReadOnly", "narrow.txt", false, true}),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.label); });

TEST_F(Win32ServiceBlocks, HostileStreamNamesWriteNothing) {
  ASSERT_TRUE(CreateDirectoryA("one", nullptr));
  ASSERT_TRUE(CreateDirectoryA("one\\two", nullptr));
  writeFile("one\\two\\host", "host data", 9);
  for (const std::u16string& name : {std::u16string(u"\\..\\..\\x"), std::u16string(u"/x"), std::u16string(u"")}) {
    vek::resetErrorState();
    vek::ArchiveReader archive;
    ASSERT_TRUE(openAtSubBlock(&archive, streamArchive(name, "payload")));
    vek::applyStreamBlock(&archive, "one\\two\\host", nullptr);
    EXPECT_EQ(vek::storedErrorCode(), vek::codeCrc);
    EXPECT_EQ(GetFileAttributesA("x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("one\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(readWide(u"one\\two\\host"), "host data");
  }
  DeleteFileA("one\\two\\host");
  RemoveDirectoryA("one\\two");
  RemoveDirectoryA("one");
}

TEST_F(Win32ServiceBlocks, AWindowsWithoutStreamsLeavesTheFileAlone) {
  vek::setServiceDataSupportForTests(vek::ServiceDataSupport::absent);
  writeFile("host.txt", "host data", 9);
  vek::ArchiveReader archive;
  ASSERT_TRUE(openAtSubBlock(&archive, streamArchive(u":s", "stream bytes")));
  vek::applyStreamBlock(&archive, "host.txt", nullptr);
  EXPECT_EQ(vek::storedErrorCode(), vek::codeSuccess);
  EXPECT_EQ(readWide(u"host.txt:s"), "<missing>");
  EXPECT_EQ(readWide(u"host.txt"), "host data");
}

}  // namespace
