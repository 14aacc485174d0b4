// ArchiveReader opening: where the signature is found (and where it is not),
// archives behind a program image, damaged main blocks, the look-ahead for a
// comment sub-block, encrypted headers with right, wrong and refused
// passwords, and the module image that must never hold the signature.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "archive_fixture.h"
#include "startup/ui_prompts.h"

namespace vektest {
namespace {

using namespace vek;
using namespace vek::pack;

// Signature, main block, one stored file and an end block.
Bytes smallArchive(const MainBlockFields& main = {}) {
  // Begins with the signature and a main block built from the given fields, then one stored file
  // and an end block. Several tests reuse this image as a known-good archive.
  ArchiveWriter writer;
  writer.begin(main);
  writer.addEntry(storedFileFields("hello.txt", toBytes("hello, world")));
  writer.end();
  return writer.bytes();
}

// Filler that pushes the archive to a chosen offset. The filler is all 'x', so it can never start
// a false signature match.
Bytes junk(size_t count) { return Bytes(count, 'x'); }

// ---- Where the signature is found

struct SignatureCase {
  // Number of filler bytes placed before the archive. The archive's signature starts at this
  // offset.
  size_t offset;
  // Whether checkArchive(false) should find the archive at that offset.
  bool found;
};

class SignatureOffsetTest : public ArchiveTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureOffsetTest, FindsTheArchiveOnlyInTheSearchedRange) {
  const SignatureCase c = GetParam();
  Bytes image = junk(c.offset);
  append(image, smallArchive());
  ArchiveReader& archive = open(image);

  // The check must succeed or fail silently. A missed archive adds no error line.
  ASSERT_EQ(archive.checkArchive(false), c.found);
  EXPECT_TRUE(errorLines().empty());
  if (!c.found) return;
  // sfxOffset is where the signature starts, counted from the start of the file.
  EXPECT_EQ(archive.sfxOffset, c.offset);
  // The main block is described, and the file stands right behind it.
  EXPECT_EQ(archive.currentBlockPos, static_cast<int64_t>(c.offset + 7));
  // The signature is 7 bytes and the main block 13, so the file block starts 20 bytes past the
  // offset. With offset 1000, it starts at 1020.
  EXPECT_EQ(archive.nextBlockPos, static_cast<int64_t>(c.offset + 20));
  EXPECT_EQ(archive.currentPosition(), static_cast<int64_t>(c.offset + 20));
  ASSERT_GT(archive.readBlockHeader(), 0);
  EXPECT_EQ(archive.blockType, blockFile);
  EXPECT_STREQ(archive.fileHeader.name, "hello.txt");
}

// The cases mark the search's edges. Offsets 1, 3 and 6 are not found, while 0 and 7 are. The
// largest accepted offset is 524272, and one byte further is already outside the range.
INSTANTIATE_TEST_SUITE_P(Offsets, SignatureOffsetTest,
                         ::testing::Values(SignatureCase{0, true}, SignatureCase{1, false}, SignatureCase{3, false},
                                           SignatureCase{6, false}, SignatureCase{7, true},
                                           SignatureCase{1000, true}, SignatureCase{524272, true},
                                           SignatureCase{524273, false}));

// Each false start must be abandoned and the search resumed from the following bytes. The real
// archive then begins at 20 + 7 + 7 + 2 = 36.
TEST_F(ArchiveTest, PassesOverSignatureStartsThatDoNotContinue) {
  Bytes image = junk(20);
  append(image, toBytes(std::string("Vek!\x1A\x07\x01", 7)));  // wrong last byte
  append(image, toBytes("Vek!xyz"));
  append(image, toBytes("Ve"));
  append(image, smallArchive());
  ArchiveReader& archive = open(image);
  ASSERT_TRUE(archive.checkArchive(false));
  EXPECT_EQ(archive.sfxOffset, 20u + 7 + 7 + 2);
}

// Positions reported for blocks are absolute file offsets, not offsets from the signature.
TEST_F(ArchiveTest, ArchiveBehindProgramImageCountsPositionsFromFileStart) {
  std::mt19937 random(20240611);
  Bytes image(100 * 1024);
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(random() % 0x56);  // never the signature's first byte
  ArchiveWriter writer;
  // writeRaw places the 100 KiB image ahead of the signature, so the archive starts at 102400.
  writer.writeRaw(image);
  writer.begin();
  // addEntry returns the absolute position of the block it writes.
  const uint64_t fileAt = writer.addEntry(storedFileFields("setup.exe", toBytes("MZ program bytes")));
  writer.end();

  ArchiveReader& archive = open(writer.bytes());
  ASSERT_TRUE(archive.checkArchive(false));
  EXPECT_EQ(archive.sfxOffset, 100u * 1024);
  ASSERT_GT(archive.readBlockHeader(), 0);
  EXPECT_EQ(archive.currentBlockPos, static_cast<int64_t>(fileAt));
  // The data of the file lies just before the next block.
  ASSERT_TRUE(archive.seekTo(archive.nextBlockPos - archive.fileHeader.fullPackSize, 0));
  // One byte more than the 16 read, and zero-filled, so the read text is terminated for
  // EXPECT_STREQ.
  char data[17] = {};
  EXPECT_EQ(archive.readBlock(data, 16), 16);
  EXPECT_STREQ(data, "MZ program bytes");
}

TEST_F(ArchiveTest, FilesTooShortOrWithoutMainBlockAreNotArchives) {
  // The first image is shorter than the signature. The second is a signature with nothing after
  // it. Both must be rejected even by the check that tolerates a damaged main block.
  for (const Bytes& image : {toBytes("Vek!"), Bytes(archiveSignature, archiveSignature + 7)}) {
    ArchiveReader& archive = open(image);
    EXPECT_FALSE(archive.checkArchive(true));
  }
  // Rejecting these is silent: no error line and no stored error code.
  EXPECT_TRUE(prompts.lines.empty());
  EXPECT_EQ(storedErrorCode(), 0);
}

// ---- The main block

TEST_F(ArchiveTest, DamagedMainBlockIsReportedAndFailsOnlyTheStrictCheck) {
  // The image is a signature, a main block with a spoiled CRC, an intact file block and an end
  // block.
  Bytes image(archiveSignature, archiveSignature + 7);
  Block main = mainBlock({});
  corruptCrc(main);
  append(image, main);
  append(image, entryBlock(storedFileFields("kept.txt", toBytes("data"))));
  append(image, endBlock({}));

  ArchiveReader& lenient = open(image);
  // With true, a bad main-block CRC is reported but accepted, and reading continues to the file
  // behind it.
  ASSERT_TRUE(lenient.checkArchive(true));
  EXPECT_EQ(errorLines(), std::vector<std::string>{"The archive header is corrupt"});
  ASSERT_GT(lenient.readBlockHeader(), 0);
  EXPECT_STREQ(lenient.fileHeader.name, "kept.txt");

  prompts.lines.clear();
  // With false, the same damage fails the check, with the same single line.
  EXPECT_FALSE(open(image).checkArchive(false));
  EXPECT_EQ(errorLines(), std::vector<std::string>{"The archive header is corrupt"});

  prompts.lines.clear();
  ArchiveReader separate;
  // openAndCheck opens the fixture's file itself. On failure it adds the unknown-format line to
  // the corruption line and leaves the reader closed.
  EXPECT_FALSE(separate.openAndCheck(path.c_str(), nullptr));
  EXPECT_EQ(errorLines(), (std::vector<std::string>{"The archive header is corrupt",
                                                    "The archive is either in unknown format or damaged"}));
  EXPECT_FALSE(separate.isOpen());
}

TEST_F(ArchiveTest, OpenAndCheckReportsFilesThatAreNoArchive) {
  ArchiveReader archive;
  // A path that does not exist, so opening fails before any check.
  const std::string missing = scratch.path("missing.vek");
  EXPECT_FALSE(archive.openAndCheck(missing.c_str(), nullptr));
  EXPECT_EQ(errorLines(), std::vector<std::string>{"Cannot open " + missing});

  prompts.lines.clear();
  const std::string plain = scratch.path("plain.txt");
  writeWholeFile(plain, "just some text, no archive in here");
  EXPECT_FALSE(archive.openAndCheck(plain.c_str(), nullptr));
  EXPECT_EQ(errorLines(), std::vector<std::string>{"The archive is either in unknown format or damaged"});
  EXPECT_FALSE(archive.isOpen());

  prompts.lines.clear();
  // The same reader is reused on the rewritten file. A failed openAndCheck does not keep the
  // reader from opening a valid archive afterwards.
  writeWholeFile(plain, [] {
    Bytes image = smallArchive();
    return std::string(image.begin(), image.end());
  }());
  EXPECT_TRUE(archive.openAndCheck(plain.c_str(), nullptr));
  EXPECT_TRUE(prompts.lines.empty());
}

TEST_F(ArchiveTest, FlagsComeFromTheMainBlock) {
  MainBlockFields main;
  // Three flags are set together to show they reach the reader unchanged.
  main.flags = mainSolid | mainVolume | mainNewNumbering;
  ArchiveReader& archive = openChecked(smallArchive(main));
  EXPECT_TRUE(archive.isSolid);
  // No comment flag is set and no comment block is present, so hasComment stays false.
  EXPECT_FALSE(archive.hasComment);
  EXPECT_FALSE(archive.headersEncrypted);
  EXPECT_EQ(archive.mainHeader.flags, main.flags);
}

// A version above 36 fails the check without any error line but stores codeWarning.
TEST_F(ArchiveTest, EncryptionVersionAboveThirtySixIsRefusedSilently) {
  MainBlockFields main;
  main.encryptVersion = 37;
  EXPECT_FALSE(open(smallArchive(main)).checkArchive(true));
  EXPECT_EQ(storedErrorCode(), codeWarning);
  EXPECT_TRUE(prompts.lines.empty());

  // 36 is the highest version still accepted.
  main.encryptVersion = 36;
  EXPECT_TRUE(open(smallArchive(main)).checkArchive(true));
}

// ---- Looking ahead for a comment

struct CommentCase {
  // A label printed when a case fails.
  const char* what;
  std::vector<std::string> leadingSubBlocks;  // before the first file block
  std::string subBlockAfterFile;
  // Written through exactFlags, so the main block carries exactly these flags and nothing added by
  // the writer.
  uint16_t mainFlags;
  // The hasComment value expected after checkArchive.
  bool hasComment;
};

class CommentLookAheadTest : public ArchiveTest, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(CommentLookAheadTest, SeesCommentSubBlocksBeforeTheFirstFile) {
  const CommentCase c = GetParam();
  MainBlockFields main;
  main.exactFlags = c.mainFlags;
  ArchiveWriter writer;
  writer.begin(main);
  // Every leading sub-block gets the same small data. Only its name decides whether it counts as a
  // comment.
  for (const std::string& name : c.leadingSubBlocks) writer.addEntry(storedSubBlockFields(name, toBytes(";comment")));
  const uint64_t firstFile = writer.addEntry(storedFileFields("a.txt", toBytes("a")));
  if (!c.subBlockAfterFile.empty()) writer.addEntry(storedSubBlockFields(c.subBlockAfterFile, toBytes("late")));
  writer.end();

  ArchiveReader& archive = openChecked(writer.bytes());
  EXPECT_EQ(archive.hasComment, c.hasComment) << c.what;
  // The look-ahead leaves the reader on the main block.
  EXPECT_EQ(archive.currentBlockPos, 7);
  EXPECT_EQ(archive.nextBlockPos, 20);
  EXPECT_EQ(archive.currentPosition(), 20);
  // The loop reads each leading sub-block plus one more header, the first file's. That header
  // stays the current block after the final seekToNextBlock.
  for (size_t i = 0; i <= c.leadingSubBlocks.size(); i++) {
    ASSERT_GT(archive.readBlockHeader(), 0);
    archive.seekToNextBlock();
  }
  EXPECT_EQ(archive.currentBlockPos, static_cast<int64_t>(firstFile));
}

// A CMT sub-block counts only before the first file and only in upper case. The old main flag
// alone also sets hasComment.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommentLookAheadTest,
    ::testing::Values(CommentCase{"CMT first, main flag clear", {"CMT"}, "", 0, true},
                      CommentCase{"CMT behind another sub-block", {"ACL", "CMT"}, "", 0, true},
                      CommentCase{"other sub-blocks only", {"ACL", "STM"}, "", 0, false},
                      CommentCase{"CMT after the first file", {}, "CMT", 0, false},
                      CommentCase{"name differs in case", {"cmt"}, "", 0, false},
                      CommentCase{"main flag 0x0002 alone", {}, "", mainOldComment, true}));

// ---- Encrypted headers

constexpr char rightPassword[] = "correct horse";
// The salt the writer uses when encrypting the headers.
const Salt headerSalt = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// Header encryption settings for ArchiveWriter::begin, using the password the tests answer with.
HeaderEncryption encryption() {
  HeaderEncryption result;
  result.password = rightPassword;
  result.salt = headerSalt;
  return result;
}

// The archive image plus the absolute positions of its two file blocks and its end block, as
// returned by the writer.
struct EncryptedImage {
  Bytes bytes;
  uint64_t first, second, end;
};

EncryptedImage encryptedArchive(const EndBlockFields& endFields = {}) {
  ArchiveWriter writer;
  writer.begin({}, encryption());
  EncryptedImage image;
  image.first = writer.addEntry(storedFileFields("one.txt", toBytes("first file")));
  image.second = writer.addEntry(storedFileFields("two.txt", toBytes("second")));
  image.end = writer.end(endFields);
  image.bytes = writer.bytes();
  return image;
}

// With the right password, the whole chain reads like a plain archive. The password is asked for
// once, for the fixture's path.
TEST_F(ArchiveTest, EncryptedHeadersReadWithTheRightPassword) {
  const EncryptedImage image = encryptedArchive();
  prompts.passwordAnswer = rightPassword;
  ArchiveReader& archive = openChecked(image.bytes);
  EXPECT_TRUE(archive.headersEncrypted);
  EXPECT_EQ(prompts.passwordQuestions, std::vector<std::string>{path});

  ASSERT_GT(archive.readBlockHeader(), 0);
  EXPECT_STREQ(archive.fileHeader.name, "one.txt");
  EXPECT_EQ(archive.currentBlockPos, static_cast<int64_t>(image.first));
  // Salt, header rounded up to 16 bytes, then the data.
  const int64_t headerEnd = static_cast<int64_t>(image.first) + 8 + (archive.fileHeader.headSize + 15) / 16 * 16;
  EXPECT_EQ(archive.currentPosition(), headerEnd);
  // The 10 stored bytes of "first file" follow the padded header.
  EXPECT_EQ(archive.nextBlockPos, headerEnd + 10);
  char data[11] = {};
  EXPECT_EQ(archive.readBlock(data, 10), 10);
  EXPECT_STREQ(data, "first file");

  archive.seekToNextBlock();
  ASSERT_GT(archive.readBlockHeader(), 0);
  EXPECT_STREQ(archive.fileHeader.name, "two.txt");
  EXPECT_EQ(archive.currentBlockPos, static_cast<int64_t>(image.second));
  archive.seekToNextBlock();
  ASSERT_GT(archive.readBlockHeader(), 0);
  EXPECT_EQ(archive.blockType, blockEnd);
  archive.seekToNextBlock();
  // Past the end block, nothing more is read. The walk ends with no error line and no second
  // password question.
  EXPECT_EQ(archive.readBlockHeader(), 0);
  EXPECT_TRUE(prompts.lines.empty());
  EXPECT_EQ(prompts.passwordQuestions.size(), 1u);
  EXPECT_EQ(storedErrorCode(), 0);
}

TEST_F(ArchiveTest, WrongHeaderPasswordReportsAndClosesTheArchive) {
  prompts.passwordAnswer = "wrong password";
  // A wrong answer is still accepted by the prompt, so the failure shows only when a header is
  // decrypted.
  ArchiveReader& archive = open(encryptedArchive().bytes);
  // The look-ahead already meets the first encrypted header.
  EXPECT_TRUE(archive.checkArchive(true));
  EXPECT_EQ(errorLines(), std::vector<std::string>{"CRC failed in the encrypted file " + path + " (wrong password ?)"});
  EXPECT_EQ(storedErrorCode(), codeCrc);
  EXPECT_TRUE(archive.brokenHeader);
  EXPECT_FALSE(archive.isOpen());
  // Once closed, further header reads return 0.
  EXPECT_EQ(archive.readBlockHeader(), 0);
}

TEST_F(ArchiveTest, PasswordFromTheSettingsIsNotAskedFor) {
  ExtractSettings settings;
  initExtractSettings(&settings);
  // The header password comes from the settings given to the reader's constructor, so the prompt
  // is never used.
  snprintf(settings.headerPassword, sizeof(settings.headerPassword), "%s", rightPassword);
  path = scratch.path("settings.vek");
  const Bytes bytes = encryptedArchive().bytes;
  writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
  ArchiveReader archive(&settings);
  ASSERT_TRUE(archive.openExisting(path.c_str(), nullptr));
  ASSERT_TRUE(archive.checkArchive(false));
  ASSERT_GT(archive.readBlockHeader(), 0);
  EXPECT_STREQ(archive.fileHeader.name, "one.txt");
  EXPECT_TRUE(prompts.passwordQuestions.empty());
}

TEST_F(ArchiveTest, RebuiltVolumeEndExcusesOnlyZeroedLastBytes) {
  EndBlockFields endFields;
  endFields.rebuilt = true;
  // 7 common bytes plus these 13 make a 20-byte end header. Encrypted, it fills two 16-byte
  // blocks.
  endFields.extra = Bytes(13, 0xEE);  // a 20-byte header: two AES blocks
  prompts.passwordAnswer = rightPassword;

  struct Case {
    bool rebuiltFlag;
    bool excused;
  };
  // The same damage is excused only when the rebuilt flag is set.
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    endFields.rebuilt = c.rebuiltFlag;
    EncryptedImage image = encryptedArchive(endFields);
    // Zeroing the last 7 bytes spoils only the header's second AES block.
    std::fill(image.bytes.end() - 7, image.bytes.end(), 0);
    prompts.lines.clear();
    // The error state is cleared so the first case's outcome cannot leak into the second.
    resetErrorState();
    ArchiveReader& archive = openChecked(image.bytes);
    // The reader jumps straight to the end block. The damaged bytes lie only there.
    ASSERT_TRUE(archive.seekTo(static_cast<int64_t>(image.end), 0));
    if (c.excused) {
      EXPECT_EQ(archive.readBlockHeader(), 20);
      EXPECT_EQ(archive.blockType, blockEnd);
      EXPECT_TRUE(prompts.lines.empty());
    } else {
      // Without the flag, the spoiled block is a header error: one line, and the archive is
      // closed.
      EXPECT_EQ(archive.readBlockHeader(), 0);
      EXPECT_EQ(errorLines().size(), 1u);
      EXPECT_FALSE(archive.isOpen());
    }
  }
}

using ArchiveDeathTest = ArchiveTest;

// EXPECT_EXIT runs the statement in a child process. Refusing the header password ends that
// process with code 255 and the fatal-stop message.
TEST_F(ArchiveDeathTest, RefusedHeaderPasswordEndsTheRun) {
  const Bytes image = encryptedArchive().bytes;
  prompts.cancelPassword = true;
  EXPECT_EXIT(
      {
        ArchiveReader& archive = open(image);
        archive.checkArchive(true);
      },
      ::testing::ExitedWithCode(255), "fatal stop: stored 255");
}

// Unlike checkArchive, checkOrStop ends the run when the file is not an archive, exiting with code
// 2 after the unknown-format line.
TEST_F(ArchiveDeathTest, NextVolumeThatIsNoArchiveStopsWithCodeTwo) {
  EXPECT_EXIT(
      {
        ArchiveReader& archive = open(toBytes("this volume holds no archive at all"));
        archive.checkOrStop(true);
      },
      ::testing::ExitedWithCode(2), "error: The archive is either in unknown format or damaged");
}

// ---- The module image

// The module searches its own file for the signature, and its language block
// search stops at the signature's first six bytes: neither may occur in the
// program itself, or the archive behind it would be missed.
TEST(ModuleImageTest, HoldsNoArchiveSignature) {
  // VEK_SFX_CONSOLE is the module file's path, supplied to the test by the build.
  std::ifstream in(VEK_SFX_CONSOLE, std::ios::binary);
  ASSERT_TRUE(in.good()) << VEK_SFX_CONSOLE;
  const Bytes module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A near-empty or wrong file would make the search below pass trivially.
  ASSERT_GT(module.size(), 1000u);
  // Searching for the 6-byte prefix covers both searches. The full 7-byte signature contains that
  // prefix, so its absence rules out the full signature too.
  EXPECT_EQ(std::search(module.begin(), module.end(), archiveSignature, archiveSignature + 6), module.end());
}

}  // namespace
}  // namespace vektest
