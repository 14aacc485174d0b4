// Character sets: walking narrow strings with the lead-byte table, UTF-16
// from little-endian byte pairs, and the code-page conversions.
#include "extract/charset.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "simulated_code_page.h"

namespace vek {
namespace {

using testing::DoubleByteCodePage;
using testing::SingleByteCodePage;

// The number of nextChar steps from text to its terminator, failing the test
// if a step ever passes the terminator.
int countCharacters(const char* text) {
  // Also checks that no step jumps past the terminator, which a lead byte at the end of the string
  // could otherwise cause.
  const char* end = text + strlen(text);
  int count = 0;
  for (const char* p = text; *p != '\0'; p = nextChar(p)) {
    count++;
    EXPECT_LE(nextChar(p), end);
  }
  return count;
}

// With no lead bytes, 0x5C after 0x83 is a backslash of its own, so both searches find single
// bytes.
TEST(CharsetWalk, SingleByteCodePageStepsOneByteAboveAscii) {
  SingleByteCodePage codePage;
  const char text[] = "\x83\x5C\xE9\xFF";
  EXPECT_EQ(countCharacters(text), 4);
  EXPECT_EQ(findCharDbcs(text, '\\'), text + 1);
  EXPECT_EQ(findLastCharDbcs(text, '\xFF'), text + 3);
}

// 0x83 is a lead byte here, so 0x5C is its second byte and no backslash is found.
TEST(CharsetWalk, LeadByteJoinsTheNextByte) {
  DoubleByteCodePage codePage;
  const char text[] = "\x83\x5C";
  EXPECT_EQ(countCharacters(text), 1);
  EXPECT_EQ(nextChar(text), text + 2);
  EXPECT_EQ(findCharDbcs(text, '\\'), nullptr);
  EXPECT_EQ(findLastCharDbcs(text, '\\'), nullptr);
}

// Offsets: 0x83 0x5C at 0–1, x at 2, a backslash at 3, another pair at 4–5, a backslash at 6, y at
// 7 and the terminator at 8. Searching for zero returns the terminator, as strchr does.
TEST(CharsetWalk, FindsOnlyWholeCharacters) {
  DoubleByteCodePage codePage;
  // A backslash as a second byte, then real ones at 3 and 6.
  const char text[] = "\x83\x5Cx\\\x83\x5C\\y";
  EXPECT_EQ(findCharDbcs(text, '\\'), text + 3);
  EXPECT_EQ(findLastCharDbcs(text, '\\'), text + 6);
  EXPECT_EQ(findCharDbcs(text, 'z'), nullptr);
  EXPECT_EQ(findCharDbcs(text, '\0'), text + 8);
}

// A lead byte right before the terminator steps only onto it, and nextChar at the terminator stays
// there. So the backslashes stored after it are never reached.
TEST(CharsetWalk, LoneLeadByteStopsOnTheTerminator) {
  DoubleByteCodePage codePage;
  // What lies after the terminator must never be reached.
  const char buffer[] = "a\x83\0\\\\";
  EXPECT_EQ(countCharacters(buffer), 2);
  EXPECT_EQ(nextChar(buffer + 1), buffer + 2);
  EXPECT_EQ(nextChar(buffer + 2), buffer + 2);
  EXPECT_EQ(findCharDbcs(buffer, '\\'), nullptr);
  EXPECT_EQ(findLastCharDbcs(buffer, '\\'), nullptr);
}

// An all-lead table makes "ab" one character. buildLeadByteTable must replace it with the table
// derived from the platform's lead bytes, which decides whether 0x83 joins the next byte.
TEST(CharsetWalk, RebuildingRestoresTheSystemTable) {
  uint8_t systemLeads[256];
  bool systemMultiByte = platform::narrowLeadBytes(systemLeads);
  {
    LeadByteTable everyByteLeads;
    memset(everyByteLeads.isLead, 1, sizeof(everyByteLeads.isLead));
    everyByteLeads.multiByte = true;
    setLeadByteTable(everyByteLeads);
    const char text[] = "ab";
    EXPECT_EQ(nextChar(text), text + 2);
  }
  buildLeadByteTable();
  const char text[] = "ab";
  EXPECT_EQ(nextChar(text), text + 1);
  // Walking with the rebuilt table agrees with the system's own lead bytes.
  const char high[] = "\x83\x5C";
  bool joins = systemMultiByte && systemLeads[0x83] != 0;
  EXPECT_EQ(nextChar(high), joins ? high + 2 : high + 1);
}

struct LittleEndianCase {
  const char* label;
  std::vector<uint8_t> bytes;
  size_t count;
  std::vector<WideChar> expected;  // the units written; the rest keep their sentinel
};

void PrintTo(const LittleEndianCase& c, std::ostream* out) { *out << c.label; }

class WideFromLittleEndian : public ::testing::TestWithParam<LittleEndianCase> {};

// The 0xBEEF sentinel shows which units were written: any unit past the expected ones must keep
// it. The function returns its output pointer.
TEST_P(WideFromLittleEndian, WritesUnitsUpToCountOrZero) {
  const LittleEndianCase& c = GetParam();
  const WideChar sentinel = 0xBEEF;
  WideChar output[8];
  for (WideChar& unit : output) unit = sentinel;
  EXPECT_EQ(wideFromLittleEndian(c.bytes.data(), output, c.count), output);
  for (size_t i = 0; i < 8; i++) {
    WideChar expected = i < c.expected.size() ? c.expected[i] : sentinel;
    EXPECT_EQ(output[i], expected) << "unit " << i;
  }
}

// Each unit is the low byte plus the high byte times 256, so 0xAC 0x20 gives 0x20AC. A lone
// surrogate like 0xD800 is copied as it is. The labels name the test instances, so they must stay
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Counts, WideFromLittleEndian,
    ::testing::Values(
        LittleEndianCase{"TerminatorWithinCount", {0x41, 0, 0x42, 0, 0, 0}, 3, {u'A', u'B', 0}},
        LittleEndianCase{"CountReachedFirstAddsNoTerminator", {0x41, 0, 0x42, 0, 0, 0}, 2, {u'A', u'B'}},
        LittleEndianCase{"StopsAfterTheZeroUnit", {0x41, 0, 0, 0, 0x43, 0, 0x44, 0}, 4, {u'A', 0}},
        LittleEndianCase{"HighByteIsTimes256", {0xAC, 0x20, 0x00, 0xD8, 0xFF, 0xFF}, 3,
                         {0x20AC, 0xD800, 0xFFFF}},
        LittleEndianCase{"ZeroCountWritesNothing", {0x41, 0}, 0, {}}),
    [](const ::testing::TestParamInfo<LittleEndianCase>& caseInfo) { return caseInfo.param.label; });

TEST(CharsetConversion, WideAndNarrowRoundTrip) {
  const WideChar wide[] = {u'd', u'\x00E9', u'j', u'\x00E0', u'\\', u'\x20AC', 0};
  char narrow[64];
  ASSERT_TRUE(wideToNarrow(wide, narrow, sizeof(narrow)));
  // The narrow form on Linux is UTF-8.
  EXPECT_STREQ(narrow, "d\xC3\xA9j\xC3\xA0\\\xE2\x82\xAC");
  WideChar back[64];
  ASSERT_TRUE(narrowToWide(narrow, back, 64));
  EXPECT_EQ(std::u16string(back), std::u16string(wide));
}

// With room for 3, the conversion fails but still terminates inside those 3 units, and the fourth
// keeps its 'x', so nothing is written past the stated size.
TEST(CharsetConversion, OutputThatDoesNotFitFailsTerminated) {
  const WideChar wide[] = {u'a', u'b', u'c', u'd', 0};
  char narrow[8];
  memset(narrow, 'x', sizeof(narrow));
  EXPECT_FALSE(wideToNarrow(wide, narrow, 3));
  EXPECT_NE(memchr(narrow, '\0', 3), nullptr);
  EXPECT_EQ(narrow[3], 'x');

  WideChar units[8];
  for (WideChar& unit : units) unit = u'x';
  EXPECT_FALSE(narrowToWide("abcd", units, 3));
  EXPECT_TRUE(units[0] == 0 || units[1] == 0 || units[2] == 0);
  EXPECT_EQ(units[3], u'x');
}

// Code page 437 bytes and the same characters in UTF-8.
struct OemCase {
  const char* oem;
  const char* narrow;
};

// Each case converts to the narrow form and back, first into separate buffers, then in place with
// the two-argument forms.
TEST(CharsetConversion, OemCodePageRoundTrip) {
  const OemCase cases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\x82", "caf\xC3\xA9"},                                 // é
      {"\x9C" "5 \xE1", "\xC2\xA3" "5 \xC3\x9F"},  // £ and ß
      {"\x8E\x99\x9A\\\xB0", "\xC3\x84\xC3\x96\xC3\x9C\\\xE2\x96\x91"},  // ÄÖÜ, a backslash, ░
  };
  for (const OemCase& c : cases) {
    SCOPED_TRACE(c.narrow);
    char narrow[64];
    oemToAnsi(c.oem, narrow, sizeof(narrow));
    EXPECT_STREQ(narrow, c.narrow);
    char oem[64];
    ansiToOem(narrow, oem, sizeof(oem));
    EXPECT_STREQ(oem, c.oem);

    // In place, as the header reader and the driver convert names.
    char name[1024];
    strcpy(name, c.oem);
    oemToAnsi(name, name);
    EXPECT_STREQ(name, c.narrow);
    ansiToOem(name, name);
    EXPECT_STREQ(name, c.oem);
  }
}

// ASCII lowercase folds to uppercase, while uppercase letters and digits are unchanged. Accented
// bytes map to their uppercase forms, such as 0x82 (é in the cases above) to 0x90, and to 0x8E,
// 0x99 and 0x9A, the ÄÖÜ shown above.
TEST(CharsetConversion, UpperOemCharFoldsAccentedLetters) {
  const uint8_t pairs[][2] = {{'a', 'A'}, {'Z', 'Z'}, {'1', '1'}, {0x82, 0x90}, {0x84, 0x8E},
                              {0x87, 0x80}, {0x94, 0x99}, {0x81, 0x9A}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(upperOemChar(pair[0]), pair[1]) << "byte " << int(pair[0]);
  }
}

}  // namespace
}  // namespace vek
