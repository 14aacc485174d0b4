// readBlockHeader: every block type and field, the damaged-header paths
// (short size, wrong CRC, a next position that does not move on, an archive
// cut short), the extended-time groups, the size forms, and the finders that
// walk the chain.
#include <gtest/gtest.h>

#include "archive_fixture.h"
#include "platform/platform.h"
#include "simulated_code_page.h"
#include "startup/ui_prompts.h"

namespace vektest {
namespace {

using namespace vek;
using namespace vek::pack;

constexpr int64_t firstBlock = 20;  // behind the signature and a 13-byte main block

class BlockHeaderTest : public ArchiveTest {
 protected:
  // Opens an archive made of the main block and these blocks and reads the
  // block at the first position behind the main block.
  ArchiveReader& readFirst(const Bytes& blocks, int32_t* size = nullptr) {
    Bytes image = archiveStart();
    append(image, blocks);
    ArchiveReader& archive = open(image);
    EXPECT_TRUE(archive.seekTo(firstBlock, 0));
    int32_t got = archive.readBlockHeader();
    if (size != nullptr) *size = got;
    return archive;
  }
  ArchiveReader& readFirst(const Block& block, int32_t* size = nullptr) {
    Bytes bytes;
    append(bytes, block);
    return readFirst(bytes, size);
  }
};

// ---- Damaged headers

TEST_F(BlockHeaderTest, HeaderSizeBelowSevenEndsTheReading) {
  RawBytes block;
  block.u16(0)       // CRC: not tested, the size is checked first
      .u8(0x74)      // file block
      .u16(0)        // flags
      .u16(5);       // header size below the 7 common bytes
  int32_t size = -1;
  ArchiveReader& archive = readFirst(block.bytes, &size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(errorLines(), std::vector<std::string>{"The file \"???\" header is corrupt"});
  EXPECT_EQ(storedErrorCode(), codeCrc);
  EXPECT_TRUE(archive.brokenHeader);
}

TEST_F(BlockHeaderTest, NextPositionThatDoesNotMoveOnEndsTheReading) {
  EntryFields fields = storedFileFields("back.txt", {});
  fields.packSize = 0xFFFFFFFFFFFFFF00ull;  // -256 once the halves are joined
  int32_t size = -1;
  ArchiveReader& archive = readFirst(entryBlock(fields), &size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(errorLines(), std::vector<std::string>{"The file \"???\" header is corrupt"});
  EXPECT_EQ(storedErrorCode(), codeCrc);
  EXPECT_TRUE(archive.brokenHeader);
}

struct DamageCase {
  uint8_t type;
  std::string name;
  std::string shownName;
  std::string decodedName;
};

class DamagedEntryTest : public BlockHeaderTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedEntryTest, IsReportedWithItsNameAndStillReturned) {
  const DamageCase c = GetParam();
  EntryFields fields = storedFileFields(c.name, toBytes("payload"));
  fields.type = c.type;
  Block block = entryBlock(fields);
  corruptCrc(block);
  int32_t size = 0;
  ArchiveReader& archive = readFirst(block, &size);
  EXPECT_EQ(size, static_cast<int32_t>(block.header.size()));
  EXPECT_EQ(archive.blockType, c.type);
  const BlockEntry& entry = c.type == blockFile ? archive.fileHeader : archive.subHeader;
  EXPECT_EQ(entry.name, c.decodedName);
  EXPECT_EQ(errorLines(), std::vector<std::string>{"The file \"" + c.shownName + "\" header is corrupt"});
  EXPECT_EQ(storedErrorCode(), codeWarning);
  EXPECT_TRUE(archive.brokenHeader);
  // The block stays usable: its data is where the header says.
  EXPECT_EQ(archive.nextBlockPos, firstBlock + static_cast<int64_t>(block.header.size()) + 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedEntryTest,
    // The line shows the name with the system's separator; the entry keeps the archive's.
    ::testing::Values(DamageCase{blockFile, "docs\\readme.txt", "docs/readme.txt", "docs\\readme.txt"},
                      // The name is shown in the narrow code page: OEM 0x81 is u-umlaut.
                      DamageCase{blockFile, "m\x81ller.txt", "m\xC3\xBCller.txt", "m\x81ller.txt"},
                      DamageCase{blockSub, "CMT", "CMT- ???", "CMT- ???"}));

TEST_F(BlockHeaderTest, UnexpectedEndOnlyWhenABlockReachesPastTheFile) {
  // A file whose packed size runs past the end of the archive.
  EntryFields cut = storedFileFields("cut.bin", toBytes("0123456789"));
  cut.packSize = 1000;
  ArchiveReader& archive = readFirst(entryBlock(cut));
  archive.seekToNextBlock();
  EXPECT_EQ(archive.readBlockHeader(), 0);
  EXPECT_EQ(errorLines(), std::vector<std::string>{"Unexpected end of archive"});
  EXPECT_EQ(storedErrorCode(), codeWarning);

  // An archive that simply ends after its last file is no error.
  prompts.lines.clear();
  resetErrorState();
  ArchiveReader& complete = readFirst(entryBlock(storedFileFields("whole.bin", toBytes("0123456789"))));
  complete.seekToNextBlock();
  EXPECT_EQ(complete.readBlockHeader(), 0);
  EXPECT_TRUE(prompts.lines.empty());
  EXPECT_EQ(storedErrorCode(), 0);
}

// ---- Field layout

TEST_F(BlockHeaderTest, FileBlockOfSevenBytesReadsEveryLaterFieldAsZero) {
  RawBytes block;
  block.u16(0)        // CRC over the next 5 bytes, filled below
      .u8(0x74)       // file block
      .u16(0x0400)    // a salt is announced but lies beyond the header
      .u16(7)         // header size: nothing after the common fields
      .crcAt(0);
  block.bytes.insert(block.bytes.end(), 40, 0xAB);  // the following bytes belong to no header
  int32_t size = 0;
  ArchiveReader& archive = readFirst(block.bytes, &size);
  EXPECT_EQ(size, 7);
  const BlockEntry& entry = archive.fileHeader;
  EXPECT_EQ(entry.packSize, 0u);
  EXPECT_EQ(entry.unpSize, 0u);
  EXPECT_EQ(entry.fileCrc, 0u);
  EXPECT_EQ(entry.attributes, 0u);
  EXPECT_EQ(entry.nameSize, 0u);
  EXPECT_STREQ(entry.name, "");
  for (uint8_t byte : entry.salt) EXPECT_EQ(byte, 0);
  expectTime(entry.mtime, Clock{1980, 0, 0, 0, 0, 0, 0}, "mtime");
  EXPECT_EQ(archive.nextBlockPos, firstBlock + 7);
  EXPECT_TRUE(prompts.lines.empty());
}

TEST_F(BlockHeaderTest, NameFieldLongerThan4095IsCutAndTheRestReadFromInsideIt) {
  std::string longName;
  for (int i = 0; i < 5000; i++) longName += static_cast<char>('a' + i % 26);
  EntryFields fields = storedFileFields(longName, {});
  fields.salt = Salt{1, 2, 3, 4, 5, 6, 7, 8};  // written after all 5000 bytes
  ArchiveReader& archive = readFirst(entryBlock(fields));
  const BlockEntry& entry = archive.fileHeader;
  EXPECT_EQ(entry.nameSize, 5000);
  EXPECT_EQ(std::string(entry.name), longName.substr(0, 1023));
  // The salt comes from the cursor after the first 4095 name bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.salt), 8), longName.substr(4095, 8));
  EXPECT_TRUE(prompts.lines.empty());
}

struct SizeCase {
  const char* what;
  EntryFields fields;
  uint32_t packSize, unpSize, highPackSize, highUnpSize;
  int64_t fullPackSize, fullUnpSize;
};

SizeCase sizeCase(const char* what, uint64_t pack, uint64_t unp, bool large, bool unknown, uint32_t lowPack,
                  uint32_t lowUnp, uint32_t highPack, uint32_t highUnp, int64_t fullPack, int64_t fullUnp) {
  SizeCase c{what, {}, lowPack, lowUnp, highPack, highUnp, fullPack, fullUnp};
  c.fields.name = "sized.bin";
  c.fields.packSize = pack;
  c.fields.unpSize = unp;
  c.fields.largeSizes = large;
  c.fields.unknownUnpSize = unknown;
  return c;
}

class SizeFormTest : public BlockHeaderTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeFormTest, JoinsTheSizeHalves) {
  const SizeCase& c = GetParam();
  const Block block = entryBlock(c.fields);
  ArchiveReader& archive = readFirst(block);
  const BlockEntry& entry = archive.fileHeader;
  EXPECT_EQ(entry.packSize, c.packSize) << c.what;
  EXPECT_EQ(entry.unpSize, c.unpSize) << c.what;
  EXPECT_EQ(entry.highPackSize, c.highPackSize) << c.what;
  EXPECT_EQ(entry.highUnpSize, c.highUnpSize) << c.what;
  EXPECT_EQ(entry.fullPackSize, c.fullPackSize) << c.what;
  EXPECT_EQ(entry.fullUnpSize, c.fullUnpSize) << c.what;
  EXPECT_EQ(archive.nextBlockPos, firstBlock + static_cast<int64_t>(block.header.size()) + c.fullPackSize);
  EXPECT_TRUE(prompts.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SizeFormTest,
    ::testing::Values(
        sizeCase("small", 10, 20, false, false, 10, 20, 0, 0, 10, 20),
        sizeCase("unknown size", 10, 0, false, true, 10, 0, 0, 0x7FFFFFFF, 10, 0x7FFFFFFF00000000ll),
        sizeCase("all ones with high fields is a size", 10, 0xFFFFFFFFull, true, false, 10, 0xFFFFFFFFu, 0, 0, 10,
                 0xFFFFFFFFll),
        sizeCase("above 4 GiB", 0x100000003ull, 0x200000007ull, false, false, 3, 7, 1, 2, 0x100000003ll,
                 0x200000007ll)));

struct UndecodedCase {
  const char* what;
  RawBlockFields fields;
  int32_t bytesRead;
  int64_t dataAfterHeader;
};

class UndecodedTypeTest : public BlockHeaderTest, public ::testing::WithParamInterface<UndecodedCase> {};

TEST_P(UndecodedTypeTest, IsSkippedByItsSize) {
  const UndecodedCase& c = GetParam();
  const Block block = rawBlock(c.fields);
  int32_t size = 0;
  ArchiveReader& archive = readFirst(block, &size);
  EXPECT_EQ(size, c.bytesRead) << c.what;
  EXPECT_EQ(archive.blockType, c.fields.type) << c.what;
  EXPECT_EQ(archive.nextBlockPos, firstBlock + static_cast<int64_t>(block.header.size()) + c.dataAfterHeader)
      << c.what;
  EXPECT_TRUE(prompts.lines.empty());
}

RawBlockFields raw(uint8_t type, size_t bodySize, std::optional<uint32_t> dataSize) {
  RawBlockFields fields;
  fields.type = type;
  fields.body = Bytes(bodySize, 0x5A);
  fields.dataSizeOverride = dataSize;
  return fields;
}

INSTANTIATE_TEST_SUITE_P(
    Types, UndecodedTypeTest,
    ::testing::Values(UndecodedCase{"unknown with data", raw(0x7C, 0, 1000), 11, 1000},
                      UndecodedCase{"unknown without data", raw(0x7C, 9, std::nullopt), 16, 0},
                      UndecodedCase{"old authenticity", raw(0x76, 6, std::nullopt), 13, 0},
                      UndecodedCase{"signature", raw(0x79, 6, 64), 17, 64},
                      // Only the first 13 bytes of an old comment block are read.
                      UndecodedCase{"old comment", raw(0x75, 40, std::nullopt), 13, 0}));

TEST_F(BlockHeaderTest, MainBlockFields) {
  struct Case {
    MainBlockFields fields;
    uint8_t encryptVersion;
  };
  MainBlockFields plain;
  plain.authPosHigh = 0x1234;
  plain.authPosLow = 0x89ABCDEF;
  MainBlockFields versioned = plain;
  versioned.encryptVersion = 29;
  MainBlockFields withComment = versioned;  // the version byte is not read behind an old comment
  withComment.oldComment = toBytes("an old comment");
  for (const Case& c : {Case{plain, 0}, Case{versioned, 29}, Case{withComment, 0}}) {
    ArchiveWriter writer;
    writer.begin(c.fields);
    const uint64_t fileAt = writer.addEntry(storedFileFields("f", toBytes("f")));
    ArchiveReader& archive = open(writer.bytes());
    ASSERT_TRUE(archive.checkArchive(false));
    EXPECT_EQ(archive.mainHeader.type, blockMain);
    EXPECT_EQ(archive.mainHeader.flags, mainBlock(c.fields).header[3] | mainBlock(c.fields).header[4] << 8);
    EXPECT_EQ(archive.mainHeader.authPosHigh, 0x1234);
    EXPECT_EQ(archive.mainHeader.authPosLow, 0x89ABCDEFu);
    EXPECT_EQ(archive.mainHeader.encryptVersion, c.encryptVersion);
    EXPECT_EQ(archive.nextBlockPos, static_cast<int64_t>(fileAt));
  }
  EXPECT_TRUE(prompts.lines.empty());
}

TEST_F(BlockHeaderTest, EndBlockFields) {
  struct Case {
    EndBlockFields fields;
    uint16_t flags;
    uint32_t dataCrc;
    uint16_t volumeNumber;
  };
  EndBlockFields both;
  both.nextVolume = true;
  both.dataCrc = 0xCAFEF00D;
  both.volumeNumber = 3;
  EndBlockFields numberOnly;
  numberOnly.volumeNumber = 9;
  EndBlockFields rebuilt;
  rebuilt.rebuilt = true;
  for (const Case& c : {Case{both, 0x000B, 0xCAFEF00D, 3}, Case{numberOnly, 0x0008, 0, 9}, Case{rebuilt, 0x0004, 0, 0}}) {
    int32_t size = 0;
    ArchiveReader& archive = readFirst(endBlock(c.fields), &size);
    EXPECT_EQ(archive.blockType, blockEnd);
    EXPECT_EQ(archive.endHeader.flags, c.flags);
    EXPECT_EQ(archive.endHeader.dataCrc, c.dataCrc);
    EXPECT_EQ(archive.endHeader.volumeNumber, c.volumeNumber);
    EXPECT_EQ(archive.headerCrc, archive.endHeader.crc);
  }
}

// ---- Extended times

// A file block named "t" with extended times. It also carries an old file
// comment: the CRC then ends where the reader stopped decoding, so a match
// proves that exactly the extended-time bytes were consumed.
Bytes timedBlock(uint32_t dosTime, const Bytes& extended) {
  RawBytes block;
  block.u16(0)               // CRC, filled below
      .u8(0x74)              // file block
      .u16(0x1000 | 0x0008)  // extended times, old comment
      .u16(0)                // header size, filled below
      .u32(0)                // packed size
      .u32(0)                // unpacked size
      .u8(2)                 // host system: Win32
      .u32(0)                // file CRC
      .u32(dosTime)          // modification time
      .u8(29)                // unpack version
      .u8(0x30)              // method: stored
      .u16(1)                // name size
      .u32(0x20)             // attributes
      .text("t");            // name
  append(block.bytes, extended);
  const size_t size = block.bytes.size() + 2;
  block.bytes[5] = static_cast<uint8_t>(size);
  block.bytes[6] = static_cast<uint8_t>(size >> 8);
  block.crcAt(0).text("zz");  // the old comment, outside the CRC
  return block.bytes;
}

const uint32_t baseDos = dosOf(2024, 6, 11, 9, 30, 20);
const uint32_t ctimeDos = dosOf(2001, 2, 3, 4, 5, 6);
const uint32_t atimeDos = dosOf(2010, 11, 12, 13, 14, 16);
const uint32_t arctimeDos = dosOf(1999, 12, 31, 23, 59, 58);
constexpr Clock baseClock = {2024, 6, 11, 9, 30, 20, 0};

Bytes words(uint16_t word, std::initializer_list<uint32_t> dosTimes = {}, std::initializer_list<uint8_t> tail = {}) {
  RawBytes b;
  b.u16(word);
  for (uint32_t dos : dosTimes) b.u32(dos);
  b.bytes.insert(b.bytes.end(), tail);
  return b.bytes;
}

// Groups 9, A, 8 and F: each time's bytes follow in the order of the groups.
Bytes allFourGroups() {
  RawBytes b;
  b.u16(0x9A8F)                  // mtime 9, ctime A, atime 8, arctime F
      .u8(0x11)                  // mtime: one remainder byte
      .u32(ctimeDos).u8(0x22).u8(0x33)  // ctime: its time and two remainder bytes
      .u32(atimeDos)             // atime: its time only
      .u32(arctimeDos).u8(0x44).u8(0x55).u8(0x66);  // arctime: time, (one second,) three bytes
  return b.bytes;
}

struct TimeCase {
  const char* what;
  Bytes extended;
  Clock mtime, ctime, atime, arctime;
};

class ExtendedTimeTest : public BlockHeaderTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(ExtendedTimeTest, GroupsRefineTheirTimes) {
  const TimeCase& c = GetParam();
  ArchiveReader& archive = readFirst(timedBlock(baseDos, c.extended));
  const BlockEntry& entry = archive.fileHeader;
  expectTime(entry.mtime, c.mtime, "mtime");
  expectTime(entry.ctime, c.ctime, "ctime");
  expectTime(entry.atime, c.atime, "atime");
  expectTime(entry.arctime, c.arctime, "arctime");
  EXPECT_TRUE(prompts.lines.empty()) << c.what << ": the CRC shows how far the reader read";
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ExtendedTimeTest,
    ::testing::Values(
        TimeCase{"0xC adds a second, remainder 0", words(0xC000), {2024, 6, 11, 9, 30, 21, 0}, unset, unset, unset},
        TimeCase{"0xB with three bytes", words(0xB000, {}, {0x01, 0x02, 0x03}), {2024, 6, 11, 9, 30, 20, 0x030201},
                 unset, unset, unset},
        TimeCase{"0xA: two high-order bytes", words(0xA000, {}, {0x01, 0x02}), {2024, 6, 11, 9, 30, 20, 0x020100},
                 unset, unset, unset},
        TimeCase{"0x9: one high-order byte", words(0x9000, {}, {0x05}), {2024, 6, 11, 9, 30, 20, 0x050000}, unset,
                 unset, unset},
        TimeCase{"bit 3 clear stores nothing", words(0x4747), baseClock, unset, unset, unset},
        TimeCase{"ctime reads its own time", words(0x0800, {ctimeDos}), baseClock, {2001, 2, 3, 4, 5, 6, 0}, unset,
                 unset},
        TimeCase{"atime with a second", words(0x00C0, {atimeDos}), baseClock, unset, {2010, 11, 12, 13, 14, 17, 0},
                 unset},
        TimeCase{"arctime with three bytes", words(0x000B, {arctimeDos}, {0x07, 0x08, 0x09}), baseClock, unset,
                 unset, {1999, 12, 31, 23, 59, 58, 0x090807}},
        TimeCase{"all four in order", allFourGroups(),
                 {2024, 6, 11, 9, 30, 20, 0x110000}, {2001, 2, 3, 4, 5, 6, 0x332200}, {2010, 11, 12, 13, 14, 16, 0},
                 {1999, 12, 31, 23, 59, 59, 0x665544}}));

// ---- Finishing a file entry

TEST_F(BlockHeaderTest, FileEntriesAreFinishedForTheirHost) {
  struct Case {
    const char* what;
    uint8_t hostOs, unpVer;
    uint16_t flags;
    uint32_t attributes;
    uint32_t readAttributes, normalizedAttributes;
    bool directory, volumeLabel;
  };
  const Case cases[] = {
      {"Win32 file", hostWin32, 29, 0, 0x21, 0x21, 0x21, false, false},
      {"Win32 volume label", hostWin32, 29, 0, 0x08, 0x08, 0x08, false, true},
      {"MS-DOS volume label", hostMsDos, 29, 0, 0x28, 0x28, 0x28, false, true},
      {"Unix label bit means nothing", hostUnix, 29, 0, 0x81A4 | 0x08, 0x81AC, 0x20, false, false},
      {"Unix directory", hostUnix, 29, fileDirectoryMask, 0x41ED, 0x41ED, 0x10, true, false},
      {"old version with folder attribute", hostMsDos, 15, 0, 0x10, 0x10, 0x10, true, false},
      {"host 6 file", 6, 29, 0, 0x1234, 0x20, 0x20, false, false},
      {"host 6 directory", 6, 29, fileDirectoryMask, 0x1234, 0x10, 0x10, true, false},
  };
  for (const Case& c : cases) {
    EntryFields fields = storedFileFields("entry", {});
    fields.hostOs = c.hostOs;
    fields.unpVer = c.unpVer;
    fields.flags = c.flags;
    fields.attributes = c.attributes;
    ArchiveReader& archive = readFirst(entryBlock(fields));
    EXPECT_EQ(archive.fileHeader.attributes, c.readAttributes) << c.what;
    EXPECT_EQ(archive.isDirectoryEntry(), c.directory) << c.what;
    EXPECT_EQ(archive.isVolumeLabel(), c.volumeLabel) << c.what;
    archive.normalizeAttributes();
    uint32_t normalized = archive.fileHeader.attributes;
    // Where files carry Unix modes, a Unix host's permission bits ride along
    // in the high half (unix_modes_test.cpp checks them on disk).
    if (c.hostOs == hostUnix && vek::platform::unixModeMask() != 0) {
      EXPECT_NE(normalized & vek::platform::attributeUnixModeFlag, 0u) << c.what;
      normalized &= 0xFFFFu;
    }
    EXPECT_EQ(normalized, c.normalizedAttributes) << c.what;
  }
}

TEST_F(BlockHeaderTest, SlashesBecomeBackslashesButNotInsideDoubleByteCharacters) {
  EntryFields fields = storedFileFields("dir/sub\\a\x83/b.txt", {});
  fields.wideName = u"dir/sub\\a\u30FC/b.txt";
  {
    vek::testing::SingleByteCodePage singleByte;
    ArchiveReader& archive = readFirst(entryBlock(fields));
    EXPECT_STREQ(archive.fileHeader.name, "dir\\sub\\a\x83\\b.txt");
    EXPECT_EQ(std::u16string(archive.fileHeader.wideName), u"dir\\sub\\a\u30FC\\b.txt");
  }
  vek::testing::DoubleByteCodePage doubleByte;
  ArchiveReader& archive = readFirst(entryBlock(fields));
  EXPECT_STREQ(archive.fileHeader.name, "dir\\sub\\a\x83/b.txt");
}

// ---- Walking the chain

Bytes chain(size_t undecodedBlocks) {
  ArchiveWriter writer;
  writer.begin();
  RawBlockFields undecoded;
  undecoded.type = 0x7C;
  undecoded.data = Bytes(3, 0xDD);
  for (size_t i = 0; i < undecodedBlocks; i++) writer.add(rawBlock(undecoded));
  writer.addEntry(storedSubBlockFields("ACL", toBytes("acl")));
  writer.addEntry(storedFileFields("file.txt", toBytes("text")));
  writer.addEntry(storedSubBlockFields("STM", toBytes("stream")));
  writer.end();
  writer.addEntry(storedFileFields("after-end.txt", toBytes("late")));
  return writer.bytes();
}

TEST_F(BlockHeaderTest, FindBlockStopsAtTheEndBlockUnlessItIsSought) {
  ArchiveReader& archive = open(chain(2));
  ASSERT_TRUE(archive.seekTo(firstBlock, 0));
  EXPECT_GT(archive.findBlock(blockFile), 0);
  EXPECT_STREQ(archive.fileHeader.name, "file.txt");
  archive.seekToNextBlock();
  EXPECT_EQ(archive.findBlock(blockFile), 0);  // the end block comes first
  EXPECT_EQ(archive.blockType, blockEnd);

  ASSERT_TRUE(archive.seekTo(firstBlock, 0));
  EXPECT_GT(archive.findBlock(blockEnd), 0);
  EXPECT_EQ(archive.blockType, blockEnd);
}

TEST_F(BlockHeaderTest, FindSubBlockMatchesTheExactName) {
  ArchiveReader& archive = open(chain(1));
  ASSERT_TRUE(archive.seekTo(firstBlock, 0));
  EXPECT_GT(archive.findSubBlock("STM"), 0);
  EXPECT_STREQ(archive.subHeader.name, "STM");
  EXPECT_EQ(archive.subHeader.fullPackSize, 6);

  ASSERT_TRUE(archive.seekTo(firstBlock, 0));
  EXPECT_EQ(archive.findSubBlock("ST"), 0);
  EXPECT_EQ(archive.blockType, blockEnd);
}

uint32_t clockTicks = 0;
uint32_t fastClock() { return clockTicks += 1000; }

TEST_F(BlockHeaderTest, FindBlockLetsTheInterfaceRunEvery128Blocks) {
  ArchiveReader& archive = open(chain(520));
  clockTicks = 0;
  setTickSource(fastClock);
  ASSERT_TRUE(archive.seekTo(firstBlock, 0));
  EXPECT_GT(archive.findBlock(blockFile), 0);
  // Calls after 128, 256, 384 and 512 blocks; the first only starts the clock.
  EXPECT_EQ(prompts.pumpCount, 3);
}

}  // namespace
}  // namespace vektest
