// The packer's side of the E8 and E8E9 filters: the programs it writes into
// packed data (recognised by their fingerprint, and giving the same bytes
// when interpreted), its forward transform against the extractor's native
// inverse, and which files it chooses to filter (in programs: the code,
// and the record tables the headers name).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "media_samples.h"
#include "pack/data_filters.h"
#include "pack/filter_code.h"
#include "pack/lz_encoder.h"
#include "pack/program_tables.h"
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
    {PackFilter::delta, StandardFilter::delta, 29, 0x0E06077D},
    {PackFilter::rgb, StandardFilter::rgb, 149, 0x1C2C5DC8},
    {PackFilter::audio, StandardFilter::audio, 216, 0xBC85E701},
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
  // scheduling does it, with the registers vekpack's command for filter
  // sets; and the first command the code was parsed into.
  Bytes run(const Bytes& code, const Bytes& block, uint32_t written, uint8_t* firstOpcode = nullptr,
            PackFilter filter = PackFilter::none, vek::pack::FilterArgs args = {}) {
    vek::FilterDefinition definition;
    definition.execCount = 0;
    vek::FilterMachine::prepareProgram(code.data(), static_cast<uint32_t>(code.size()), &definition.program);
    if (firstOpcode != nullptr) *firstOpcode = definition.program.commands[0].opcode;
    const uint32_t length = static_cast<uint32_t>(block.size());
    machine.setMachineMemory(0, block.data(), length);
    vek::FilterInvocation invocation = {};
    invocation.initRegisters[3] = vek::filterGlobalAddress;
    invocation.initRegisters[4] = length;
    uint32_t sent[7];
    const uint32_t mask = vek::pack::filterCommandRegisters(filter, args, length, sent);
    for (int i = 0; i < 7; i++) {
      if ((mask >> i) & 1) invocation.initRegisters[i] = sent[i];
    }
    invocation.initRegisters[6] = written;
    Bytes global(64, 0);
    for (uint32_t r = 0; r < 7; r++) {
      for (uint32_t i = 0; i < 4; i++) global[4 * r + i] = static_cast<uint8_t>(invocation.initRegisters[r] >> (8 * i));
    }
    for (uint32_t i = 0; i < 4; i++) global[0x1C + i] = static_cast<uint8_t>(length >> (8 * i));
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
      if (kind.packer != PackFilter::e8 && kind.packer != PackFilter::e8e9) continue;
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

// Delta's, RGB's and Audio's programs, interpreted, against the native
// filters: noise, a picture and sound, channel counts from 1 to beyond the
// block, RGB widths within and beyond the block and every position of
// green, block lengths from 1 byte to the largest.
TEST_F(PackerFiltersTest, InterpretedDataProgramsGiveTheNativeBytes) {
  std::mt19937 generator(31);
  const std::string picture = vektest::bitmapFile(211, 200, 24, 9);
  const std::string sound = vektest::waveFile(2, 16, 60000, 9);
  for (int round = 0; round < 90; round++) {
    SCOPED_TRACE(round);
    const uint32_t length = round < 6    ? round + 1
                            : round < 8  ? vek::pack::LzEncoder::maxDataFilterBlock
                                         : static_cast<uint32_t>(generator() % 5000 + 1);
    Bytes block(length);
    for (uint32_t i = 0; i < length; i++) {
      const uint8_t media = static_cast<uint8_t>(round % 3 == 2 ? sound[44 + i % 200000] : picture[54 + i % 100000]);
      block[i] = round % 2 == 0 ? static_cast<uint8_t>(generator()) : media;
    }
    const PackFilter filter = round % 3 == 0 ? PackFilter::delta : round % 3 == 1 ? PackFilter::rgb : PackFilter::audio;
    vek::pack::FilterArgs args;
    if (filter != PackFilter::rgb) {
      args.r0 = round % 5 == 0 ? length + 3 : static_cast<uint32_t>(generator() % 32 + 1);
    } else {
      args.r0 = round % 5 == 0 ? 3 * (length / 3) + 6 : round % 2 == 1 ? 639 : static_cast<uint32_t>(3 * (generator() % 300 + 2));
      args.r1 = static_cast<uint32_t>(generator() % 3);
    }
    const Bytes& code = vek::pack::standardFilterCode(filter);
    uint8_t opcode = 0;
    vek::standardFilterRecognition = true;
    const Bytes native = run(code, block, 0, &opcode, filter, args);
    EXPECT_EQ(opcode, vek::opStandardFilter);
    EXPECT_EQ(native.size(), length);
    vek::standardFilterRecognition = false;
    const Bytes interpreted = run(code, block, 0, &opcode, filter, args);
    EXPECT_NE(opcode, vek::opStandardFilter);
    EXPECT_EQ(interpreted, native);
  }
}

// The Delta, RGB and Audio transforms of vekpack, undone by the extractor's
// native filters with the arguments vekpack sends: noise and smooth
// content, every channel count, RGB from any position of its threes.
TEST_F(PackerFiltersTest, DataTransformsAreUndoneByTheExtractor) {
  std::mt19937 generator(17);
  const std::string picture = vektest::bitmapFile(301, 200, 24, 4);
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE(round);
    const uint32_t length = round % 10 == 0 ? vek::pack::LzEncoder::maxDataFilterBlock : generator() % 20000 + 1;
    Bytes original(length);
    if (round % 2 == 0) {
      for (uint8_t& byte : original) byte = static_cast<uint8_t>(generator());
    } else {
      for (uint32_t i = 0; i < length; i++) original[i] = static_cast<uint8_t>(picture[54 + (i * 7 + round) % (picture.size() - 54)]);
    }
    const PackFilter filter = round % 3 == 0 ? PackFilter::delta : round % 3 == 1 ? PackFilter::rgb : PackFilter::audio;
    vek::pack::FilterArgs args;
    Bytes block(length);
    if (filter == PackFilter::delta) {
      args.r0 = static_cast<uint32_t>(generator() % 32 + 1);
      vek::pack::deltaEncode(args.r0, original.data(), length, block.data());
    } else if (filter == PackFilter::rgb) {
      args.r0 = static_cast<uint32_t>(3 * (generator() % 400 + 2));
      args.r1 = static_cast<uint32_t>(generator() % 3);
      vek::pack::rgbEncode(args, original.data(), length, block.data());
    } else {
      args.r0 = static_cast<uint32_t>(generator() % 32 + 1);
      vek::pack::audioEncode(args.r0, original.data(), length, block.data());
    }
    EXPECT_EQ(run(vek::pack::standardFilterCode(filter), block, 0, nullptr, filter, args), original);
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
      if (kind.packer != PackFilter::e8 && kind.packer != PackFilter::e8e9) continue;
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
  EXPECT_EQ(vek::pack::chooseX86Filter(ls.data(), ls.size()), PackFilter::x64);
  // A header for 32-bit x86 (machine 3) takes E8E9.
  Bytes i386 = ls;
  i386[18] = 3;
  i386[19] = 0;
  EXPECT_EQ(vek::pack::chooseX86Filter(i386.data(), i386.size()), PackFilter::e8e9);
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

// Only the code of a program is filtered: its headers, tables and data
// before and after the executable part go as they are.
TEST_F(PackerFiltersTest, FiltersOnlyTheCodeOfPrograms) {
  const Bytes ls = readFile("/bin/ls");
  const vek::pack::FilterPlan elf = vek::pack::chooseFilterPlan(ls.data(), ls.size(), ls.size());
  EXPECT_EQ(elf.filter, PackFilter::x64);
  EXPECT_GT(elf.start, 0u);
  EXPECT_LT(elf.start, elf.end);
  EXPECT_LT(elf.end, ls.size());
  // A program header table said to lie far beyond the file (its offset
  // near 2^64, where a sum would wrap): the whole file is filtered.
  Bytes beyond = ls;
  for (int k = 0; k < 8; k++) beyond[32 + k] = k == 0 ? 0xF0 : 0xFF;
  const vek::pack::FilterPlan whole = vek::pack::chooseFilterPlan(beyond.data(), beyond.size(), beyond.size());
  EXPECT_EQ(whole.filter, PackFilter::x64);
  EXPECT_EQ(whole.start, 0u);
  EXPECT_EQ(whole.end, UINT64_MAX);

  // A PE file with a data section, a code section and another data section.
  Bytes pe(0x2000, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[0x3C] = 0x80;
  const uint8_t signature[] = {'P', 'E', 0, 0, 0x64, 0x86, 3, 0};
  std::copy(std::begin(signature), std::end(signature), pe.begin() + 0x80);
  pe[0x80 + 20] = 0xF0;  // optional header size
  const struct {
    uint32_t raw, size, characteristics;
  } sections[] = {{0x400, 0x200, 0x40000040}, {0x600, 0x1000, 0x60000020}, {0x1600, 0x800, 0xC0000040}};
  for (int i = 0; i < 3; i++) {
    const size_t at = 0x80 + 24 + 0xF0 + 40 * i;
    for (int k = 0; k < 4; k++) {
      pe[at + 16 + k] = static_cast<uint8_t>(sections[i].size >> (8 * k));
      pe[at + 20 + k] = static_cast<uint8_t>(sections[i].raw >> (8 * k));
      pe[at + 36 + k] = static_cast<uint8_t>(sections[i].characteristics >> (8 * k));
    }
  }
  const vek::pack::FilterPlan plan = vek::pack::chooseFilterPlan(pe.data(), pe.size(), pe.size());
  EXPECT_EQ(plan.filter, PackFilter::x64);
  EXPECT_EQ(plan.start, sections[1].raw);
  EXPECT_EQ(plan.end, sections[1].raw + sections[1].size);
}

// A hand-made x86-64 ELF program: code in one executable segment, the
// unwind lookup table and the relocation read-only part named by program
// headers, and a section header table at the end naming tables that pay
// (relocations, symbols, a hash table, pointers amid the code) and others
// that do not (strings, code, mergeable constants, tables too small or
// beyond the file, space that holds no bytes).
struct ElfSection {
  uint32_t type;
  uint64_t flags, offset, size, recordSize;
};
constexpr uint64_t elfFileSize = 0x40000;
constexpr uint64_t elfSectionTable = 0x3F000;
const ElfSection elfSections[] = {
    {4, 2, 0x400, 24 * 40, 24},          // relocations
    {3, 2, 0x800, 0x400, 0},             // strings
    {1, 6, 0x1000, 0x800, 8},            // code with a record size
    {0x6FFFFFF6, 2, 0xC00, 0x300, 0},    // hash table
    {1, 0x12, 0x8000, 0x400, 16},        // mergeable constants
    {4, 2, 0x9000, 48, 24},              // too small
    {11, 2, 0x3F800, 0x1000, 24},        // runs past the file's end
    {8, 3, 0x9800, 0x1000, 8},           // holds no bytes
    {1, 3, 0x3100, 0x200, 8},            // inside the read-only part
    {1, 3, 0x1800, 0x200, 8},            // pointers amid the code
    {2, 0, 0x10000, 24 * 6000, 24},      // symbols, more than one Delta block
};

void put(Bytes* file, uint64_t at, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; k++) (*file)[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

Bytes handMadeElf() {
  Bytes file(elfFileSize, 0x90);
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::copy(std::begin(ident), std::end(ident), file.begin());
  put(&file, 18, 62, 2);  // x86-64
  put(&file, 32, 64, 8);  // program headers
  put(&file, 40, elfSectionTable, 8);
  put(&file, 54, 56, 2);
  put(&file, 56, 3, 2);
  put(&file, 58, 64, 2);
  put(&file, 60, std::size(elfSections), 2);
  const struct {
    uint32_t type, flags;
    uint64_t offset, size;
  } segments[] = {{1, 5, 0x1000, 0x1000}, {0x6474E550, 4, 0x2400, 0x300}, {0x6474E552, 4, 0x3000, 0x800}};
  for (size_t i = 0; i < std::size(segments); i++) {
    const uint64_t at = 64 + 56 * i;
    put(&file, at, segments[i].type, 4);
    put(&file, at + 4, segments[i].flags, 4);
    put(&file, at + 8, segments[i].offset, 8);
    put(&file, at + 32, segments[i].size, 8);
  }
  for (size_t i = 0; i < std::size(elfSections); i++) {
    const uint64_t at = elfSectionTable + 64 * i;
    put(&file, at + 4, elfSections[i].type, 4);
    put(&file, at + 8, elfSections[i].flags, 8);
    put(&file, at + 24, elfSections[i].offset, 8);
    put(&file, at + 32, elfSections[i].size, 8);
    put(&file, at + 56, elfSections[i].recordSize, 8);
  }
  return file;
}

struct ExpectedTable {
  uint64_t start, end;
  uint32_t width;
};

void expectTables(const vek::pack::FilterPlan& plan, const std::vector<ExpectedTable>& expected) {
  ASSERT_EQ(plan.tables.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plan.tables[i].filter, PackFilter::delta);
    EXPECT_EQ(plan.tables[i].start, expected[i].start);
    EXPECT_EQ(plan.tables[i].end, expected[i].end);
    EXPECT_EQ(plan.tables[i].channels, expected[i].width);
    EXPECT_EQ(plan.tables[i].blockLength % expected[i].width, 0u);
  }
}

TEST_F(PackerFiltersTest, FiltersTheRecordTablesOfPrograms) {
  const Bytes elf = handMadeElf();
  const std::vector<ExpectedTable> all = {
      {0x400, 0x7C0, 24},  {0xC00, 0xF00, 4},   {0x1800, 0x1A00, 8},
      {0x2400, 0x2700, 8}, {0x3000, 0x3800, 8}, {0x10000, 0x10000 + 24 * 6000, 24},
  };
  const vek::pack::FilterPlan whole = vek::pack::chooseFilterPlan(elf.data(), elf.size(), elf.size());
  EXPECT_EQ(whole.filter, PackFilter::x64);
  EXPECT_EQ(whole.start, 0x1000u);
  EXPECT_EQ(whole.end, 0x2000u);
  expectTables(whole, all);

  // The head alone does not reach the section headers: the caller reads
  // them where the ELF header says they are; without them only the
  // program headers' tables are left.
  const vek::pack::FileStretch table = vek::pack::elfSectionTable(elf.data(), 0x4000);
  EXPECT_EQ(table.offset, elfSectionTable);
  EXPECT_EQ(table.size, 64 * std::size(elfSections));
  expectTables(vek::pack::chooseFilterPlan(elf.data(), 0x4000, elf.size(), elf.data() + table.offset, table.size), all);
  expectTables(vek::pack::chooseFilterPlan(elf.data(), 0x4000, elf.size()), {{0x2400, 0x2700, 8}, {0x3000, 0x3800, 8}});

  // Section headers with wild offsets and sizes name nothing, and no sum
  // wraps.
  Bytes wild = elf;
  for (size_t i = 0; i < std::size(elfSections); i++) {
    put(&wild, elfSectionTable + 64 * i + 24, UINT64_MAX - 0x100 * i, 8);
    put(&wild, elfSectionTable + 64 * i + 32, 0x1000 + 0x100 * i, 8);
  }
  expectTables(vek::pack::chooseFilterPlan(wild.data(), wild.size(), wild.size()),
               {{0x2400, 0x2700, 8}, {0x3000, 0x3800, 8}});
}

// A hand-made x86-64 PE program: the exception directory and the base
// relocations lie in sections of their own after the code.
Bytes handMadePe(uint16_t machine, uint32_t exceptionSize) {
  Bytes file(0x8000, 0xCC);
  file[0] = 'M';
  file[1] = 'Z';
  put(&file, 0x3C, 0x80, 4);
  const uint8_t signature[] = {'P', 'E', 0, 0};
  std::copy(std::begin(signature), std::end(signature), file.begin() + 0x80);
  put(&file, 0x84, machine, 2);
  put(&file, 0x86, 3, 2);       // sections
  put(&file, 0x94, 0xF0, 2);    // optional header size
  put(&file, 0x98, 0x20B, 2);   // PE32+
  put(&file, 0x98 + 108, 16, 4);
  put(&file, 0x98 + 112 + 8 * 3, 0x3000, 4);
  put(&file, 0x98 + 112 + 8 * 3 + 4, exceptionSize, 4);
  put(&file, 0x98 + 112 + 8 * 5, 0x4000, 4);
  put(&file, 0x98 + 112 + 8 * 5 + 4, 0x300, 4);
  const struct {
    uint32_t address, rawSize, raw, characteristics;
  } sections[] = {{0x1000, 0x2000, 0x400, 0x60000020}, {0x3000, 0x800, 0x2400, 0x40000040},
                  {0x4000, 0x400, 0x2C00, 0x42000040}};
  for (size_t i = 0; i < std::size(sections); i++) {
    const uint64_t at = 0x98 + 0xF0 + 40 * i;
    put(&file, at + 12, sections[i].address, 4);
    put(&file, at + 16, sections[i].rawSize, 4);
    put(&file, at + 20, sections[i].raw, 4);
    put(&file, at + 36, sections[i].characteristics, 4);
  }
  return file;
}

TEST_F(PackerFiltersTest, FiltersTheRecordTablesOfPePrograms) {
  const struct {
    uint16_t machine;
    uint32_t exceptionSize;
    std::vector<ExpectedTable> tables;
  } cases[] = {
      {0x8664, 12 * 100, {{0x2400, 0x2400 + 12 * 100, 12}, {0x2C00, 0x2F00, 2}}},
      // 32-bit x86 has no unwind records there; an exception directory
      // running past its section's bytes is left alone.
      {0x14C, 12 * 100, {{0x2C00, 0x2F00, 2}}},
      {0x8664, 0x900, {{0x2C00, 0x2F00, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    const Bytes pe = handMadePe(c.machine, c.exceptionSize);
    const vek::pack::FilterPlan plan = vek::pack::chooseFilterPlan(pe.data(), pe.size(), pe.size());
    EXPECT_EQ(plan.filter, c.machine == 0x8664 ? PackFilter::x64 : PackFilter::e8e9);
    EXPECT_EQ(plan.start, 0x400u);
    EXPECT_EQ(plan.end, 0x2400u);
    expectTables(plan, c.tables);
  }
}

// The pieces filterPieceAt cuts cover the file once, each inside one
// region: code blocks stop where a table begins and go on after it,
// tables come in whole records.
TEST_F(PackerFiltersTest, CutsProgramsAtTheEdgesOfTheirTables) {
  const Bytes elf = handMadeElf();
  const vek::pack::FilterPlan plan = vek::pack::chooseFilterPlan(elf.data(), elf.size(), elf.size());
  struct Piece {
    uint64_t start, length;
    bool filtered;
  };
  std::vector<Piece> pieces;
  for (uint64_t at = 0; at < elf.size();) {
    bool filtered = false;
    const uint64_t piece = vek::pack::filterPieceAt(plan, at, &filtered);
    ASSERT_GT(piece, 0u);
    const uint64_t length = piece < elf.size() - at ? piece : elf.size() - at;
    pieces.push_back({at, length, filtered});
    at += length;
  }
  const std::vector<Piece> expected = {
      {0, 0x400, false},       {0x400, 0x3C0, true},   {0x7C0, 0x440, false},  {0xC00, 0x300, true},
      {0xF00, 0x100, false},   {0x1000, 0x800, true},  {0x1800, 0x200, true},  {0x1A00, 0x600, true},
      {0x2000, 0x400, false},  {0x2400, 0x300, true},  {0x2700, 0x900, false}, {0x3000, 0x800, true},
      {0x3800, 0xC800, false}, {0x10000, vek::pack::LzEncoder::maxDataFilterBlock / 24 * 24, true},
  };
  ASSERT_GE(pieces.size(), expected.size() + 2);
  for (size_t i = 0; i < expected.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pieces[i].start, expected[i].start);
    EXPECT_EQ(pieces[i].length, expected[i].length);
    EXPECT_EQ(pieces[i].filtered, expected[i].filtered);
  }
  // The rest of the symbols, then the file's end as it is.
  EXPECT_EQ(pieces[expected.size()].length, 24 * 6000 - expected.back().length);
  EXPECT_TRUE(pieces[expected.size()].filtered);
  EXPECT_FALSE(pieces.back().filtered);
  EXPECT_EQ(pieces.back().start + pieces.back().length, elf.size());
  // Each filtered piece is transformed by its region's filter: Delta with
  // the record width in R0 for tables, the x86-64 filter for the code.
  EXPECT_EQ(vek::pack::filterRegionAt(plan, 0x1900).filter, PackFilter::delta);
  EXPECT_EQ(vek::pack::dataFilterArgs(plan, 0x1900).r0, 8u);
  EXPECT_EQ(vek::pack::filterRegionAt(plan, 0x1A00).filter, PackFilter::x64);
  EXPECT_EQ(vek::pack::dataFilterArgs(plan, 0x400).r0, 24u);
}

// The filter and its arguments come from what a file holds: the picture's
// and the sound's headers, the width of records.
TEST_F(PackerFiltersTest, ChoosesDataFiltersFromTheContent) {
  struct Case {
    std::string file;
    PackFilter filter;
    uint32_t channels;
    uint64_t start;
  };
  const Case cases[] = {
      {vektest::bitmapFile(300, 80, 24, 1), PackFilter::rgb, 900, 54},  // rows of whole threes
      {vektest::bitmapFile(211, 80, 24, 1), PackFilter::rgb, 636, 54},  // padded to whole threes
      {vektest::bitmapFile(301, 80, 24, 1), PackFilter::delta, 3, 54},  // padded rows out of step
      {vektest::bitmapFile(301, 80, 32, 1), PackFilter::delta, 4, 54},
      {vektest::waveFile(2, 16, 20000, 1), PackFilter::audio, 4, 44},
      {vektest::waveFile(1, 8, 20000, 1), PackFilter::audio, 1, 44},
      {vektest::recordFile(12, 5000, 1), PackFilter::delta, 12, 0},
      {vektest::recordFile(28, 5000, 1), PackFilter::delta, 28, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 4));
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.file.data());
    const vek::pack::FilterPlan plan = vek::pack::chooseFilterPlan(bytes, c.file.size(), c.file.size());
    EXPECT_EQ(plan.filter, c.filter);
    EXPECT_EQ(plan.channels, c.channels);
    EXPECT_EQ(plan.start, c.start);
    EXPECT_EQ(plan.blockLength % c.channels, 0u);
  }
  // Text and noise are left alone.
  std::string text;
  for (int i = 0; text.size() < 60000; i++) text += "entry " + std::to_string(i * 7919 % 1000) + " of the notes\n";
  std::mt19937 generator(5);
  std::string noise(60000, '\0');
  for (char& byte : noise) byte = static_cast<char>(generator());
  for (const std::string& file : {text, noise}) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    EXPECT_EQ(vek::pack::chooseFilterPlan(bytes, file.size(), file.size()).filter, PackFilter::none);
  }
}

}  // namespace
