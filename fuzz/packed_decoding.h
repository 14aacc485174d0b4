// Shared by the lz_decoder and ppmd targets: decodes raw packed streams with
// the LZ decoder exactly as the extraction driver does (the packed bytes
// come from a file through a PackedStream, the decoder is told each file's
// size), into memory.
//
// An input is a small header and the packed bytes:
//   byte 0        bit 0: unpack version 36 (else 29); bits 1-2: files - 1
//                 (at most 3); bits 3-4: file 2 and file 3 continue solid
//   per file      3 bytes: unpacked size (20 bits used, so at most 1 MB),
//                 2 bytes: packed bytes taken for this file (the last file
//                 takes the rest)
//   then          the packed stream
// A file written past its size aborts, unless filter commands were read
// (a filter's output is written whole). Each input gets a fresh decoder over a window that starts zeroed, so an
// input decodes the same whatever ran before it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fuzz_support.h"

namespace vekfuzz {

// The first byte of the packed stream is or-ed with forcedFirstBits before
// decoding (the ppmd target starts every stream with a PPMd block).
void decodePackedInput(const uint8_t* data, size_t size, uint8_t forcedFirstBits);

}  // namespace vekfuzz
