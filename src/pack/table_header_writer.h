// The header that starts an LZ block: a zero bit (not a PPMd block), the
// keep-old-lengths bit, the 20 pre-table lengths in 4 bits each, and the
// 404 code lengths of the four tables coded with the pre-table, using runs
// of zeros and repeats of the previous length where they pay.
#pragma once

#include <stdint.h>

#include "pack/packed_bit_writer.h"

namespace vek::pack {

// Writes the header for the given 404 lengths. keepOld: code each length as
// a difference to oldLengths (bit 14 set) instead of absolutely. out may be
// null to learn the size alone. Returns the header's size in bits.
uint32_t writeTableHeader(BitWriter* out, const uint8_t* lengths, const uint8_t* oldLengths, bool keepOld);

}  // namespace vek::pack
