// Sizes in groups of three digits, as the replace dialog shows them when it
// formats a number itself.
#include "shell/digit_groups.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

namespace {

// A separator of 0 means no grouping. UINT64_MAX has 20 digits and so takes 6 separators, 26
// characters in all. The returned length excludes the terminator.
TEST(DigitGroups, SeparatesEveryThreeDigitsFromTheRight) {
  struct {
    uint64_t value;
    char separator;
    const char* text;
  } cases[] = {
      {0, ',', "0"},
      {999, ',', "999"},
      {1000, ',', "1,000"},
      {1234567, ',', "1,234,567"},
      {1234567, '.', "1.234.567"},
      {1234567, 0, "1234567"},
      {100000, ' ', "100 000"},
      {UINT64_MAX, ',', "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    char output[vek::groupedNumberCapacity];
    size_t length = vek::groupDigits(c.value, c.separator, output, sizeof output);
    EXPECT_STREQ(output, c.text);
    EXPECT_EQ(length, std::string(c.text).size());
  }
}

TEST(DigitGroups, IsCutToTheBuffer) {
  char output[6] = "xxxxx";
  // A 6-byte buffer holds 5 characters and the terminator, so the leading "1,234" is kept. A
  // 1-byte buffer gets only the terminator, and the call returns 0.
  EXPECT_EQ(vek::groupDigits(1234567, ',', output, sizeof output), 5u);
  EXPECT_STREQ(output, "1,234");
  char single[1] = {'x'};
  EXPECT_EQ(vek::groupDigits(42, ',', single, sizeof single), 0u);
  EXPECT_EQ(single[0], 0);
}

}  // namespace
