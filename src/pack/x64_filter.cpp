// The x86-64 code filter's forward transform, its opcode kinds and the
// program that undoes it.
#include "pack/x64_filter.h"

#include "pack/filter_code.h"
#include "pack/x86_filter.h"

namespace vek::pack {

namespace {

// The static data's address: behind the 64 fixed bytes of the global
// area, vekpack's commands sending no extra data.
constexpr uint32_t kindsAddress = 0x3C040;
// Blocks of this length or more are left alone (they would reach the
// global area).
constexpr uint32_t blockLimit = 0x3C000;
constexpr uint32_t addressRange = 0x1000000;

struct OpcodeGroup {
  uint8_t kind;
  const char* opcodes;  // opcode bytes, 0-terminated (no group holds 00)
};

// Each group measured on programs and libraries (the bench's corpus):
// without it they packed larger by, of 2.54 MB, E8 E9 153 KB (as E8E9);
// MOV, LEA, MOVSXD 59 KB; the arithmetic on registers and TEST 1 KB; with
// an 8-bit immediate (ALU, MOV, IMUL, shifts) 4.3 KB, with a 32-bit one
// 4.9 KB; the SSE moves and arithmetic 1.6 KB; MOVZX, MOVSX, IMUL, CMOVcc
// 1.2 KB. FF (CALL, JMP, PUSH, INC through memory) lost 0.1 KB: left out.
const OpcodeGroup groups[] = {
    {x64KindRelative, "\xE8\xE9"},
    {x64KindModRm, "\x88\x89\x8A\x8B\x8D\x63"},
    {x64KindModRm,
     "\x01\x02\x03\x08\x09\x0A\x0B\x10\x11\x12\x13\x18\x19\x1A"
     "\x1B\x20\x21\x22\x23\x28\x29\x2A\x2B"
     "\x30\x31\x32\x33\x38\x39\x3A\x3B\x84\x85\x86\x87"},
    {x64KindModRm | 0x10, "\x80\x83\xC6\x6B\xC0\xC1"},  // with an 8-bit immediate
    {x64KindModRm | 0x40, "\x81\xC7\x69"},              // with a 32-bit immediate
    {x64KindEscapedModRm,
     "\x10\x11\x12\x13\x16\x17\x28\x29\x2A\x2C\x2D\x2E\x2F"
     "\x51\x54\x55\x56\x57\x58\x59\x5A"
     "\x5C\x5D\x5E\x5F\x6E\x6F\x7E\x7F\xD6\xD4\xDB\xEB\xEF"
     "\xFA\xFB\xFE\x60\x61\x62\x6C\x6D"},
    {x64KindEscapedModRm,
     "\xB6\xB7\xBE\xBF\xAF\x40\x41\x42\x43\x44\x45\x46\x47"
     "\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F"},
};

struct KindTable {
  uint8_t kinds[256] = {};
  KindTable() {
    for (const OpcodeGroup& group : groups) {
      for (const char* op = group.opcodes; *op != 0; op++) kinds[static_cast<uint8_t>(*op)] |= group.kind;
    }
    kinds[0x0F] |= x64KindEscape;
  }
};

uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

const uint8_t* x64OperandKinds() {
  static const KindTable table;
  return table.kinds;
}

bool x64Encode(uint8_t* data, uint32_t length, uint64_t fileOffset) {
  if (fileOffset + length >= 0x80000000u) return false;
  const uint8_t* kinds = x64OperandKinds();
  const uint32_t offsetBase = static_cast<uint32_t>(fileOffset);
  for (uint32_t i = 0; i + 5 <= length;) {
    const uint8_t kind = kinds[data[i]];
    uint32_t operand = 0;
    uint32_t end = 0;
    if (kind & x64KindRelative) {
      operand = i + 1;
      end = i + 5;
    } else if (kind & x64KindModRm) {
      end = i + 6 + (kind >> 4);
      operand = i + 2;
      if (end > length || (data[i + 1] & 0xC7) != 0x05) end = 0;
    } else if (kind & x64KindEscape) {
      end = i + 7;
      operand = i + 3;
      if (end > length || (kinds[data[i + 1]] & x64KindEscapedModRm) == 0 || (data[i + 2] & 0xC7) != 0x05) end = 0;
    }
    if (end == 0) {
      i++;
      continue;
    }
    uint32_t stored = 0;
    if (!encodeCallOperand(read32(data + operand), end + offsetBase, &stored)) return false;
    for (int k = 0; k < 4; k++) data[operand + k] = static_cast<uint8_t>(stored >> (8 * k));
    i = end;
  }
  return true;
}

namespace {

enum : uint32_t {
  opMov = 0,
  opCmp = 1,
  opAdd = 2,
  opSub = 3,
  opJz = 4,
  opJnz = 5,
  opInc = 6,
  opJmp = 8,
  opAnd = 10,
  opTest = 12,
  opJs = 13,
  opJa = 17,
  opJae = 18,
  opRet = 22,
  opShr = 25,
  opMovzx = 32,
};

// The inverse, as the scan above: R0 the position, R1 the instruction's
// end, R2 the operand's address, R3 the kind or the operand, R5 scratch;
// R4 (N) and R6 as the command leaves them.
std::vector<uint8_t> x64Program() {
  struct Labels {
    uint32_t loop = 0, modRm = 0, check = 0, relative = 0, convert = 0, negative = 0, store = 0, skip = 0, next = 0,
             done = 0;
  };
  Labels at;
  const uint8_t* kinds = x64OperandKinds();
  const std::vector<uint8_t> staticData(kinds, kinds + 256);
  std::vector<uint8_t> code;
  for (int pass = 0; pass < 2; pass++) {
    FilterCodeWriter a(staticData);
    a.op(opCmp, reg(4), imm(blockLimit));
    a.jump(opJae, at.done);
    a.op(opMov, reg(0), imm(0));
    at.loop = a.commandCount();
    a.op(opMov, reg(1), reg(0));
    a.op(opAdd, reg(1), imm(5));
    a.op(opCmp, reg(1), reg(4));
    a.jump(opJa, at.done);
    a.op(opMovzx, reg(3), memAt(0));
    a.op(opMovzx, reg(3), memAt(3, kindsAddress));
    a.op(opTest, reg(3), imm(x64KindRelative));
    a.jump(opJnz, at.relative);
    a.op(opTest, reg(3), imm(x64KindModRm));
    a.jump(opJnz, at.modRm);
    a.op(opTest, reg(3), imm(x64KindEscape));
    a.jump(opJz, at.next);
    a.op(opAdd, reg(1), imm(2));  // 0F, opcode, ModRM, operand
    a.op(opCmp, reg(1), reg(4));
    a.jump(opJa, at.next);
    a.op(opMovzx, reg(3), memAt(0, 1));
    a.op(opMovzx, reg(3), memAt(3, kindsAddress));
    a.op(opTest, reg(3), imm(x64KindEscapedModRm));
    a.jump(opJz, at.next);
    a.op(opMovzx, reg(5), memAt(0, 2));
    a.op(opMov, reg(2), reg(0));
    a.op(opAdd, reg(2), imm(3));
    a.jump(opJmp, at.check);
    at.modRm = a.commandCount();
    a.op(opShr, reg(3), imm(4));  // the immediate's size
    a.op(opAdd, reg(1), reg(3));
    a.op(opInc, reg(1));
    a.op(opCmp, reg(1), reg(4));
    a.jump(opJa, at.next);
    a.op(opMovzx, reg(5), memAt(0, 1));
    a.op(opMov, reg(2), reg(0));
    a.op(opAdd, reg(2), imm(2));
    at.check = a.commandCount();
    a.op(opAnd, reg(5), imm(0xC7));
    a.op(opCmp, reg(5), imm(5));
    a.jump(opJnz, at.next);
    a.jump(opJmp, at.convert);
    at.relative = a.commandCount();
    a.op(opMov, reg(2), reg(0));
    a.op(opInc, reg(2));
    at.convert = a.commandCount();
    a.op(opMov, reg(3), memAt(2));
    a.op(opMov, reg(5), reg(1));
    a.op(opAdd, reg(5), reg(6));  // pos
    a.op(opTest, reg(3), reg(3));
    a.jump(opJs, at.negative);
    a.op(opCmp, reg(3), imm(addressRange));
    a.jump(opJae, at.skip);
    a.op(opSub, reg(3), reg(5));
    a.jump(opJmp, at.store);
    at.negative = a.commandCount();
    a.op(opAdd, reg(5), reg(3));
    a.jump(opJs, at.skip);
    a.op(opAdd, reg(3), imm(addressRange));
    at.store = a.commandCount();
    a.op(opMov, memAt(2), reg(3));
    at.skip = a.commandCount();
    a.op(opMov, reg(0), reg(1));
    a.jump(opJmp, at.loop);
    at.next = a.commandCount();
    a.op(opInc, reg(0));
    a.jump(opJmp, at.loop);
    at.done = a.commandCount();
    a.op(opRet);
    if (pass == 1) code = a.finish();
  }
  return code;
}

}  // namespace

const std::vector<uint8_t>& x64FilterCode() {
  static const std::vector<uint8_t> code = x64Program();
  return code;
}

}  // namespace vek::pack
