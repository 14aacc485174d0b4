// Security descriptor ("ACL") and alternate stream ("STM") sub-blocks after
// an extracted file. Linux keeps neither, so by default both are skipped;
// the tests that follow the stream logic switch the engine's support on,
// and a stream then lands in a plain file named "host:stream" (as wine
// stores streams), where a test can read it back.
//
// Sections: stream names and paths; descriptor bounds; sub-blocks skipped
// where the system keeps none; streams written; hostile stream names;
// descriptors and the names of sub-blocks.
#include "extract/service_blocks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "expected_file_time.h"
#include "extract/descriptor_check.h"
#include "extract/extractor.h"
#include "extract/file_system.h"
#include "extract/stream_paths.h"
#include "extraction_fixture.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "startup/error_state.h"

namespace {

namespace fs = std::filesystem;
using vek::pack::Bytes;
using vek::pack::EntryFields;
using vektest::ExtractionTest;
using vektest::readWholeFile;
using vektest::writeWholeFile;

// Copies the characters as raw bytes with no terminator, so the size is the text's length.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Lays each UTF-16 unit out low byte first, so u"A" (0x0041) becomes 0x41, 0x00 and the result is
// twice as many bytes as units; callers still pass the count in units.
Bytes utf16Bytes(const std::u16string& text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// ---- Stream names and paths

struct NameCase {
  const char* label;
  std::u16string storedName;
  bool plain;
};

class StreamNameTest : public ::testing::TestWithParam<NameCase> {};

// Checks that the name test and the path builder agree on every stored name, and that a refused
// name leaves a terminator at the start of the output.
TEST_P(StreamNameTest, OnlyOnePlainNameAfterTheColonPasses) {
  const NameCase& c = GetParam();
  const Bytes bytes = utf16Bytes(c.storedName);
  EXPECT_EQ(vek::isPlainStreamName(bytes.data(), c.storedName.size()), c.plain);
  vek::WideChar path[1024];
  // The host is fixed and the buffer holds 1024 units, so only the stored name decides the result
  // here.
  EXPECT_EQ(vek::buildStreamPath(u"file.txt", bytes.data(), c.storedName.size(), path, 1024), c.plain);
  if (!c.plain) {
    EXPECT_EQ(path[0], 0);
  }
}

// Each label becomes the test's name, so labels must stay unique and contain only letters and
// digits. The expectations treat the type suffix as case-sensitive: ":a:$data" is refused while
// ":stream:$DATA" passes. ZeroUnit passes an explicit length of 4 because the literal would
// otherwise end at the embedded zero.
INSTANTIATE_TEST_SUITE_P(
    Names, StreamNameTest,
    ::testing::Values(NameCase{"Plain", u":stream", true}, NameCase{"WithDataType", u":stream:$DATA", true},
                      NameCase{"BeyondAscii", u":\u540d\u524d", true}, NameCase{"OneLetter", u":s", true},
                      NameCase{"ParentFolders", u"\\..\\..\\x", false}, NameCase{"Slash", u"/x", false},
                      NameCase{"NoColon", u"x", false}, NameCase{"SecondColon", u":a:b", false},
                      NameCase{"Backslash", u":a\\b", false}, NameCase{"Empty", u"", false},
                      NameCase{"ColonAlone", u":", false}, NameCase{"HostsOwnData", u"::$DATA", false},
                      NameCase{"LowerCaseType", u":a:$data", false},
                      NameCase{"ControlCharacter", std::u16string(u":a\u0001b"), false},
                      NameCase{"ZeroUnit", std::u16string(u":a\0b", 4), false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

struct PathCase {
  const char* label;
  std::u16string host;
  std::u16string storedName;
  // Because a refusal is signalled by an empty expected string, a refused path must also leave the
  // output buffer empty.
  std::u16string expected;  // empty: refused
};

class StreamPathTest : public ::testing::TestWithParam<PathCase> {};

// Compares the whole null-terminated output, so it catches leftover text after a refusal as well
// as a wrong join.
TEST_P(StreamPathTest, HostAndNameJoinWithinTheNameBuffer) {
  const PathCase& c = GetParam();
  const Bytes bytes = utf16Bytes(c.storedName);
  vek::WideChar path[1024];
  const bool built = vek::buildStreamPath(c.host.c_str(), bytes.data(), c.storedName.size(), path, 1024);
  EXPECT_EQ(built, !c.expected.empty());
  // std::u16string(path) reads up to the first zero unit, which the builder must write on success
  // and on refusal alike.
  EXPECT_EQ(std::u16string(path), c.expected);
}

// EmptyHost shows an empty host is refused rather than producing a bare ":s". Units1026 joins 1000
// host units with 26 name units, three more than the 1023 the buffer fits before its terminator.
INSTANTIATE_TEST_SUITE_P(
    Paths, StreamPathTest,
    ::testing::Values(
        // A lone letter would read as a drive: "a:s" is the file s in the
        // current folder of drive A.
        PathCase{"OneLetterHost", u"a", u":s", u".\\a:s"}, PathCase{"TwoLetterHost", u"ab", u":s", u"ab:s"},
        PathCase{"HostInFolder", u"d\\a", u":s", u"d\\a:s"}, PathCase{"EmptyHost", u"", u":s", u""},
        // 1021 + 2 units is the longest path the name buffer holds with its
        // terminator.
        PathCase{"LongestThatFits", std::u16string(1021, u'h'), u":s", std::u16string(1021, u'h') + u":s"},
        PathCase{"OneUnitTooLong", std::u16string(1022, u'h'), u":s", u""},
        PathCase{"Units1026", std::u16string(1000, u'h'), u":" + std::u16string(25, u's'), u""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.label); });

// ---- Descriptor bounds

// A self-relative descriptor: owner and group S-1-5-32-544, a DACL with one
// ACE allowing Everyone read and execute.
Bytes sampleDescriptor() {
  const Bytes administrators = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
  const Bytes everyone = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  // Appended byte by byte: GCC 12's bounds warning misreads vector::insert
  // at -O2 here.
  auto append = [](Bytes& to, const Bytes& from) {
    for (uint8_t byte : from) to.push_back(byte);
  };
  // The third byte (20) matches this entry's full length once the 12-byte SID is appended: 8 + 12.
  Bytes ace = {0, 0, 20, 0, 0xA9, 0x00, 0x12, 0x00};
  append(ace, everyone);
  // The third byte (28) matches the list's length once the 20-byte entry is appended: 8 + 20.
  Bytes acl = {2, 0, 28, 0, 1, 0, 0, 0};
  append(acl, ace);
  // Header: revision 1, control self-relative and DACL present; owner at
  // 20, group at 36, no SACL, DACL at 52.
  Bytes descriptor = {1, 0, 0x04, 0x80, 20, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 52, 0, 0, 0};
  // The 20-byte header is followed by two 16-byte copies of the first SID, so owner and group
  // start at 20 and 36 and the access list at 52, matching the header's offsets; the whole
  // descriptor is 80 bytes.
  append(descriptor, administrators);
  append(descriptor, administrators);
  append(descriptor, acl);
  return descriptor;
}

// Takes the valid descriptor and breaks it one way at a time, so each refusal can be traced to a
// single byte or a single cut.
TEST(DescriptorCheck, EveryPartMustLieInsideTheData) {
  const Bytes good = sampleDescriptor();
  EXPECT_TRUE(vek::isDescriptorWithin(good.data(), good.size()));

  struct Fault {
    const char* label;
    size_t offset;
    uint8_t value;
    // A nonzero size truncates the data the check sees, without changing any byte.
    size_t size;  // 0: the whole descriptor
  };
  // The two cut cases write 1 at offset 0, which leaves the revision unchanged, so only the
  // truncation can make them fail. A cut at 70 falls between the access list's start (52) and its
  // end (80); a cut at 19 is one byte short of the header.
  const Fault faults[] = {
      {"owner beyond the end", 4, 200, 0},
      {"group inside the header", 8, 4, 0},
      {"group with 15 more sub-authorities than there are", 36 + 1, 17, 0},
      {"access list longer than the data", 52 + 2, 60, 0},
      {"access list shorter than its own header", 52 + 2, 4, 0},
      {"not self-relative", 3, 0x00, 0},
      {"revision 2", 0, 2, 0},
      {"cut inside the access list", 0, 1, 70},
      {"cut inside the header", 0, 1, 19},
  };
  for (const Fault& fault : faults) {
    Bytes bad = good;
    bad[fault.offset] = fault.value;
    // The label is streamed into the failure message so the broken case can be identified.
    EXPECT_FALSE(vek::isDescriptorWithin(bad.data(), fault.size != 0 ? fault.size : bad.size())) << fault.label;
  }
}

// ---- Extraction with sub-blocks

class ServiceBlockTest : public ExtractionTest {
 protected:
  // Restores the default so a test that switched stream support on cannot leave it on for later
  // tests.
  void TearDown() override {
    vek::setServiceDataSupportForTests(vek::ServiceDataSupport::system);
    ExtractionTest::TearDown();
  }
  // Entries are written in the given order, and each sub-block entry follows the file it belongs
  // to.
  std::string writeArchive(const std::vector<EntryFields>& entries) {
    vek::pack::ArchiveWriter writer;
    writer.begin();
    for (const EntryFields& entry : entries) writer.addEntry(entry);
    writer.end();
    std::string path = scratch.path("test.vek");
    // Uses EXPECT rather than ASSERT, so the path is still returned and the later extraction
    // reports its own failure.
    EXPECT_TRUE(writer.saveTo(path));
    return path;
  }
  // Returns the error code stored by the run rather than a return value. A test that extracts more
  // than once must reset that code between runs.
  int extract(const std::string& archivePath) {
    vek::extractArchive(archivePath.c_str());
    return vek::storedErrorCode();
  }
  // Every entry below the scratch folder, relative and with '/'.
  std::set<std::string> everything() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.root())) {
      names.insert(entry.path().lexically_relative(scratch.root()).generic_string());
    }
    return names;
  }
};

EntryFields stream(const std::u16string& name, const std::string& content) {
  return vek::pack::streamSubBlockFields(name, bytesOf(content));
}

// Runs once with system support and once with support absent. Each pass resets the stored error
// code and removes "a", so the second extraction starts as clean as the first.
TEST_F(ServiceBlockTest, WithoutSystemSupportBothSubBlocksLeaveTheFileAlone) {
  for (vek::ServiceDataSupport support : {vek::ServiceDataSupport::system, vek::ServiceDataSupport::absent}) {
    vek::setServiceDataSupportForTests(support);
    vek::resetErrorState();
    const std::string archive =
        writeArchive({vek::pack::storedFileFields("a", bytesOf("host data")),
                      vek::pack::securitySubBlockFields(Bytes{1, 2, 3}), stream(u":s", "stream data")});
    EXPECT_EQ(extract(archive), vek::codeSuccess);
    // No "a:s" appears and nothing is left beside the host, so both sub-blocks were skipped
    // without a trace.
    EXPECT_EQ(everything(), (std::set<std::string>{"dest", "dest/a", "test.vek"}));
    EXPECT_EQ(readWholeFile("a"), "host data");
    fs::remove("a");
  }
}

// ---- Streams written

TEST_F(ServiceBlockTest, StreamsArriveBesideTheirHostsAndTheHostsKeepTheirData) {
  vek::setServiceDataSupportForTests(vek::ServiceDataSupport::present);
  // The backslash in the stored name becomes a folder, which the expected set lists as "dest/d".
  EntryFields locked = vek::pack::storedFileFields("d\\locked.txt", bytesOf("locked host"));
  locked.attributes = 0x21;
  const std::string archive =
      writeArchive({vek::pack::storedFileFields("a", bytesOf("one letter")), stream(u":first", "1st"),
                    stream(u":second:$DATA", "2nd"), locked, stream(u":note", "note on a read-only file")});
  EXPECT_EQ(extract(archive), vek::codeSuccess);
  EXPECT_EQ(everything(), (std::set<std::string>{"dest", "dest/a", "dest/a:first", "dest/a:second:$DATA", "dest/d",
                                                 "dest/d/locked.txt", "dest/d/locked.txt:note", "test.vek"}));
  EXPECT_EQ(readWholeFile("a"), "one letter");
  EXPECT_EQ(readWholeFile("a:first"), "1st");
  EXPECT_EQ(readWholeFile("a:second:$DATA"), "2nd");
  EXPECT_EQ(readWholeFile("d/locked.txt:note"), "note on a read-only file");
  EXPECT_NE(vek::getAttributes("d\\locked.txt", nullptr) & vek::platform::attributeReadOnly, 0u);
  // Success alone could hide messages that were printed but not counted, so the test also requires
  // that no error lines were shown.
  EXPECT_TRUE(prompts.errorLines().empty());
}

TEST_F(ServiceBlockTest, StreamWithDamagedDataIsDeleted) {
  vek::setServiceDataSupportForTests(vek::ServiceDataSupport::present);
  EntryFields damaged = stream(u":s", "stream data");
  // Flipping one bit of the checksum makes the stream's data fail its check even though the
  // content is intact.
  damaged.fileCrc ^= 1;
  const std::string archive = writeArchive({vek::pack::storedFileFields("f", bytesOf("host")), damaged});
  EXPECT_EQ(extract(archive), vek::codeCrc);
  // The damaged stream leaves no file behind, yet the host "f" stays.
  EXPECT_EQ(everything(), (std::set<std::string>{"dest", "dest/f", "test.vek"}));
}

// The host as a user left it: read-only or not, with its own access and
// modification times (different, so that a swap would show).
struct HostCase {
  const char* label;
  bool readOnly;
};

class StreamHostTest : public ServiceBlockTest, public ::testing::WithParamInterface<HostCase> {};

// Calls applyStreamBlock directly on a host created outside extraction, so only the stream step
// can change the host's attributes or times.
TEST_P(StreamHostTest, WritingAStreamKeepsTheHostsAttributesAndTimes) {
  vek::setServiceDataSupportForTests(vek::ServiceDataSupport::present);
  writeWholeFile("host.txt", "host");
  // The added amounts give the two times distinct fractional parts as well as distinct dates.
  const uint64_t accessed = vektest::expectedFileTime(2004, 4, 4, 4, 4, 4) + 1234567;
  const uint64_t modified = vektest::expectedFileTime(2009, 9, 9, 9, 9, 9) + 7654321;
  ASSERT_TRUE(vek::platform::setPathTimes("host.txt", nullptr, nullptr, &accessed, &modified));
  if (GetParam().readOnly) {
    ASSERT_TRUE(vek::setAttributes("host.txt", nullptr, 0x21));
  }
  // Captured after the optional read-only change, so the comparison covers every attribute bit and
  // not only read-only.
  const uint32_t attributesBefore = vek::getAttributes("host.txt", nullptr);

  const std::string archivePath = writeArchive({stream(u":s", "stream data")});
  vek::ArchiveReader archive;
  // The reader must be opened, its archive checked and one block header read, in that order,
  // before the current block can be handed to applyStreamBlock.
  ASSERT_TRUE(archive.openOrReport(archivePath.c_str(), nullptr));
  ASSERT_TRUE(archive.checkArchive(true));
  ASSERT_GT(archive.readBlockHeader(), 0);
  ASSERT_EQ(archive.blockType, vek::blockSub);
  // The host is given as a narrow name with no wide name; the 1026-unit test passes only a wide
  // name instead.
  vek::applyStreamBlock(&archive, "host.txt", nullptr);

  EXPECT_EQ(vek::storedErrorCode(), vek::codeSuccess);
  EXPECT_EQ(readWholeFile("host.txt:s"), "stream data");
  vek::FoundFile found;
  ASSERT_TRUE(vek::queryFile("host.txt", nullptr, &found));
  EXPECT_EQ(found.attributes, attributesBefore);
  EXPECT_EQ((found.attributes & vek::platform::attributeReadOnly) != 0, GetParam().readOnly);
  EXPECT_EQ(found.accessed, accessed);
  EXPECT_EQ(found.modified, modified);
}

INSTANTIATE_TEST_SUITE_P(Hosts, StreamHostTest,
                         ::testing::Values(HostCase{"ReadOnly", true}, HostCase{"Writable", false}),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.label); });

// ---- Hostile stream names

struct HostileCase {
  const char* label;
  std::u16string storedName;
};

class HostileStreamTest : public ServiceBlockTest, public ::testing::WithParamInterface<HostileCase> {};

// The host sits two folders deep. Even if "\..\..\x" were resolved against it, the result would
// stay inside the scratch folder, where the expected set would show it.
TEST_P(HostileStreamTest, IsSkippedWithCode3AndNothingIsWritten) {
  vek::setServiceDataSupportForTests(vek::ServiceDataSupport::present);
  // Deep enough that "\..\..\x" after the host, resolved by its text as
  // Windows resolves it, would stay inside the scratch folder in sight of the
  // test.
  const std::string archive = writeArchive(
      {vek::pack::storedFileFields("one\\two\\host", bytesOf("host data")), stream(GetParam().storedName, "payload")});
  // A refused name is reported as a checksum-class error even though the data is intact, and the
  // extraction still completes for the host.
  EXPECT_EQ(extract(archive), vek::codeCrc);
  EXPECT_EQ(everything(), (std::set<std::string>{"dest", "dest/one", "dest/one/two", "dest/one/two/host", "test.vek"}));
  EXPECT_EQ(readWholeFile("one/two/host"), "host data");
}

INSTANTIATE_TEST_SUITE_P(Names, HostileStreamTest,
                         ::testing::Values(HostileCase{"ParentFolders", u"\\..\\..\\x"}, HostileCase{"Slash", u"/x"},
                                           HostileCase{"NoColon", u"x"}, HostileCase{"SecondColon", u":a:b"},
                                           HostileCase{"Backslash", u":a\\b"}, HostileCase{"Empty", u""},
                                           HostileCase{"HostsOwnData", u"::$DATA"}),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(ServiceBlockTest, StreamPathOf1026UnitsIsRefusedWithCode3) {
  vek::setServiceDataSupportForTests(vek::ServiceDataSupport::present);
  // One colon and 25 name units, which reach 1026 units only with the 1000-unit host used below.
  const std::string archivePath = writeArchive({stream(u":" + std::u16string(25, u's'), "payload")});
  // Taken after the archive is written, so any difference can only come from applying the stream.
  const std::set<std::string> before = everything();
  vek::ArchiveReader archive;
  ASSERT_TRUE(archive.openOrReport(archivePath.c_str(), nullptr));
  ASSERT_TRUE(archive.checkArchive(true));
  ASSERT_GT(archive.readBlockHeader(), 0);
  const std::u16string host(1000, u'h');
  vek::applyStreamBlock(&archive, nullptr, host.c_str());
  // The path is refused before anything is created, yet the refusal is still counted in the stored
  // error code.
  EXPECT_EQ(vek::storedErrorCode(), vek::codeCrc);
  EXPECT_EQ(everything(), before);
}

// ---- Descriptors and the names of sub-blocks

struct NameOfBlockCase {
  const char* label;
  const char* blockName;
  // Under present support ACL is recognised, but the expectations show it ends in a warning
  // instead of an error.
  int32_t expectedCode;  // Linux refuses every descriptor: an applied "ACL"
                         // shows as a warning
  bool streamWritten;
};

class SubBlockNameTest : public ServiceBlockTest, public ::testing::WithParamInterface<NameOfBlockCase> {};

TEST_P(SubBlockNameTest, OnlyTheExactNamesAreApplied) {
  vek::setServiceDataSupportForTests(vek::ServiceDataSupport::present);
  const NameOfBlockCase& c = GetParam();
  // ACL and acl carry the sample descriptor and every other name carries a stream. The name is
  // then overwritten, so within each pair of cases only the letter case of the name differs.
  EntryFields block = std::string(c.blockName) == "ACL" || std::string(c.blockName) == "acl"
                          ? vek::pack::securitySubBlockFields(sampleDescriptor())
                          : stream(u":s", "stream data");
  block.name = c.blockName;
  const std::string archive = writeArchive({vek::pack::storedFileFields("f", bytesOf("host")), block});
  EXPECT_EQ(extract(archive), c.expectedCode);
  // "f:s" exists only where the STM stream was actually applied.
  EXPECT_EQ(fs::exists("f:s"), c.streamWritten);
  EXPECT_EQ(readWholeFile("f"), "host");
  // Message 996 has no text: a refused descriptor counts but shows nothing.
  EXPECT_TRUE(prompts.errorLines().empty());
}

// The lower-case names succeed without a stream or a warning, so a sub-block whose name does not
// match exactly is ignored.
INSTANTIATE_TEST_SUITE_P(Names, SubBlockNameTest,
                         ::testing::Values(NameOfBlockCase{"Acl", "ACL", vek::codeWarning, false},
                                           NameOfBlockCase{"LowerCaseAcl", "acl", vek::codeSuccess, false},
                                           NameOfBlockCase{"Stm", "STM", vek::codeSuccess, true},
                                           NameOfBlockCase{"LowerCaseStm", "stm", vek::codeSuccess, false}),
                         [](const ::testing::TestParamInfo<NameOfBlockCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
