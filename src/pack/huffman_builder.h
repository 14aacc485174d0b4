// Huffman codes for the encoder: optimal code lengths under a length limit
// (package-merge) and the canonical codes the decoder assigns to them
// (shorter codes first, equal lengths in symbol order).
#pragma once

#include <stdint.h>

namespace vek::pack {

// Code lengths for count symbols (at most 299) with the given frequencies,
// none above maxLength (at most 15; 2^maxLength must be at least the number
// of used symbols).
// Unused symbols get 0; a lone used symbol gets 1, so it still has a code.
void buildCodeLengths(const uint32_t* frequencies, int count, int maxLength, uint8_t* lengths);

// The canonical code of every symbol with a non-zero length, right-aligned
// in the low lengths[i] bits of codes[i].
void buildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);

}  // namespace vek::pack
