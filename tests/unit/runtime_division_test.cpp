// The long division behind the 32-bit Windows module's 64-bit division
// helpers, against the compiler's own division on this machine.
#include <gtest/gtest.h>
#include <stdint.h>

#include "sfx-win32/runtime_division.h"

namespace {

TEST(RuntimeDivision, MatchesNativeDivisionAcrossTheRange) {
  // Small values, the 32-bit boundary, the sizes a progress bar divides,
  // and divisors at and above 2^63, where the rest's doubling overflows.
  const uint64_t values[] = {0,
                             1,
                             2,
                             3,
                             10,
                             1000,
                             1024,
                             0xFFFFFFFFu,
                             0x100000000u,
                             0x1234567890ABCDEFu,
                             12345678901234567u,
                             0x7FFFFFFFFFFFFFFFu,
                             0x8000000000000000u,
                             0x8000000000000001u,
                             0xFFFFFFFFFFFFFFFEu,
                             0xFFFFFFFFFFFFFFFFu};
  for (uint64_t numerator : values) {
    for (uint64_t divisor : values) {
      if (divisor == 0) continue;
      SCOPED_TRACE(::testing::Message() << numerator << " / " << divisor);
      uint64_t remainder = ~uint64_t{0};
      EXPECT_EQ(vek::divideLong(numerator, divisor, &remainder), numerator / divisor);
      EXPECT_EQ(remainder, numerator % divisor);
      EXPECT_EQ(vek::divideLong(numerator, divisor, nullptr), numerator / divisor);
    }
  }
}

}  // namespace
