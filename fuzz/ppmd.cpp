// Fuzz target: PPMd blocks. The LZ decoder is fed a stream whose first byte
// is a PPMd block header that starts a new model (order, memory and escape
// character from the input), so the PPMd model, its sub-allocator, the range
// decoder and the escape codes (matches, runs, filter commands, end of block
// and of file) are what the bytes reach. Layout as in packed_decoding.h.
#include <stddef.h>
#include <stdint.h>

#include "packed_decoding.h"

namespace {

constexpr uint8_t ppmBlock = 0x80;
constexpr uint8_t newModel = 0x20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vekfuzz::decodePackedInput(data, size, ppmBlock | newModel);
  return 0;
}
