// The replace dialog's size text: the decimal number in groups of three
// digits with the user's thousands separator, as the user's locale reports
// it to any program.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "locale_texts.h"

namespace {

struct GroupingCase {
  uint64_t value;
  const char* grouped;  // ',' stands for the locale's separator
};

const GroupingCase groupingCases[] = {
    {0, "0"},
    {999, "999"},
    {1000, "1,000"},
    {1234567, "1,234,567"},
    {4294967296ull, "4,294,967,296"},
    {18446744073709551615ull, "18,446,744,073,709,551,615"},
};

std::string withLocaleSeparator(const char* grouped) {
  char separator[8] = "";
  EXPECT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, sizeof separator), 0);
  std::string text;
  for (const char* p = grouped; *p != '\0'; p++) {
    if (*p != ',') {
      text += *p;
    } else if (separator[0] != '\0') {
      text += separator[0];
    }
  }
  return text;
}

TEST(LocaleTexts, SizesAreGroupedWithTheLocaleSeparator) {
  for (const GroupingCase& c : groupingCases) {
    char output[32];
    memset(output, 'x', sizeof output);
    vek::formatNumber(c.value, output, sizeof output);
    EXPECT_EQ(output, withLocaleSeparator(c.grouped)) << c.value;
  }
}

TEST(LocaleTexts, SizeTextStopsAtTheBufferCapacity) {
  char output[6];
  memset(output, 'x', sizeof output);
  vek::formatNumber(1234567, output, sizeof output);
  EXPECT_EQ(output, withLocaleSeparator("1,234,567").substr(0, sizeof output - 1));
}

}  // namespace
