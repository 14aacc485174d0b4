// The packer's half of the x86-64 code filter: E8E9 and, besides, the
// RIP-relative memory operands of the common instructions (loads, stores,
// LEA, arithmetic, calls and jumps through memory) turned from a
// displacement into the address it names, which repeats where the same
// global is used again. The extractor undoes it with the program
// x64FilterCode writes (vekpack's own, recognised byte for byte by our
// extractor and run natively; any other extractor interprets it).
//
// The scan, the same both ways: at each position i of a block of N bytes
// (R4) at 0, while i + 5 <= N, the opcode's kind (x64OperandKinds) says
//   call/jmp rel32 (E8, E9):      operand at i + 1, instruction end i + 5;
//   opcode with ModRM:            if i + 6 + immediate <= N and the ModRM
//                                 byte at i + 1 is RIP-relative (mod 00,
//                                 r/m 101): operand at i + 2, end
//                                 i + 6 + immediate;
//   0F and an opcode with ModRM:  if i + 7 <= N and the ModRM at i + 2 is
//                                 RIP-relative: operand at i + 3, end i + 7.
// A found operand is rewritten with pos = end + R6 (the file's bytes before
// the block) as E8E9 rewrites its operands, and the scan goes on at the
// end; otherwise at i + 1. Prefixes (REX, 66, F2, F3) need no rule: the
// scan steps over them byte by byte. The opcode bytes that steer the scan
// are never rewritten, so the extractor retraces the packer's steps.
#pragma once

#include <stdint.h>

#include <vector>

namespace vek::pack {

// Bits of an opcode's kind; an opcode with ModRM also carries the size of
// its immediate in the high nibble.
enum : uint8_t {
  x64KindRelative = 0x01,      // E8, E9: a rel32 operand
  x64KindModRm = 0x02,         // a one-byte opcode with ModRM
  x64KindEscapedModRm = 0x04,  // the second byte of a 0F opcode with ModRM
  x64KindEscape = 0x08,        // 0F
};

// The 256 kinds, by opcode byte: the program's static data.
const uint8_t* x64OperandKinds();

// Transforms a block of length bytes (at most LzEncoder::maxFilterBlock)
// that starts fileOffset bytes into its file, so that the x86-64 program
// gives the original back. False when the block lies past 2 GB of its
// file, where the rewriting of operands no longer maps one to one (the
// block is then partly changed and must be sent unfiltered from a copy).
bool x64Encode(uint8_t* data, uint32_t length, uint64_t fileOffset);

// The program vekpack writes for the filter (its own bytecode, of no
// fixed length or fingerprint).
const std::vector<uint8_t>& x64FilterCode();

}  // namespace vek::pack
