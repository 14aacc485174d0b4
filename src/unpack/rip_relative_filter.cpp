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

}  // namespace

void runRipRelativeFilter(FilterMachine* machine) {
  const uint32_t length = machine->registers[4];
  // Below the global area, so that every access stays in the data.
  if (length >= filterGlobalAddress || length < 5) return;
  uint8_t* data = machine->memory;
  const uint8_t* kinds = data + kindsAddress;
  const uint32_t offsetBase = machine->registers[6];
  // An instruction at i is rewritten only if a byte at i (a rel32 opcode)
  // or at i + 1 or i + 2 (a RIP-relative ModRM) is one of these, which few
  // bytes of code are: the scan skips from one such byte to the next and
  // tries the (at most three) starts it may belong to, in order.
  uint8_t marks[256];
  for (uint32_t b = 0; b < 256; b++) marks[b] = (kinds[b] & kindRelative) != 0 || ripRelative(static_cast<uint8_t>(b));
  const uint32_t lastStart = length - 5;
  uint32_t i = 0;  // the next start the scan may try
  while (i <= lastStart) {
    uint32_t marked = i;
    while (marked < length && marks[data[marked]] == 0) marked++;
    uint32_t start = marked >= i + 2 ? marked - 2 : i;
    uint32_t end = 0;
    uint32_t operand = 0;
    for (; start <= marked && start <= lastStart; start++) {
      end = instructionAt(data, kinds, start, length, &operand);
      if (end != 0) break;
    }
    if (end == 0) {
      i = marked + 1;
      continue;
    }
    const uint32_t stored = machine->read32(operand);
    const uint32_t pos = end + offsetBase;
    if (static_cast<int32_t>(stored) < 0) {
      if (static_cast<int32_t>(stored + pos) >= 0) machine->write32(operand, stored + addressRange);
    } else if (static_cast<int32_t>(stored) < addressRange) {
      machine->write32(operand, stored - pos);
    }
    i = end;
  }
}

}  // namespace vek
