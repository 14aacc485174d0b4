// Assembling filter programs and forging their fingerprints.
#include "pack/filter_code.h"

#include <stdexcept>
#include <utility>

#include "crypt/crc32.h"
#include "pack/x64_filter.h"

namespace vek::pack {

namespace {

// The opcode numbers the programs below use.
enum : uint32_t {
  opMov = 0, opCmp = 1, opAdd = 2, opSub = 3, opJz = 4, opJnz = 5, opInc = 6, opDec = 7, opJmp = 8,
  opAnd = 10, opTest = 12, opJs = 13, opJns = 14, opJb = 15, opJbe = 16, opJa = 17, opJae = 18, opPush = 19,
  opCall = 21, opRet = 22, opShl = 24, opShr = 25, opNeg = 27, opMovzx = 32, opMovsx = 33, opMul = 35,
};

bool hasByteModeBit(uint32_t opcode) {
  static const uint32_t withBit[] = {0, 1, 2, 3, 6, 7, 9, 10, 11, 12, 23, 24, 25, 26, 27, 34, 35, 36, 37, 38};
  for (uint32_t op : withBit) {
    if (op == opcode) return true;
  }
  return false;
}

void putOperand(BitWriter* out, const FilterOperand& operand, bool byteMode) {
  switch (operand.kind) {
    case FilterOperand::registerKind:
      out->putBits(8 | operand.r, 4);
      break;
    case FilterOperand::immediateKind:
      out->putBits(0, 2);
      if (byteMode) {
        out->putBits(operand.value & 0xFF, 8);
      } else {
        putFilterNumber(out, operand.value);
      }
      break;
    case FilterOperand::memoryKind:
      if (operand.value == 0) {
        out->putBits(0x10 | operand.r, 6);  // 01 0 rrr
      } else {
        out->putBits(0x30 | operand.r, 7);  // 01 10 rrr, then the base
        putFilterNumber(out, operand.value);
      }
      break;
    case FilterOperand::none:
      break;
  }
}

}  // namespace

void putFilterNumber(BitWriter* out, uint32_t value) {
  if (value < 16) {
    out->putBits(value, 6);  // 00 and 4 bits
  } else if (value < 256) {
    out->putBits(0x100 | value, 10);  // 01 and 8 bits whose top 4 are not all zero
  } else if (value >= 0xFFFFFF00u) {
    out->putBits(0x1000 | (value & 0xFF) << 2, 14);  // 01 0000, 8 bits, then 2 unread bits
  } else if (value < 0x10000) {
    out->putBits(2, 2);
    out->putBits(value, 16);
  } else {
    out->putBits(3, 2);
    out->putBits(value >> 16, 16);
    out->putBits(value & 0xFFFF, 16);
  }
}

FilterCodeWriter::FilterCodeWriter() {
  out_.putBits(0, 1);  // no static data
}

FilterCodeWriter::FilterCodeWriter(const std::vector<uint8_t>& staticData) {
  if (staticData.empty() || staticData.size() > 0x2000) throw std::logic_error("static data of 1 to 0x2000 bytes");
  out_.putBits(1, 1);
  putFilterNumber(&out_, static_cast<uint32_t>(staticData.size() - 1));
  for (uint8_t byte : staticData) out_.putBits(byte, 8);
}

void FilterCodeWriter::op(uint32_t opcode, FilterOperand a, FilterOperand b, bool byteMode) {
  if (opcode < 8) {
    out_.putBits(opcode, 4);
  } else {
    out_.putBits(opcode + 24, 6);
  }
  if (hasByteModeBit(opcode)) out_.putBits(byteMode ? 1 : 0, 1);
  putOperand(&out_, a, byteMode);
  putOperand(&out_, b, byteMode);
  count_++;
}

void FilterCodeWriter::jump(uint32_t opcode, uint32_t target) {
  // The parser adds small offsets to the command's own index: 0 to 7 as
  // they are, -8 to -1 as 8 to 15, 8 to 127 as 16 to 135, -128 to -9 as
  // 136 to 255; anything else is the index + 256.
  const int64_t offset = static_cast<int64_t>(target) - count_;
  uint32_t value = target + 256;
  if (offset >= 0 && offset < 8) {
    value = static_cast<uint32_t>(offset);
  } else if (offset >= -8 && offset < 0) {
    value = static_cast<uint32_t>(offset + 16);
  } else if (offset >= 8 && offset < 128) {
    value = static_cast<uint32_t>(offset + 8);
  } else if (offset >= -128 && offset < -8) {
    value = static_cast<uint32_t>(offset + 264);
  }
  op(opcode, imm(value));
}

bool solveFreeBytes(std::vector<uint8_t>* code, const std::vector<size_t>& freePositions, uint32_t crc) {
  // The CRC and the check byte (40 output bits) are affine in the free
  // bits over GF(2): one Gaussian elimination finds them.
  const size_t unknowns = freePositions.size() * 8;
  if (unknowns > 64 || unknowns < 40) return false;
  auto setUnknowns = [&](uint64_t bits) {
    for (size_t k = 0; k < freePositions.size(); k++) (*code)[freePositions[k]] = static_cast<uint8_t>(bits >> (8 * k));
  };
  // Output: the CRC in bits 0-31, the check byte's mismatch in bits 32-39.
  auto evaluate = [&](uint64_t bits) {
    setUnknowns(bits);
    uint8_t check = 0;
    for (uint8_t byte : *code) check ^= byte;  // 0 when byte 0 is the XOR of the others
    return static_cast<uint64_t>(crc32Of(code->data(), code->size())) | static_cast<uint64_t>(check) << 32;
  };
  const uint64_t base = evaluate(0);
  const uint64_t wanted = static_cast<uint64_t>(crc) ^ base;
  uint64_t columns[64];
  for (size_t i = 0; i < unknowns; i++) columns[i] = evaluate(uint64_t{1} << i) ^ base;
  uint64_t rows[40];
  uint64_t rhs[40];
  for (int j = 0; j < 40; j++) {
    rows[j] = 0;
    for (size_t i = 0; i < unknowns; i++) rows[j] |= ((columns[i] >> j) & 1) << i;
    rhs[j] = (wanted >> j) & 1;
  }
  size_t pivotColumn[40];
  int rank = 0;
  for (size_t col = 0; col < unknowns && rank < 40; col++) {
    int pivot = -1;
    for (int j = rank; j < 40; j++) {
      if ((rows[j] >> col) & 1) {
        pivot = j;
        break;
      }
    }
    if (pivot < 0) continue;
    std::swap(rows[rank], rows[pivot]);
    std::swap(rhs[rank], rhs[pivot]);
    for (int j = 0; j < 40; j++) {
      if (j != rank && ((rows[j] >> col) & 1)) {
        rows[j] ^= rows[rank];
        rhs[j] ^= rhs[rank];
      }
    }
    pivotColumn[rank++] = col;
  }
  if (rank < 40) return false;
  uint64_t solution = 0;
  for (int j = 0; j < 40; j++) solution |= rhs[j] << pivotColumn[j];
  return evaluate(solution) == crc;
}

std::vector<uint8_t> FilterCodeWriter::finish(uint32_t length, uint32_t crc) {
  BitWriter body = out_;
  body.alignToByte();
  std::vector<uint8_t> code(1, 0);
  const std::vector<uint8_t>& commands = body.completedBytes();
  code.insert(code.end(), commands.begin(), commands.end());
  if (code.size() > length) throw std::logic_error("filter program longer than its fingerprint");
  // Free bytes behind the last command (never reached: it is a RET or a
  // jump) and the check byte in front solve for the fingerprint; the more
  // free bytes, the surer a solution.
  std::vector<size_t> freePositions = {0};
  for (size_t i = length; i > code.size() && freePositions.size() < 8; i--) freePositions.push_back(i - 1);
  code.resize(length, 0);
  if (!solveFreeBytes(&code, freePositions, crc)) throw std::logic_error("no free bytes reach the fingerprint");
  return code;
}

std::vector<uint8_t> FilterCodeWriter::finish() {
  // The bits after the last command (a RET or a jump) read as commands
  // that never run.
  BitWriter body = out_;
  body.alignToByte();
  std::vector<uint8_t> code(1, 0);
  const std::vector<uint8_t>& commands = body.completedBytes();
  code.insert(code.end(), commands.begin(), commands.end());
  for (size_t i = 1; i < code.size(); i++) code[0] ^= code[i];
  return code;
}

namespace {

// E8 and E8E9, as the extractor undoes them: in a block of N bytes (R4)
// at 0, every E8 (and E9) byte before the last four is followed by a 32-bit
// operand; with pos = its offset + R6 (the file's bytes before the block),
// an operand a in [0, 2^24) becomes a - pos, a negative one with a + pos
// not negative becomes a + 2^24; the scan skips the operand.
// To fit the standard lengths with room for the free bytes, the programs
// take R0 as 0 and do not leave blocks of 0x3C000 bytes or more alone, and
// test the sign condition by a carry that is right for pos below 2^31:
// every block vekpack sends is within those bounds.
std::vector<uint8_t> x86Program(bool alsoE9, uint32_t length, uint32_t crc) {
  struct Labels {
    uint32_t loop = 0, high = 0, store = 0, next = 0, end = 0;
  };
  Labels at;
  std::vector<uint8_t> code;
  for (int pass = 0; pass < 2; pass++) {
    FilterCodeWriter a;
    a.op(opMov, reg(1), reg(4));
    a.op(opSub, reg(1), imm(4));  // R1 = N - 4; borrow or zero: no step at all
    a.jump(opJbe, at.end);
    a.op(opMov, reg(3), imm(1));
    a.op(opShl, reg(3), imm(24));  // R3 = 2^24
    at.loop = a.commandCount();
    a.op(opCmp, reg(0), reg(1));
    a.jump(opJae, at.end);
    a.byteOp(opMov, reg(2), memAt(0));
    a.op(opInc, reg(0));
    if (alsoE9) a.byteOp(opAnd, reg(2), imm(0xFE));
    a.byteOp(opCmp, reg(2), imm(0xE8));
    a.jump(opJnz, at.loop);
    a.op(opMov, reg(2), memAt(0));  // the operand a
    a.op(opMov, reg(5), reg(0));
    a.op(opAdd, reg(5), reg(6));  // pos
    a.op(opCmp, reg(2), reg(3));
    a.jump(opJae, at.high);
    a.op(opSub, reg(2), reg(5));
    a.jump(opJmp, at.store);
    at.high = a.commandCount();
    // pos + a carries (or is 0) exactly when a is negative and a + pos is
    // not, for every pos below 2^31.
    a.op(opAdd, reg(5), reg(2));
    a.jump(opJa, at.next);
    a.op(opAdd, reg(2), reg(3));
    at.store = a.commandCount();
    a.op(opMov, memAt(0), reg(2));
    at.next = a.commandCount();
    a.op(opAdd, reg(0), imm(4));
    a.jump(opJmp, at.loop);
    at.end = a.commandCount();
    a.op(opRet);
    if (pass == 1) code = a.finish(length, crc);
  }
  return code;
}

// Delta, as the extractor undoes it: the block's N bytes (R4) are R0
// channels one after the other; channel c is rebuilt at N + c, N + c + R0,
// ... below 2N as a running difference, prev -= next source byte, starting
// from 0; the output starts at N. The command hands the program what it
// would otherwise spend its length on: R2 = 2N, R3 = the address of the
// output start field, R5 = N (the next channel's first place). R1 (the
// source) is 0, and R3, once used, holds prev in its low byte (R7 must stay
// the stack pointer for the final RET to end the run).
std::vector<uint8_t> deltaProgram() {
  FilterCodeWriter a;
  a.op(opMov, memAt(3), reg(4));  // output start = N
  const uint32_t channel = a.commandCount();
  a.op(opMov, reg(6), reg(5));
  a.op(opSub, reg(3), reg(3));
  const uint32_t step = a.commandCount();
  a.byteOp(opSub, reg(3), memAt(1));
  a.byteOp(opMov, memAt(6), reg(3));
  a.op(opInc, reg(1));
  a.op(opAdd, reg(6), reg(0));
  a.op(opCmp, reg(6), reg(2));
  a.jump(opJb, step);
  a.op(opInc, reg(5));
  // Every channel has a byte while the source lasts (R0 at most N) or has
  // ended with it (one byte each): the source's end is the program's.
  a.op(opCmp, reg(1), reg(4));
  a.jump(opJnz, channel);
  a.op(opRet);
  return a.finish(29, 0x0E06077D);
}

// RGB, as the extractor undoes it: the output at N (R4); for each of the
// three channels c, out[i] for i = c, c + 3, ... below N is prev minus the
// next source byte, prev being the Paeth choice among the byte before
// (prev), the one above (out[i - R0 + 3]) and above-left (out[i - R0])
// once i reaches R0, else prev; then from R1 on, each three's middle byte
// is added to the other two. The command hands over R2 = 2N, R3 = the
// address of the output start field and R5 = N; the program keeps what it
// has no register for on the stack: [R7] a scratch cell, +4 R0, +8 the
// channel's first place, +12 2N, +16 R1. In the loop R1 is the source, R2
// the place, R5 the place R0 back (above-left), R3 prev.
std::vector<uint8_t> rgbProgram() {
  struct Labels {
    uint32_t pixel = 0, channel = 0, notPrevious = 0, upperLeft = 0, chosen = 0, green = 0, end = 0;
  };
  Labels at;
  std::vector<uint8_t> code;
  // |x| of a register or memory cell.
  auto absolute = [](FilterCodeWriter& a, FilterOperand x) {
    a.op(opTest, x, x);
    a.jump(opJns, a.commandCount() + 2);
    a.op(opNeg, x);
  };
  for (int pass = 0; pass < 2; pass++) {
    FilterCodeWriter a;
    a.op(opMov, memAt(3), reg(4));  // output start = N
    a.op(opPush, reg(1));
    a.op(opPush, reg(2));
    a.op(opPush, reg(5));
    a.op(opPush, reg(0));
    a.op(opPush, reg(0));  // the scratch cell
    a.op(opSub, reg(1), reg(1));
    at.channel = a.commandCount();
    a.op(opMov, reg(2), memAt(7, 8));
    a.op(opMov, reg(5), reg(2));
    a.op(opSub, reg(5), memAt(7, 4));
    a.op(opSub, reg(3), reg(3));
    at.pixel = a.commandCount();
    // Before row two (i below R0, as a signed difference) prev it is.
    a.op(opCmp, reg(5), reg(4));
    a.jump(opJs, at.chosen);
    a.op(opMovzx, reg(0), memAt(5, 3));  // above
    a.op(opMovzx, reg(6), memAt(5));     // above-left
    a.op(opSub, reg(0), reg(6));         // above - above-left: its size is pa
    a.op(opSub, reg(6), reg(3));         // above-left - prev: pb
    a.op(opMov, memAt(7), reg(0));
    a.op(opSub, memAt(7), reg(6));  // the sum of both differences: pc
    absolute(a, reg(0));
    absolute(a, reg(6));
    absolute(a, memAt(7));
    a.op(opCmp, reg(0), reg(6));
    a.jump(opJa, at.notPrevious);
    a.op(opCmp, reg(0), memAt(7));
    a.jump(opJbe, at.chosen);
    at.notPrevious = a.commandCount();
    a.op(opCmp, reg(6), memAt(7));
    a.jump(opJa, at.upperLeft);
    a.op(opMovzx, reg(3), memAt(5, 3));
    a.jump(opJmp, at.chosen);
    at.upperLeft = a.commandCount();
    a.op(opMovzx, reg(3), memAt(5));
    at.chosen = a.commandCount();
    a.byteOp(opSub, reg(3), memAt(1));
    a.byteOp(opMov, memAt(2), reg(3));
    a.op(opInc, reg(1));
    a.op(opAdd, reg(2), imm(3));
    a.op(opAdd, reg(5), imm(3));
    a.op(opCmp, reg(2), memAt(7, 12));
    a.jump(opJb, at.pixel);
    a.op(opInc, memAt(7, 8));
    // The source ends with the last channel that has a byte.
    a.op(opCmp, reg(1), reg(4));
    a.jump(opJnz, at.channel);
    a.op(opMov, reg(2), memAt(7, 16));
    a.op(opAdd, reg(2), reg(4));
    a.op(opMov, reg(4), memAt(7, 12));
    a.op(opSub, reg(4), imm(2));  // the last three starts below 2N - 2
    at.green = a.commandCount();
    a.op(opCmp, reg(2), reg(4));
    a.jump(opJae, at.end);
    a.op(opMovzx, reg(6), memAt(2, 1));
    a.byteOp(opAdd, memAt(2), reg(6));
    a.byteOp(opAdd, memAt(2, 2), reg(6));
    a.op(opAdd, reg(2), imm(3));
    a.jump(opJmp, at.green);
    at.end = a.commandCount();
    a.op(opAdd, reg(7), imm(20));
    a.op(opRet);
    if (pass == 1) code = a.finish(149, 0x1C2C5DC8);
  }
  return code;
}

// Audio, as the extractor undoes it: the output at N (R4); for each channel
// c (R0 of them), out[i] for i = c, c + R0, ... below N is a prediction
// from the channel's last byte and three differences before it, weighted
// by K1..K3, minus the next source byte; every 32 bytes the weight whose
// change would have erred least on the differences moves by one.
// The command hands over R1 = N (the first channel's place), R2 = 2N,
// R3 = a frame of cells in the global area and R5 = the address of the
// output start field. The frame (16-byte aligned, bit 6 clear over it
// and set at its end): +0 prev, +4 the last difference, +8 the counter,
// +12 the sum for no change; then for j = 1..3 a record at 16j of Kj, Dj
// and the sums for lowering and for raising Kj. The stack holds R0, 2N
// and the channel's first place. In the loop R1 is the source, R2 the
// place, R0 a cell pointer, R5 and R6 scratch.
constexpr uint32_t audioFrame = 0x3C080;

std::vector<uint8_t> audioProgram() {
  struct Labels {
    uint32_t channel = 0, clear = 0, sample = 0, weights = 0, sums = 0, scan = 0, kept = 0, next = 0, adapted = 0,
             raise = 0, absolute = 0;
  };
  Labels at;
  std::vector<uint8_t> code;
  for (int pass = 0; pass < 2; pass++) {
    FilterCodeWriter a;
    // Loops over the frame's records run until the pointer's bit 6 turns.
    auto untilFrameEnd = [&a](uint32_t loop) {
      a.op(opTest, reg(0), imm(64));
      a.jump(opJz, loop);
    };
    a.op(opMov, memAt(5), reg(4));  // output start = N
    a.op(opPush, reg(1));
    a.op(opPush, reg(2));
    a.op(opPush, reg(0));
    a.op(opSub, reg(1), reg(1));
    at.channel = a.commandCount();
    a.op(opMov, reg(2), memAt(7, 8));
    a.op(opMov, reg(0), reg(3));
    at.clear = a.commandCount();
    a.op(opMov, memAt(0), imm(0));
    a.op(opAdd, reg(0), imm(4));
    untilFrameEnd(at.clear);
    at.sample = a.commandCount();
    // D3 = D2, D2 = last difference - D1, D1 = last difference.
    a.op(opMov, reg(5), memAt(3, 36));
    a.op(opMov, memAt(3, 52), reg(5));
    a.op(opMov, reg(5), memAt(3, 4));
    a.op(opMov, reg(6), reg(5));
    a.op(opSub, reg(5), memAt(3, 20));
    a.op(opMov, memAt(3, 36), reg(5));
    a.op(opMov, memAt(3, 20), reg(6));
    // 8 prev + K1 D1 + K2 D2 + K3 D3, bits 3 to 10.
    a.op(opMov, reg(5), memAt(3));
    a.op(opShl, reg(5), imm(3));
    a.op(opMov, reg(0), reg(3));
    a.op(opAdd, reg(0), imm(16));
    at.weights = a.commandCount();
    a.op(opMov, reg(6), memAt(0));
    a.op(opMul, reg(6), memAt(0, 4));
    a.op(opAdd, reg(5), reg(6));
    a.op(opAdd, reg(0), imm(16));
    untilFrameEnd(at.weights);
    a.op(opShr, reg(5), imm(3));
    a.byteOp(opSub, reg(5), memAt(1));
    a.byteOp(opMov, memAt(2), reg(5));
    a.op(opMovzx, reg(5), reg(5));  // the byte out
    a.op(opMov, reg(6), reg(5));
    a.op(opSub, reg(6), memAt(3));
    a.op(opMovsx, reg(6), reg(6));
    a.op(opMov, memAt(3, 4), reg(6));
    a.op(opMov, memAt(3), reg(5));
    // What each weight's change would have made of this byte's error.
    a.op(opMovsx, reg(5), memAt(1));
    a.op(opShl, reg(5), imm(3));
    a.op(opInc, reg(1));
    a.op(opMov, reg(6), reg(5));
    a.call(at.absolute);
    a.op(opAdd, memAt(3, 12), reg(6));
    a.op(opMov, reg(0), reg(3));
    a.op(opAdd, reg(0), imm(16));
    at.sums = a.commandCount();
    a.op(opMov, reg(6), reg(5));
    a.op(opSub, reg(6), memAt(0, 4));
    a.call(at.absolute);
    a.op(opAdd, memAt(0, 8), reg(6));
    a.op(opMov, reg(6), reg(5));
    a.op(opAdd, reg(6), memAt(0, 4));
    a.call(at.absolute);
    a.op(opAdd, memAt(0, 12), reg(6));
    a.op(opAdd, reg(0), imm(16));
    untilFrameEnd(at.sums);
    // Every 32 bytes from the first: the smallest sum (the first of equal
    // ones) moves its weight, and all sums start again.
    a.op(opMov, reg(6), memAt(3, 8));
    a.op(opInc, memAt(3, 8));
    a.op(opTest, reg(6), imm(31));
    a.jump(opJnz, at.adapted);
    a.op(opMov, reg(0), reg(3));
    a.op(opAdd, reg(0), imm(12));
    a.op(opMov, reg(6), reg(0));
    a.op(opMov, reg(5), memAt(0));
    at.scan = a.commandCount();
    a.op(opTest, reg(0), imm(8));  // weights and differences have bit 3 clear
    a.jump(opJz, at.next);
    a.op(opCmp, memAt(0), reg(5));
    a.jump(opJae, at.kept);
    a.op(opMov, reg(5), memAt(0));
    a.op(opMov, reg(6), reg(0));
    at.kept = a.commandCount();
    a.op(opMov, memAt(0), imm(0));
    at.next = a.commandCount();
    a.op(opAdd, reg(0), imm(4));
    untilFrameEnd(at.scan);
    a.op(opMov, reg(5), reg(6));
    a.op(opAnd, reg(5), imm(0xFFFFFFF0u));  // the sum's record: its weight
    a.op(opCmp, reg(5), reg(3));
    a.jump(opJz, at.adapted);  // the sum for no change
    a.op(opTest, reg(6), imm(4));
    a.jump(opJnz, at.raise);
    a.op(opCmp, memAt(5), imm(0xFFFFFFF0u));
    a.jump(opJs, at.adapted);
    a.op(opDec, memAt(5));
    a.jump(opJmp, at.adapted);
    at.raise = a.commandCount();
    a.op(opCmp, memAt(5), imm(16));
    a.jump(opJns, at.adapted);
    a.op(opInc, memAt(5));
    at.adapted = a.commandCount();
    a.op(opAdd, reg(2), memAt(7));
    a.op(opCmp, reg(2), memAt(7, 4));
    a.jump(opJb, at.sample);
    a.op(opInc, memAt(7, 8));
    // The source ends with the last channel that has a byte.
    a.op(opCmp, reg(1), reg(4));
    a.jump(opJnz, at.channel);
    a.op(opAdd, reg(7), imm(12));
    a.op(opRet);
    at.absolute = a.commandCount();  // R6 = |R6|
    a.op(opTest, reg(6), reg(6));
    a.jump(opJns, a.commandCount() + 2);
    a.op(opNeg, reg(6));
    a.op(opRet);
    if (pass == 1) code = a.finish(216, 0xBC85E701);
  }
  return code;
}

}  // namespace

uint32_t filterCommandRegisters(PackFilter filter, const FilterArgs& args, uint32_t length, uint32_t registers[7]) {
  for (int i = 0; i < 7; i++) registers[i] = 0;
  switch (filter) {
    case PackFilter::delta:
      registers[0] = args.r0;
      registers[2] = 2 * length;
      registers[3] = 0x3C020;
      registers[5] = length;
      return 1u << 0 | 1u << 2 | 1u << 3 | 1u << 5;
    case PackFilter::rgb:
      registers[0] = args.r0;
      registers[1] = args.r1;
      registers[2] = 2 * length;
      registers[3] = 0x3C020;
      registers[5] = length;
      return 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 5;
    case PackFilter::audio:
      registers[0] = args.r0;
      registers[1] = length;
      registers[2] = 2 * length;
      registers[3] = audioFrame;
      registers[5] = 0x3C020;
      return 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 5;
    default:
      return 0;
  }
}

const std::vector<uint8_t>& standardFilterCode(PackFilter filter) {
  static const std::vector<uint8_t> e8 = x86Program(false, 53, 0xAD576887);
  static const std::vector<uint8_t> e8e9 = x86Program(true, 57, 0x3CD7E57E);
  static const std::vector<uint8_t> delta = deltaProgram();
  static const std::vector<uint8_t> rgb = rgbProgram();
  static const std::vector<uint8_t> audio = audioProgram();
  static const std::vector<uint8_t> none;
  switch (filter) {
    case PackFilter::e8: return e8;
    case PackFilter::e8e9: return e8e9;
    case PackFilter::delta: return delta;
    case PackFilter::rgb: return rgb;
    case PackFilter::audio: return audio;
    case PackFilter::x64: return x64FilterCode();
    default: return none;
  }
}

}  // namespace vek::pack
