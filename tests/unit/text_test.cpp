// The bounded text helpers: the printf subset the message texts use, and
// copies that never pass their buffer.
#include "common/text.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace {

using vek::formatText;

// formatText with a roomy buffer, as a std::string.
template <typename... Args>
std::string format(const char* pattern, Args... arguments) {
  char buffer[256];
  // The 'Z' fill leaves no stray zero byte, so the length check below fails if formatText leaves
  // out the terminator.
  memset(buffer, 'Z', sizeof(buffer));
  size_t length = formatText(buffer, sizeof(buffer), pattern, arguments...);
  // The returned length counts the characters written, without the terminator.
  EXPECT_EQ(length, strlen(buffer)) << pattern;
  return buffer;
}

TEST(TextFormat, Conversions) {
  EXPECT_EQ(format("Cannot open %s", "a.txt"), "Cannot open a.txt");
  EXPECT_EQ(format("%d files, %d errors", 12, -3), "12 files, -3 errors");
  EXPECT_EQ(format("%u", 4000000000u), "4000000000");
  EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(format("%x %X", 0xBEEFu, 0xBEEFu), "beef BEEF");
  EXPECT_EQ(format("100%%"), "100%");
  // A null string argument prints as "(null)" rather than being read.
  EXPECT_EQ(format("%s", static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(format("%s|%s", "", "b"), "|b");
  // The extremes of a 32-bit int, including INT32_MIN, which has no positive counterpart.
  EXPECT_EQ(format("%d %d", INT32_MIN, INT32_MAX), "-2147483648 2147483647");
  EXPECT_EQ(format("%llu", 18446744073709551615ULL), "18446744073709551615");
  EXPECT_EQ(format("%lld", static_cast<long long>(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(format("%I64u", 5000000000ULL), "5000000000");
  EXPECT_EQ(format("%lu", 7ul), "7");
  EXPECT_EQ(format("%.3s", "abcdef"), "abc");
  // An unknown conversion and a trailing lone '%' are both copied through unchanged.
  EXPECT_EQ(format("%q and %"), "%q and %") << "unknown conversions stay as written";
}

TEST(TextFormat, WidthAndFlags) {
  const struct {
    const char* pattern;
    int value;
    const char* expected;
  } numbers[] = {
      {"%5d", 42, "   42"}, {"%-5d|", 42, "42   |"}, {"%05d", 42, "00042"}, {"%05d", -42, "-0042"},
      {"%-05d|", 7, "7    |"},  // '-' wins over '0'
      {"%2d", 12345, "12345"},  // a width never cuts
      {"%08x", 0xABC, "00000abc"},
  };
  // Each row formats one int through its pattern; the pattern is printed on failure.
  for (const auto& c : numbers) EXPECT_EQ(format(c.pattern, c.value), c.expected) << c.pattern;
  EXPECT_EQ(format("[%6s]", "ab"), "[    ab]");
  EXPECT_EQ(format("[%-6s]", "ab"), "[ab    ]");
  EXPECT_EQ(format("[%3c]", 'x'), "[  x]");
}

TEST(TextFormat, OutputIsCutAtCapacity) {
  char buffer[8];
  memset(buffer, 'Z', sizeof(buffer));
  // Capacity 6 holds five characters plus the terminator, so "abcd-1234" is cut to "abcd-" and the
  // length is 5. buffer[5] takes the zero, and buffer[6] must keep its 'Z'.
  EXPECT_EQ(formatText(buffer, 6, "%s-%d", "abcd", 1234), 5u);
  EXPECT_STREQ(buffer, "abcd-");
  EXPECT_EQ(buffer[6], 'Z') << "nothing written past the capacity";

  // Capacity 1 is room for the terminator only.
  EXPECT_EQ(formatText(buffer, 1, "%s", "abc"), 0u);
  EXPECT_STREQ(buffer, "");
  buffer[0] = 'Q';
  EXPECT_EQ(formatText(buffer, 0, "%s", "abc"), 0u);
  EXPECT_EQ(buffer[0], 'Q') << "a zero capacity touches nothing";

  // A message line is cut at 1023 characters.
  std::string longName(3000, 'n');
  char line[1024];
  // The 12-character prefix plus 3000 letters is cut to 1023 characters, leaving byte 1023 for the
  // terminator.
  EXPECT_EQ(formatText(line, sizeof(line), "Cannot open %s", longName.c_str()), 1023u);
  EXPECT_EQ(std::string(line), ("Cannot open " + longName).substr(0, 1023));
}

TEST(TextCopy, CopiesAndAppendsStayWithinTheBuffer) {
  char buffer[8];
  memset(buffer, 'Z', sizeof(buffer));
  // Capacity 6 copies five characters and the terminator; byte 6 stays 'Z'.
  vek::copyText(buffer, "abcdefghij", 6);
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(buffer[6], 'Z');

  vek::copyText(buffer, "ab", sizeof(buffer));
  // The 8-byte buffer ends with seven characters: "ab" plus the first five appended ones.
  vek::appendText(buffer, "cdefghij", sizeof(buffer));
  EXPECT_STREQ(buffer, "abcdefg");
  vek::appendText(buffer, "more", sizeof(buffer));
  EXPECT_STREQ(buffer, "abcdefg") << "a full buffer takes nothing more";

  // A null source gives an empty string.
  vek::copyText(buffer, nullptr, sizeof(buffer));
  EXPECT_STREQ(buffer, "");
  buffer[0] = 'Q';
  vek::copyText(buffer, "x", 0);
  EXPECT_EQ(buffer[0], 'Q');

  // The same buffer as source and target, shifted, as name code does.
  char shifted[16] = "0123456789";
  // Source and target overlap, with the source three bytes ahead of the target.
  vek::copyText(shifted, shifted + 3, sizeof(shifted));
  EXPECT_STREQ(shifted, "3456789");
}

TEST(TextCopy, WideCopiesStayWithinTheBuffer) {
  vek::WideChar buffer[6];
  for (vek::WideChar& unit : buffer) unit = u'Z';
  // Capacity 4 holds three units and the terminator; unit 4 keeps its 'Z'.
  vek::copyWide(buffer, u"abcdefg", 4);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(buffer[4], u'Z');
  // Length is counted in UTF-16 units, and each accented letter here is one unit.
  EXPECT_EQ(vek::wideLength(u"\u00E9t\u00E9"), 3u);
  EXPECT_EQ(vek::wideLength(u""), 0u);
  vek::copyWide(buffer, nullptr, 6);
  EXPECT_EQ(buffer[0], 0);
}

TEST(TextWipe, ZeroesEveryByte) {
  unsigned char secret[32];
  memset(secret, 0xA5, sizeof(secret));
  // The bytes on either side keep 0xA5, so the wipe stays within its 30 bytes.
  vek::wipeMemory(secret + 1, 30);
  EXPECT_EQ(secret[0], 0xA5);
  for (int i = 1; i <= 30; i++) EXPECT_EQ(secret[i], 0) << i;
  EXPECT_EQ(secret[31], 0xA5);
}

}  // namespace
