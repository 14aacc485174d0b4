// The Unicode forms of archived names: the UTF-8 decoder with its cuts, the
// compact encoding decoded from hand-made fields, and both forms read from
// file blocks (narrow name, flag 0x0200 and the 1022/1023-unit limits).
#include <gtest/gtest.h>

#include <string>

#include "archive/unicode_names.h"
#include "archive_fixture.h"

namespace vektest {
namespace {

using namespace vek;
using namespace vek::pack;

// ---- UTF-8

struct Utf8Case {
  const char* what;
  std::string bytes;
  std::u16string expected;
};

class Utf8NameTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8NameTest, DecodesUpToTheFirstBadByte) {
  const Utf8Case& c = GetParam();
  WideChar output[1024];
  const size_t count = decodeUtf8Name(c.bytes.c_str(), output, 1023);
  EXPECT_EQ(std::u16string(output), c.expected) << c.what;
  EXPECT_EQ(count, c.expected.size()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8NameTest,
    ::testing::Values(Utf8Case{"ASCII", "plain.txt", u"plain.txt"},
                      Utf8Case{"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
                      Utf8Case{"highest code point", "a\xF4\x8F\xBF\xBF", u"a\U0010FFFF"},
                      Utf8Case{"5-byte lead byte cuts before it", "abc\xF8\x88\x80\x80\x80" "def", u"abc"},
                      Utf8Case{"continuation byte as lead", "ab\x80z", u"ab"},
                      Utf8Case{"bad continuation", "ab\xC3(z", u"ab"},
                      Utf8Case{"sequence cut by the end", "ab\xE2\x82", u"ab"},
                      Utf8Case{"above U+10FFFF", "ab\xF4\x90\x80\x80z", u"ab"}));

TEST(Utf8NameLimitTest, FullOutputEndsTheNameWithoutSplittingAPair) {
  WideChar output[8];
  // Room for 7 units: six letters fit, the pair would need two.
  EXPECT_EQ(decodeUtf8Name("abcdef\xF0\x9F\x98\x80", output, 8), 6u);
  EXPECT_EQ(std::u16string(output), u"abcdef");
  EXPECT_EQ(decodeUtf8Name("abcdefghij", output, 8), 7u);
  EXPECT_EQ(std::u16string(output), u"abcdefg");
}

// ---- The compact encoding, from hand-made fields

struct EncodedCase {
  const char* what;
  std::string narrow;  // the name field up to its zero byte
  Bytes encoded;       // the bytes behind the zero byte
  std::u16string expected;
};

class EncodedNameTest : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedNameTest, BuildsUnitsFromCodes) {
  const EncodedCase& c = GetParam();
  Bytes field(c.narrow.begin(), c.narrow.end());
  field.push_back(0);
  append(field, c.encoded);
  WideChar output[1024];
  decodeEncodedWideName(field.data(), field.size(), c.narrow.size() + 1, output, 1024);
  EXPECT_EQ(std::u16string(output), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EncodedNameTest,
    ::testing::Values(
        // high byte 0x04; flag 0b00'01'10'00: codes 0, 1, 2, 0
        EncodedCase{"codes 0, 1 and 2", "xxxx", {0x04, 0x18, 'A', 0x1F, 0x3C, 0x01, 'z'}, u"A\u041F\u013Cz"},
        // code 3, run count 2: four units copied from the narrow name
        EncodedCase{"plain run", "name", {0x00, 0xC0, 0x02}, u"name"},
        // code 3 with bit 7: three units, narrow + 0x90 under high byte 0x04
        EncodedCase{"corrected run", "\x8F\x90\x88", {0x04, 0xC0, 0x81, 0x90}, u"\u041F\u0420\u0418"},
        // a run, then code 0 for the last letter
        EncodedCase{"run and single", "abc", {0x00, 0xC0, 0x00, 'Z'}, u"abZ"},
        // the flag byte promises a unit, but the data ends: it reads as zero
        EncodedCase{"missing data byte", "ab", {0x00, 0x00}, u""},
        EncodedCase{"nothing behind the zero byte", "ab", {}, u""}));

TEST(EncodedNameLimitTest, RunPastTheBufferIsCutAt1023Units) {
  // 1030 narrow bytes; eight runs of 129 units would make 1032.
  const std::string narrow(1030, 'q');
  Bytes field(narrow.begin(), narrow.end());
  field.push_back(0);
  append(field, Bytes{0x00, 0xFF, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0x7F, 0x7F, 0x7F, 0x7F});
  WideChar output[1024];
  output[1023] = 0xFFFF;
  EXPECT_EQ(decodeEncodedWideName(field.data(), field.size(), narrow.size() + 1, output, 1024), 1023u);
  EXPECT_EQ(output[1023], 0);
  EXPECT_EQ(std::u16string(output), std::u16string(1023, u'q'));
}

// ---- Through the block reader

class UnicodeBlockTest : public ArchiveTest {
 protected:
  const BlockEntry& readEntry(const EntryFields& fields) {
    Bytes image = archiveStart();
    append(image, entryBlock(fields));
    ArchiveReader& archive = open(image);
    EXPECT_TRUE(archive.seekTo(20, 0));
    EXPECT_GT(archive.readBlockHeader(), 0);
    return archive.fileHeader;
  }
};

TEST_F(UnicodeBlockTest, Utf8NameGivesWideAndNarrowForms) {
  EntryFields fields = storedFileFields("", {});
  fields.wideName = u"caf\u00E9\\men\u00FC.txt";
  fields.wideForm = WideNameForm::utf8;
  const BlockEntry& entry = readEntry(fields);
  EXPECT_EQ(std::u16string(entry.wideName), u"caf\u00E9\\men\u00FC.txt");
  // The narrow name is held in the OEM code page (437 here): 0x82 e-acute, 0x81 u-umlaut.
  EXPECT_STREQ(entry.name, "caf\x82\\men\x81.txt");
  EXPECT_NE(entry.flags & fileUnicodeName, 0);
  EXPECT_TRUE(prompts.lines.empty());
}

TEST_F(UnicodeBlockTest, Utf8NameIsCutAt1022Units) {
  EntryFields fields;
  fields.wideName = std::u16string(1100, u'w');
  fields.wideForm = WideNameForm::utf8;
  const BlockEntry& entry = readEntry(fields);
  EXPECT_EQ(std::u16string(entry.wideName), std::u16string(1022, u'w'));
  EXPECT_EQ(std::string(entry.name), std::string(1022, 'w'));
}

TEST_F(UnicodeBlockTest, Utf8NameWithFiveByteLeadIsCutBeforeIt) {
  EntryFields fields;
  fields.name = "abc\xF8\x88\x80\x80\x80" "def";
  fields.exactFlags = fileUnicodeName;  // the field has no zero byte: it is UTF-8
  const BlockEntry& entry = readEntry(fields);
  EXPECT_EQ(std::u16string(entry.wideName), u"abc");
  EXPECT_STREQ(entry.name, "abc");
}

TEST_F(UnicodeBlockTest, EmptyUnicodeFormClearsTheFlag) {
  EntryFields fields;
  fields.name = "\xF8nothing";
  fields.exactFlags = fileUnicodeName;
  const BlockEntry& entry = readEntry(fields);
  EXPECT_EQ(entry.wideName[0], 0);
  EXPECT_EQ(entry.flags & fileUnicodeName, 0);
}

TEST_F(UnicodeBlockTest, EncodedNameKeepsTheNarrowNameBeforeTheZeroByte) {
  EntryFields fields = storedFileFields("\x8F\x90\x88-report.txt", {});
  fields.wideName = u"\u041F\u0420\u0418-report.txt";
  const BlockEntry& entry = readEntry(fields);
  EXPECT_STREQ(entry.name, "\x8F\x90\x88-report.txt");
  EXPECT_EQ(std::u16string(entry.wideName), u"\u041F\u0420\u0418-report.txt");
  EXPECT_NE(entry.flags & fileUnicodeName, 0);
}

TEST_F(UnicodeBlockTest, SubBlocksIgnoreTheUnicodeFlag) {
  EntryFields fields = storedSubBlockFields("CMT", toBytes("text"));
  fields.flags = fileUnicodeName;
  Bytes image = archiveStart();
  append(image, entryBlock(fields));
  ArchiveReader& archive = open(image);
  ASSERT_TRUE(archive.seekTo(20, 0));
  ASSERT_GT(archive.readBlockHeader(), 0);
  EXPECT_STREQ(archive.subHeader.name, "CMT");
  EXPECT_EQ(archive.subHeader.wideName[0], 0);
}

}  // namespace
}  // namespace vektest
