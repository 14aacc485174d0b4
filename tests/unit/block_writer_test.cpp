// The packer's block writer: the compact Unicode name encoder and the UTF-8
// writer, extended-time bytes, every field of every block kind read back by
// the engine's reader, the CRC helpers for hand-made faults, AES-CBC and the
// key of encrypted data, the file and memory outputs, and the self-extractor
// assembly.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/unicode_names.h"
#include "archive_fixture.h"
#include "crypt/key_derivation.h"
#include "pack/sfx_assembly.h"
#include "pack/wide_name_encoder.h"

namespace vektest {
namespace {

using namespace vek;
using namespace vek::pack;

// ---- Unicode names

struct EncoderCase {
  const char* what;
  std::string narrow;
  std::u16string wide;
  Bytes expected;
};

class WideNameEncoderTest : public ::testing::TestWithParam<EncoderCase> {};

// Compares the whole encoder output byte for byte, so any change in which code is chosen for a
// unit, or in how runs are split, fails a case even when the result would still decode.
TEST_P(WideNameEncoderTest, WritesTheCheapestCodes) {
  const EncoderCase& c = GetParam();
  EXPECT_EQ(encodeWideName(c.narrow, c.wide), c.expected) << c.what;
}

// Each expected vector starts with the shared high byte, then flag bytes whose two-bit codes are
// read from the top bits down: 0xC0 is code 3 alone, and 0x60 is code 1 then code 2. A run's count
// byte stores its length minus two, so 127 and 69 give runs of 129 and 71 units. In the corrected
// run, 0x81 keeps the length count 1 in its low bits and sets its top bit, which is followed by
// the 0x90 correction byte.
INSTANTIATE_TEST_SUITE_P(
    Codes, WideNameEncoderTest,
    ::testing::Values(
        // high byte 0, one flag byte with code 3, run count 1 (three units)
        EncoderCase{"name equal to its narrow form", "abc", u"abc", {0x00, 0xC0, 0x01}},
        // runs of 129 and 71 units
        EncoderCase{"long ASCII name", std::string(200, 'n'), std::u16string(200, u'n'), {0x00, 0xF0, 127, 69}},
        // a single unit is cheaper as code 0 than as a run
        EncoderCase{"one letter", "a", u"a", {0x00, 0x00, 'a'}},
        // narrow bytes in code page 866 plus 0x90 give the Cyrillic letters under high byte 4
        EncoderCase{"corrected run", "\x8F\x90\x88", u"\u041F\u0420\u0418", {0x04, 0xC0, 0x81, 0x90}},
        // the shared high byte serves one unit (code 1), the other needs both bytes (code 2)
        EncoderCase{"codes 1 and 2", "??", u"\u4E2D\u6587", {0x4E, 0x60, 0x2D, 0x87, 0x65}}));

TEST(WideNameRoundTripTest, DecoderGivesBackEveryName) {
  const std::pair<std::string, std::u16string> names[] = {
      {"a?b.txt", u"a\u4E2Db.txt"},
      {"\x8F\x90\x88\x88-\x8F.doc", u"\u041F\u0420\u0418\u0418-\u041F.doc"},
      {"", u"\u00E9t\u00E9"},
      {"emoji??.png", u"emoji\U0001F600.png"},
      {std::string(1023, 'x'), std::u16string(1023, u'x')},
      {std::string(600, 'k'), std::u16string(300, u'k') + std::u16string(300, u'\u043A')},
  };
  for (const auto& [narrow, wide] : names) {
    Bytes field(narrow.begin(), narrow.end());
    field.push_back(0);
    append(field, encodeWideName(narrow, wide));
    WideChar output[1024];
    // The third argument, the narrow size plus its terminator, is where the encoded data starts
    // inside the field. The last argument caps the output at the size of the buffer.
    decodeEncodedWideName(field.data(), field.size(), narrow.size() + 1, output, 1024);
    EXPECT_EQ(std::u16string(output), wide) << narrow;
  }
}

// The surrogate pair for U+1F600 must become one four-byte sequence, not two three-byte sequences,
// one for each half.
TEST(Utf8WriterTest, WritesPairsAsOneCodePoint) {
  EXPECT_EQ(utf16ToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// ---- Extended times

TEST(ExtendedTimeWriterTest, RemainderBytesAreTheHighOrderBytes) {
  // Only mtime and arctime are stored. The expected tail shows mtime writing no time of its own,
  // only its three remainder bytes low first, while arctime writes its four-byte time
  // little-endian. For arctime, only the top byte 0x05 of 0x050000 is kept.
  EntryFields fields;
  fields.name = "t";
  fields.times = ExtendedTimes{};
  fields.times->mtime = ExtendedTime{true, 0, false, 3, 0x030201};
  fields.times->arctime = ExtendedTime{true, 0x11223344, true, 1, 0x050000};
  const Bytes header = entryBlock(fields).header;
  // Word 0xB00D, mtime's three bytes, arctime's time and its one byte.
  const Bytes tail(header.end() - 10, header.end());
  EXPECT_EQ(tail, (Bytes{0x0D, 0xB0, 0x01, 0x02, 0x03, 0x44, 0x33, 0x22, 0x11, 0x05}));
}

// The count drops zero low bytes and keeps the high ones: 0x050000 needs one byte and 0x020100
// needs two. 0x000001 needs all three because its only set byte is the lowest. A zero remainder
// still counts as stored, with the add-second flag kept.
TEST(ExtendedTimeWriterTest, ChoosesAsFewBytesAsKeepTheRemainder) {
  struct Case {
    uint32_t remainder;
    uint8_t bytes;
  };
  for (const Case c : {Case{0, 0}, Case{0x050000, 1}, Case{0x020100, 2}, Case{0x030201, 3}, Case{0x000001, 3}}) {
    const ExtendedTime t = extendedTime(0x12345678, true, c.remainder);
    EXPECT_TRUE(t.stored);
    EXPECT_TRUE(t.addSecond);
    EXPECT_EQ(t.remainderBytes, c.bytes) << c.remainder;
  }
}

// ---- Every field read back

class WriterRoundTripTest : public ArchiveTest {
 protected:
  // Builds the archive start followed by the block, so the block begins at offset 20. The header
  // length the reader reports must equal the written header's size. The returned reader belongs to
  // the fixture, so the reference stays valid for the rest of the test.
  ArchiveReader& readBack(const Block& block) {
    Bytes image = archiveStart();
    append(image, block);
    ArchiveReader& archive = open(image);
    EXPECT_TRUE(archive.seekTo(20, 0));
    EXPECT_EQ(archive.readBlockHeader(), static_cast<int32_t>(block.header.size()));
    return archive;
  }
};

// The expected flags add what the writer derives from the fields: fileLargeSizes for sizes above
// 32 bits, plus the Unicode-name, salt and extended-time flags. DOS times keep only even seconds,
// so an add-second flag turns mtime's 12 into 13 and arctime's 14 into 15. ctime has no such flag
// and stays at 6.
TEST_F(WriterRoundTripTest, FileBlockFields) {
  const uint32_t modified = dosOf(2023, 5, 17, 8, 45, 12);
  EntryFields fields;
  fields.flags = fileSplitBefore | fileSplitAfter | fileEncrypted | fileSolid | fileOldVersion;
  fields.packSize = 0x500000010ull;
  fields.unpSize = 0x600000020ull;
  fields.hostOs = hostWin32;
  fields.fileCrc = 0xDEADBEEF;
  fields.dosTime = modified;
  fields.unpVer = 36;
  fields.method = 0x33;
  fields.name = "folder\\\x8F\x90\x88.txt";
  fields.wideName = u"folder\\\u041F\u0420\u0418.txt";
  fields.attributes = 0x27;
  fields.salt = Salt{9, 8, 7, 6, 5, 4, 3, 2};
  fields.times = ExtendedTimes{extendedTime(modified, true, 0x123456), extendedTime(dosOf(2020, 1, 2, 3, 4, 6), false, 0),
                             extendedTime(dosOf(2021, 7, 8, 9, 10, 12), false, 0x770000),
                             extendedTime(dosOf(2022, 10, 11, 12, 13, 14), true, 0x008800)};
  ArchiveReader& archive = readBack(entryBlock(fields));
  const BlockEntry& entry = archive.fileHeader;
  EXPECT_EQ(archive.blockType, blockFile);
  EXPECT_EQ(entry.flags, fields.flags | fileLargeSizes | fileUnicodeName | fileSalt | fileExtendedTime);
  EXPECT_EQ(entry.fullPackSize, 0x500000010ll);
  EXPECT_EQ(entry.fullUnpSize, 0x600000020ll);
  EXPECT_EQ(entry.hostOs, hostWin32);
  EXPECT_EQ(entry.fileCrc, 0xDEADBEEFu);
  EXPECT_EQ(entry.dosTime, modified);
  EXPECT_EQ(entry.unpVer, 36);
  EXPECT_EQ(entry.method, 0x33);
  EXPECT_STREQ(entry.name, "folder\\\x8F\x90\x88.txt");
  EXPECT_EQ(std::u16string(entry.wideName), u"folder\\\u041F\u0420\u0418.txt");
  EXPECT_EQ(entry.attributes, 0x27u);
  EXPECT_EQ(Bytes(entry.salt, entry.salt + 8), Bytes(fields.salt->begin(), fields.salt->end()));
  expectTime(entry.mtime, {2023, 5, 17, 8, 45, 13, 0x123456}, "mtime");
  expectTime(entry.ctime, {2020, 1, 2, 3, 4, 6, 0}, "ctime");
  expectTime(entry.atime, {2021, 7, 8, 9, 10, 12, 0x770000}, "atime");
  expectTime(entry.arctime, {2022, 10, 11, 12, 13, 15, 0x008800}, "arctime");
  // The CRC the reader computes over the header must match the stored one. If the writer's CRC
  // covered a different span, this check would catch it even without a prompt.
  EXPECT_EQ(archive.headerCrc, entry.crc);
  EXPECT_TRUE(prompts.lines.empty());
}

// The stream name and subData sit inside the header. The 15 bytes of "stream contents" follow it
// as data, so the next block starts 15 bytes past the header.
TEST_F(WriterRoundTripTest, SubBlockCarriesDataInsideAndAfterItsHeader) {
  EntryFields fields = storedSubBlockFields("STM", toBytes("stream contents"), 0x0001);
  fields.subData = toBytes(":Zone.Identifier");
  fields.salt = Salt{1, 1, 2, 3, 5, 8, 13, 21};
  const Block block = entryBlock(fields);
  ArchiveReader& archive = readBack(block);
  const BlockEntry& entry = archive.subHeader;
  EXPECT_EQ(archive.blockType, blockSub);
  EXPECT_STREQ(entry.name, "STM");
  EXPECT_EQ(Bytes(entry.data.data(), entry.data.data() + entry.data.size()), fields.subData);
  EXPECT_EQ(entry.attributes, 1u);
  EXPECT_EQ(entry.salt[7], 21);
  EXPECT_EQ(entry.fullPackSize, 15);
  EXPECT_EQ(archive.nextBlockPos, 20 + static_cast<int64_t>(block.header.size()) + 15);
  EXPECT_TRUE(prompts.lines.empty());
}

// The stored CRC differs from the one computed over the whole header, yet no prompt appears, so
// the reader accepts it. The comment is counted in the header size, since only the 3 data bytes
// lie between the header and the next block.
TEST_F(WriterRoundTripTest, OldFileCommentStaysOutsideTheCrc) {
  EntryFields fields = storedFileFields("commented.txt", toBytes("abc"));
  fields.oldComment = toBytes("an old comment of the file");
  const Block block = entryBlock(fields);
  ArchiveReader& archive = readBack(block);
  EXPECT_NE(archive.fileHeader.flags & fileOldComment, 0);
  EXPECT_NE(archive.headerCrc, archive.fileHeader.crc);  // the whole header is not what the CRC covers
  EXPECT_TRUE(prompts.lines.empty());
  EXPECT_EQ(archive.nextBlockPos, 20 + static_cast<int64_t>(block.header.size()) + 3);
}

// refreshCrc must be called after any hand edit of the header; otherwise the reader reports it
// corrupt, which is exactly what corruptCrc provokes in the second half.
TEST_F(WriterRoundTripTest, PatchedBlocksKeepOrLoseTheirCrcOnRequest) {
  Block block = entryBlock(storedFileFields("patched.txt", toBytes("x")));
  block.header[28] = 0x01;  // attributes: read-only instead of archive
  refreshCrc(block);
  EXPECT_EQ(readBack(block).fileHeader.attributes, 0x01u);
  EXPECT_TRUE(prompts.lines.empty());

  corruptCrc(block);
  readBack(block);
  EXPECT_EQ(errorLines(), std::vector<std::string>{"The file \"patched.txt\" header is corrupt"});
}

// header[3] is the low byte of the little-endian flags that follow the two-byte CRC and the type
// byte. The raw header size of 11 is 2 bytes of CRC, then 1 of type, 2 of flags, 2 of size and 4
// of data size.
TEST(BlockWriterTest, DirectoryAndRawBlocksHaveTheirFixedForms) {
  const Block directory = entryBlock(directoryFields("folder"));
  EXPECT_EQ(directory.header[3] & fileDirectoryMask, fileDirectoryMask);
  EXPECT_EQ(directory.header[28], 0x10);
  EXPECT_TRUE(directory.data.empty());

  RawBlockFields fields;
  fields.type = 0x7C;
  fields.data = Bytes(5, 0xEE);
  const Block raw = rawBlock(fields);
  // CRC, type, flags 0x8000, size 11, data size 5
  EXPECT_EQ(Bytes(raw.header.begin() + 2, raw.header.end()), (Bytes{0x7C, 0x00, 0x80, 11, 0, 5, 0, 0, 0}));
  EXPECT_EQ(raw.data, Bytes(5, 0xEE));
}

// ---- Encryption

TEST(EncryptionWriterTest, CbcWithZeroVectorMatchesTheFips197Example) {
  DerivedKey key;
  for (int i = 0; i < 16; i++) key.key[i] = static_cast<uint8_t>(i);
  const Bytes plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(encryptCbc(plain, key), (Bytes{0x69, 0xC4, 0xE0, 0xD8, 0x6A, 0x7B, 0x04, 0x30, 0xD8, 0xCD, 0xB7,
                                           0x80, 0x70, 0xB4, 0xC5, 0x5A}));
  EXPECT_EQ(encryptCbc(Bytes(17, 1), key).size(), 32u);
}

// The 45-byte text pads to 48. The reader derives its own key from the same password and salt and
// decrypts in place, and the resize drops the padding before the compare.
TEST(EncryptionWriterTest, EncryptedDataDecryptsWithTheReadersKey) {
  const Salt salt = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  const Bytes plain = toBytes("data that the packer encrypted for the reader");
  Bytes sealed = encryptData(plain, "correct horse", &salt, true);
  ASSERT_EQ(sealed.size(), 48u);
  EXPECT_NE(Bytes(sealed.begin(), sealed.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
  AesContext context{};
  deriveKey(&context, "correct horse", salt.data(), true, false);
  EXPECT_EQ(aesDecryptCbc(&context, sealed.data(), static_cast<int>(sealed.size())), 48);
  sealed.resize(plain.size());
  EXPECT_EQ(sealed, plain);
}

// ---- Outputs

TEST(ArchiveWriterTest, FileAndMemoryOutputsAreTheSame) {
  ScratchFolder scratch;
  auto write = [](ArchiveWriter& writer) {
    std::vector<uint64_t> positions;
    writer.writeRaw(Bytes(33, 'i'));
    positions.push_back(writer.begin());
    positions.push_back(writer.addEntry(storedFileFields("a", toBytes("alpha"))));
    positions.push_back(writer.addEntry(directoryFields("d")));
    positions.push_back(writer.end());
    positions.push_back(writer.position());
    return positions;
  };
  ArchiveWriter memory;
  const std::vector<uint64_t> inMemory = write(memory);
  ArchiveWriter file;
  ASSERT_TRUE(file.openFile(scratch.path("out.vek")));
  EXPECT_EQ(write(file), inMemory);
  ASSERT_TRUE(file.close());
  EXPECT_EQ(readWholeFile(scratch.path("out.vek")), std::string(memory.bytes().begin(), memory.bytes().end()));
  EXPECT_EQ(inMemory[0], 40u);                    // the main block, behind image and signature
  EXPECT_EQ(inMemory[1], 53u);                    // the first file, behind the 13-byte main block
  EXPECT_EQ(inMemory.back(), memory.bytes().size());
}

// ---- Self-extractor assembly

class SfxAssemblyTest : public ArchiveTest {};

// The layout is the module, then the language text with one terminating zero, then the archive.
// The reader must find the archive by searching past both, and sfxOffset reports where it starts.
// The assembled file must also be executable with mode 0755.
TEST_F(SfxAssemblyTest, ModuleLanguageBlockAndArchiveFollowEachOther) {
  const Bytes module(5000, 'M');
  const std::string language = "***messages***\r\n28968711=\"Schliessen\"\r\n";
  ArchiveWriter writer;
  writer.begin();
  writer.addEntry(storedFileFields("inside.txt", toBytes("in the sfx")));
  writer.end();
  writeWholeFile(scratch.path("module.bin"), std::string(module.begin(), module.end()));
  ASSERT_TRUE(writer.saveTo(scratch.path("archive.vek")));

  std::string error;
  const std::string output = scratch.path("setup.run");
  ASSERT_TRUE(assembleSfxFile(scratch.path("module.bin"), &language, scratch.path("archive.vek"), output, &error))
      << error;
  const auto permissions = std::filesystem::status(output).permissions();
  EXPECT_EQ(permissions & std::filesystem::perms::all, static_cast<std::filesystem::perms>(0755));

  const std::string image = readWholeFile(output);
  EXPECT_EQ(image.substr(0, 5000), std::string(5000, 'M'));
  EXPECT_EQ(image.substr(5000, language.size() + 1), language + std::string(1, '\0'));
  reader = std::make_unique<ArchiveReader>();
  ASSERT_TRUE(reader->openExisting(output.c_str(), nullptr));
  ASSERT_TRUE(reader->checkArchive(false));
  EXPECT_EQ(reader->sfxOffset, 5000 + language.size() + 1);
  ASSERT_GT(reader->readBlockHeader(), 0);
  EXPECT_STREQ(reader->fileHeader.name, "inside.txt");
}

// An error message is expected exactly when a case is refused. The two module sizes mark the edge
// of the range searched for the archive: starting at 524272 is accepted, one byte later is not. A
// six-byte signature prefix in the module is accepted only when no language block follows it.
TEST(SfxAssemblyRefusalTest, PartsThatWouldHideTheArchiveOrTheLanguageBlock) {
  ArchiveWriter writer;
  writer.begin();
  writer.end();
  const Bytes archive = writer.bytes();
  const std::string language = "***messages***\r\n";
  Bytes withSignature(100, 'M');
  withSignature.insert(withSignature.begin() + 50, archiveSignature, archiveSignature + 7);
  Bytes withPrefix(100, 'M');
  withPrefix.insert(withPrefix.begin() + 50, archiveSignature, archiveSignature + 6);
  const std::string unmarked = "messages\r\n";
  const std::string withZero = std::string("***messages***\r\n\0", 17);

  struct Case {
    const char* what;
    Bytes module;
    const std::string* language;
    Bytes archive;
    bool accepted;
  };
  const Case cases[] = {
      {"plain module", Bytes(100, 'M'), nullptr, archive, true},
      {"module holding the signature", withSignature, nullptr, archive, false},
      {"signature start without a language block", withPrefix, nullptr, archive, true},
      {"signature start before a language block", withPrefix, &language, archive, false},
      {"language block without its marker", Bytes(100, 'M'), &unmarked, archive, false},
      {"language block with a zero byte", Bytes(100, 'M'), &withZero, archive, false},
      {"archive starts at the last searched offset", Bytes(524272, 'M'), nullptr, archive, true},
      {"archive starts one byte later", Bytes(524273, 'M'), nullptr, archive, false},
      {"archive of another format", Bytes(100, 'M'), nullptr, toBytes("PK\x03\x04"), false},
  };
  for (const Case& c : cases) {
    Bytes image;
    std::string error;
    EXPECT_EQ(assembleSfxImage(c.module, c.language, c.archive, &image, &error), c.accepted) << c.what;
    EXPECT_EQ(error.empty(), c.accepted) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace vektest
