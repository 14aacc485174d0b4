// Unsigned 64-bit division for the 32-bit module's runtime helpers.
#pragma once

#include <stdint.h>

namespace vek {

// numerator / divisor, and numerator % divisor in *remainder unless it is
// null. Long division one bit at a time: small, not fast. A zero divisor
// gives all ones and the numerator as the remainder.
uint64_t divideLong(uint64_t numerator, uint64_t divisor, uint64_t* remainder);

}  // namespace vek
