// The filter programs vekpack writes into packed data: real bytecode for
// the filter machine, so an extractor that interprets them gets the same
// bytes as one that recognises them, padded to the length of the standard
// filter they stand for, with free bytes behind their last command chosen
// so that the CRC-32 matches the standard filter's fingerprint too.
//
// FilterCodeWriter assembles commands (opcode, byte-mode bit, operands in
// their bit forms, jump targets as absolute command indexes) after the
// check byte and the static-data bit.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/packed_bit_writer.h"

namespace vek::pack {

// The filter machine's variable-length number, in its shortest form.
void putFilterNumber(BitWriter* out, uint32_t value);

struct FilterOperand {
  enum Kind : uint8_t { none, registerKind, immediateKind, memoryKind } kind = none;
  uint32_t r = 0;      // register, or the register of a memory operand
  uint32_t value = 0;  // immediate, or the base of a memory operand
};
inline FilterOperand reg(uint32_t r) { return {FilterOperand::registerKind, r, 0}; }
inline FilterOperand imm(uint32_t value) { return {FilterOperand::immediateKind, 0, value}; }
inline FilterOperand memAt(uint32_t r, uint32_t base = 0) { return {FilterOperand::memoryKind, r, base}; }  // [Rr+base]

class FilterCodeWriter {
 public:
  FilterCodeWriter();
  // A program with static data (at most 0x2000 bytes, the machine places
  // it behind the global area's fixed bytes and the command's extra data).
  explicit FilterCodeWriter(const std::vector<uint8_t>& staticData);
  void op(uint32_t opcode, FilterOperand a = {}, FilterOperand b = {}, bool byteMode = false);
  void byteOp(uint32_t opcode, FilterOperand a, FilterOperand b = {}) { op(opcode, a, b, true); }
  // A jump to command index target, in the shortest of the relative and
  // absolute forms.
  void jump(uint32_t opcode, uint32_t target);
  void call(uint32_t target) { jump(21, target); }  // CALL: pushes the next command's index
  uint32_t commandCount() const { return count_; }
  // Bytecode with its check byte, padded with free bytes to exactly length
  // bytes whose CRC-32 is crc. Throws std::logic_error when the commands
  // leave too little room.
  std::vector<uint8_t> finish(uint32_t length, uint32_t crc);
  // Bytecode with its check byte, as long as the commands need.
  std::vector<uint8_t> finish();

 private:
  BitWriter out_;
  uint32_t count_ = 0;
};

// Fills the bytes at the given free positions so that code[0] is the XOR of
// all other bytes and the CRC-32 of the whole code is crc. Returns false
// when the free bytes cannot reach it.
bool solveFreeBytes(std::vector<uint8_t>* code, const std::vector<size_t>& freePositions, uint32_t crc);

// x64: vekpack's own filter for x86-64 code (E8E9 and RIP-relative
// operands, x64_filter.h), undone by a program of its own.
enum class PackFilter : uint8_t { none, e8, e8e9, delta, rgb, audio, x64 };

// What the extractor's filter reads besides the block: R0 (Delta's and
// Audio's channels, RGB's width: bytes per row + 3) and R1 (RGB's position
// of the byte the green one is added to, within the block).
struct FilterArgs {
  uint32_t r0 = 0;
  uint32_t r1 = 0;
};

// The initial registers a command sets for a block of length bytes: the
// filter's own arguments and what the written program needs to run
// interpreted. Returns the mask of registers to send (bit i: Ri).
uint32_t filterCommandRegisters(PackFilter filter, const FilterArgs& args, uint32_t length, uint32_t registers[7]);

// The program written for a standard filter: its length and CRC-32 are the
// standard filter's, and interpreting it (with the registers above)
// performs the same transform on every block vekpack writes. For x64 the
// program of its own (x64FilterCode).
const std::vector<uint8_t>& standardFilterCode(PackFilter filter);

}  // namespace vek::pack
