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

// Where the static data lies when the command sends no extra global data.
constexpr uint32_t kindsAddress = filterGlobalAddress + filterFixedGlobalSize;
constexpr uint32_t kindRelative = 0x01;
constexpr uint32_t kindModRm = 0x02;
constexpr uint32_t kindEscapedModRm = 0x04;
constexpr uint32_t kindEscape = 0x08;
constexpr int32_t addressRange = 0x1000000;

bool ripRelative(uint8_t modRm) { return (modRm & 0xC7) == 0x05; }

} // namespace

bool isRipRelativeProgram(const uint8_t *code, uint32_t length) {
  return length == sizeof(ripRelativeProgram) &&
         memcmp(code, ripRelativeProgram, length) == 0;
}

void runRipRelativeFilter(FilterMachine *machine) {
  const uint32_t length = machine->registers[4];
  // Below the global area, so that every access stays in the data.
  if (length >= filterGlobalAddress)
    return;
  uint8_t *data = machine->memory;
  const uint8_t *kinds = data + kindsAddress;
  const uint32_t offsetBase = machine->registers[6];
  for (uint32_t i = 0; i + 5 <= length;) {
    const uint8_t kind = kinds[data[i]];
    uint32_t operand = i + 1;
    uint32_t end = i + 5;
    if ((kind & kindRelative) == 0) {
      if (kind & kindModRm) {
        operand = i + 2;
        end = i + 6 + (kind >> 4);
        if (end > length || !ripRelative(data[i + 1]))
          end = 0;
      } else if (kind & kindEscape) {
        operand = i + 3;
        end = i + 7;
        if (end > length || (kinds[data[i + 1]] & kindEscapedModRm) == 0 ||
            !ripRelative(data[i + 2]))
          end = 0;
      } else {
        end = 0;
      }
    }
    if (end == 0) {
      i++;
      continue;
    }
    const uint32_t stored = machine->read32(operand);
    const uint32_t pos = end + offsetBase;
    if (static_cast<int32_t>(stored) < 0) {
      if (static_cast<int32_t>(stored + pos) >= 0)
        machine->write32(operand, stored + addressRange);
    } else if (static_cast<int32_t>(stored) < addressRange) {
      machine->write32(operand, stored - pos);
    }
    i = end;
  }
}

} // namespace vek
