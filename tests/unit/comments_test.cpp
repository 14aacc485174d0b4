// The archive comment as the start dialog reads it (readArchiveComment):
// stored and packed, 8-bit and UTF-16, damaged, encrypted, empty, in the old
// embedded form; and the sub-block data reader beneath it, into memory and
// into a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/comments.h"
#include "archive_fixture.h"
#include "crypt/crc32.h"
#include "extract/disk_file.h"
#include "lz_stream_writer.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "platform/platform.h"
#include "startup/error_state.h"

namespace {

using vek::pack::Block;
using vek::pack::Bytes;
using vek::pack::EntryFields;
using vektest::ArchiveTest;
using vektest::toBytes;

Bytes utf16le(const std::u16string& text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// The content as a packed "CMT" sub-block: literals under uniform tables.
EntryFields packedComment(const Bytes& content, uint32_t subFlags = 0) {
  vektest::LzStreamWriter writer;
  writer.uniformTables();
  for (uint8_t byte : content) writer.literal(byte);
  writer.endOfFile();
  EntryFields fields = vek::pack::storedSubBlockFields("CMT", content, subFlags);
  fields.method = 0x33;
  fields.data = writer.finish();
  return fields;
}

EntryFields storedComment(const Bytes& content, uint32_t subFlags = 0) {
  return vek::pack::storedSubBlockFields("CMT", content, subFlags);
}

class CommentTest : public ArchiveTest {
 protected:
  // An archive with these blocks in front of one stored file.
  std::string save(const std::vector<Block>& blocks, const vek::pack::MainBlockFields& main = {}) {
    vek::pack::ArchiveWriter writer;
    writer.begin(main);
    for (const Block& block : blocks) writer.add(block);
    writer.addEntry(vek::pack::storedFileFields("file.txt", toBytes("x")));
    writer.end();
    std::string saved = scratch.path("comment.vek");
    EXPECT_TRUE(writer.saveTo(saved));
    return saved;
  }
  std::string save(const EntryFields& comment) { return save({vek::pack::entryBlock(comment)}); }

  // readArchiveComment; "<none>" when it hands nothing out, in which case
  // the out values must be untouched.
  std::string readComment(const std::string& archivePath) {
    char untouched = 0;
    char* text = &untouched;
    int32_t length = -7;
    bool found = vek::readArchiveComment(archivePath.c_str(), &text, &length);
    if (!found) {
      EXPECT_EQ(text, &untouched);
      EXPECT_EQ(length, -7);
      return "<none>";
    }
    EXPECT_EQ(text[length], '\0');
    std::string result(text, static_cast<size_t>(length));
    vek::platform::release(text);
    return result;
  }
};

struct CommentCase {
  const char* name;
  std::function<EntryFields()> comment;
  std::string expected;  // "<none>" for no comment
  int32_t code;
};

std::ostream& operator<<(std::ostream& out, const CommentCase& c) { return out << c.name; }

class CommentFormTest : public CommentTest, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(CommentFormTest, ReadsAsTheDialogSeesIt) {
  std::string archivePath = save(GetParam().comment());
  EXPECT_EQ(readComment(archivePath), GetParam().expected);
  EXPECT_EQ(vek::storedErrorCode(), GetParam().code);
  EXPECT_TRUE(errorLines().empty());
}

const std::string script = ";The comment below contains SFX script commands\r\nPath=Vekpack\r\nSilent=1\r\n";

const CommentCase commentCases[] = {
    // 8-bit text is handed out byte for byte, without code-page conversion.
    {"StoredEightBit", [] { return storedComment(toBytes(script + "Title=\xE9t\xE9\x81")); },
     script + "Title=\xE9t\xE9\x81", 0},
    {"Packed", [] { return packedComment(toBytes(script)); }, script, 0},
    {"Utf16", [] { return storedComment(utf16le(u"Title=Caf\u00e9 \u20ac"), 1); }, "Title=Caf\u00e9 \u20ac",
     0},
    {"PackedUtf16", [] { return packedComment(utf16le(u"Path=\u00c5land"), 1); }, "Path=\u00c5land", 0},
    // Seven bytes are three units; the odd byte is not a unit.
    {"Utf16OfSevenBytes", [] { return storedComment(Bytes{'A', 0, 'B', 0, 'C', 0, 'D'}, 1); }, "ABC", 0},
    {"Utf16EndsAtAZeroUnit", [] { return storedComment(utf16le(std::u16string(u"AB\0CD", 5)), 1); }, "AB", 0},
    {"Utf16ThatIsOnlyAZeroUnit", [] { return storedComment(Bytes{0, 0, 'x', 0}, 1); }, "<none>", 0},
    {"PackSizeZero", [] { return storedComment(Bytes{}); }, "<none>", 0},
    {"DamagedStoredData",
     [] {
       EntryFields fields = storedComment(toBytes(script));
       fields.data[3] ^= 0x20;
       return fields;
     },
     "<none>", vek::codeCrc},
    {"DamagedPackedData",
     [] {
       EntryFields fields = packedComment(toBytes(script));
       fields.data[fields.data.size() - 20] ^= 0x04;  // inside the literals
       return fields;
     },
     "<none>", vek::codeCrc},
    {"EncryptedWithoutAPassword",
     [] {
       EntryFields fields = storedComment(toBytes(script));
       fields.flags = vek::fileEncrypted;
       fields.data = vek::pack::encryptData(fields.data, "secret", nullptr, false);
       return fields;
     },
     "<none>", 0},
    {"UnsupportedMethod",
     [] {
       EntryFields fields = storedComment(toBytes(script));
       fields.method = 0x36;
       return fields;
     },
     "<none>", 0},
    {"UnsupportedVersion",
     [] {
       EntryFields fields = packedComment(toBytes(script));
       fields.unpVer = 37;
       return fields;
     },
     "<none>", 0},
};

INSTANTIATE_TEST_SUITE_P(Forms, CommentFormTest, ::testing::ValuesIn(commentCases),
                         [](const ::testing::TestParamInfo<CommentCase>& info) { return std::string(info.param.name); });

TEST_F(CommentTest, ArchiveWithoutACommentHasNone) {
  EXPECT_EQ(readComment(save(std::vector<Block>{})), "<none>");
  EXPECT_EQ(vek::storedErrorCode(), vek::codeSuccess);
}

// A comment behind another sub-block is still found.
TEST_F(CommentTest, CommentBehindAnotherSubBlock) {
  std::string archivePath = save({vek::pack::entryBlock(vek::pack::storedSubBlockFields("ACL", toBytes("acl"))),
                                  vek::pack::entryBlock(storedComment(toBytes("second")))});
  EXPECT_EQ(readComment(archivePath), "second");
}

// The older comment form inside the main block is not read, and it hides a
// "CMT" sub-block as well.
TEST_F(CommentTest, OldEmbeddedCommentGivesNone) {
  vek::pack::MainBlockFields main;
  main.oldComment = toBytes("old comment");
  std::string archivePath = save({vek::pack::entryBlock(storedComment(toBytes("new")))}, main);
  EXPECT_EQ(readComment(archivePath), "<none>");
}

// A damaged comment header: the block reader reports the header and the
// comment is not used.
TEST_F(CommentTest, DamagedHeaderGivesNone) {
  Block damaged = vek::pack::entryBlock(storedComment(toBytes(script)));
  vek::pack::corruptCrc(damaged);
  EXPECT_EQ(readComment(save({damaged})), "<none>");
}

// Errors recorded before the comment is read are forgotten.
TEST_F(CommentTest, ReadingResetsTheErrorState) {
  vek::setErrorCode(vek::codeCreate);
  EXPECT_EQ(readComment(save(storedComment(toBytes("fine")))), "fine");
  EXPECT_EQ(vek::storedErrorCode(), vek::codeSuccess);
}

TEST_F(CommentTest, UnreadableArchiveGivesNone) {
  EXPECT_EQ(readComment(scratch.path("missing.vek")), "<none>");
}

// ---- The sub-block data reader beneath it

class SubBlockDataTest : public CommentTest {
 protected:
  // Opens the archive and moves to its first sub-block of that name.
  void openAt(const std::string& archivePath, const char* subName, vek::ExtractSettings* settings = nullptr) {
    reader = std::make_unique<vek::ArchiveReader>(settings);
    ASSERT_TRUE(reader->openExisting(archivePath.c_str(), nullptr));
    ASSERT_TRUE(reader->checkArchive(false));
    ASSERT_NE(reader->findSubBlock(subName), 0);
  }
};

TEST_F(SubBlockDataTest, HeaderCrcMismatchGivesCodeThreeWithoutAMessage) {
  openAt(save(storedComment(toBytes(script))), "CMT");
  reader->headerCrc ^= 1;
  vek::ByteArray data;
  EXPECT_FALSE(vek::readSubBlockData(reader.get(), &data, nullptr));
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(vek::storedErrorCode(), vek::codeCrc);
  EXPECT_TRUE(errorLines().empty());
}

// With a header password known (encrypted headers ask for one first), an
// encrypted comment is deciphered.
TEST_F(SubBlockDataTest, EncryptedCommentWithTheHeaderPassword) {
  vek::pack::Salt salt = {9, 8, 7, 6, 5, 4, 3, 2};
  EntryFields fields = packedComment(toBytes(script));
  fields.flags = vek::fileEncrypted;
  fields.salt = salt;
  fields.unpVer = 36;
  fields.data = vek::pack::encryptData(fields.data, "secret", &salt, true);
  vek::ExtractSettings settings;
  snprintf(settings.headerPassword, sizeof settings.headerPassword, "secret");
  openAt(save(fields), "CMT", &settings);
  vek::ByteArray comment;
  EXPECT_TRUE(vek::readComment(reader.get(), &comment));
  EXPECT_EQ(std::string(comment.data(), comment.data() + comment.size()), script);
}

TEST_F(SubBlockDataTest, ReadCommentKeepsTheFilePosition) {
  std::string archivePath = save(storedComment(toBytes("kept")));
  reader = std::make_unique<vek::ArchiveReader>();
  ASSERT_TRUE(reader->openExisting(archivePath.c_str(), nullptr));
  ASSERT_TRUE(reader->checkArchive(false));
  int64_t before = reader->currentPosition();
  vek::ByteArray comment;
  EXPECT_TRUE(vek::readComment(reader.get(), &comment));
  EXPECT_EQ(reader->currentPosition(), before);
  EXPECT_GT(reader->readBlockHeader(), 0);  // the reading goes on from the same block
}

TEST_F(SubBlockDataTest, PackedDataIntoAFile) {
  Bytes content = toBytes(script + script + "stream data");
  EntryFields fields = packedComment(content);
  fields.name = "STM";
  openAt(save(fields), "STM");
  vek::DiskFile output;
  ASSERT_TRUE(output.createNew(scratch.path("stream.out").c_str(), nullptr));
  EXPECT_TRUE(vek::readSubBlockData(reader.get(), nullptr, &output));
  output.closeFile();
  EXPECT_EQ(vektest::readWholeFile(scratch.path("stream.out")), std::string(content.begin(), content.end()));
}

}  // namespace
