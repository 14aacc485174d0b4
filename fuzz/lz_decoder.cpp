// Fuzz target: the LZ decoder on raw packed streams (table headers, symbols,
// filter commands, PPMd blocks), one to three files, solid or not; see
// packed_decoding.h for the input's layout.
#include <stddef.h>
#include <stdint.h>

#include "packed_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vekfuzz::decodePackedInput(data, size, 0);
  return 0;
}
