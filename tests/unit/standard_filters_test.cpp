// The seven standard filters, run natively through the machine as the
// decoder runs them: a program recognised by its fingerprint (forged to the
// filter's length and CRC-32), the block placed at 0, the output read from
// the range the run leaves in the global area. Expected bytes are worked out
// by hand from each filter's description (RGB and Audio: by a separate model
// of the description, the values typed in here). E8, E8E9 and Delta are also
// written out in bytecode, and the interpreter's results must equal the
// native ones on random blocks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "filter_assembler.h"
#include "unpack/filter_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vek::StandardFilter;

struct Fingerprint {
  uint32_t length, crc;
};

Fingerprint fingerprintOf(StandardFilter kind) {
  switch (kind) {
    case StandardFilter::e8: return {53, 0xAD576887};
    case StandardFilter::e8e9: return {57, 0x3CD7E57E};
    case StandardFilter::itanium: return {120, 0x3769893F};
    case StandardFilter::delta: return {29, 0x0E06077D};
    case StandardFilter::rgb: return {149, 0x1C2C5DC8};
    case StandardFilter::audio: return {216, 0xBC85E701};
    default: return {40, 0x46B9C560};
  }
}

class StandardFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vek::crc32BuildTable();
    machine.createMemory();
  }

  // The output of one run on block, with registers R0-R6 set as given
  // (R3, R4 and R5 default as a command sets them).
  Bytes run(StandardFilter kind, const Bytes& block, const std::map<uint32_t, uint32_t>& registers = {}) {
    Fingerprint print = fingerprintOf(kind);
    Bytes code = vektest::forgeCode(print.length, print.crc);
    Bytes output = runCode(code, block, registers);
    EXPECT_EQ(lastOpcode, vek::opStandardFilter);
    return output;
  }
  // The same with any bytecode.
  Bytes runCode(const Bytes& code, const Bytes& block, const std::map<uint32_t, uint32_t>& registers) {
    vek::FilterDefinition definition;
    definition.execCount = 0;
    vek::FilterMachine::prepareProgram(code.data(), static_cast<uint32_t>(code.size()), &definition.program);
    lastOpcode = definition.program.commands[0].opcode;

    uint32_t length = static_cast<uint32_t>(block.size());
    machine.setMachineMemory(0, block.data(), length);
    vek::FilterInvocation invocation = {};
    invocation.initRegisters[3] = vek::filterGlobalAddress;
    invocation.initRegisters[4] = length;
    for (const auto& reg : registers) invocation.initRegisters[reg.first] = reg.second;
    Bytes global(64, 0);
    for (uint32_t i = 0; i < 4; i++) global[0x1C + i] = static_cast<uint8_t>(length >> (8 * i));
    invocation.globalData = global.data();
    invocation.globalSize = 64;
    invocation.definition = &definition;
    machine.executeProgram(&invocation);
    outputStart = invocation.outputStart;
    return Bytes(machine.memory + invocation.outputStart,
                 machine.memory + invocation.outputStart + invocation.outputLength);
  }

  vek::FilterMachine machine;
  uint32_t outputStart = 0;
  uint8_t lastOpcode = 0;
};

Bytes zeros(size_t count) { return Bytes(count, 0); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- E8 and E8E9

struct E8Case {
  const char* name;
  StandardFilter kind;
  Bytes block;
  uint32_t written;  // R6: bytes of the file before the block
  Bytes expected;
};

std::ostream& operator<<(std::ostream& out, const E8Case& c) { return out << c.name; }

class E8Test : public StandardFilterTest, public ::testing::WithParamInterface<E8Case> {};

TEST_P(E8Test, RewritesCallOperands) {
  EXPECT_EQ(run(GetParam().kind, GetParam().block, {{6, GetParam().written}}), GetParam().expected);
  EXPECT_EQ(outputStart, 0u);
}

const E8Case e8Cases[] = {
    // Only the operand right after the one E8 of a 5-byte block counts:
    // position 1, value 5 becomes 5 - 1.
    {"FiveByteBlock", StandardFilter::e8, {0xE8, 5, 0, 0, 0}, 0, {0xE8, 4, 0, 0, 0}},
    {"FourByteBlockIsLeftAlone", StandardFilter::e8, {0xE8, 5, 0, 0}, 0, {0xE8, 5, 0, 0}},
    // a = -10 at position 20: a + 20 >= 0, so a + 0x1000000.
    {"NegativeInReach", StandardFilter::e8, zeros(19) + Bytes{0xE8, 0xF6, 0xFF, 0xFF, 0xFF}, 0,
     zeros(19) + Bytes{0xE8, 0xF6, 0xFF, 0xFF, 0x00}},
    {"NegativeOutOfReach", StandardFilter::e8, zeros(19) + Bytes{0xE8, 0xE2, 0xFF, 0xFF, 0xFF}, 0,
     zeros(19) + Bytes{0xE8, 0xE2, 0xFF, 0xFF, 0xFF}},
    {"BeyondTheAddressRange", StandardFilter::e8, Bytes{0xE8, 0, 0, 0, 1, 0}, 0, Bytes{0xE8, 0, 0, 0, 1, 0}},
    {"JustBelowTheAddressRange", StandardFilter::e8, Bytes{0xE8, 0xFF, 0xFF, 0xFF, 0x00, 0}, 0,
     Bytes{0xE8, 0xFE, 0xFF, 0xFF, 0x00, 0}},
    // Position 1 + 1000 written before: 0x2000 - 1001 = 0x1C17.
    {"PositionCountsTheBytesWrittenBefore", StandardFilter::e8, {0xE8, 0x00, 0x20, 0, 0, 0}, 1000,
     {0xE8, 0x17, 0x1C, 0, 0, 0}},
    // The second E8 is part of the first one's operand.
    {"OperandBytesAreSkipped", StandardFilter::e8, Bytes{0xE8, 0xE8, 0, 0, 0} + zeros(5), 0,
     Bytes{0xE8, 0xE7, 0, 0, 0} + zeros(5)},
    // The last E8 considered sits 5 bytes before the end: 1 - 5 = -4.
    {"LastOperandAtTheBlockEnd", StandardFilter::e8, zeros(4) + Bytes{0xE8, 1, 0, 0, 0}, 0,
     zeros(4) + Bytes{0xE8, 0xFC, 0xFF, 0xFF, 0xFF}},
    {"OperandCutByTheBlockEnd", StandardFilter::e8, zeros(5) + Bytes{0xE8, 1, 0, 0}, 0,
     zeros(5) + Bytes{0xE8, 1, 0, 0}},
    {"E8LeavesE9Alone", StandardFilter::e8, {0xE9, 5, 0, 0, 0}, 0, {0xE9, 5, 0, 0, 0}},
    {"E8E9TakesE9", StandardFilter::e8e9, {0xE9, 5, 0, 0, 0, 0xE8, 7, 0, 0, 0}, 0,
     {0xE9, 4, 0, 0, 0, 0xE8, 1, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Vectors, E8Test, ::testing::ValuesIn(e8Cases),
                         [](const ::testing::TestParamInfo<E8Case>& info) { return info.param.name; });

TEST_F(StandardFilterTest, E8LeavesBlocksOfTheDataAreaSizeAlone) {
  Bytes block = Bytes{0xE8, 5, 0, 0, 0} + zeros(0x3C000 - 5);
  EXPECT_EQ(run(StandardFilter::e8, block), block);
  block.resize(0x3BFFF);
  Bytes changed = run(StandardFilter::e8, block);
  EXPECT_EQ(changed[1], 4);
}

// ---- Itanium

// Bit fields of a 16-byte bundle, counted from bit 0 of its first byte.
void setBits(Bytes& bytes, size_t at, uint32_t position, uint32_t count, uint32_t value) {
  for (uint32_t k = 0; k < count; k++) {
    uint32_t bit = position + k;
    uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    if ((value >> k) & 1) {
      bytes[at + bit / 8] |= mask;
    } else {
      bytes[at + bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

TEST_F(StandardFilterTest, ItaniumRebasesBranchTargetsBySlotTemplate) {
  // Background bits, so a write outside a field would show.
  Bytes block(38);
  for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<uint8_t>(0x5A ^ (i * 29));
  Bytes expected = block;
  auto slotField = [](uint32_t slot) { return 41 * slot + 5; };

  // Bundle 0 (number R6 / 16 = 2): template 0x10, only slot 2 is a branch slot.
  setBits(block, 0, 0, 5, 0x10);
  for (uint32_t slot = 0; slot < 3; slot++) {
    setBits(block, 0, slotField(slot) + 37, 4, 5);
    setBits(block, 0, slotField(slot) + 13, 20, 0x12345 + slot);
  }
  expected = block;
  setBits(expected, 0, slotField(2) + 13, 20, 0x12347 - 2);

  // Bundle 1 (number 3): template 0x16, all three slots; slot 1's opcode is not 5.
  setBits(block, 16, 0, 5, 0x16);
  setBits(block, 16, slotField(0) + 37, 4, 5);
  setBits(block, 16, slotField(0) + 13, 20, 0x00010);
  setBits(block, 16, slotField(1) + 37, 4, 4);
  setBits(block, 16, slotField(1) + 13, 20, 0xABCDE);
  setBits(block, 16, slotField(2) + 37, 4, 5);
  setBits(block, 16, slotField(2) + 13, 20, 0x00001);
  for (size_t i = 16; i < 32; i++) expected[i] = block[i];
  setBits(expected, 16, slotField(0) + 13, 20, 0x0000D);
  setBits(expected, 16, slotField(2) + 13, 20, 0xFFFFE);  // wraps within 20 bits

  EXPECT_EQ(run(StandardFilter::itanium, block, {{6, 0x20}}), expected);

  // Templates below 0x10 and those without branch slots change nothing.
  Bytes other = block;
  setBits(other, 0, 0, 5, 0x0F);
  setBits(other, 16, 0, 5, 0x14);
  EXPECT_EQ(run(StandardFilter::itanium, other, {{6, 0x20}}), other);

  // A bundle needs 21 bytes after its start in the block.
  Bytes shortBlock(block.begin(), block.begin() + 21);
  EXPECT_EQ(run(StandardFilter::itanium, shortBlock, {{6, 0x20}}), shortBlock);
}

// ---- Delta, RGB, Audio, Upcase: output behind the block

struct SplitCase {
  const char* name;
  StandardFilter kind;
  Bytes block;
  std::map<uint32_t, uint32_t> registers;
  Bytes expected;
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.name; }

class SplitFilterTest : public StandardFilterTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitFilterTest, WritesTheOutputBehindTheBlock) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(run(c.kind, c.block, c.registers), c.expected);
  EXPECT_EQ(outputStart, c.block.size());
}

const Bytes rgbSource = {0xC5, 0xD7, 0x14, 0x84, 0xF8, 0xCF, 0x9B, 0xF4, 0xB7, 0x6F, 0x47, 0x90,
                         0x47, 0x30, 0x80, 0x4B, 0x9E, 0x32, 0x25, 0xA9, 0xF1, 0x33, 0xB5, 0xDE};
const Bytes audioSource = {
    0x82, 0xB7, 0x0E, 0xEE, 0x7F, 0x1A, 0x50, 0x39, 0xBE, 0xF0, 0x7E, 0xC2, 0x34, 0x7F, 0x06, 0x6E, 0xD0, 0x8F,
    0x5D, 0xC7, 0x51, 0x24, 0x47, 0xE3, 0x40, 0x43, 0x00, 0x02, 0x6B, 0x6E, 0x54, 0x55, 0x94, 0xA0, 0x65, 0x68,
    0x5D, 0x64, 0xC4, 0x98, 0x0B, 0xB8, 0xD4, 0x54, 0x4A, 0x87, 0x21, 0xA9, 0x9A, 0x01, 0xAD, 0x21, 0x9E, 0xB5,
    0x9C, 0xF6, 0xA1, 0x5E, 0xF6, 0xF1, 0x5A, 0x1D, 0x83, 0x0B, 0xB7, 0xCE, 0x09, 0xD6, 0xBB, 0xC0};

// A smooth signal over 256 samples: the predictor's weights move every 32
// samples, in most of the directions there are.
Bytes quadraticSource() {
  Bytes source(256);
  for (uint32_t i = 0; i < 256; i++) source[i] = static_cast<uint8_t>((i * i * 2 + i) >> 3);
  return source;
}

const SplitCase splitCases[] = {
    // Each output byte is the previous one of its channel minus a source byte.
    {"DeltaOneChannel", StandardFilter::delta, {0xFD, 0xFF, 0x01}, {{0, 1}}, {0x03, 0x04, 0x03}},
    {"DeltaTwoChannels", StandardFilter::delta, {0xFF, 0xFF, 0xFE, 1, 2, 3}, {{0, 2}},
     {0x01, 0xFF, 0x02, 0xFD, 0x04, 0xFA}},
    {"DeltaFourChannels", StandardFilter::delta, {0xF0, 0xF0, 0xFF, 0xFE, 0, 0, 1, 1}, {{0, 4}},
     {0x10, 0x01, 0x00, 0xFF, 0x20, 0x03, 0x00, 0xFE}},
    {"DeltaUnevenChannels", StandardFilter::delta, {1, 1, 1, 1, 1}, {{0, 2}}, {0xFF, 0xFF, 0xFE, 0xFE, 0xFD}},
    // More channels than bytes: each channel gets one byte, nothing wraps.
    {"DeltaHugeChannelCount", StandardFilter::delta, {1, 2, 3}, {{0, 0xFFFFFFFF}}, {0xFF, 0xFE, 0xFD}},
    {"RgbRowOfTwoPixels", StandardFilter::rgb, rgbSource, {{0, 9}, {1, 0}},
     {0x84, 0x49, 0xAB, 0x3E, 0xDA, 0x0A, 0xE3, 0x93, 0x9E, 0x2A, 0x4A, 0xAC,
      0xEB, 0x03, 0x42, 0xEC, 0xD3, 0x02, 0x48, 0xCA, 0x44, 0xAD, 0x88, 0x24}},
    {"RgbGreenAtPositionOne", StandardFilter::rgb, rgbSource, {{0, 9}, {1, 1}},
     {0x3B, 0xAB, 0x62, 0xC6, 0x0A, 0x30, 0x80, 0x9E, 0x0B, 0xEB, 0xAC, 0x62,
      0x4A, 0x42, 0x3F, 0x58, 0x02, 0x2F, 0xAD, 0x44, 0x7A, 0x9F, 0x88, 0x9C}},
    {"RgbRowOfThreePixelsGreenAtTwo", StandardFilter::rgb, rgbSource, {{0, 12}, {1, 2}},
     {0x3B, 0x49, 0xC6, 0x64, 0x3E, 0x80, 0x50, 0xE3, 0xD7, 0xCC, 0xCF, 0x36,
      0xD4, 0x67, 0x44, 0x05, 0x68, 0x8D, 0xB5, 0x38, 0xE4, 0xC1, 0x09, 0x45}},
    {"RgbWidthBeyondTheBlock", StandardFilter::rgb, rgbSource, {{0, 0x7FFFFFFF}, {1, 0}},
     {0x84, 0x49, 0xAB, 0x3E, 0xDA, 0x0A, 0xE3, 0x93, 0x9E, 0xCF, 0x03, 0x65,
      0x90, 0xBC, 0x2D, 0x91, 0x8C, 0xCA, 0x76, 0x0C, 0x95, 0x37, 0xC1, 0x6C}},
    {"AudioOneChannel", StandardFilter::audio, audioSource, {{0, 1}},
     {0x7E, 0xC7, 0xB9, 0xCB, 0x4C, 0x32, 0xE2, 0xA9, 0xEB, 0xFB, 0x7D, 0xBB, 0x87, 0x08, 0x02, 0x94, 0xC4, 0x35,
      0xD8, 0x11, 0xC0, 0x9C, 0x55, 0x72, 0x32, 0xEF, 0xEF, 0xED, 0x82, 0x14, 0xC0, 0x6B, 0xD7, 0x1E, 0xBD, 0x6A,
      0x0B, 0xA8, 0xE4, 0x38, 0x2A, 0x7E, 0x9D, 0x4F, 0x12, 0x88, 0x50, 0xBC, 0x0D, 0x0F, 0x6B, 0x3E, 0xB1, 0xE8,
      0x53, 0x56, 0xC2, 0x56, 0x7B, 0x77, 0x22, 0x0F, 0x83, 0x67, 0xC2, 0xE5, 0xE3, 0x11, 0x50, 0x8D}},
    {"AudioTwoChannels", StandardFilter::audio, audioSource, {{0, 2}},
     {0x7E, 0x98, 0xC7, 0x3B, 0xB9, 0xD7, 0xCB, 0x13, 0x4C, 0x7B, 0x32, 0x70, 0xE2, 0xB8, 0xA9, 0xE4, 0xEB, 0x90,
      0xFB, 0x46, 0x7D, 0xBF, 0xBB, 0x9E, 0x87, 0xF5, 0x08, 0x5B, 0x02, 0x5A, 0x94, 0xAD, 0xC4, 0x8C, 0x35, 0xEE,
      0xD8, 0x39, 0x11, 0x9D, 0xC0, 0xA7, 0x9C, 0x06, 0x55, 0xA8, 0x72, 0xB2, 0x32, 0xC1, 0xEF, 0x67, 0xEF, 0x4A,
      0xED, 0xC7, 0x82, 0xBC, 0x14, 0x05, 0xC0, 0x37, 0x6B, 0x2E, 0xD7, 0x58, 0x1E, 0x96, 0xBD, 0xD3}},
    {"AudioAdaptsItsPredictor", StandardFilter::audio, quadraticSource(), {{0, 1}},
     {
      0x00, 0x00, 0xFF, 0xFD, 0xF9, 0xF3, 0xEA, 0xDD, 0xCC, 0xB7, 0x9D, 0x7E, 0x59, 0x2E, 0xFC, 0xC2,
      0x80, 0x36, 0xE3, 0x87, 0x21, 0xB1, 0x36, 0xAF, 0x1C, 0x7D, 0xD1, 0x18, 0x51, 0x7C, 0x98, 0xA4,
      0xA0, 0x8B, 0x63, 0x28, 0xD8, 0x74, 0xFA, 0x69, 0xE1, 0x47, 0x95, 0xCB, 0xE8, 0xEC, 0xD6, 0xA5,
      0x58, 0xF0, 0x6C, 0xEB, 0x50, 0x98, 0xC2, 0xCC, 0xB6, 0x80, 0x29, 0xB1, 0x17, 0x7A, 0xBE, 0xDE,
      0xDA, 0xB1, 0x5D, 0xDE, 0x32, 0x99, 0xE1, 0xFE, 0xEC, 0xAA, 0x37, 0x93, 0xFD, 0x44, 0x5B, 0x3E,
      0xEC, 0x65, 0xE8, 0x04, 0x1D, 0x0B, 0xC3, 0x42, 0xC6, 0xE0, 0xF2, 0xD5, 0x7E, 0xEB, 0x5A, 0x99,
      0x9C, 0x59, 0xD2, 0x69, 0x62, 0x6A, 0x38, 0xBB, 0xF5, 0x49, 0x5B, 0x1C, 0x91, 0x1D, 0x04, 0xF3,
      0xA1, 0xFE, 0x6C, 0x91, 0x5F, 0xDB, 0x68, 0x4A, 0x2E, 0xCC, 0x12, 0x63, 0x65, 0x0A, 0x57, 0xAF,
      0xB6, 0x53, 0x8E, 0xF2, 0x01, 0x99, 0xC8, 0x1C, 0x19, 0x9D, 0xB5, 0xF1, 0xD4, 0x3B, 0xB3, 0xCB,
      0x67, 0x95, 0xE2, 0xD1, 0x3F, 0xBA, 0xD1, 0x66, 0x87, 0xC3, 0x9C, 0xF0, 0x4C, 0x40, 0xAF, 0x25,
      0x30, 0xB3, 0xCA, 0xFF, 0xA9, 0xC3, 0xF9, 0xAE, 0xD2, 0x0D, 0xC5, 0xEC, 0x28, 0xDF, 0x02, 0x38,
      0xE6, 0xFF, 0x2A, 0xCB, 0xD4, 0xED, 0x7B, 0x6E, 0x6E, 0xE1, 0x38, 0xFB, 0x2F, 0x71, 0x1E, 0x2A,
      0x3F, 0xC0, 0xB1, 0xA3, 0xF7, 0x1B, 0xA6, 0xB2, 0xBD, 0x21, 0x51, 0xE7, 0xFC, 0x0E, 0x75, 0xA5,
      0x38, 0x48, 0x51, 0xAC, 0xCE, 0x51, 0x4D, 0x3F, 0x80, 0x86, 0xEA, 0x24, 0xB6, 0xB6, 0xAA, 0xEB,
      0xEB, 0x4D, 0x70, 0xF2, 0xF6, 0xC8, 0xE6, 0xC0, 0xFC, 0xF7, 0x4C, 0x5F, 0xCC, 0xF6, 0x79, 0x76,
      0x3B, 0x47, 0x09, 0x27, 0xFD, 0x27, 0x08, 0x3D, 0x28, 0x66, 0x59, 0x9E, 0x97, 0xE1, 0xDD, 0x28,
     }},
    // 2 2 gives 2; 2 x gives x - 32; the output is shorter than the block.
    {"UpcaseEscapes", StandardFilter::upcase, {2, 2, 2, 0x61, 0x41}, {}, {2, 0x41, 0x41}},
    {"UpcasePlainBytes", StandardFilter::upcase, {'a', 'b', 0, 0xFF}, {}, {'a', 'b', 0, 0xFF}},
};

INSTANTIATE_TEST_SUITE_P(Vectors, SplitFilterTest, ::testing::ValuesIn(splitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// Registers outside the sensible range must keep every access inside the
// machine's memory; the bytes produced are not specified.
TEST_F(StandardFilterTest, OddRegistersStayInsideTheMemory) {
  Bytes block(3000);
  for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<uint8_t>(i * 7);
  const std::map<uint32_t, uint32_t> odd[] = {
      {{0, 0}, {1, 0}}, {{0, 1}, {1, 0xFFFFFFFF}}, {{0, 2}, {1, 0xFFFFFFFE}}, {{0, 0xFFFFFFFF}, {1, 2999}}};
  for (const auto& registers : odd) {
    for (StandardFilter kind : {StandardFilter::delta, StandardFilter::rgb, StandardFilter::audio}) {
      EXPECT_EQ(run(kind, block, registers).size(), block.size());
    }
  }
}

TEST_F(StandardFilterTest, SplitFiltersSkipBlocksOfHalfTheDataArea) {
  Bytes block(0x1E000, 1);
  for (StandardFilter kind : {StandardFilter::delta, StandardFilter::rgb, StandardFilter::audio}) {
    // The output start is still set: the output is whatever lies behind the
    // block, here the zeros of a fresh memory.
    machine.setMachineMemory(0x1E000, zeros(0x1E000).data(), 0x1E000);
    Bytes output = run(kind, block, {{0, 3}});
    EXPECT_EQ(outputStart, 0x1E000u);
    EXPECT_EQ(output, zeros(0x1E000));
  }
}

// ---- Native runs match interpretation

using Labels = std::map<std::string, uint32_t>;

// Assembles twice: the first pass finds the command index of every label.
Bytes assemble(const std::function<void(vektest::FilterAssembler&, Labels&)>& body) {
  Labels labels;
  for (int pass = 0; pass < 2; pass++) {
    vektest::FilterAssembler a;
    body(a, labels);
    if (pass == 1) return a.finish();
  }
  return {};
}

namespace op = vektest;
using vektest::At;
using vektest::I;
using vektest::M;
using vektest::R;

// E8 (and E8E9) written out in bytecode from the filter's description.
Bytes e8Bytecode(bool alsoE9) {
  return assemble([alsoE9](vektest::FilterAssembler& a, Labels& at) {
    a.op(op::CMP, R(4), I(5));  // no step for 4 bytes or less
    a.jump(op::JB, at["end"]);
    a.op(op::CMP, R(4), I(0x3C000));
    a.jump(op::JAE, at["end"]);
    a.op(op::MOV, R(1), R(4));
    a.op(op::SUB, R(1), I(4));  // R1 = N - 4
    at["loop"] = a.commandCount();
    a.op(op::CMP, R(0), R(1));
    a.jump(op::JAE, at["end"]);
    a.op(op::MOVZX, R(2), M(0));
    a.op(op::INC, R(0));
    a.op(op::CMP, R(2), I(0xE8));
    a.jump(op::JZ, at["hit"]);
    if (alsoE9) {
      a.op(op::CMP, R(2), I(0xE9));
      a.jump(op::JZ, at["hit"]);
    }
    a.jump(op::JMP, at["loop"]);
    at["hit"] = a.commandCount();
    a.op(op::MOV, R(5), R(0));
    a.op(op::ADD, R(5), R(6));  // pos = i + bytes written before
    a.op(op::MOV, R(3), M(0));  // the operand
    a.op(op::TEST, R(3), I(0x80000000));
    a.jump(op::JZ, at["positive"]);
    a.op(op::MOV, R(2), R(3));
    a.op(op::ADD, R(2), R(5));
    a.op(op::TEST, R(2), I(0x80000000));
    a.jump(op::JNZ, at["next"]);
    a.op(op::ADD, R(3), I(0x1000000));
    a.op(op::MOV, M(0), R(3));
    a.jump(op::JMP, at["next"]);
    at["positive"] = a.commandCount();
    a.op(op::CMP, R(3), I(0x1000000));
    a.jump(op::JAE, at["next"]);
    a.op(op::SUB, R(3), R(5));
    a.op(op::MOV, M(0), R(3));
    at["next"] = a.commandCount();
    a.op(op::ADD, R(0), I(4));
    a.jump(op::JMP, at["loop"]);
    at["end"] = a.commandCount();
  });
}

// Delta written out in bytecode; channels from R0, bounded by the block.
Bytes deltaBytecode() {
  return assemble([](vektest::FilterAssembler& a, Labels& at) {
    a.op(op::MOV, At(vek::filterGlobalAddress + vek::globalOutputStart), R(4));
    a.op(op::CMP, R(4), I(0x1E000));
    a.jump(op::JAE, at["end"]);
    a.op(op::MOV, R(6), I(0));  // the next source byte
    at["channel"] = a.commandCount();
    a.op(op::CMP, R(1), R(0));
    a.jump(op::JAE, at["end"]);
    a.op(op::CMP, R(1), R(4));
    a.jump(op::JAE, at["end"]);
    a.op(op::MOV, R(2), R(4));
    a.op(op::ADD, R(2), R(1));  // j = N + c
    a.op(op::MOV, R(3), I(0));  // previous byte
    a.op(op::MOV, R(5), R(4));
    a.op(op::ADD, R(5), R(4));  // 2N
    at["byte"] = a.commandCount();
    a.op(op::CMP, R(2), R(5));
    a.jump(op::JAE, at["nextChannel"]);
    a.byteOp(op::SUB, R(3), M(6));
    a.byteOp(op::MOV, M(2), R(3));
    a.op(op::INC, R(6));
    a.op(op::ADD, R(2), R(0));
    a.jump(op::JMP, at["byte"]);
    at["nextChannel"] = a.commandCount();
    a.op(op::INC, R(1));
    a.jump(op::JMP, at["channel"]);
    at["end"] = a.commandCount();
  });
}

TEST_F(StandardFilterTest, NativeRunsMatchTheirBytecode) {
  std::mt19937 generator(77);
  const Bytes e8 = e8Bytecode(false), e8e9 = e8Bytecode(true), delta = deltaBytecode();
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE(round);
    uint32_t length = round < 8 ? static_cast<uint32_t>(round) : generator() % 600;
    Bytes block(length);
    // Plenty of E8 and E9 bytes and operands near the address range's edges.
    for (uint8_t& byte : block) {
      uint32_t pick = generator() % 8;
      byte = pick == 0 ? 0xE8 : pick == 1 ? 0xE9 : pick == 2 ? 0xFF : pick == 3 ? 0x00 : static_cast<uint8_t>(generator());
    }
    uint32_t written = round % 3 == 0 ? generator() : generator() % 5000;
    std::map<uint32_t, uint32_t> registers = {{6, written}};
    EXPECT_EQ(run(StandardFilter::e8, block, registers), runCode(e8, block, registers));
    EXPECT_EQ(run(StandardFilter::e8e9, block, registers), runCode(e8e9, block, registers));
    std::map<uint32_t, uint32_t> channels = {{0, 1 + generator() % 6}};
    EXPECT_EQ(run(StandardFilter::delta, block, channels), runCode(delta, block, channels));
  }
}

}  // namespace
