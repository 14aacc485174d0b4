// The 32-bit module's 64-bit unsigned division, in place of libgcc's.
//
// On i686 the compiler turns every division of 64-bit values into a call to
// __udivdi3, __umoddi3 or __udivmoddi4. libgcc's versions are built for
// speed (about a kilobyte together); the module divides 64-bit values only
// to show sizes and progress, where a bit-by-bit long division is plenty.
// The linker takes these before it searches libgcc, so libgcc's never come
// in. This file is compiled without link-time optimisation (see
// CMakeLists.txt): the calls appear only after that optimisation has run.
#include "runtime_division.h"

namespace vek {

uint64_t divideLong(uint64_t numerator, uint64_t divisor, uint64_t* remainder) {
  // The numerator's bits leave it at the top, one a pass, and the
  // quotient's bits come in at the bottom: after 64 passes it holds the
  // quotient. Constant one-bit shifts only, which are short on i686.
  uint64_t rest = 0;
  for (int pass = 0; pass < 64; pass++) {
    // A divisor above 2^63 can leave a rest whose doubling overflows; the
    // bit shifted out then still makes the rest larger than the divisor.
    const bool carry = (rest >> 63) != 0;
    rest = (rest << 1) | (numerator >> 63);
    numerator <<= 1;
    if (carry || rest >= divisor) {
      rest -= divisor;
      numerator |= 1;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return numerator;
}

}  // namespace vek

#if defined(_WIN32) && defined(__i386__)
extern "C" {

uint64_t __udivmoddi4(uint64_t numerator, uint64_t divisor, uint64_t* remainder);
uint64_t __udivdi3(uint64_t numerator, uint64_t divisor);
uint64_t __umoddi3(uint64_t numerator, uint64_t divisor);

uint64_t __udivmoddi4(uint64_t numerator, uint64_t divisor, uint64_t* remainder) {
  return vek::divideLong(numerator, divisor, remainder);
}

uint64_t __udivdi3(uint64_t numerator, uint64_t divisor) { return vek::divideLong(numerator, divisor, nullptr); }

uint64_t __umoddi3(uint64_t numerator, uint64_t divisor) {
  uint64_t rest;
  vek::divideLong(numerator, divisor, &rest);
  return rest;
}

}  // extern "C"
#endif
