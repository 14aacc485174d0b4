// The bytecode parser: filter bytecode into the fixed command records the
// interpreter runs, so that nothing is decoded at run time.
//
// Layout of the bytecode: a check byte (the XOR of all the others), then,
// unless the code is a standard filter, one bit announcing static data (a
// number n and n + 1 bytes), then commands until the bytes run out.
#include "unpack/filter_bits.h"
#include "unpack/filter_machine.h"

namespace vek {

namespace {

// Per-opcode flags: the operand count and what the command may do. The
// parser uses the first four; 0x20 (reads the flags) and 0x40 (sets them)
// document the table.
constexpr uint8_t operandCountMask = 0x03;
constexpr uint8_t allowsByteMode = 0x04;
constexpr uint8_t jumps = 0x08;
constexpr uint8_t callsOrReturns = 0x10;

constexpr uint8_t opcodeFlags[filterEncodableOpcodes] = {
    0x06, 0x46, 0x46, 0x46, 0x29, 0x29, 0x45, 0x45,  // MOV CMP ADD SUB JZ JNZ INC DEC
    0x09, 0x46, 0x46, 0x46, 0x46, 0x29, 0x29, 0x29,  // JMP XOR AND OR TEST JS JNS JB
    0x29, 0x29, 0x29, 0x01, 0x01, 0x11, 0x10, 0x05,  // JBE JA JAE PUSH POP CALL RET NOT
    0x46, 0x46, 0x46, 0x45, 0x00, 0x00, 0x20, 0x40,  // SHL SHR SAR NEG PUSHA POPA PUSHF POPF
    0x02, 0x02, 0x06, 0x06, 0x06, 0x66, 0x66, 0x00,  // MOVZX MOVSX XCHG MUL DIV ADC SBB NOP
};

FilterCommand returnCommand() {
  FilterCommand command = {};
  command.opcode = opRet;
  return command;
}

// Operand encodings, by the leading bits of the next 16:
//   1 rrr          register Rr
//   00             immediate: 8 bits in byte mode, else a number
//   01 0 rrr       memory at Rr
//   01 10 rrr      memory at Rr + base (a number)
//   01 11          memory at base (a number)
FilterOperand readOperand(FilterBits& bits, bool byteMode) {
  FilterOperand operand = {};
  uint32_t peek = bits.peek16();
  if ((peek & 0x8000) != 0) {
    operand.kind = OperandKind::reg;
    operand.reg = static_cast<uint8_t>((peek >> 12) & 7);
    bits.skipBits(4);
  } else if ((peek & 0xC000) == 0) {
    operand.kind = OperandKind::immediate;
    if (byteMode) {
      operand.value = (peek >> 6) & 0xFF;
      bits.skipBits(10);
    } else {
      bits.skipBits(2);
      operand.value = readFilterNumber(bits);
    }
  } else {
    operand.kind = OperandKind::memory;
    if ((peek & 0x2000) == 0) {
      operand.reg = static_cast<uint8_t>((peek >> 10) & 7);
      bits.skipBits(6);
    } else if ((peek & 0x1000) == 0) {
      operand.reg = static_cast<uint8_t>((peek >> 9) & 7);
      bits.skipBits(7);
      operand.base = readFilterNumber(bits);
    } else {
      operand.reg = noRegister;
      bits.skipBits(4);
      operand.base = readFilterNumber(bits);
    }
  }
  return operand;
}

// Jump and call targets are sent relative to the command for short hops and
// absolute (plus 256) for long ones; the result may lie outside the program,
// which the interpreter treats as the end of the run.
uint32_t targetIndex(uint32_t value, uint32_t current) {
  if (value >= 256) return value - 256;
  if (value >= 136) return current + value - 264;
  if (value >= 16) return current + value - 8;
  if (value >= 8) return current + value - 16;
  return current + value;
}

}  // namespace

void FilterMachine::prepareProgram(const uint8_t* code, uint32_t length, FilterProgram* program) {
  // Only the first filterParsedCodeLimit bytes are parsed; the check byte,
  // the CRC and the length that recognise a standard filter cover the whole
  // code.
  const uint32_t parsedLength = length < filterParsedCodeLimit ? length : filterParsedCodeLimit;
  FilterBits bits(code, parsedLength);
  uint8_t check = 0;
  for (uint32_t i = 1; i < length; i++) check ^= code[i];
  if (length == 0 || check != code[0]) {
    program->commands.push(returnCommand());
    return;
  }
  bits.skipBits(8);

  StandardFilter standard = findStandardFilter(code, length);
  // The standard filters carry no data for their native run; the x64
  // program's run reads its static data as the bytecode would.
  if (standard == StandardFilter::none || standard == StandardFilter::x64) {
    if (bits.readBits(1) != 0) {
      // n + 1 bytes, n from the archive: the byte count stops it first.
      uint32_t count = readFilterNumber(bits);
      for (uint64_t i = 0; i <= count && bits.bytePos() < parsedLength; i++) {
        program->staticData.push(static_cast<uint8_t>(bits.readBits(8)));
      }
    }
  }
  if (standard != StandardFilter::none) {
    FilterCommand command = {};
    command.opcode = opStandardFilter;
    command.first.kind = OperandKind::immediate;
    command.first.value = static_cast<uint32_t>(standard);
    program->commands.push(command);
    program->commands.push(returnCommand());
    return;
  }

  while (bits.bytePos() < parsedLength) {
    FilterCommand command = {};
    // The leading bit is part of the field: 0xxx gives opcodes 0-7,
    // 1xxxxx minus 24 gives 8-39.
    uint32_t opcode = (bits.peek16() & 0x8000) == 0 ? bits.readBits(4) : bits.readBits(6) - 24;
    command.opcode = static_cast<uint8_t>(opcode);
    uint8_t flags = opcodeFlags[opcode];
    if ((flags & allowsByteMode) != 0) command.byteMode = bits.readBits(1) != 0;
    uint32_t operands = flags & operandCountMask;
    if (operands >= 1) command.first = readOperand(bits, command.byteMode);
    if (operands == 2) command.second = readOperand(bits, command.byteMode);
    if (operands == 1 && command.first.kind == OperandKind::immediate && (flags & (jumps | callsOrReturns)) != 0) {
      command.first.value = targetIndex(command.first.value, static_cast<uint32_t>(program->commands.size()));
    }
    program->commands.push(command);
  }
  program->commands.push(returnCommand());
}

}  // namespace vek
