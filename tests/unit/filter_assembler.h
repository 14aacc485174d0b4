// Hand-assembled filter bytecode and filter commands for the filter machine
// and scheduling tests, written field by field through BitWriter from the
// format description (not from the parser):
// - putFilterNumber: the variable-length number (the shortest form, or a
//   chosen one);
// - FilterAssembler: a program's check byte, static data and commands, with
//   every operand form; jump targets are given as absolute command indexes;
// - FilterCommandFields and filterCommandBits: the bytes of an LZ symbol-257
//   command (first byte, byte count, fields);
// - forgeCode: bytecode of a chosen length and CRC-32 with a valid check
//   byte, to stand for a standard filter's fingerprint.
#pragma once

#include <stdint.h>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bit_writer.h"
#include "crypt/crc32.h"
#include "lz_stream_writer.h"
#include "pack/filter_code.h"

namespace vektest {

enum class NumberForm { shortest, bits4, bits8, negative8, bits16, bits32 };

inline void putFilterNumber(BitWriter& out, uint32_t value, NumberForm form = NumberForm::shortest) {
  if (form == NumberForm::shortest) {
    if (value < 16) {
      form = NumberForm::bits4;
    } else if (value < 256) {
      form = NumberForm::bits8;
    } else if (value >= 0xFFFFFF00u) {
      form = NumberForm::negative8;
    } else if (value < 0x10000) {
      form = NumberForm::bits16;
    } else {
      form = NumberForm::bits32;
    }
  }
  switch (form) {
    case NumberForm::bits4: out.put(0, 2); out.put(value, 4); break;
    case NumberForm::bits8: out.put(1, 2); out.put(value, 8); break;  // top 4 bits must not be 0
    case NumberForm::negative8: out.put(1, 2); out.put(0, 4); out.put(value & 0xFF, 8); break;
    case NumberForm::bits16: out.put(2, 2); out.put(value, 16); break;
    default: out.put(3, 2); out.put(value >> 16, 16); out.put(value & 0xFFFF, 16); break;
  }
}

// Opcode numbers, typed from the opcode table.
enum Op : uint32_t {
  MOV, CMP, ADD, SUB, JZ, JNZ, INC, DEC, JMP, XOR, AND, OR, TEST, JS, JNS, JB, JBE, JA, JAE, PUSH, POP,
  CALL, RET, NOT, SHL, SHR, SAR, NEG, PUSHA, POPA, PUSHF, POPF, MOVZX, MOVSX, XCHG, MUL, DIV, ADC, SBB, NOP
};

// Opcodes that carry a byte-mode bit.
inline bool hasByteModeBit(uint32_t opcode) {
  static const std::vector<uint32_t> withBit = {MOV, CMP, ADD, SUB, INC, DEC, XOR, AND, OR, TEST,
                                                NOT, SHL, SHR, SAR, NEG, XCHG, MUL, DIV, ADC, SBB};
  for (uint32_t op : withBit) {
    if (op == opcode) return true;
  }
  return false;
}

struct Operand {
  enum Kind { none, reg, imm, mem, memPlus, memAt } kind = none;
  uint32_t r = 0;
  uint32_t value = 0;
};
inline Operand R(uint32_t r) { return {Operand::reg, r, 0}; }
inline Operand I(uint32_t value) { return {Operand::imm, 0, value}; }
inline Operand M(uint32_t r) { return {Operand::mem, r, 0}; }                       // [Rr]
inline Operand M(uint32_t r, uint32_t base) { return {Operand::memPlus, r, base}; }  // [Rr + base]
inline Operand At(uint32_t address) { return {Operand::memAt, 0, address}; }        // [address]

class FilterAssembler {
 public:
  // Must come before the first command.
  FilterAssembler& staticData(const std::vector<uint8_t>& bytes) {
    staticData_ = bytes;
    return *this;
  }
  FilterAssembler& op(uint32_t opcode, Operand a = {}, Operand b = {}, bool byteMode = false) {
    startCode();
    if (opcode < 8) {
      out_.put(opcode, 4);
    } else {
      out_.put(opcode + 24, 6);
    }
    if (hasByteModeBit(opcode)) out_.put(byteMode ? 1 : 0, 1);
    if (a.kind != Operand::none) putOperand(a, byteMode);
    if (b.kind != Operand::none) putOperand(b, byteMode);
    count_++;
    return *this;
  }
  FilterAssembler& byteOp(uint32_t opcode, Operand a, Operand b = {}) { return op(opcode, a, b, true); }
  // A jump or CALL to command index `target`, sent in the absolute form.
  FilterAssembler& jump(uint32_t opcode, uint32_t target) { return op(opcode, I(target + 256)); }
  // A jump whose target is sent as the raw value (the relative forms).
  FilterAssembler& jumpRaw(uint32_t opcode, uint32_t value) { return op(opcode, I(value)); }
  uint32_t commandCount() const { return count_; }

  // The check byte (XOR of all others) in front of the commands.
  std::vector<uint8_t> finish() {
    startCode();
    BitWriter aligned = out_;
    aligned.alignToByte();
    std::vector<uint8_t> body = aligned.bytes();
    uint8_t check = 0;
    for (uint8_t byte : body) check ^= byte;
    body.insert(body.begin(), check);
    return body;
  }

 private:
  void startCode() {
    if (started_) return;
    started_ = true;
    if (staticData_.empty()) {
      out_.put(0, 1);
      return;
    }
    out_.put(1, 1);
    putFilterNumber(out_, static_cast<uint32_t>(staticData_.size() - 1));
    for (uint8_t byte : staticData_) out_.put(byte, 8);
  }
  void putOperand(const Operand& operand, bool byteMode) {
    switch (operand.kind) {
      case Operand::reg: out_.put(1, 1); out_.put(operand.r, 3); break;
      case Operand::imm:
        out_.put(0, 2);
        if (byteMode) {
          out_.put(operand.value, 8);
        } else {
          putFilterNumber(out_, operand.value);
        }
        break;
      case Operand::mem: out_.put(1, 2); out_.put(0, 1); out_.put(operand.r, 3); break;
      case Operand::memPlus:
        out_.put(1, 2);
        out_.put(2, 2);
        out_.put(operand.r, 3);
        putFilterNumber(out_, operand.value);
        break;
      case Operand::memAt: out_.put(1, 2); out_.put(3, 2); putFilterNumber(out_, operand.value); break;
      default: throw std::logic_error("no operand");
    }
  }

  BitWriter out_;
  std::vector<uint8_t> staticData_;
  bool started_ = false;
  uint32_t count_ = 0;
};

// One filter command as an LZ stream sends it after symbol 257.
struct FilterCommandFields {
  std::optional<uint32_t> number;  // sent as number + 1; absent: the last number used
  bool dropAll = false;            // send number 0: drop every filter, then use filter 0
  uint32_t startOffset = 0;        // block start relative to the write position
  bool startFurther = false;       // send startOffset - 258 with bit 0x40
  std::optional<uint32_t> blockLength;
  std::vector<std::pair<uint32_t, uint32_t>> registers;  // (register 0-6, value)
  std::vector<uint8_t> code;                             // for a new filter
  std::optional<uint32_t> codeLength;                    // sent instead of code.size()
  std::vector<uint8_t> globalData;
  std::optional<uint32_t> globalLength;                  // sent instead of globalData.size()
};

// The first byte and the command bytes.
inline std::pair<uint8_t, std::vector<uint8_t>> filterCommandBytes(const FilterCommandFields& fields) {
  BitWriter out;
  uint8_t first = 0;
  if (fields.dropAll) {
    first |= 0x80;
    putFilterNumber(out, 0);
  } else if (fields.number) {
    first |= 0x80;
    putFilterNumber(out, *fields.number + 1);
  }
  if (fields.startFurther) first |= 0x40;
  putFilterNumber(out, fields.startOffset - (fields.startFurther ? 258 : 0));
  if (fields.blockLength) {
    first |= 0x20;
    putFilterNumber(out, *fields.blockLength);
  }
  if (!fields.registers.empty()) {
    first |= 0x10;
    uint32_t chosen = 0;
    for (const auto& reg : fields.registers) chosen |= 1u << reg.first;
    out.put(chosen, 7);
    for (uint32_t i = 0; i < 7; i++) {
      for (const auto& reg : fields.registers) {
        if (reg.first == i) putFilterNumber(out, reg.second);
      }
    }
  }
  if (!fields.code.empty() || fields.codeLength) {
    putFilterNumber(out, fields.codeLength ? *fields.codeLength : static_cast<uint32_t>(fields.code.size()));
    for (uint8_t byte : fields.code) out.put(byte, 8);
  }
  if (!fields.globalData.empty() || fields.globalLength) {
    first |= 0x08;
    putFilterNumber(out, fields.globalLength ? *fields.globalLength : static_cast<uint32_t>(fields.globalData.size()));
    for (uint8_t byte : fields.globalData) out.put(byte, 8);
  }
  out.alignToByte();
  return {first, out.bytes()};
}

// Symbol 257, the first byte with the byte count in its low 3 bits, then the bytes.
inline void writeFilterCommand(LzStreamWriter& writer, const FilterCommandFields& fields) {
  auto command = filterCommandBytes(fields);
  const std::vector<uint8_t>& bytes = command.second;
  uint32_t count = static_cast<uint32_t>(bytes.size());
  writer.main(257);
  if (count >= 1 && count <= 6) {
    writer.bits(command.first | (count - 1), 8);
  } else if (count >= 7 && count <= 262) {
    writer.bits(command.first | 6, 8);
    writer.bits(count - 7, 8);
  } else {
    writer.bits(command.first | 7, 8);
    writer.bits(count, 16);
  }
  for (uint8_t byte : bytes) writer.bits(byte, 8);
}

// Bytecode of `length` bytes whose CRC-32 is `crc` and whose first byte is
// the XOR of the others: the first four and the last four bytes are solved
// for by the packer's solver, the rest is filler.
inline std::vector<uint8_t> forgeCode(uint32_t length, uint32_t crc) {
  if (length < 9) throw std::logic_error("too short to forge");
  std::vector<uint8_t> code(length, 0);
  for (uint32_t i = 4; i + 4 < length; i++) code[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
  const std::vector<size_t> freePositions = {0, 1, 2, 3, length - 4, length - 3, length - 2, length - 1};
  if (!vek::pack::solveFreeBytes(&code, freePositions, crc)) throw std::logic_error("no code found");
  if (vek::crc32Of(code.data(), code.size()) != crc) throw std::logic_error("forged code does not check");
  return code;
}

}  // namespace vektest
