// The header vekpack writes for a file or folder, read back by the engine's
// own reader: sizes past 4 GiB in the high size fields, names beyond ASCII
// with their Unicode form, the modification time to 100 ns, attributes.
// Only headers are written, so no test needs gigabytes of data.
#include <gtest/gtest.h>

#include <string>

#include "../unit/scratch_folder.h"
#include "archive/archive_reader.h"
#include "entry_header.h"
#include "extract/file_times.h"
#include "pack/block_writer.h"
#include "platform/platform.h"

namespace {

using namespace vek;
using vek::vekpack::SourceEntry;

// The file time of a local calendar time with a remainder in 100 ns units.
uint64_t fileTimeOf(int year, int month, int day, int hour, int minute, int second, uint32_t remainder) {
  platform::CalendarTime local{year, month, day, hour, minute, second};
  uint64_t utc = 0;
  EXPECT_TRUE(platform::localTimeToFileTime(local, remainder, &utc));
  return utc;
}

// Writes signature, main block and the entry's header, then reads the header back.
void readBack(const pack::EntryFields& fields, ArchiveReader* reader, const vektest::ScratchFolder& folder) {
  pack::Bytes bytes(std::begin(pack::archiveSignature), std::end(pack::archiveSignature));
  pack::Block main = pack::mainBlock({});
  bytes.insert(bytes.end(), main.header.begin(), main.header.end());
  pack::Block entry = pack::entryBlock(fields);
  bytes.insert(bytes.end(), entry.header.begin(), entry.header.end());
  std::string path = folder.path("header.vek");
  vektest::writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(reader->openExisting(path.c_str(), nullptr));
  ASSERT_TRUE(reader->checkArchive(false));
  ASSERT_GT(reader->readBlockHeader(), 0);
  ASSERT_EQ(reader->blockType, blockFile);
  EXPECT_FALSE(reader->brokenHeader);
}

TEST(VekpackEntryHeader, CarriesSizesAbove4GiBInTheHighFields) {
  vektest::ScratchFolder folder;
  for (bool encrypted : {false, true}) {
    SourceEntry source;
    source.archiveName = "big/disk.img";
    source.size = (5ull << 30) + 3;
    source.attributes = platform::attributeArchive;
    source.modified = fileTimeOf(2023, 2, 1, 12, 0, 0, 0);
    std::optional<pack::Salt> salt;
    if (encrypted) salt = pack::Salt{1, 2, 3, 4, 5, 6, 7, 8};
    pack::EntryFields fields;
    std::string problem;
    ASSERT_TRUE(vekpack::makeEntryFields(source, salt, &fields, &problem)) << problem;

    ArchiveReader reader;
    readBack(fields, &reader, folder);
    const BlockEntry& entry = reader.fileHeader;
    EXPECT_NE(entry.flags & fileLargeSizes, 0);
    EXPECT_EQ(entry.fullUnpSize, static_cast<int64_t>(source.size));
    EXPECT_EQ(entry.highUnpSize, 1u);
    EXPECT_EQ(entry.unpSize, (1u << 30) + 3);
    // Encrypted data fills its last 16-byte block.
    EXPECT_EQ(entry.fullPackSize, static_cast<int64_t>(encrypted ? (5ull << 30) + 16 : source.size));
    EXPECT_EQ((entry.flags & fileEncrypted) != 0, encrypted);
    EXPECT_STREQ(entry.name, "big\\disk.img");
    // The next block is found behind the data the header announces.
    EXPECT_EQ(reader.nextBlockPos, reader.currentBlockPos + entry.headSize + entry.fullPackSize);
  }
}

TEST(VekpackEntryHeader, KeepsNamesTimesAndAttributesAsTheReaderSeesThem) {
  vektest::ScratchFolder folder;
  SourceEntry source;
  source.archiveName = "Café/Ωmega 😀.txt";
  source.size = 10;
  source.attributes = platform::attributeArchive | platform::attributeReadOnly | platform::attributeUnixModeFlag |
                      (0644u << 16);
  // An odd second and a remainder that needs all three bytes.
  source.modified = fileTimeOf(2030, 7, 9, 12, 13, 15, 1234567);
  pack::EntryFields fields;
  std::string problem;
  ASSERT_TRUE(vekpack::makeEntryFields(source, std::nullopt, &fields, &problem)) << problem;

  ArchiveReader reader;
  readBack(fields, &reader, folder);
  const BlockEntry& entry = reader.fileHeader;
  EXPECT_NE(entry.flags & fileUnicodeName, 0);
  EXPECT_EQ(std::u16string(entry.wideName), u"Café\\Ωmega 😀.txt");
  // The narrow name is in the OEM code page: é is 0x82 there, Ω is 0xEA, the emoji has no byte.
  EXPECT_STREQ(entry.name, "Caf\x82\\\xEAmega ?.txt");
  // A scan that found a Unix mode records it whole, as a Unix host does.
  EXPECT_EQ(entry.hostOs, hostUnix);
  EXPECT_EQ(entry.attributes, 0100644u);
  EXPECT_EQ(entry.method, methodStored);
  EXPECT_EQ(entry.unpVer, 36);

  uint64_t restored = 0;
  ASSERT_TRUE(timeToFileTime(entry.mtime, &restored));
  EXPECT_EQ(restored, source.modified);
}

TEST(VekpackEntryHeader, FolderEntriesCarryTheDirectoryBits) {
  vektest::ScratchFolder folder;
  SourceEntry source;
  source.archiveName = "docs/empty";
  source.isDirectory = true;
  source.attributes = platform::attributeDirectory;
  source.modified = fileTimeOf(2001, 1, 2, 12, 0, 0, 0);
  pack::EntryFields fields;
  std::string problem;
  ASSERT_TRUE(vekpack::makeEntryFields(source, std::nullopt, &fields, &problem)) << problem;
  ArchiveReader reader;
  readBack(fields, &reader, folder);
  EXPECT_TRUE(reader.isDirectoryEntry());
  EXPECT_EQ(reader.fileHeader.attributes, platform::attributeDirectory);
  EXPECT_EQ(reader.fileHeader.fullPackSize, 0);

  // With a mode, the folder type bits and the permissions, set-group-id kept.
  source.attributes = platform::attributeDirectory | platform::attributeUnixModeFlag | (02750u << 16);
  ASSERT_TRUE(vekpack::makeEntryFields(source, std::nullopt, &fields, &problem)) << problem;
  ArchiveReader withMode;
  readBack(fields, &withMode, folder);
  EXPECT_TRUE(withMode.isDirectoryEntry());
  EXPECT_EQ(withMode.fileHeader.hostOs, hostUnix);
  EXPECT_EQ(withMode.fileHeader.attributes, 042750u);
}

// A scan without Unix modes (the Windows build's) stores the Windows
// attributes the user sets, as a Win32 host: the archive bit as the file has
// it, and nothing the file system derives (compressed, reparse point).
TEST(VekpackEntryHeader, WindowsAttributesAreStoredAsTheFileHasThem) {
  constexpr uint32_t compressed = 0x800;
  const struct {
    uint32_t scanned;
    uint32_t stored;
  } cases[] = {
      {platform::attributeArchive, platform::attributeArchive},
      {0, 0},
      {platform::attributeHidden | platform::attributeArchive, platform::attributeHidden | platform::attributeArchive},
      {platform::attributeReadOnly | platform::attributeSystem, platform::attributeReadOnly | platform::attributeSystem},
      {platform::attributeReadOnly | compressed | platform::attributeReparsePoint, platform::attributeReadOnly},
  };
  vektest::ScratchFolder folder;
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.scanned);
    SourceEntry source;
    source.archiveName = "docs/file.txt";
    source.attributes = entry.scanned;
    source.modified = fileTimeOf(2001, 1, 2, 12, 0, 0, 0);
    pack::EntryFields fields;
    std::string problem;
    ASSERT_TRUE(vekpack::makeEntryFields(source, std::nullopt, &fields, &problem)) << problem;
    ArchiveReader reader;
    readBack(fields, &reader, folder);
    EXPECT_EQ(reader.fileHeader.hostOs, hostWin32);
    EXPECT_EQ(reader.fileHeader.attributes, entry.stored);
    EXPECT_FALSE(reader.isDirectoryEntry());
  }
}

TEST(VekpackEntryHeader, RefusesNamesTheReaderWouldCut) {
  SourceEntry source;
  source.archiveName = std::string(1024, 'n');
  pack::EntryFields fields;
  std::string problem;
  EXPECT_FALSE(vekpack::makeEntryFields(source, std::nullopt, &fields, &problem));
  EXPECT_NE(problem.find("too long"), std::string::npos);
  source.archiveName = std::string(1023, 'n');
  EXPECT_TRUE(vekpack::makeEntryFields(source, std::nullopt, &fields, &problem)) << problem;
}

}  // namespace
