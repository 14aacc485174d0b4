// The filter machine on hand-assembled bytecode: the number encoding, the
// parser's operand forms, jump targets, static data and check byte; every
// instruction with its flag rules and byte mode; the instruction budget;
// and a run's set-up and output range.
//
// Sections: numbers and parsing; instructions; budget and runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "crypt/crc32.h"
#include "filter_assembler.h"
#include "unpack/filter_bits.h"
#include "unpack/filter_machine.h"

namespace {

using vektest::At;
using vektest::FilterAssembler;
using vektest::I;
using vektest::M;
using vektest::R;
namespace op = vektest;

constexpr uint32_t C = vek::flagCarry;
constexpr uint32_t Z = vek::flagZero;
constexpr uint32_t S = vek::flagSign;

// Each test gets a fresh machine with its memory created and the CRC table built.
class FilterMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Built before any test forges code or prepares a program, since both compute CRC-32 values.
    vek::crc32BuildTable();
    // Needed before any run and before tests write to machine.memory directly.
    machine.createMemory();
  }
  // Each program lives in its own heap object owned by `programs`, so a reference returned earlier
  // stays valid when a later prepare call grows the vector.
  vek::FilterProgram& prepare(const std::vector<uint8_t>& code) {
    programs.push_back(std::make_unique<vek::FilterProgram>());
    vek::FilterMachine::prepareProgram(code.data(), static_cast<uint32_t>(code.size()), programs.back().get());
    return *programs.back();
  }
  // Runs code as an invocation would, with the global area of a block of
  // `length` bytes and optional extra global bytes.
  vek::FilterInvocation invoke(vek::FilterDefinition* definition, uint32_t length,
                               const std::vector<uint8_t>& extra = {}) {
    // 64 bytes of fixed global area, followed by the caller's extra bytes from offset 64.
    global.assign(64 + extra.size(), 0);
    for (size_t i = 0; i < extra.size(); i++) global[64 + i] = extra[i];
    // The block length goes in little-endian at offsets 0x1C-0x1E; offset 0x1F stays 0, so only
    // the low 24 bits of a length reach the image.
    global[0x1C] = static_cast<uint8_t>(length);
    global[0x1D] = static_cast<uint8_t>(length >> 8);
    global[0x1E] = static_cast<uint8_t>(length >> 16);
    vek::FilterInvocation invocation = {};
    invocation.blockLength = length;
    // R3 gets the global area's address and R4 the block length, as a real invocation would set
    // them.
    invocation.initRegisters[3] = vek::filterGlobalAddress;
    invocation.initRegisters[4] = length;
    invocation.globalData = global.data();
    invocation.globalSize = static_cast<uint32_t>(global.size());
    invocation.definition = definition;
    // executeProgram fills in outputStart and outputLength, which the run tests read from the
    // returned copy.
    machine.executeProgram(&invocation);
    return invocation;
  }

  vek::FilterMachine machine;
  std::vector<std::unique_ptr<vek::FilterProgram>> programs;
  std::vector<uint8_t> global;
};

// ---- Numbers and parsing

struct NumberCase {
  // The test name shown by gtest through the operator<< below.
  const char* name;
  // Each pair is written with BitWriter::put, so a case spells out the raw prefix and payload
  // bits.
  std::vector<std::pair<uint32_t, unsigned>> fields;  // (value, bit count), written in order
  uint32_t expected;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) { return out << c.name; }

class FilterNumberTest : public ::testing::TestWithParam<NumberCase> {};

// A 4-bit marker follows the number: reading it back as 0xB proves readFilterNumber consumed
// exactly the number's bits, no more and no fewer.
TEST_P(FilterNumberTest, ReadsTheValueAndExactlyItsBits) {
  vektest::BitWriter out;
  for (const auto& field : GetParam().fields) out.put(field.first, field.second);
  out.put(0xB, 4);  // a marker right behind the number
  out.alignToByte();
  vek::FilterBits bits(out.bytes().data(), static_cast<uint32_t>(out.bytes().size()));
  EXPECT_EQ(vek::readFilterNumber(bits), GetParam().expected);
  EXPECT_EQ(bits.readBits(4), 0xBu);
  EXPECT_FALSE(bits.overran());
}

// The negative form is prefix 01 with a zero nibble, then one byte OR-ed onto 0xFFFFFF00, so 0x00
// gives 0xFFFFFF00 and 0xFF gives 0xFFFFFFFF; the 32-bit form sends the high 16 bits first.
INSTANTIATE_TEST_SUITE_P(
    Forms, FilterNumberTest,
    ::testing::Values(NumberCase{"FourBits", {{0, 2}, {9, 4}}, 9},
                      NumberCase{"EightBits", {{1, 2}, {0xA7, 8}}, 0xA7},
                      NumberCase{"NegativeSmallest", {{1, 2}, {0, 4}, {0x00, 8}}, 0xFFFFFF00u},
                      NumberCase{"MinusOne", {{1, 2}, {0, 4}, {0xFF, 8}}, 0xFFFFFFFFu},
                      NumberCase{"SixteenBits", {{2, 2}, {0xBEEF, 16}}, 0xBEEF},
                      NumberCase{"ThirtyTwoBitsHighHalfFirst", {{3, 2}, {0x1234, 16}, {0x5678, 16}}, 0x12345678}));

// The first read takes four of the eight one-bits; the 8-bit read gets the other four, then four
// zero bits from past the end, giving 0xF0 and setting the overrun flag.
TEST(FilterBitsTest, ReadsPastTheEndAsZerosAndSaysSo) {
  const uint8_t bytes[] = {0xFF};
  vek::FilterBits bits(bytes, 1);
  EXPECT_EQ(bits.readBits(4), 0xFu);
  EXPECT_EQ(bits.readBits(8), 0xF0u);
  EXPECT_TRUE(bits.overran());
}

TEST_F(FilterMachineTest, ParsesEveryOperandForm) {
  FilterAssembler code;
  code.op(op::MOV, R(5), I(0x12345));         // register, 32-bit immediate
  code.byteOp(op::MOV, M(2), I(0xC3));        // memory at R2, byte immediate
  code.op(op::ADD, M(6, 0x3C000), At(0x100)); // memory at R6 + base, memory at base
  code.op(op::NOT, R(7));                     // one operand
  code.op(op::PUSHA);                         // none
  vek::FilterProgram& program = prepare(code.finish());

  // Five commands were written; the parser appends a RET, which the last check confirms.
  ASSERT_GE(program.commands.size(), 6u);
  const vek::FilterCommand* c = program.commands.data();
  EXPECT_EQ(c[0].opcode, vek::opMov);
  EXPECT_FALSE(c[0].byteMode);
  EXPECT_EQ(c[0].first.kind, vek::OperandKind::reg);
  EXPECT_EQ(c[0].first.reg, 5);
  EXPECT_EQ(c[0].second.kind, vek::OperandKind::immediate);
  EXPECT_EQ(c[0].second.value, 0x12345u);

  EXPECT_TRUE(c[1].byteMode);
  EXPECT_EQ(c[1].first.kind, vek::OperandKind::memory);
  EXPECT_EQ(c[1].first.reg, 2);
  // A plain [Rr] operand is a register operand with base 0.
  EXPECT_EQ(c[1].first.base, 0u);
  EXPECT_EQ(c[1].second.value, 0xC3u);

  EXPECT_EQ(c[2].opcode, vek::opAdd);
  EXPECT_EQ(c[2].first.kind, vek::OperandKind::memory);
  EXPECT_EQ(c[2].first.reg, 6);
  EXPECT_EQ(c[2].first.base, 0x3C000u);
  EXPECT_EQ(c[2].second.kind, vek::OperandKind::memory);
  // A [address] operand carries no register, marked with noRegister.
  EXPECT_EQ(c[2].second.reg, vek::noRegister);
  EXPECT_EQ(c[2].second.base, 0x100u);

  EXPECT_EQ(c[3].opcode, vek::opNot);
  EXPECT_EQ(c[3].first.reg, 7);
  EXPECT_EQ(c[3].second.kind, vek::OperandKind::none);
  EXPECT_EQ(c[4].opcode, vek::opPusha);
  EXPECT_EQ(c[4].first.kind, vek::OperandKind::none);
  EXPECT_EQ(program.commands[program.commands.size() - 1].opcode, vek::opRet);
}

// Writes each of the 40 opcodes once, in order, so command index i must hold opcode i.
TEST_F(FilterMachineTest, EveryEncodableOpcodeParsesBack) {
  // Operand counts by opcode, from the opcode table.
  const uint32_t operandCounts[40] = {2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 0, 1, 2, 2, 2, 1, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 0};
  FilterAssembler code;
  for (uint32_t opcode = 0; opcode < 40; opcode++) {
    bool byteMode = vektest::hasByteModeBit(opcode);
    // The register is opcode % 8 and the immediate opcode + 100, at most 139, so the value fits
    // both the byte-mode 8-bit immediate and the variable-length form.
    if (operandCounts[opcode] == 2) code.op(opcode, R(opcode % 8), I(opcode + 100), byteMode);
    if (operandCounts[opcode] == 1) code.op(opcode, R(opcode % 8), {}, byteMode);
    if (operandCounts[opcode] == 0) code.op(opcode);
  }
  vek::FilterProgram& program = prepare(code.finish());
  // 40 commands plus the appended RET.
  ASSERT_GE(program.commands.size(), 41u);
  for (uint32_t opcode = 0; opcode < 40; opcode++) {
    SCOPED_TRACE(opcode);
    const vek::FilterCommand& command = program.commands[opcode];
    EXPECT_EQ(command.opcode, opcode);
    EXPECT_EQ(command.byteMode, vektest::hasByteModeBit(opcode));
    EXPECT_EQ(command.first.kind, operandCounts[opcode] >= 1 ? vek::OperandKind::reg : vek::OperandKind::none);
    if (operandCounts[opcode] >= 1) {
      EXPECT_EQ(command.first.reg, opcode % 8);
    }
    EXPECT_EQ(command.second.kind, operandCounts[opcode] == 2 ? vek::OperandKind::immediate : vek::OperandKind::none);
    // Byte-mode immediates are 8 bits wide.
    if (operandCounts[opcode] == 2) {
      EXPECT_EQ(command.second.value, opcode + 100);
    }
  }
}

// One jump placement with the operand value sent raw and the command index the parser must turn it
// into.
struct TargetCase {
  uint32_t at;     // index of the jump
  uint32_t sent;   // the operand value
  uint32_t index;  // the command index it names
};

TEST_F(FilterMachineTest, JumpTargetsBecomeCommandIndexes) {
  // For example {20, 10, 14}: 10 falls in 8-15, so the index is 20 + 10 - 16 = 14; {300, 136,
  // 172}: 300 + 136 - 264; {3, 8, ...} and {3, 255, ...} wrap below 0 as uint32_t.
  const TargetCase cases[] = {
      {3, 2, 5},                   // below 8: forward
      {3, 8, 3u + 8 - 16},         // 8-15: back up to 8
      {20, 10, 14},
      {3, 16, 11},                 // 16-135: current + v - 8
      {3, 135, 130},
      {300, 136, 300 + 136 - 264}, // 136-255: current + v - 264
      {3, 255, 3u + 255 - 264},    // before the program: outside it
      {3, 256, 0},                 // 256 and more: absolute
      {0, 1256, 1000},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "jump at " << c.at << " sending " << c.sent);
    FilterAssembler code;
    // NOP padding puts the jump at index c.at.
    for (uint32_t i = 0; i < c.at; i++) code.op(op::NOP);
    code.jumpRaw(op::JMP, c.sent);
    // The relative forms count from the CALL's own index, one more than the JMP's, so the CALL's
    // target is one higher unless the value is 256 or more.
    code.jumpRaw(op::CALL, c.sent);  // one index later
    vek::FilterProgram& program = prepare(code.finish());
    ASSERT_GT(program.commands.size(), c.at + 1);
    EXPECT_EQ(program.commands[c.at].first.value, c.index);
    uint32_t callIndex = c.sent >= 256 ? c.index : c.index + 1;
    EXPECT_EQ(program.commands[c.at + 1].first.value, callIndex);
  }
  // A register operand is a target taken at run time, not converted.
  FilterAssembler code;
  code.op(op::JMP, R(3));
  EXPECT_EQ(prepare(code.finish()).commands[0].first.kind, vek::OperandKind::reg);
}

// Static data comes first in the code, behind a 1 bit and its length; a cleared bit means none.
TEST_F(FilterMachineTest, StaticDataAndCheckByte) {
  FilterAssembler withData;
  withData.staticData({'s', 't', 'a', 't'}).op(op::MOV, R(0), I(1));
  std::vector<uint8_t> code = withData.finish();
  vek::FilterProgram& program = prepare(code);
  ASSERT_EQ(program.staticData.size(), 4u);
  EXPECT_EQ(std::string(program.staticData.data(), program.staticData.data() + 4), "stat");
  EXPECT_EQ(program.commands[0].opcode, vek::opMov);

  // A wrong check byte: one RET and nothing else, not even static data.
  code[0] ^= 1;
  vek::FilterProgram& broken = prepare(code);
  ASSERT_EQ(broken.commands.size(), 1u);
  EXPECT_EQ(broken.commands[0].opcode, vek::opRet);
  EXPECT_EQ(broken.staticData.size(), 0u);

  // Only the check byte: a single RET.
  vek::FilterProgram& empty = prepare({0});
  ASSERT_EQ(empty.commands.size(), 1u);
  EXPECT_EQ(empty.commands[0].opcode, vek::opRet);

  // Static data announced longer than the code stops at the code's end:
  // 1 (data follows), n = 10 in "00 1010", then 17 bits of data.
  vektest::BitWriter body;
  // The header bits sum to 1 + 6 + 8 + 8 + 1 = 24, so alignToByte adds nothing and the body is
  // exactly three bytes.
  body.put(1, 1);
  body.put(0x0A, 6);
  body.put(0xAB, 8);
  body.put(0xCD, 8);
  body.put(1, 1);
  body.alignToByte();
  std::vector<uint8_t> cut = body.bytes();
  // The check byte is the XOR of the three body bytes, so the program is accepted and only the
  // short static data is being tested.
  cut.insert(cut.begin(), static_cast<uint8_t>(cut[0] ^ cut[1] ^ cut[2]));
  vek::FilterProgram& cut_program = prepare(cut);
  // The third data byte is the lone 1 bit followed by zeros read past the end, hence 0x80; no bits
  // remain for commands, so only the RET is left.
  EXPECT_EQ(std::vector<uint8_t>(cut_program.staticData.data(), cut_program.staticData.data() + cut_program.staticData.size()),
            (std::vector<uint8_t>{0xAB, 0xCD, 0x80}));
  ASSERT_EQ(cut_program.commands.size(), 1u);
  EXPECT_EQ(cut_program.commands[0].opcode, vek::opRet);

  // Commands are read from the first 32768 bytes only: a MOV placed after
  // 40000 bytes of static data is never parsed.
  FilterAssembler longCode;
  // 40000 bytes of static data push the MOV past the 32768-byte window the parser reads.
  longCode.staticData(std::vector<uint8_t>(40000, 7)).op(op::MOV, R(0), I(1));
  vek::FilterProgram& cutAtLimit = prepare(longCode.finish());
  EXPECT_LT(cutAtLimit.staticData.size(), 32768u);
  ASSERT_EQ(cutAtLimit.commands.size(), 1u);
  EXPECT_EQ(cutAtLimit.commands[0].opcode, vek::opRet);
}

// Each print is a code length and CRC-32; forgeCode builds bytes with exactly those and a valid
// check byte.
TEST_F(FilterMachineTest, StandardFiltersAreKnownByLengthAndCrc) {
  struct Print {
    uint32_t length, crc;
    vek::StandardFilter kind;
  };
  const Print prints[] = {{53, 0xAD576887, vek::StandardFilter::e8},     {57, 0x3CD7E57E, vek::StandardFilter::e8e9},
                          {120, 0x3769893F, vek::StandardFilter::itanium}, {29, 0x0E06077D, vek::StandardFilter::delta},
                          {149, 0x1C2C5DC8, vek::StandardFilter::rgb},     {216, 0xBC85E701, vek::StandardFilter::audio},
                          {40, 0x46B9C560, vek::StandardFilter::upcase}};
  for (const Print& print : prints) {
    SCOPED_TRACE(print.length);
    std::vector<uint8_t> code = vektest::forgeCode(print.length, print.crc);
    ASSERT_EQ(vek::crc32Of(code.data(), code.size()), print.crc);
    vek::FilterProgram& program = prepare(code);
    // A recognised filter parses to two commands: the standard-filter command with its kind in the
    // first operand's value, and RET.
    ASSERT_EQ(program.commands.size(), 2u);
    EXPECT_EQ(program.commands[0].opcode, vek::opStandardFilter);
    EXPECT_EQ(program.commands[0].first.value, static_cast<uint32_t>(print.kind));
    EXPECT_EQ(program.commands[1].opcode, vek::opRet);

    // The same CRC at another length is ordinary bytecode.
    std::vector<uint8_t> longer = vektest::forgeCode(print.length + 1, print.crc);
    EXPECT_NE(prepare(longer).commands[0].opcode, vek::opStandardFilter);
  }
}

// ---- Instructions

struct InstructionCase {
  const char* name;
  std::function<void(FilterAssembler&)> program;
  // Registers not named here start at 0.
  std::map<uint32_t, uint32_t> before;  // register -> value (R7 starts at 0x40000)
  uint32_t flagsBefore;
  std::map<uint32_t, uint32_t> after;   // registers that change
  // Expected flags after the run, compared exactly, so any extra flag fails the case.
  uint32_t flagsAfter;
};

std::ostream& operator<<(std::ostream& out, const InstructionCase& c) { return out << c.name; }

// Mixes the fixture's machine and prepare helper into a parameterised suite.
class InstructionTest : public FilterMachineTest, public ::testing::WithParamInterface<InstructionCase> {};

TEST_P(InstructionTest, ChangesRegistersAndFlagsAsSpelledOut) {
  const InstructionCase& c = GetParam();
  FilterAssembler code;
  c.program(code);
  vek::FilterProgram& program = prepare(code.finish());
  // Baseline: all registers 0 except the stack pointer at the top of memory; `before` changes both
  // the machine and the expectation, `after` only the expectation, so every register not listed
  // must be unchanged.
  uint32_t expected[8] = {0, 0, 0, 0, 0, 0, 0, vek::filterMemorySize};
  for (uint32_t i = 0; i < 8; i++) machine.registers[i] = expected[i];
  for (const auto& reg : c.before) machine.registers[reg.first] = expected[reg.first] = reg.second;
  for (const auto& reg : c.after) expected[reg.first] = reg.second;
  machine.flags = c.flagsBefore;

  // run returns true when the program ends normally, here at the appended RET.
  EXPECT_TRUE(machine.run(&program));
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(machine.registers[i], expected[i]) << "R" << i;
  EXPECT_EQ(machine.flags, c.flagsAfter);
}

// Each case gives the program, starting registers and flags, and exact results, for example
// CmpBelow: 1 - 2 borrows and leaves the top bit set, giving C | S with R0 unchanged.
const InstructionCase instructionCases[] = {
    {"Mov", [](FilterAssembler& a) { a.op(op::MOV, R(0), I(0x12345678)); }, {}, C, {{0, 0x12345678}}, C},
    {"MovByteKeepsUpperBits", [](FilterAssembler& a) { a.byteOp(op::MOV, R(0), I(0xAB)); }, {{0, 0x11223344}}, 0,
     {{0, 0x112233AB}}, 0},
    {"CmpBelow", [](FilterAssembler& a) { a.op(op::CMP, R(0), R(1)); }, {{0, 1}, {1, 2}}, 0, {}, C | S},
    {"CmpEqual", [](FilterAssembler& a) { a.op(op::CMP, R(0), R(1)); }, {{0, 5}, {1, 5}}, C, {}, Z},
    {"AddCarry", [](FilterAssembler& a) { a.op(op::ADD, R(0), I(2)); }, {{0, 0xFFFFFFFF}}, 0, {{0, 1}}, C},
    {"AddToZeroSetsOnlyZero", [](FilterAssembler& a) { a.op(op::ADD, R(0), I(1)); }, {{0, 0xFFFFFFFF}}, 0, {{0, 0}},
     Z},
    {"AddSign", [](FilterAssembler& a) { a.op(op::ADD, R(0), I(1)); }, {{0, 0x7FFFFFFF}}, 0, {{0, 0x80000000}}, S},
    {"ByteAddWrapsWithoutFlags", [](FilterAssembler& a) { a.byteOp(op::ADD, R(0), I(1)); }, {{0, 0x12FF}}, Z,
     {{0, 0x1200}}, 0},
    {"SubBorrow", [](FilterAssembler& a) { a.op(op::SUB, R(0), I(2)); }, {{0, 1}}, 0, {{0, 0xFFFFFFFF}}, C | S},
    {"SubToZero", [](FilterAssembler& a) { a.op(op::SUB, R(0), R(1)); }, {{0, 9}, {1, 9}}, C, {{0, 0}}, Z},
    {"ByteIncOfFFStoresZeroWithoutZeroFlag", [](FilterAssembler& a) { a.byteOp(op::INC, R(0)); }, {{0, 0xFF}}, C,
     {{0, 0}}, 0},
    {"IncSign", [](FilterAssembler& a) { a.op(op::INC, R(0)); }, {{0, 0x7FFFFFFF}}, 0, {{0, 0x80000000}}, S},
    {"DecToZero", [](FilterAssembler& a) { a.op(op::DEC, R(0)); }, {{0, 1}}, C, {{0, 0}}, Z},
    {"XorClearsCarry", [](FilterAssembler& a) { a.op(op::XOR, R(0), R(0)); }, {{0, 77}}, C | S, {{0, 0}}, Z},
    {"AndSign", [](FilterAssembler& a) { a.op(op::AND, R(0), R(1)); }, {{0, 0xF0000000}, {1, 0x80000001}}, C,
     {{0, 0x80000000}}, S},
    {"Or", [](FilterAssembler& a) { a.op(op::OR, R(0), I(0x0F)); }, {{0, 0x30}}, Z, {{0, 0x3F}}, 0},
    {"TestLeavesTheOperand", [](FilterAssembler& a) { a.op(op::TEST, R(0), I(1)); }, {{0, 2}}, C, {}, Z},
    {"NotKeepsFlags", [](FilterAssembler& a) { a.op(op::NOT, R(0)); }, {{0, 0x0F0F0F0F}}, Z, {{0, 0xF0F0F0F0}}, Z},
    {"ByteNot", [](FilterAssembler& a) { a.byteOp(op::NOT, R(0)); }, {{0, 0x1234560F}}, 0, {{0, 0x123456F0}}, 0},
    {"ShlCarriesTheLastBitOut", [](FilterAssembler& a) { a.op(op::SHL, R(0), I(1)); }, {{0, 0x80000001}}, 0,
     {{0, 2}}, C},
    {"ShlByZeroCarriesBitZero", [](FilterAssembler& a) { a.op(op::SHL, R(0), I(0)); }, {{0, 1}}, 0, {{0, 1}}, C},
    {"ShlCountIsModulo32", [](FilterAssembler& a) { a.op(op::SHL, R(0), I(33)); }, {{0, 0x40000001}}, 0,
     {{0, 0x80000002}}, S},
    {"ShrCarry", [](FilterAssembler& a) { a.op(op::SHR, R(0), I(1)); }, {{0, 3}}, 0, {{0, 1}}, C},
    {"ShrToZero", [](FilterAssembler& a) { a.op(op::SHR, R(0), I(4)); }, {{0, 0x8}}, 0, {{0, 0}}, C | Z},
    {"SarKeepsSign", [](FilterAssembler& a) { a.op(op::SAR, R(0), I(4)); }, {{0, 0x80000000}}, 0, {{0, 0xF8000000}},
     S},
    {"NegOne", [](FilterAssembler& a) { a.op(op::NEG, R(0)); }, {{0, 1}}, 0, {{0, 0xFFFFFFFF}}, C | S},
    {"NegZero", [](FilterAssembler& a) { a.op(op::NEG, R(0)); }, {}, C, {}, Z},
    {"MulKeepsLow32AndFlags", [](FilterAssembler& a) { a.op(op::MUL, R(0), R(1)); }, {{0, 0x10001}, {1, 0x10001}}, S,
     {{0, 0x20001}}, S},
    {"DivUnsigned", [](FilterAssembler& a) { a.op(op::DIV, R(0), I(2)); }, {{0, 0xFFFFFFFF}}, 0, {{0, 0x7FFFFFFF}},
     0},
    {"DivByZeroDoesNothing", [](FilterAssembler& a) { a.op(op::DIV, R(0), R(1)); }, {{0, 7}}, Z, {}, Z},
    {"AdcEqualWithCarryIn", [](FilterAssembler& a) { a.op(op::ADC, R(0), R(1)); }, {{0, 5}, {1, 0xFFFFFFFF}}, C, {},
     C},
    {"AdcToZero", [](FilterAssembler& a) { a.op(op::ADC, R(0), R(1)); }, {{0, 0xFFFFFFFF}}, C, {{0, 0}}, Z},
    {"AdcAddsTheCarry", [](FilterAssembler& a) { a.op(op::ADC, R(0), I(1)); }, {{0, 1}}, C, {{0, 3}}, 0},
    {"SbbEqualWithCarryIn", [](FilterAssembler& a) { a.op(op::SBB, R(0), R(1)); }, {{0, 5}, {1, 0xFFFFFFFF}}, C, {},
     C},
    {"SbbSubtractsTheCarry", [](FilterAssembler& a) { a.op(op::SBB, R(0), I(3)); }, {{0, 5}}, C, {{0, 1}}, 0},
    {"Xchg", [](FilterAssembler& a) { a.op(op::XCHG, R(0), R(1)); }, {{0, 1}, {1, 2}}, 0, {{0, 2}, {1, 1}}, 0},
    {"MovzxAndMovsx",
     [](FilterAssembler& a) {
       // Stores the single byte 0x80; R0 starts at 0xFFFFFFFF so the MOVZX result 0x80 shows every
       // upper bit was replaced, while MOVSX widens the sign bit to 0xFFFFFF80.
       a.byteOp(op::MOV, At(0x100), I(0x80));
       a.op(op::MOVZX, R(0), At(0x100));
       a.op(op::MOVSX, R(1), At(0x100));
     },
     {{0, 0xFFFFFFFF}}, 0, {{0, 0x80}, {1, 0xFFFFFF80}}, 0},
    {"MemoryOperandForms",
     [](FilterAssembler& a) {
       // R1 is 0x100, so [R1 + 0x10] is address 0x110.
       a.op(op::MOV, M(1, 0x10), R(0));  // [0x110]
       a.op(op::MOV, R(2), At(0x110));
       // 0xCAFEBABE is stored as BE BA FE CA, so the byte at 0x111 is 0xBA.
       a.op(op::MOVZX, R(3), M(1, 0x11));  // the second byte, little-endian
       a.op(op::MOV, M(4), R(0));          // [R4]
       a.op(op::MOV, R(5), At(0x200));
     },
     {{0, 0xCAFEBABE}, {1, 0x100}, {4, 0x200}}, 0, {{2, 0xCAFEBABE}, {3, 0xBA}, {5, 0xCAFEBABE}}, 0},
    {"AddressesWrapAtTheMemoryEnd",
     [](FilterAssembler& a) {
       // 0x7FFFF wraps to 0x3FFFF; the four bytes are written there as one value, as the 32-bit
       // read on the next line shows.
       a.op(op::MOV, M(1), R(0));               // R1 = 0x7FFFF: address 0x3FFFF, 4 bytes
       a.op(op::MOV, R(2), At(0x3FFFF));
       // 0x7FFFF + 0x40000 = 0xBFFFF, which also wraps to 0x3FFFF.
       a.op(op::MOV, R(3), M(1, 0x40000));       // wraps to the same place
       a.byteOp(op::MOV, R(4), At(0xFFFFFFFF));  // 0x3FFFF: the lowest byte
     },
     {{0, 0x11223344}, {1, 0x7FFFF}}, 0, {{2, 0x11223344}, {3, 0x11223344}, {4, 0x44}}, 0},
    {"PushPop",
     [](FilterAssembler& a) {
       // PUSH moves R7 from 0x40000 to 0x3FFFC and stores there, which the next MOV reads; POP
       // moves R7 back, so R7 ends unchanged.
       a.op(op::PUSH, R(0));
       a.op(op::MOV, R(2), At(0x3FFFC));
       a.op(op::POP, R(1));
     },
     {{0, 0xDEADBEEF}}, 0, {{1, 0xDEADBEEF}, {2, 0xDEADBEEF}}, 0},
    {"CallAndReturn",
     [](FilterAssembler& a) {
       // CALL pushes return index 1, and RET later jumps there, running MOV R1 and then the JMP
       // past the end; R2 reads the pushed 1 from 0x3FFFC.
       a.jump(op::CALL, 3);
       a.op(op::MOV, R(1), I(7));
       a.jump(op::JMP, 100);  // past the end: the run is over
       a.op(op::MOV, R(0), I(5));
       a.op(op::MOV, R(2), At(0x3FFFC));  // the return index
       a.op(op::RET);
     },
     {}, 0, {{0, 5}, {1, 7}, {2, 1}}, 0},
    {"PopaRestoresPushaIncludingTheStackPointer",
     [](FilterAssembler& a) {
       // PUSHA stores all eight registers in the 32 bytes below 0x40000; POPA undoes the changes
       // to R0, R3, R6 and the R2 read, but not the Z flag the XOR set.
       a.op(op::PUSHA);
       a.op(op::MOV, R(2), At(0x3FFE0));  // R7 was stored lowest
       a.op(op::XOR, R(0), R(0));
       a.op(op::MOV, R(3), I(99));
       a.op(op::MOV, R(6), R(7));
       a.op(op::POPA);
     },
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}, 0, {}, Z},
    {"PushfPopf",
     [](FilterAssembler& a) {
       // XOR sets Z and clears C and S; POPF brings back the C | S that PUSHF saved.
       a.op(op::PUSHF);
       a.op(op::XOR, R(0), R(0));
       a.op(op::POPF);
     },
     {}, C | S, {}, C | S},
    {"ImmediateDestinationKeepsItsNewValue",
     [](FilterAssembler& a) {
       // Pass one: R0 gets 7 and the immediate slot keeps 1; INC makes R0 8, DEC makes R1 1, JNZ
       // loops. Pass two: R0 gets 1 back and the slot 8; INC gives 2, DEC gives 0 with Z, and the
       // run ends.
       a.op(op::XCHG, R(0), I(7));  // the second run swaps with what the first stored
       a.op(op::INC, R(0));
       a.op(op::DEC, R(1));
       a.jump(op::JNZ, 0);
     },
     {{0, 1}, {1, 2}}, 0, {{0, 2}, {1, 0}}, Z},
    {"JumpPastTheEndEndsTheRun",
     [](FilterAssembler& a) {
       // The run ends normally, so run returns true and the MOV never sets R0.
       a.jump(op::JMP, 1000);
       a.op(op::MOV, R(0), I(1));
     },
     {}, 0, {}, 0},
    {"JumpBeforeTheStartEndsTheRun",
     [](FilterAssembler& a) {
       // The JMP is at index 1 and 255 is in the 136-255 range, so its target lies before index 0.
       a.op(op::NOP);
       a.jumpRaw(op::JMP, 255);  // index 1 - 9
       a.op(op::MOV, R(0), I(1));
     },
     {}, 0, {}, 0},
    {"JumpThroughARegister",
     [](FilterAssembler& a) {
       // R1 holds 2, so the jump lands on the second MOV and skips the one that sets R0.
       a.op(op::JMP, R(1));
       a.op(op::MOV, R(0), I(1));
       a.op(op::MOV, R(2), I(1));
     },
     {{1, 2}}, 0, {{2, 1}}, 0},
};

// gtest names each case by its name field, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Opcodes, InstructionTest, ::testing::ValuesIn(instructionCases),
                         [](const ::testing::TestParamInfo<InstructionCase>& info) { return info.param.name; });

struct ConditionCase {
  uint32_t opcode;
  uint32_t flags;
  bool taken;
};

// A taken jump goes to index 2, the appended RET, skipping the MOV, so R0 stays 0; JBE takes the
// jump on C or Z, JA only with neither, JAE only without C.
TEST_F(FilterMachineTest, ConditionalJumpsReadTheFlags) {
  const ConditionCase cases[] = {
      {op::JZ, Z, true},   {op::JZ, C | S, false}, {op::JNZ, Z, false}, {op::JNZ, C, true},
      {op::JS, S, true},   {op::JS, Z | C, false}, {op::JNS, S, false}, {op::JNS, C, true},
      {op::JB, C, true},   {op::JB, Z | S, false}, {op::JBE, C, true},  {op::JBE, Z, true},
      {op::JBE, S, false}, {op::JA, 0, true},      {op::JA, C, false},  {op::JA, Z, false},
      {op::JAE, Z, true},  {op::JAE, C, false},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << c.opcode << " flags " << c.flags);
    FilterAssembler code;
    code.jump(c.opcode, 2);
    code.op(op::MOV, R(0), I(1));
    vek::FilterProgram& program = prepare(code.finish());
    // machine.run is called directly, so R0, R7 and the flags are set by hand.
    machine.registers[0] = 0;
    machine.registers[7] = vek::filterMemorySize;
    machine.flags = c.flags;
    EXPECT_TRUE(machine.run(&program));
    EXPECT_EQ(machine.registers[0], c.taken ? 0u : 1u);
    // Jumps must not change the flags.
    EXPECT_EQ(machine.flags, c.flags);
  }
}

// ---- Budget and runs

// 25,000,000 units: each pass of this loop spends two, and the run fails at
// the jump whose charge uses the last one.
TEST_F(FilterMachineTest, EndlessLoopStopsAtTheBudget) {
  FilterAssembler code;
  code.op(op::INC, R(0));
  code.jump(op::JMP, 0);
  vek::FilterProgram& program = prepare(code.finish());
  // The stack pointer that executeProgram would set is set by hand here.
  machine.registers[7] = vek::filterMemorySize;
  EXPECT_FALSE(machine.run(&program));
  EXPECT_EQ(machine.registers[0], 12500000u);
}

TEST_F(FilterMachineTest, FailedRunDisablesTheFilter) {
  FilterAssembler code;
  // Offset 0x20 of the global area at 0x3C000 is where the output start is read from.
  code.op(op::MOV, At(0x3C020), I(0x100));  // output at 0x100 ...
  // R0 is 0 at the start, so each pass adds 1 to memory[0].
  code.byteOp(op::ADD, M(0), I(1));         // ... while the loop changes the block
  code.jump(op::JMP, 1);
  vek::FilterDefinition definition;
  // execCount starts at 0 for a fresh definition.
  definition.execCount = 0;
  std::vector<uint8_t> bytes = code.finish();
  vek::FilterMachine::prepareProgram(bytes.data(), static_cast<uint32_t>(bytes.size()), &definition.program);
  machine.memory[0] = 10;
  vek::FilterInvocation first = invoke(&definition, 16);
  // The output range is what the global area says after the failed run.
  EXPECT_EQ(first.outputStart, 0x100u);
  EXPECT_EQ(first.outputLength, 16u);
  // 12,500,000 passes ran before the budget stopped them, and the byte wraps modulo 256.
  EXPECT_EQ(machine.memory[0], static_cast<uint8_t>(10 + 12500000));
  // After the failed run the stored program is reduced to a single RET.
  EXPECT_EQ(definition.program.commands[0].opcode, vek::opRet);

  // Later invocations leave the block where it was placed.
  machine.memory[0] = 10;
  // This run executes only that RET: the output start in the rebuilt global area is 0 and
  // memory[0] is not touched.
  vek::FilterInvocation second = invoke(&definition, 16);
  EXPECT_EQ(second.outputStart, 0u);
  EXPECT_EQ(second.outputLength, 16u);
  EXPECT_EQ(machine.memory[0], 10);
}

TEST_F(FilterMachineTest, RunStartsFromTheInvocationsState) {
  FilterAssembler code;
  code.staticData({'s', 't'});
  code.op(op::MOV, At(0x1000), R(7));
  code.op(op::PUSHF);
  code.op(op::POP, At(0x1004));
  code.op(op::MOV, At(0x1008), R(4));
  vek::FilterDefinition definition;
  definition.execCount = 0;
  std::vector<uint8_t> bytes = code.finish();
  vek::FilterMachine::prepareProgram(bytes.data(), static_cast<uint32_t>(bytes.size()), &definition.program);
  // R7 and the flags are set to other values first to show executeProgram resets them instead of
  // carrying machine state over.
  machine.registers[7] = 5;
  machine.flags = C | Z;
  vek::FilterInvocation result = invoke(&definition, 300, {'W', 'X', 'Y', 'Z'});
  // R7 was reset to the top of memory, the flags to 0, and R4 taken from the invocation's block
  // length.
  EXPECT_EQ(machine.read32(0x1000), vek::filterMemorySize);  // R7
  EXPECT_EQ(machine.read32(0x1004), 0u);                       // flags
  EXPECT_EQ(machine.read32(0x1008), 300u);                     // R4
  // The global image, its extra bytes, then the static data right behind.
  EXPECT_EQ(machine.read32(0x3C01C), 300u);
  EXPECT_EQ(std::string(machine.memory + 0x3C040, machine.memory + 0x3C046), "WXYZst");
  // The program never writes the output start, so it stays 0, and the length is the 300 the image
  // holds.
  EXPECT_EQ(result.outputStart, 0u);
  EXPECT_EQ(result.outputLength, 300u);
}

TEST_F(FilterMachineTest, OutputRangeBeyondTheMemoryIsEmpty) {
  struct Case {
    uint32_t start, length;
    uint32_t expectedStart, expectedLength;
  };
  const Case cases[] = {{0x3FF00, 0xFF, 0x3FF00, 0xFF},
                        {0x3FF00, 0x100, 0, 0},
                        {0xFFFFFFF0, 0xF, 0x3FFF0, 0xF},  // start is taken modulo the memory first
                        {0x100, 0x4003FF00, 0, 0}};          // so is the length: 0x3FF00
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    FilterAssembler code;
    // The program writes the start at 0x3C020 and the length at 0x3C01C, replacing the length of
    // 10 that invoke put there.
    code.op(op::MOV, At(0x3C020), I(c.start));
    code.op(op::MOV, At(0x3C01C), I(c.length));
    std::vector<uint8_t> bytes = code.finish();
    vek::FilterDefinition definition;
    definition.execCount = 0;
    vek::FilterMachine::prepareProgram(bytes.data(), static_cast<uint32_t>(bytes.size()), &definition.program);
    vek::FilterInvocation result = invoke(&definition, 10);
    EXPECT_EQ(result.outputStart, c.expectedStart);
    EXPECT_EQ(result.outputLength, c.expectedLength);
  }
}

TEST_F(FilterMachineTest, SetMachineMemoryStopsAtTheMemoryEnd) {
  std::vector<uint8_t> bytes(10, 0xAA);
  // Only the two bytes from 0x3FFFE to the memory end are copied out of the ten.
  machine.setMachineMemory(0x3FFFE, bytes.data(), 10);
  EXPECT_EQ(machine.memory[0x3FFFE], 0xAA);
  EXPECT_EQ(machine.memory[0x3FFFF], 0xAA);
  EXPECT_EQ(machine.memory[0x40000], 0);  // the slack behind stays as it was
  // A start at the memory size copies nothing.
  machine.setMachineMemory(0x40000, bytes.data(), 10);
  EXPECT_EQ(machine.memory[0x40000], 0);
}

}  // namespace
