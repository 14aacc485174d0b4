// The packer's half of the E8 and E8E9 filters: which files are x86 code,
// and the forward transform that turns relative call (and jump) operands
// into absolute addresses, which repeat far more often in a program.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/filter_code.h"

namespace vek::pack {

// The filter for x86 code judged from the first bytes of a file: x64 for
// an ELF or PE header for x86-64, E8E9 for one for x86, or for a density
// of call opcodes with near operands that only machine code has; none
// otherwise.
PackFilter chooseX86Filter(const uint8_t* head, size_t size);

// Where the code lies in an ELF or PE file: from the first to the end of
// the last executable segment or section the headers in head name (start
// and end 0 when they name none, or the file is neither).
struct X86CodeRange {
  uint64_t start = 0;
  uint64_t end = 0;
};
X86CodeRange x86CodeRange(const uint8_t* head, size_t size);

// Transforms a block of length bytes (at most LzEncoder::maxFilterBlock)
// that starts fileOffset bytes into its file, so that the extractor's E8 or
// E8E9 filter gives the original back. False (the block is then left
// partly changed and must be sent unfiltered from a copy) when an operand
// has no encoding or the block lies past 2 GB of its file, where the
// written program's arithmetic is not the filter's.
bool x86Encode(PackFilter filter, uint8_t* data, uint32_t length, uint64_t fileOffset);

// The stored form of one operand at pos (below 2^31), the one the
// extractor's rewriting turns back into operand: an operand within 16 MB
// ahead of the file's start becomes operand + pos, the few that would
// then reach 16 MB or more are stored 16 MB lower, the rest as they are.
bool encodeCallOperand(uint32_t operand, uint32_t pos, uint32_t* stored);

}  // namespace vek::pack
