// Filter commands in hand-made LZ streams (symbol 257) and the filter-aware
// write-out: blocks filtered where the commands put them, the fields a
// command may leave out, chains on one block, blocks across the window's
// end and across write-outs, blocks beyond the next wrap, dropping all
// filters, the cut at the file's size; the entry point a PPMd decoder uses;
// and hostile programs and commands, through the driver, ending as CRC
// errors without crashing or hanging.
//
// Expected output comes from LzModel with the filter applied by hand to the
// bytes of its block.
//
// Sections: programs and helpers; placing blocks; the window and write-outs;
// commands from other sources; hostile input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filter_assembler.h"
#include "lz_decode_fixture.h"

namespace {

using vektest::FilterAssembler;
using vektest::FilterCommandFields;
using vektest::LzDecoderTest;
using vektest::LzExtractionTest;
using vektest::LzModel;
using vektest::LzStreamWriter;
using vektest::randomBytes;
using vektest::writeFilterCommand;
namespace op = vektest;

constexpr size_t windowSize = vek::lzWindowSize;

// ---- Programs and helpers

// Adds R0 + R5 (a step from the command plus the execution count) to every
// byte of the block, in place.
std::vector<uint8_t> addProgram() {
  FilterAssembler a;
  a.op(op::ADD, op::R(0), op::R(5));  // 0
  a.op(op::CMP, op::R(1), op::R(4));  // 1: R1 runs over the block
  a.jump(op::JAE, 6);                 // 2
  a.byteOp(op::ADD, op::M(1), op::R(0));
  a.op(op::INC, op::R(1));
  a.jump(op::JMP, 1);  // 5
  return a.finish();   // 6: the final RET
}

// Keeps the first half of the block: the output length becomes R4 / 2.
std::vector<uint8_t> halfProgram() {
  FilterAssembler a;
  a.op(op::MOV, op::R(2), op::R(4));
  a.op(op::SHR, op::R(2), op::I(1));
  a.op(op::MOV, op::At(vek::filterGlobalAddress + vek::globalBlockLength), op::R(2));
  return a.finish();
}

std::string added(std::string bytes, uint32_t step) {
  for (char& c : bytes) c = static_cast<char>(static_cast<uint8_t>(c) + step);
  return bytes;
}

// Delta with one channel: each byte is the previous output minus the source byte.
std::string deltaDecoded(const std::string& bytes) {
  std::string out;
  uint8_t previous = 0;
  for (char c : bytes) out.push_back(static_cast<char>(previous = static_cast<uint8_t>(previous - c)));
  return out;
}

// Random literals, then long matches and literals up to `size` bytes in all.
void fillTo(LzStreamWriter& writer, LzModel& model, size_t size, uint32_t seed) {
  std::string first = randomBytes(4096, seed);
  writer.literals(first);
  model.literals(first);
  while (model.text.size() + 258 + 1000 <= size) {
    writer.longMatch(258, 4096);
    model.match(258, 4096);
  }
  std::string tail = randomBytes(size - model.text.size(), seed + 1);
  writer.literals(tail);
  model.literals(tail);
}

FilterCommandFields newFilter(uint32_t number, const std::vector<uint8_t>& code, uint32_t start, uint32_t length) {
  FilterCommandFields fields;
  fields.number = number;
  fields.code = code;
  fields.startOffset = start;
  fields.blockLength = length;
  return fields;
}

class LzFilterTest : public LzDecoderTest {};

// ---- Placing blocks

TEST_F(LzFilterTest, FilterReplacesItsBlock) {
  LzStreamWriter writer;
  writer.uniformTables();
  std::string text = randomBytes(400, 1);
  writer.literals(text.substr(0, 10));
  FilterCommandFields fields = newFilter(0, addProgram(), 5, 20);  // bytes 15-34
  fields.registers = {{0, 3}};
  writeFilterCommand(writer, fields);
  writer.literals(text.substr(10, 190));
  FilterCommandFields further;  // no number: the last one; no length: its last length
  further.startOffset = 300;  // sent as 42 with the "258 further" bit: bytes 500-519
  further.startFurther = true;
  further.registers = {{0, 3}};
  writeFilterCommand(writer, further);
  writer.literals(text.substr(200));
  writer.literals(text.substr(0, 200));
  writer.endOfFile();
  std::string all = text + text.substr(0, 200);

  // The second run sees execution count 1, so it adds 3 + 1.
  std::string expected = all.substr(0, 15) + added(all.substr(15, 20), 3) + all.substr(35, 465) +
                         added(all.substr(500, 20), 4) + all.substr(520);
  EXPECT_EQ(decode(writer.finish(), 600), expected);
  EXPECT_EQ(written, 600u);
}

TEST_F(LzFilterTest, StandardFilterRunsNatively) {
  LzStreamWriter writer;
  writer.uniformTables();
  std::string text = randomBytes(100, 2);
  FilterCommandFields fields = newFilter(0, vektest::forgeCode(29, 0x0E06077D), 10, 40);  // Delta
  fields.registers = {{0, 1}};
  writeFilterCommand(writer, fields);
  writer.literals(text);
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 100), text.substr(0, 10) + deltaDecoded(text.substr(10, 40)) + text.substr(50));
}

// E8 makes call targets relative to their place in the file: the position
// counts the bytes of the file written before the block (40 here).
TEST_F(LzFilterTest, E8SeesTheBytesWrittenBeforeTheBlock) {
  LzStreamWriter writer;
  writer.uniformTables();
  std::string text(100, 'x');
  std::string call = {'\xE8', '\x00', '\x10', '\x00', '\x00'};  // target 0x1000
  text.replace(40, 5, call);
  writeFilterCommand(writer, newFilter(0, vektest::forgeCode(53, 0xAD576887), 40, 20));
  writer.literals(text);
  writer.endOfFile();
  std::string expected = text;
  expected.replace(41, 4, std::string{'\xD7', '\x0F', '\x00', '\x00'});  // 0x1000 - (1 + 40)
  EXPECT_EQ(decode(writer.finish(), 100), expected);
}

// In a solid archive a filter defined in one file serves the next ones, and
// its execution count goes on counting.
TEST_F(LzFilterTest, SolidFilesShareTheirFilters) {
  LzStreamWriter writer;
  writer.uniformTables();
  std::string text = randomBytes(60, 13);
  FilterCommandFields fields = newFilter(0, addProgram(), 10, 20);
  fields.registers = {{0, 5}};
  writeFilterCommand(writer, fields);
  writer.literals(text);
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 60), text.substr(0, 10) + added(text.substr(10, 20), 5) + text.substr(30));

  writer.startNextFile();
  FilterCommandFields reuse;  // the last filter and length
  reuse.startOffset = 30;
  reuse.registers = {{0, 5}};
  writeFilterCommand(writer, reuse);
  writer.literals(text);
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 60, true), text.substr(0, 30) + added(text.substr(30, 20), 6) + text.substr(50));
}

TEST_F(LzFilterTest, GlobalDataReachesTheProgram) {
  // The program copies the first extra global byte over the block's first byte.
  FilterAssembler a;
  a.byteOp(op::MOV, op::At(0), op::At(vek::filterGlobalAddress + 0x40));
  LzStreamWriter writer;
  writer.uniformTables();
  FilterCommandFields fields = newFilter(0, a.finish(), 2, 4);
  fields.globalData = {'#', '!'};
  writeFilterCommand(writer, fields);
  writer.literals("abcdefgh");
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 8), "ab#defgh");
}

// The second filter receives the first one's output (its first half) and
// runs on it; the block still ends where the first command said.
TEST_F(LzFilterTest, FiltersOnOneBlockRunAsAChain) {
  LzStreamWriter writer;
  writer.uniformTables();
  std::string text = randomBytes(100, 3);
  writeFilterCommand(writer, newFilter(0, halfProgram(), 10, 40));
  FilterCommandFields second = newFilter(1, addProgram(), 10, 20);
  second.registers = {{0, 1}};
  writeFilterCommand(writer, second);
  writer.literals(text);
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 100), text.substr(0, 10) + added(text.substr(10, 20), 1) + text.substr(50));
}

TEST_F(LzFilterTest, DropAllForgetsPendingBlocks) {
  LzStreamWriter writer;
  writer.uniformTables();
  std::string text = randomBytes(60, 4);
  FilterCommandFields first = newFilter(0, addProgram(), 10, 10);
  first.registers = {{0, 1}};
  writeFilterCommand(writer, first);
  FilterCommandFields restart = newFilter(0, addProgram(), 30, 10);
  restart.number.reset();
  restart.dropAll = true;  // filter number 0 again, defined anew
  restart.registers = {{0, 2}};
  writeFilterCommand(writer, restart);
  writer.literals(text);
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 60), text.substr(0, 30) + added(text.substr(30, 10), 2) + text.substr(40));
  EXPECT_EQ(decoder.definedFilters.size(), 1u);
}

// Unfiltered bytes stop at the file's size; a filter's output is written whole.
TEST_F(LzFilterTest, CutAtTheFileSize) {
  struct Case {
    uint32_t start, length;
    std::string expected;
  };
  std::string text = randomBytes(80, 5);
  const Case cases[] = {
      {40, 30, text.substr(0, 40) + added(text.substr(40, 30), 1)},
      {60, 10, text.substr(0, 50) + added(text.substr(60, 10), 1)},  // wholly past the size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    LzStreamWriter writer;
    writer.uniformTables();
    FilterCommandFields fields = newFilter(0, addProgram(), c.start, c.length);
    fields.registers = {{0, 1}};
    writeFilterCommand(writer, fields);
    writer.literals(text);
    writer.endOfFile();
    EXPECT_EQ(decode(writer.finish(), 50), c.expected);
    EXPECT_EQ(written, c.expected.size());
  }
}

// ---- The window and write-outs

// A block that runs past the window's end is filtered from both pieces.
TEST_F(LzFilterTest, BlockWrapsTheWindowEnd) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  fillTo(writer, model, windowSize - 100, 6);
  FilterCommandFields fields = newFilter(0, addProgram(), 0, 300);
  fields.registers = {{0, 1}};
  writeFilterCommand(writer, fields);
  std::string tail = randomBytes(500, 7);
  writer.literals(tail);
  model.literals(tail);
  writer.endOfFile();
  std::string expected = model.text.substr(0, windowSize - 100) + added(tail.substr(0, 300), 1) + tail.substr(300);
  std::string decoded = decode(writer, model);
  ASSERT_EQ(decoded.size(), expected.size());
  EXPECT_TRUE(decoded == expected);
}

// The window is written out about 300 bytes before its end while this block
// is half decoded: the data in front of it goes out, the block waits.
TEST_F(LzFilterTest, BlockNotCompleteAtAWriteOutWaits) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  fillTo(writer, model, windowSize - 2000, 8);
  FilterCommandFields fields = newFilter(0, addProgram(), 0, 5000);
  fields.registers = {{0, 1}};
  writeFilterCommand(writer, fields);
  std::string tail = randomBytes(8000, 9);
  writer.literals(tail);
  model.literals(tail);
  writer.endOfFile();
  std::string expected = model.text.substr(0, windowSize - 2000) + added(tail.substr(0, 5000), 1) + tail.substr(5000);
  std::string decoded = decode(writer, model);
  ASSERT_EQ(decoded.size(), expected.size());
  EXPECT_TRUE(decoded == expected);
}

// After the first write-out (at 0x400000 - 302), a command whose start lies
// past the data not yet written names a block one window round later. The
// next write-out comes before that block: it must not filter the window
// bytes now at that position.
TEST_F(LzFilterTest, BlockBeyondTheNextWrapWaitsARound) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  fillTo(writer, model, windowSize - 20, 10);  // literals at the end: the write-out comes at - 302
  const uint32_t start = windowSize - 100;     // the block: 2 * windowSize - 120 on
  FilterCommandFields fields = newFilter(0, addProgram(), start, 300);
  fields.registers = {{0, 1}};
  writeFilterCommand(writer, fields);
  const size_t blockAt = windowSize - 20 + start;
  while (model.text.size() + 258 <= blockAt - 2000) {
    writer.longMatch(258, 3000);
    model.match(258, 3000);
  }
  std::string tail = randomBytes(blockAt + 800 - model.text.size(), 11);
  writer.literals(tail);
  model.literals(tail);
  writer.endOfFile();
  std::string expected = model.text.substr(0, blockAt) + added(model.text.substr(blockAt, 300), 1) +
                         model.text.substr(blockAt + 300);
  std::string decoded = decode(writer, model);
  ASSERT_EQ(decoded.size(), expected.size());
  EXPECT_TRUE(decoded == expected);
}

// ---- Commands from other sources

// Bytes handed over one at a time, as a PPMd decoder would.
class ByteList final : public vek::FilterByteSource {
 public:
  explicit ByteList(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int32_t nextByte() override { return next_ < bytes_.size() ? bytes_[next_++] : -1; }

 private:
  std::vector<uint8_t> bytes_;
  size_t next_ = 0;
};

TEST_F(LzFilterTest, CommandFromAByteSourceUsesEveryLengthForm) {
  FilterCommandFields fields = newFilter(0, addProgram(), 7, 20);
  auto command = vektest::filterCommandBytes(fields);
  const std::vector<uint8_t>& bytes = command.second;
  ASSERT_GE(bytes.size(), 7u);
  ASSERT_LE(bytes.size(), 262u);

  struct Case {
    const char* name;
    uint8_t lengthBits;
    std::vector<uint8_t> prefix;  // the byte count's bytes
  };
  const Case cases[] = {
      {"OneMoreByte", 6, {static_cast<uint8_t>(bytes.size() - 7)}},
      {"TwoMoreBytesHighFirst", 7, {0, static_cast<uint8_t>(bytes.size())}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decoder.dropAllFilters();
    decoder.writePos = 1000;
    decoder.flushedPos = 1000;
    std::vector<uint8_t> all = c.prefix;
    all.insert(all.end(), bytes.begin(), bytes.end());
    ByteList source(all);
    ASSERT_TRUE(decoder.readFilterCommand(command.first | c.lengthBits, &source));
    ASSERT_EQ(decoder.pendingFilters.size(), 1u);
    EXPECT_EQ(decoder.pendingFilters[0]->blockStart, 1007u);
    EXPECT_EQ(decoder.pendingFilters[0]->blockLength, 20u);
    EXPECT_FALSE(decoder.pendingFilters[0]->nextWindow);

    // A source that runs dry inside the command: rejected, nothing pending.
    decoder.dropAllFilters();
    std::vector<uint8_t> cut(all.begin(), all.end() - 1);
    ByteList shortSource(cut);
    EXPECT_FALSE(decoder.readFilterCommand(command.first | c.lengthBits, &shortSource));
    EXPECT_EQ(decoder.pendingFilters.size(), 0u);
  }
}

// ---- Hostile input

TEST_F(LzFilterTest, RejectedCommandsEndTheFile) {
  struct Case {
    const char* name;
    FilterCommandFields fields;
  };
  FilterCommandFields unknownNumber = newFilter(1, addProgram(), 0, 10);  // no filter 0 yet
  FilterCommandFields noCode = newFilter(0, {}, 0, 10);
  noCode.codeLength = 0;
  FilterCommandFields overlongCode = newFilter(0, {}, 0, 10);
  overlongCode.codeLength = 0x10000;
  FilterCommandFields codeBeyondTheCommand = newFilter(0, {}, 0, 10);
  codeBeyondTheCommand.codeLength = 200;
  FilterCommandFields overlongGlobal = newFilter(0, addProgram(), 0, 10);
  overlongGlobal.globalLength = 0x10000;
  const Case cases[] = {{"UnknownNumber", unknownNumber},
                        {"NoCode", noCode},
                        {"OverlongCode", overlongCode},
                        {"CodeBeyondTheCommand", codeBeyondTheCommand},
                        {"OverlongGlobalData", overlongGlobal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LzStreamWriter writer;
    writer.uniformTables();
    writer.literals("abc");
    writeFilterCommand(writer, c.fields);
    writer.literals("def");
    writer.endOfFile();
    EXPECT_EQ(decode(writer.finish(), 6), "abc");
    EXPECT_EQ(decoder.pendingFilters.size() == 0 || decoder.pendingFilters[0] == nullptr, true);
  }
}

TEST_F(LzFilterTest, PendingInvocationsAreLimited) {
  LzStreamWriter writer;
  writer.uniformTables();
  writeFilterCommand(writer, newFilter(0, addProgram(), 100000, 1));
  FilterCommandFields again;  // the last filter, its last length
  again.startOffset = 100000;
  for (uint32_t i = 1; i < vek::maxPendingFilters; i++) writeFilterCommand(writer, again);
  writer.literals("kept");
  writeFilterCommand(writer, again);  // one too many
  writer.literals("lost");
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 8), "kept");
}

// Programs that loop, jump away, or point their output outside the memory,
// and commands the decoder rejects: each file fails its CRC check, the run
// goes on with the next file.
TEST_F(LzExtractionTest, HostileFiltersEndInACrcError) {
  std::string text = randomBytes(200, 12);
  std::string filtered = text.substr(0, 50) + added(text.substr(50, 100), 1) + text.substr(150);

  FilterAssembler loop;
  loop.jump(op::JMP, 0);
  FilterAssembler jumpAway;
  jumpAway.jump(op::JMP, 1000);
  jumpAway.op(op::INC, op::M(0));
  FilterAssembler outside;
  outside.op(op::MOV, op::At(vek::filterGlobalAddress + vek::globalOutputStart), op::I(0x3FFF0));
  FilterAssembler everywhere;  // writes over the whole memory, the stack and global area included
  everywhere.op(op::MOV, op::M(1), op::R(1));
  everywhere.op(op::ADD, op::R(1), op::I(4));
  everywhere.jump(op::JNZ, 0);

  auto stream = [&](const std::vector<uint8_t>& code, std::optional<uint32_t> codeLength = {}) {
    LzStreamWriter writer;
    writer.uniformTables();
    FilterCommandFields fields = newFilter(0, code, 50, 100);
    fields.codeLength = codeLength;
    writeFilterCommand(writer, fields);
    writer.literals(text);
    writer.endOfFile();
    return writer.finish();
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
  };
  const Case cases[] = {{"loop.bin", stream(loop.finish())},
                        {"jump.bin", stream(jumpAway.finish())},
                        {"outside.bin", stream(outside.finish())},
                        {"everywhere.bin", stream(everywhere.finish())},
                        {"overlong.bin", stream({}, 0x10000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vek::resetErrorState();
    prompts.lines.clear();
    std::filesystem::remove("next.txt");
    std::string path = writeArchive({vektest::packedEntry(c.name, c.packed, filtered),
                                     vek::pack::storedFileFields("next.txt", vek::pack::Bytes{'o', 'k'})});
    EXPECT_EQ(extract(path), vek::codeCrc);
    EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{std::string("CRC failed in ") + c.name});
    EXPECT_FALSE(std::filesystem::exists(c.name));
    EXPECT_EQ(vektest::readWholeFile("next.txt"), "ok");
  }
}

// The same archive with a filter that does what the content says extracts.
TEST_F(LzExtractionTest, FilteredFileExtracts) {
  std::string text = randomBytes(200, 12);
  std::string filtered = text.substr(0, 50) + added(text.substr(50, 100), 1) + text.substr(150);
  LzStreamWriter writer;
  writer.uniformTables();
  FilterCommandFields fields = newFilter(0, addProgram(), 50, 100);
  fields.registers = {{0, 1}};
  writeFilterCommand(writer, fields);
  writer.literals(text);
  writer.endOfFile();
  std::string path = writeArchive({vektest::packedEntry("filtered.bin", writer.finish(), filtered)});
  EXPECT_EQ(extract(path), vek::codeSuccess);
  EXPECT_EQ(vektest::readWholeFile("filtered.bin"), filtered);
}

}  // namespace
