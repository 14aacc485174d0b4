// The packer's side of the E8 and E8E9 filters: the programs it writes into
// packed data (recognised by their fingerprint, and giving the same bytes
// when interpreted), its forward transform against the extractor's native
// inverse, and which files it chooses to filter.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "pack/filter_code.h"
#include "pack/lz_encoder.h"
#include "pack/x86_filter.h"
#include "unpack/filter_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vek::StandardFilter;
using vek::pack::PackFilter;

struct FilterKinds {
  PackFilter packer;
  StandardFilter standard;
  uint32_t length, crc;
};
const FilterKinds kinds[] = {
    {PackFilter::e8, StandardFilter::e8, 53, 0xAD576887},
    {PackFilter::e8e9, StandardFilter::e8e9, 57, 0x3CD7E57E},
};

Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Random bytes dense in E8 and E9 opcodes and in operands near the edges
// of the rewritten address range.
Bytes callHeavyBlock(std::mt19937& generator, size_t length) {
  Bytes block(length);
  for (uint8_t& byte : block) {
    const uint32_t pick = generator() % 8;
    byte = pick == 0 ? 0xE8 : pick == 1 ? 0xE9 : pick == 2 ? 0xFF : pick == 3 ? 0x00 : pick == 4 ? 0x01
                                                                                          : static_cast<uint8_t>(generator());
  }
  return block;
}

class PackerFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vek::crc32BuildTable();
    machine.createMemory();
  }
  void TearDown() override { vek::standardFilterRecognition = true; }

  // The extractor's run of code on block (R6 = written), as its filter
  // scheduling does it; and the first command the code was parsed into.
  Bytes run(const Bytes& code, const Bytes& block, uint32_t written, uint8_t* firstOpcode = nullptr) {
    vek::FilterDefinition definition;
    definition.execCount = 0;
    vek::FilterMachine::prepareProgram(code.data(), static_cast<uint32_t>(code.size()), &definition.program);
    if (firstOpcode != nullptr) *firstOpcode = definition.program.commands[0].opcode;
    const uint32_t length = static_cast<uint32_t>(block.size());
    machine.setMachineMemory(0, block.data(), length);
    vek::FilterInvocation invocation = {};
    invocation.initRegisters[3] = vek::filterGlobalAddress;
    invocation.initRegisters[4] = length;
    invocation.initRegisters[6] = written;
    Bytes global(64, 0);
    for (uint32_t i = 0; i < 4; i++) global[0x1C + i] = static_cast<uint8_t>(length >> (8 * i));
    for (uint32_t i = 0; i < 4; i++) global[0x18 + i] = static_cast<uint8_t>(written >> (8 * i));
    invocation.globalData = global.data();
    invocation.globalSize = 64;
    invocation.definition = &definition;
    machine.executeProgram(&invocation);
    return Bytes(machine.memory + invocation.outputStart,
                 machine.memory + invocation.outputStart + invocation.outputLength);
  }

  vek::FilterMachine machine;
};

TEST_F(PackerFiltersTest, ProgramsCarryTheStandardFingerprints) {
  for (const FilterKinds& kind : kinds) {
    const Bytes& code = vek::pack::standardFilterCode(kind.packer);
    EXPECT_EQ(code.size(), kind.length);
    EXPECT_EQ(vek::crc32Of(code.data(), code.size()), kind.crc);
    EXPECT_EQ(vek::findStandardFilter(code.data(), static_cast<uint32_t>(code.size())), kind.standard);
  }
}

TEST_F(PackerFiltersTest, InterpretedProgramsGiveTheNativeBytes) {
  std::mt19937 generator(2024);
  const Bytes ls = readFile("/bin/ls");
  ASSERT_GT(ls.size(), 0x20000u);
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    // Short blocks (none to a few steps), random ones, and real code.
    const size_t length = round < 8 ? static_cast<size_t>(round) : round < 30 ? generator() % 3000 : 0x8000;
    Bytes block = round < 30 ? callHeavyBlock(generator, length)
                             : Bytes(ls.begin() + (round - 30) * 0x2000, ls.begin() + (round - 30) * 0x2000 + length);
    const uint32_t written = round % 3 == 0 ? generator() % 0x7F000000u : generator() % 20000;
    for (const FilterKinds& kind : kinds) {
      const Bytes& code = vek::pack::standardFilterCode(kind.packer);
      uint8_t opcode = 0;
      vek::standardFilterRecognition = true;
      const Bytes native = run(code, block, written, &opcode);
      EXPECT_EQ(opcode, vek::opStandardFilter);
      vek::standardFilterRecognition = false;
      const Bytes interpreted = run(code, block, written, &opcode);
      EXPECT_NE(opcode, vek::opStandardFilter);
      EXPECT_EQ(interpreted, native);
    }
  }
}

TEST_F(PackerFiltersTest, ForwardTransformIsUndoneByTheExtractor) {
  std::mt19937 generator(99);
  const Bytes ls = readFile("/bin/ls");
  for (int round = 0; round < 30; round++) {
    SCOPED_TRACE(round);
    const uint32_t length = round < 20 ? generator() % 5000 : vek::pack::LzEncoder::maxFilterBlock;
    const Bytes original = round < 20 ? callHeavyBlock(generator, length)
                                      : Bytes(ls.begin() + (round - 20) * 1000, ls.begin() + (round - 20) * 1000 + length);
    const uint64_t offset = round % 2 == 0 ? generator() % 0x10000000u : generator() % 100;
    for (const FilterKinds& kind : kinds) {
      Bytes block = original;
      ASSERT_TRUE(vek::pack::x86Encode(kind.packer, block.data(), length, offset));
      if (round >= 20) {
        EXPECT_NE(block, original);
      }
      EXPECT_EQ(run(vek::pack::standardFilterCode(kind.packer), block, static_cast<uint32_t>(offset)), original);
    }
  }
}

TEST_F(PackerFiltersTest, BlocksPastTwoGigabytesAreLeftUnfiltered) {
  Bytes block(100, 0xE8);
  EXPECT_FALSE(vek::pack::x86Encode(PackFilter::e8e9, block.data(), 100, 0x7FFFFFC0u));
}

TEST_F(PackerFiltersTest, ChoosesTheFilterFromTheContent) {
  const Bytes ls = readFile("/bin/ls");
  EXPECT_EQ(vek::pack::chooseX86Filter(ls.data(), ls.size()), PackFilter::e8e9);
  // The same code without its header still reads as code.
  EXPECT_EQ(vek::pack::chooseX86Filter(ls.data() + 0x8000, 0x20000), PackFilter::e8e9);
  Bytes text;
  for (int i = 0; i < 2000; i++) text.insert(text.end(), {'l', 'i', 'n', 'e', ' ', static_cast<uint8_t>('0' + i % 10), '\n'});
  EXPECT_EQ(vek::pack::chooseX86Filter(text.data(), text.size()), PackFilter::none);
  std::mt19937 generator(5);
  Bytes noise(0x10000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(generator());
  EXPECT_EQ(vek::pack::chooseX86Filter(noise.data(), noise.size()), PackFilter::none);
  // An ELF header for another machine (AArch64, 183) is not x86 code.
  Bytes arm = ls;
  arm[18] = 183;
  arm[19] = 0;
  EXPECT_EQ(vek::pack::chooseX86Filter(arm.data(), arm.size()), PackFilter::none);
}

}  // namespace
