// vekpack's filter for x86-64 code, run natively: call and jump operands
// (E8, E9) and the RIP-relative operands of common instructions turned
// back from addresses into displacements. It is no standard filter: any
// extractor interprets its program, and this one recognises exactly that
// program, compared byte for byte, and gives the bytes the interpreter
// would give, faster.
//
// The scan reads its opcode kinds from the program's static data in the
// machine's memory, as the bytecode does; see src/pack/x64_filter.h for
// the scan and its kinds.
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "unpack/filter_machine.h"

namespace vek {

namespace {

// The program as vekpack writes it (src/pack/x64_filter.cpp).
const uint8_t ripRelativeProgram[] = {
#include "unpack/rip_relative_program.inc"
};

// Where the program reads its opcode kinds: its static data lies there
// when the command sends no extra global data.
constexpr uint32_t kindsAddress = filterGlobalAddress + filterFixedGlobalSize;
constexpr uint32_t kindRelative = 0x01;
constexpr uint32_t kindModRm = 0x02;
constexpr uint32_t kindEscapedModRm = 0x04;
constexpr uint32_t kindEscape = 0x08;
constexpr int32_t addressRange = 0x1000000;

bool ripRelative(uint8_t modRm) { return (modRm & 0xC7) == 0x05; }

}  // namespace

bool isRipRelativeProgram(const uint8_t* code, uint32_t length) {
  return length == sizeof(ripRelativeProgram) && memcmp(code, ripRelativeProgram, length) == 0;
}

namespace {

// The end of the instruction whose operand the scan rewrites at i, 0 for
// none (then the scan goes on at i + 1); operand: where that operand lies.
uint32_t instructionAt(const uint8_t* data, const uint8_t* kinds, uint32_t i, uint32_t length, uint32_t* operand) {
  const uint8_t kind = kinds[data[i]];
  if (kind & kindRelative) {
    *operand = i + 1;
    return i + 5;
  }
  if (kind & kindModRm) {
    *operand = i + 2;
    const uint32_t end = i + 6 + (kind >> 4);
    return end <= length && ripRelative(data[i + 1]) ? end : 0;
  }
  if (kind & kindEscape) {
    *operand = i + 3;
    const uint32_t end = i + 7;
    return end <= length && (kinds[data[i + 1]] & kindEscapedModRm) != 0 && ripRelative(data[i + 2]) ? end : 0;
  }
  return 0;
}

// The operands lie below the global area (the scan's end is at most the
// block's length), so they are read and written in place, unmasked.
uint32_t load32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

void store32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

// What the scan needs besides the block: its length, the file's bytes
// before it and the opcode kinds.
struct Scan {
  uint8_t* data;
  const uint8_t* kinds;
  uint32_t length;
  uint32_t lastStart;  // the last start an instruction fits at
  uint32_t offsetBase;
};

// Tries the starts the marked byte at m may belong to (from m - 2, not
// before next, the scan's next start) in order, rewrites the first
// instruction found and returns where the scan goes on.
uint32_t rewriteAround(const Scan& scan, uint32_t next, uint32_t m) {
  const uint8_t* data = scan.data;
  const uint8_t* kinds = scan.kinds;
  // The bytes from next to m are unmarked, so a start before m cannot be a
  // rel32 opcode: it is a ModRM opcode at m - 1 or 0F at m - 2 with the
  // RIP-relative ModRM at m, or 0F at m - 1 with it at m + 1 (m + 1 is
  // still in the machine's memory). Their size checks keep them before
  // the last start.
  uint32_t end = 0;
  uint32_t operand = 0;
  if (ripRelative(data[m])) {
    if (m >= next + 2 && (kinds[data[m - 2]] & kindEscape) != 0) {
      end = instructionAt(data, kinds, m - 2, scan.length, &operand);
    }
    if (end == 0 && m >= next + 1 && (kinds[data[m - 1]] & (kindModRm | kindEscape)) != 0) {
      end = instructionAt(data, kinds, m - 1, scan.length, &operand);
    }
  } else if (m > next && (kinds[data[m - 1]] & kindEscape) != 0 && ripRelative(data[m + 1])) {
    end = instructionAt(data, kinds, m - 1, scan.length, &operand);
  }
  if (end == 0 && m <= scan.lastStart) end = instructionAt(data, kinds, m, scan.length, &operand);
  if (end == 0) return m + 1;
  uint8_t* at = scan.data + operand;
  const uint32_t stored = load32(at);
  const uint32_t pos = end + scan.offsetBase;
  if (static_cast<int32_t>(stored) < 0) {
    if (static_cast<int32_t>(stored + pos) >= 0) store32(at, stored + addressRange);
  } else if (static_cast<int32_t>(stored) < addressRange) {
    store32(at, stored - pos);
  }
  return end;
}

// The scan byte by byte through the table of marked bytes.
void scanBytes(const Scan& scan, const uint8_t* marks) {
  uint32_t next = 0;
  for (uint32_t m = 0; m < scan.length && next <= scan.lastStart; m++) {
    if (m >= next && marks[scan.data[m]] != 0) next = rewriteAround(scan, next, m);
  }
}

#if defined(__SSE2__)
// The same scan 16 bytes at a time, when every marked byte is E8, E9 or a
// RIP-relative ModRM (the usual kinds): compares find those, then marks
// says which count. The block lies below the global area, so the loads
// past its end stay in the machine's memory; their bits are dropped.
void scanSixteens(const Scan& scan, const uint8_t* marks) {
  const __m128i modRmMask = _mm_set1_epi8(static_cast<char>(0xC7));
  const __m128i ripModRm = _mm_set1_epi8(0x05);
  const __m128i relativeMask = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i relative = _mm_set1_epi8(static_cast<char>(0xE8));
  uint32_t next = 0;
  for (uint32_t from = 0; from < scan.length && next <= scan.lastStart; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan.data + from));
    const __m128i found = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(bytes, modRmMask), ripModRm),
                                       _mm_cmpeq_epi8(_mm_and_si128(bytes, relativeMask), relative));
    uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(found));
    if (scan.length - from < 16) bits &= (1u << (scan.length - from)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      const uint32_t m = from + static_cast<uint32_t>(__builtin_ctz(bits));
      if (m >= next && marks[scan.data[m]] != 0) next = rewriteAround(scan, next, m);
    }
  }
}
#endif

}  // namespace

void runRipRelativeFilter(FilterMachine* machine) {
  const uint32_t length = machine->registers[4];
  // Below the global area, so that every access stays in the data.
  if (length >= filterGlobalAddress || length < 5) return;
  uint8_t* data = machine->memory;
  const uint8_t* kinds = data + kindsAddress;
  // An instruction at i is rewritten only if a byte at i (a rel32 opcode)
  // or at i + 1 or i + 2 (a RIP-relative ModRM) is one of these, which few
  // bytes of code are: the scan skips from one such byte to the next and
  // tries the (at most three) starts it may belong to, in order.
  uint8_t marks[256];
#if defined(__SSE2__)
  bool usual = true;
#endif
  for (uint32_t b = 0; b < 256; b++) {
    marks[b] = (kinds[b] & kindRelative) != 0 || ripRelative(static_cast<uint8_t>(b));
#if defined(__SSE2__)
    if (marks[b] != 0 && (b & 0xFE) != 0xE8 && !ripRelative(static_cast<uint8_t>(b))) usual = false;
#endif
  }
  const Scan scan = {data, kinds, length, length - 5, machine->registers[6]};
#if defined(__SSE2__)
  if (usual) {
    scanSixteens(scan, marks);
    return;
  }
#endif
  scanBytes(scan, marks);
}

}  // namespace vek
