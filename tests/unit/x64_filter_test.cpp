// The x86-64 code filter: vekpack's forward transform makes each call,
// jump and RIP-relative operand the address it names; its program, run
// natively (recognised byte for byte) or interpreted, gives the original
// back, the same bytes either way: on each pattern, at the block's edges
// (an operand that would cross the end stays), with negative
// displacements and on real code. A program differing from vekpack's in
// one byte is interpreted, never run as the native filter.
#include "pack/x64_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "pack/data_filters.h"
#include "pack/lz_encoder.h"
#include "unpack/filter_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vek::pack::PackFilter;

Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t read32(const Bytes& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

class X64FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vek::crc32BuildTable();
    machine.createMemory();
  }
  void TearDown() override { vek::standardFilterRecognition = true; }

  // The extractor's run of code on block (R6 = written) as its scheduling
  // does it for a command that sets no registers; recognised: whether the
  // code became the native filter. A command may send global data past the
  // fixed fields (extra), which then lies where the program's static data
  // would.
  Bytes run(const Bytes& code, const Bytes& block, uint32_t written, bool* recognised = nullptr,
            const Bytes& extra = Bytes()) {
    vek::FilterDefinition definition;
    definition.execCount = 0;
    vek::FilterMachine::prepareProgram(code.data(), static_cast<uint32_t>(code.size()), &definition.program);
    if (recognised != nullptr) *recognised = definition.program.commands[0].opcode == vek::opStandardFilter;
    const uint32_t length = static_cast<uint32_t>(block.size());
    machine.setMachineMemory(0, block.data(), length);
    vek::FilterInvocation invocation = {};
    invocation.initRegisters[3] = vek::filterGlobalAddress;
    invocation.initRegisters[4] = length;
    invocation.initRegisters[6] = written;
    Bytes global(64, 0);
    for (uint32_t r = 0; r < 7; r++) {
      for (uint32_t i = 0; i < 4; i++) global[4 * r + i] = static_cast<uint8_t>(invocation.initRegisters[r] >> (8 * i));
    }
    for (uint32_t i = 0; i < 4; i++) global[0x1C + i] = static_cast<uint8_t>(length >> (8 * i));
    global.insert(global.end(), extra.begin(), extra.end());
    invocation.globalData = global.data();
    invocation.globalSize = static_cast<uint32_t>(global.size());
    invocation.definition = &definition;
    machine.executeProgram(&invocation);
    return Bytes(machine.memory + invocation.outputStart,
                 machine.memory + invocation.outputStart + invocation.outputLength);
  }

  // The native and the interpreted run of vekpack's program on block, which
  // must agree.
  Bytes undo(const Bytes& block, uint32_t written, const Bytes& extra = Bytes()) {
    const Bytes& code = vek::pack::x64FilterCode();
    bool recognised = false;
    vek::standardFilterRecognition = true;
    const Bytes native = run(code, block, written, &recognised, extra);
    EXPECT_TRUE(recognised);
    vek::standardFilterRecognition = false;
    const Bytes interpreted = run(code, block, written, &recognised, extra);
    EXPECT_FALSE(recognised);
    vek::standardFilterRecognition = true;
    EXPECT_EQ(interpreted, native);
    return native;
  }

  vek::FilterMachine machine;
};

// Instruction bytes placed at `at` in a block of `length` bytes (the rest
// NOPs) that starts `offset` bytes into its file; `operand`: where the
// rewritten operand lies in the instruction and its length (to the
// instruction's end), or 0 when the block's edge or the bytes leave it
// alone.
struct PatternCase {
  const char* name;
  Bytes instruction;
  uint32_t operand, end;
  uint32_t at, length, offset;
};

const PatternCase patternCases[] = {
    {"Call", {0xE8, 0x10, 0x00, 0x00, 0x00}, 1, 5, 0, 64, 0x1000},
    {"Jump", {0xE9, 0xF0, 0xFF, 0xFF, 0xFF}, 1, 5, 10, 64, 0x1000},
    {"Load", {0x48, 0x8B, 0x05, 0x34, 0x12, 0x00, 0x00}, 3, 7, 3, 64, 0x2000},
    {"Lea", {0x48, 0x8D, 0x3D, 0x00, 0x01, 0x00, 0x00}, 3, 7, 0, 64, 0},
    {"Store", {0x89, 0x15, 0x08, 0x00, 0x00, 0x00}, 2, 6, 20, 64, 0x300},
    {"Movsxd", {0x48, 0x63, 0x05, 0x40, 0x00, 0x00, 0x00}, 3, 7, 8, 64, 0x300},
    {"Compare", {0x3B, 0x05, 0x00, 0x10, 0x00, 0x00}, 2, 6, 8, 64, 0x300},
    {"CompareByteImmediate", {0x80, 0x3D, 0x21, 0x43, 0x00, 0x00, 0x01}, 2, 7, 1, 64, 0x40},
    {"MoveImmediate", {0xC7, 0x05, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, 2, 10, 4, 64, 0x40},
    {"SseLoad", {0xF2, 0x0F, 0x10, 0x05, 0x80, 0x00, 0x00, 0x00}, 4, 8, 2, 64, 0x5000},
    {"ZeroExtend", {0x0F, 0xB6, 0x05, 0x08, 0x00, 0x00, 0x00}, 3, 7, 0, 64, 0x5000},
    // A displacement back past the file's start is no address: it stays.
    {"NegativeToAddress", {0x48, 0x8D, 0x05, 0xF0, 0xFF, 0xFF, 0xFF}, 3, 7, 0, 64, 0x40},
    {"NegativeBeforeTheFile", {0x48, 0x8D, 0x05, 0xF0, 0xFF, 0xFF, 0xFF}, 0, 0, 0, 64, 0},
    {"NotRipRelative", {0x48, 0x8B, 0x45, 0xF8, 0x11, 0x22, 0x33}, 0, 0, 0, 64, 0},
    {"CallThroughMemoryLeftOut", {0xFF, 0x15, 0x10, 0x00, 0x00, 0x00}, 0, 0, 5, 64, 0},
    // The last bytes of the block, and one byte too few.
    {"CallAtTheEnd", {0xE8, 0x10, 0x00, 0x00, 0x00}, 1, 5, 59, 64, 0x100},
    {"CallCrossingTheEnd", {0xE8, 0x10, 0x00, 0x00, 0x00}, 0, 0, 60, 64, 0x100},
    {"LoadAtTheEnd", {0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}, 2, 6, 58, 64, 0x100},
    {"LoadCrossingTheEnd", {0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}, 0, 0, 59, 64, 0x100},
    {"EscapedAtTheEnd", {0x0F, 0x28, 0x05, 0x10, 0x00, 0x00, 0x00}, 3, 7, 57, 64, 0x100},
    {"EscapedCrossingTheEnd", {0x0F, 0x28, 0x05, 0x10, 0x00, 0x00, 0x00}, 0, 0, 58, 64, 0x100},
    {"ImmediateCrossingTheEnd", {0xC7, 0x05, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, 0, 0, 55, 64, 0x100},
    {"WholeBlock", {0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}, 2, 6, 0, 6, 0x100},
};

// Each pattern: the operand becomes the address it names (displacement +
// instruction end + the file's bytes before the block), nothing else
// changes, and both runs of the program give the block back.
TEST_F(X64FilterTest, PatternsBecomeAddressesAndComeBack) {
  for (const PatternCase& c : patternCases) {
    SCOPED_TRACE(c.name);
    Bytes original(c.length, 0x90);
    // An instruction crossing the end is cut there: the block holds only its head.
    const size_t kept = std::min<size_t>(c.instruction.size(), c.length - c.at);
    std::copy(c.instruction.begin(), c.instruction.begin() + kept, original.begin() + c.at);
    Bytes block = original;
    ASSERT_TRUE(vek::pack::x64Encode(block.data(), c.length, c.offset));
    Bytes expected = original;
    if (c.end != 0) {
      const uint32_t operand = c.at + c.operand;
      const uint32_t address = read32(original, operand) + c.at + c.end + c.offset;
      for (int k = 0; k < 4; k++) expected[operand + k] = static_cast<uint8_t>(address >> (8 * k));
    }
    EXPECT_EQ(block, expected);
    EXPECT_EQ(undo(block, c.offset), original);
  }
}

// Random bytes dense in the opcodes, ModRM bytes and displacements the scan
// looks for, and real code: the interpreter and the native filter agree,
// and undo the packer's transform, at every offset and block length.
TEST_F(X64FilterTest, InterpretedProgramGivesTheNativeBytes) {
  const Bytes bash = readFile("/bin/bash");
  const vek::pack::FilterPlan plan = vek::pack::chooseFilterPlan(bash.data(), bash.size(), bash.size());
  ASSERT_EQ(plan.filter, PackFilter::x64);
  std::mt19937 generator(64);
  const uint8_t common[] = {0x48, 0x8B, 0x8D, 0x89, 0x0F, 0x10, 0x05, 0x15, 0xE8, 0xE9, 0x00, 0xFF, 0xC7, 0x80};
  for (int round = 0; round < 24; round++) {
    SCOPED_TRACE(round);
    Bytes original;
    if (round < 16) {
      original.resize(round < 8 ? round : generator() % 4000);
      for (uint8_t& byte : original) {
        byte = generator() % 3 == 0 ? static_cast<uint8_t>(generator()) : common[generator() % sizeof(common)];
      }
    } else {
      // The code section of a real program, the largest block the
      // packer sends included.
      const uint32_t length = round == 16 ? vek::pack::LzEncoder::maxFilterBlock : 0x4000;
      const size_t start = plan.start + (round - 16) * 0x1000;
      ASSERT_LE(start + length, plan.end);
      original.assign(bash.begin() + start, bash.begin() + start + length);
    }
    const uint32_t offset = round % 3 == 0 ? generator() % 0x7F000000u : generator() % 20000;
    Bytes block = original;
    ASSERT_TRUE(vek::pack::x64Encode(block.data(), static_cast<uint32_t>(block.size()), offset));
    if (round >= 16) {
      EXPECT_NE(block, original);
    }
    EXPECT_EQ(undo(block, offset), original);
  }
}

// Bytes dense in the patterns, cut at every length up to a few times 16
// and at the 17 largest, longest first so that the memory past each block
// still holds marked bytes: the native scan, which looks at the bytes 16
// at a time where it can, gives the interpreter's bytes, with vekpack's
// opcode kinds and with others a command sent as global data over them:
// E8 no longer rel32 (a byte the fast search finds but must pass over),
// kinds that overlap (E9 also the second byte of an escaped opcode, so
// that 0F E9 05 is a RIP-relative operand, not a jump), and besides NOP
// as a rel32 opcode.
TEST_F(X64FilterTest, NativeScanAgreesAtEveryLengthNearTheEdges) {
  std::mt19937 generator(16);
  const uint8_t common[] = {0x48, 0x8B, 0x0F, 0x10, 0x05, 0x0D, 0x3D, 0xE8, 0xE9, 0x90, 0x00, 0xC7, 0xFF};
  Bytes dense(vek::pack::LzEncoder::maxFilterBlock);
  for (uint8_t& byte : dense) {
    byte = generator() % 4 == 0 ? static_cast<uint8_t>(generator()) : common[generator() % sizeof(common)];
  }
  const Bytes usualKinds(vek::pack::x64OperandKinds(), vek::pack::x64OperandKinds() + 256);
  Bytes fewerMarks = usualKinds;
  fewerMarks[0xE8] = vek::pack::x64KindModRm | vek::pack::x64KindEscape;
  fewerMarks[0x05] = vek::pack::x64KindEscape | vek::pack::x64KindEscapedModRm;
  fewerMarks[0xE9] = vek::pack::x64KindRelative | vek::pack::x64KindEscapedModRm;
  fewerMarks[0x00] = vek::pack::x64KindModRm | 0x40;
  Bytes otherMarks = fewerMarks;
  otherMarks[0x90] = vek::pack::x64KindRelative | vek::pack::x64KindEscapedModRm;
  std::vector<uint32_t> lengths;
  for (uint32_t length = static_cast<uint32_t>(dense.size()); length + 17 > dense.size(); length--) {
    lengths.push_back(length);
  }
  for (uint32_t length = 70; length-- > 0;) lengths.push_back(length);
  const struct {
    const char* name;
    Bytes extra;
  } kindSets[] = {{"VekpackKinds", Bytes()}, {"FewerMarks", fewerMarks}, {"OtherMarks", otherMarks}};
  for (const auto& kinds : kindSets) {
    SCOPED_TRACE(kinds.name);
    for (const uint32_t length : lengths) {
      SCOPED_TRACE(length);
      const Bytes block(dense.begin(), dense.begin() + length);
      const Bytes result = undo(block, generator() % 0x1000000, kinds.extra);
      if (length > 1000) {
        EXPECT_NE(result, block);
      }
    }
  }
}

TEST_F(X64FilterTest, BlocksPastTwoGigabytesAreLeftUnfiltered) {
  Bytes block(100, 0xE8);
  EXPECT_FALSE(vek::pack::x64Encode(block.data(), 100, 0x7FFFFFC0u));
}

// A program one byte different from vekpack's (with its check byte put
// right) is interpreted: one that says opcode C3 takes a ModRM byte, which
// changes nothing on a block without C3, and one that says 8B does not,
// which stops loads from being rewritten back.
TEST_F(X64FilterTest, OtherProgramsAreInterpreted) {
  const Bytes& ours = vek::pack::x64FilterCode();
  EXPECT_EQ(vek::findStandardFilter(ours.data(), static_cast<uint32_t>(ours.size())), vek::StandardFilter::x64);
  // The static data starts after the check byte, its flag bit and its
  // count (255 in 10 bits), each byte most significant bit first.
  const auto kindBit = [](uint8_t opcode) { return size_t{8 + 1 + 10} + 8 * opcode + 6; };
  ASSERT_EQ(vek::pack::x64OperandKinds()[0x8B], vek::pack::x64KindModRm);
  ASSERT_EQ(vek::pack::x64OperandKinds()[0xC3], 0);
  const struct {
    const char* name;
    size_t bit;
    bool sameResult;
  } changes[] = {
      {"ReturnTakesModRm", kindBit(0xC3), true},
      {"LoadTakesNone", kindBit(0x8B), false},
  };
  Bytes original(200, 0x90);
  const uint8_t load[] = {0x48, 0x8B, 0x05, 0x00, 0x02, 0x00, 0x00};
  std::copy(std::begin(load), std::end(load), original.begin() + 30);
  Bytes block = original;
  ASSERT_TRUE(vek::pack::x64Encode(block.data(), 200, 0x1000));
  ASSERT_NE(block, original);
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    Bytes other = ours;
    const uint8_t flip = static_cast<uint8_t>(0x80 >> change.bit % 8);
    other[change.bit / 8] ^= flip;
    other[0] ^= flip;
    bool recognised = true;
    const Bytes result = run(other, block, 0x1000, &recognised);
    EXPECT_FALSE(recognised);
    EXPECT_EQ(vek::findStandardFilter(other.data(), static_cast<uint32_t>(other.size())), vek::StandardFilter::none);
    EXPECT_EQ(result == original, change.sameResult);
    if (!change.sameResult) {
      EXPECT_EQ(result, block);  // the load's address stayed
    }
  }
}

}  // namespace
