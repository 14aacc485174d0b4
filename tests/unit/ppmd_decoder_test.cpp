// PPMd blocks through the LZ decoder: streams written by the packer's
// PpmEncoder (alone, or between hand-made LZ blocks) decoded back at several
// orders and memory sizes (text, and data with every byte value), the block
// header's flags, the escape character and its control codes, a file longer
// than the window, solid files that end inside PPMd blocks, and damaged
// streams, which must end the file without a crash or a hang.
//
// Sections: round trips; block headers; control codes; mixed and solid
// streams; damaged streams; through the driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "extraction_fixture.h"
#include "lz_decode_fixture.h"
#include "filter_assembler.h"
#include "lz_stream_writer.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "pack/ppm_encoder.h"
#include "startup/error_state.h"
#include "unpack/bit_input.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_stream.h"

namespace {

using vek::pack::Bytes;
using vek::pack::EntryFields;
using vek::pack::PpmBlockStart;
using vek::pack::PpmEncoder;
using vektest::ExtractionTest;
using vektest::LzModel;
using vektest::LzStreamWriter;
using vektest::readWholeFile;
using vektest::writeWholeFile;

// Text-like data: words of a small vocabulary, the common ones far more
// often, in sentences and lines.
std::string syntheticText(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the",    "of",     "and",     "to",      "in",        "a",       "is",      "that",     "for",
      "it",     "as",     "with",    "was",     "on",        "archive", "module",  "extract",  "folder",
      "packed", "stream", "context", "model",   "symbol",    "window",  "decoder", "encoder",  "order",
      "memory", "block",  "header",  "escape",  "frequency", "range",   "file",    "solid",    "volume",
      "script", "dialog", "setup",   "program", "install",   "license", "text",    "language", "shortcut"};
  constexpr size_t wordCount = sizeof words / sizeof words[0];
  std::mt19937 generator(seed);
  std::string text;
  size_t sentence = 0;
  while (text.size() < size) {
    // Squaring a uniform pick favours the first words.
    double pick = std::generate_canonical<double, 32>(generator);
    std::string word = words[static_cast<size_t>(pick * pick * wordCount)];
    if (sentence == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    text += word;
    if (++sentence > 6 + generator() % 10) {
      text += generator() % 4 == 0 ? ".\n" : ". ";
      sentence = 0;
    } else {
      text += generator() % 12 == 0 ? ", " : " ";
    }
  }
  text.resize(size);
  return text;
}

// A whole file as one PPMd block of a new model.
std::vector<uint8_t> ppmdFile(const std::string& text, const PpmBlockStart& start, PpmEncoder* encoder = nullptr) {
  PpmEncoder local;
  PpmEncoder& used = encoder != nullptr ? *encoder : local;
  std::vector<uint8_t> packed;
  used.setOutput(&packed);
  EXPECT_TRUE(used.startBlock(start));
  EXPECT_TRUE(used.literals(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(used.endFile());
  return packed;
}

PpmBlockStart newModel(uint32_t order, uint32_t megabytes) {
  PpmBlockStart start;
  start.order = order;
  start.megabytes = megabytes;
  return start;
}

PpmBlockStart continued() {
  PpmBlockStart start;
  start.newModel = false;
  return start;
}

// Decodes packed bytes as the driver does, into memory with room to spare,
// so bytes written beyond the size would show.
class PpmdDecoderTest : public vektest::LzDecoderTest {};

// ---- Round trips

struct RoundTripCase {
  uint32_t order;
  uint32_t megabytes;
  size_t size;
};

class PpmdRoundTripTest : public PpmdDecoderTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(PpmdRoundTripTest, DecodesWhatTheEncoderWrote) {
  const RoundTripCase& c = GetParam();
  std::string text = syntheticText(c.size, 100 + c.order);
  std::vector<uint8_t> packed = ppmdFile(text, newModel(c.order, c.megabytes));
  // Text this repetitive packs to well under half.
  EXPECT_LT(packed.size(), text.size() / 2);
  std::string decoded = decode(packed, static_cast<int64_t>(text.size()));
  EXPECT_EQ(decoded.size(), text.size());
  EXPECT_TRUE(decoded == text);
}

INSTANTIATE_TEST_SUITE_P(Orders, PpmdRoundTripTest,
                         ::testing::Values(RoundTripCase{2, 16, 60000}, RoundTripCase{4, 16, 60000},
                                           RoundTripCase{6, 16, 60000}, RoundTripCase{8, 16, 60000},
                                           RoundTripCase{16, 16, 60000}, RoundTripCase{64, 16, 60000}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return "Order" + std::to_string(info.param.order) + "Mb" +
                                  std::to_string(info.param.megabytes);
                         });

// Every byte value, the low ones far more often, with stretches of text
// between: most escapes reach the 256-state root with a few symbols masked
// and find the byte among the last states in play, and contexts fill up to
// all 256 symbols.
TEST_F(PpmdDecoderTest, AllByteValuesRoundTrip) {
  std::mt19937 generator(7);
  std::string data;
  while (data.size() < 120000) {
    if (generator() % 8 == 0) {
      data += syntheticText(200 + generator() % 400, generator());
      continue;
    }
    double pick = std::generate_canonical<double, 32>(generator);
    data += static_cast<char>(static_cast<uint8_t>(pick * pick * pick * 256));
  }
  for (uint32_t order : {2u, 6u, 16u}) {
    SCOPED_TRACE("order " + std::to_string(order));
    std::vector<uint8_t> packed = ppmdFile(data, newModel(order, 16));
    std::string decoded = decode(packed, static_cast<int64_t>(data.size()));
    EXPECT_EQ(decoded.size(), data.size());
    EXPECT_TRUE(decoded == data);
  }
}

// 1 MB fills up with text at a high order: the model restarts, and the
// decoder restarts exactly where the encoder did.
TEST_F(PpmdDecoderTest, ModelThatFillsItsMemoryRestarts) {
  std::string text = syntheticText(400000, 7);
  PpmEncoder encoder;
  std::vector<uint8_t> packed = ppmdFile(text, newModel(64, 1), &encoder);
  EXPECT_GE(encoder.model().restarts, 2u);
  std::string decoded = decode(packed, static_cast<int64_t>(text.size()));
  EXPECT_TRUE(decoded == text);
  EXPECT_EQ(decoder.ppm.restarts, encoder.model().restarts);
}

// ---- Block headers

// Later blocks continue the model or start a new one; a continued block of
// the same kind of text costs less than a new model would.
TEST_F(PpmdDecoderTest, BlocksContinueOrRestartTheModel) {
  std::string first = syntheticText(20000, 21), second = syntheticText(20000, 22), third = syntheticText(5000, 23);
  PpmEncoder encoder;
  std::vector<uint8_t> packed;
  encoder.setOutput(&packed);
  ASSERT_TRUE(encoder.startBlock(newModel(5, 8)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(first.data()), first.size()));
  ASSERT_TRUE(encoder.endBlock());
  size_t secondStart = packed.size();
  ASSERT_TRUE(encoder.startBlock(continued()));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(second.data()), second.size()));
  ASSERT_TRUE(encoder.endBlock());
  size_t continuedSize = packed.size() - secondStart;
  ASSERT_TRUE(encoder.startBlock(newModel(3, 2)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(third.data()), third.size()));
  ASSERT_TRUE(encoder.endFile());

  std::string all = first + second + third;
  EXPECT_TRUE(decode(packed, static_cast<int64_t>(all.size())) == all);
  EXPECT_EQ(decoder.ppm.maxOrder, 3);
  EXPECT_LT(continuedSize, ppmdFile(second, newModel(5, 8)).size());
}

// The order code of a new model: 0-15 are orders 1-16, 16-31 are 19-64 in
// steps of 3; order 1 frees the model's memory and fails.
TEST(PpmdBlockHeaderTest, OrderCodes) {
  struct OrderCase {
    uint8_t code;
    int32_t order;  // 0: the block fails
  };
  const OrderCase cases[] = {{0, 0}, {1, 2}, {5, 6}, {15, 16}, {16, 19}, {17, 22}, {30, 61}, {31, 64}};
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    vek::BitInput input;
    input.createBuffer();
    const uint8_t header[] = {static_cast<uint8_t>(0xA0 | c.code), 0x00, 0, 0, 0, 0};
    memcpy(input.buffer, header, sizeof header);
    input.readEnd = 64;
    input.readTop = input.readEnd - 30;
    vek::PpmModel model;
    int32_t escape = 2;
    bool started = model.startPpmBlock(&input, &escape);
    EXPECT_EQ(started, c.order != 0);
    EXPECT_EQ(model.alloc.holdsMemory(), c.order != 0);
    if (started) {
      EXPECT_EQ(model.maxOrder, c.order);
      EXPECT_EQ(model.alloc.heapSize, 1u << 20);
    }
    EXPECT_EQ(input.inPos, 6);
  }
}

// A fresh model decodes its first byte from the root: 256 symbols of
// frequency 1 and a total of 257, so with the full range the code k times
// (0xFFFFFFFF / 257) is symbol k. The bytes are made by hand here, not by
// the encoder.
TEST(PpmdBlockHeaderTest, FirstByteComesFromTheRoot) {
  for (uint32_t symbol : {0u, 1u, 65u, 254u, 255u}) {
    SCOPED_TRACE(symbol);
    uint32_t code = symbol * (0xFFFFFFFFu / 257);
    vek::BitInput input;
    input.createBuffer();
    const uint8_t bytes[] = {0xA5, 0x00, static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                             static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    memcpy(input.buffer, bytes, sizeof bytes);
    input.readEnd = 64;
    input.readTop = 34;
    vek::PpmModel model;
    int32_t escape = 2;
    ASSERT_TRUE(model.startPpmBlock(&input, &escape));
    EXPECT_EQ(model.decodePpmChar(), static_cast<int>(symbol));
  }
}

// Memory is the header's byte + 1 megabytes; a new model of the same size
// keeps the block, another size replaces it, and order 1 frees it.
TEST(PpmdBlockHeaderTest, MemoryIsKeptWhileTheSizeStays) {
  vek::PpmModel model;
  auto start = [&](uint8_t flags, uint8_t memory) {
    vek::BitInput input;
    input.createBuffer();
    const uint8_t header[] = {flags, memory, 0, 0, 0, 0};
    memcpy(input.buffer, header, sizeof header);
    input.readEnd = 64;
    input.readTop = 34;
    int32_t escape = 2;
    return model.startPpmBlock(&input, &escape);
  };
  ASSERT_TRUE(start(0xA5, 2));
  EXPECT_EQ(model.alloc.heapSize, 3u << 20);
  uint8_t* block = model.alloc.base;
  ASSERT_TRUE(start(0xA3, 2));
  EXPECT_EQ(model.alloc.base, block);
  ASSERT_TRUE(start(0xA3, 0));
  EXPECT_EQ(model.alloc.heapSize, 1u << 20);
  EXPECT_FALSE(start(0xA0, 0));
  EXPECT_FALSE(model.alloc.holdsMemory());
  // Continuing needs a model.
  EXPECT_FALSE(start(0x80, 0));
}

// ---- Control codes

// A new escape character in the header: it stays in force for the next
// block, and the text's own copies of it go as escape + 1. So does the
// default escape character 2 in binary data, and escape + a code without
// a meaning of its own.
TEST_F(PpmdDecoderTest, EscapeCharacterAsALiteral) {
  std::string text = syntheticText(3000, 31);
  std::string binary;
  for (int i = 0; i < 600; i++) binary.push_back(static_cast<char>(i % 7));  // holds byte 2

  PpmEncoder encoder;
  std::vector<uint8_t> packed;
  encoder.setOutput(&packed);
  ASSERT_TRUE(encoder.startBlock(newModel(4, 4)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(binary.data()), binary.size()));
  ASSERT_TRUE(encoder.symbol(2));
  ASSERT_TRUE(encoder.symbol(6));  // unassigned: the escape character itself
  ASSERT_TRUE(encoder.endBlock());
  PpmBlockStart withEscape = continued();
  withEscape.newEscapeChar = 'e';
  ASSERT_TRUE(encoder.startBlock(withEscape));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(encoder.endBlock());
  ASSERT_TRUE(encoder.startBlock(continued()));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(text.data()), 100));
  ASSERT_TRUE(encoder.symbol('e'));
  ASSERT_TRUE(encoder.symbol(200));
  ASSERT_TRUE(encoder.endFile());

  std::string expected = binary + "\x02" + text + text.substr(0, 100) + "e";
  EXPECT_TRUE(decode(packed, static_cast<int64_t>(expected.size())) == expected);
  EXPECT_EQ(decoder.escapeChar, 'e');
  // A file without the solid flag starts again from escape character 2.
  EXPECT_EQ(decode(ppmdFile("a\x02z", newModel(2, 1)), 3), "a\x02z");
}

// Escape + 4: a match of 32-287 bytes from distance 2 to 2^24 + 1;
// escape + 5: a run of 4-259 copies of the last byte.
TEST_F(PpmdDecoderTest, MatchAndRunCodes) {
  std::string text = syntheticText(70000, 41);
  PpmEncoder encoder;
  std::vector<uint8_t> packed;
  encoder.setOutput(&packed);
  LzModel model;
  ASSERT_TRUE(encoder.startBlock(newModel(6, 16)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  model.literals(text);
  const std::pair<uint32_t, uint32_t> matches[] = {{2, 32}, {3, 287}, {1000, 40}, {65537, 100}, {69999, 287}};
  for (const auto& [distance, length] : matches) {
    ASSERT_TRUE(encoder.match(distance, length));
    model.match(length, distance);
  }
  for (uint32_t length : {4u, 5u, 259u}) {
    ASSERT_TRUE(encoder.literal('x'));
    model.literals("x");
    ASSERT_TRUE(encoder.run(length));
    model.match(length, 1);
  }
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>("end"), 3));
  model.literals("end");
  ASSERT_TRUE(encoder.endFile());
  EXPECT_TRUE(decode(packed, static_cast<int64_t>(model.text.size())) == model.text);
  EXPECT_FALSE(encoder.match(1, 40));
  EXPECT_FALSE(encoder.match(10, 288));
  EXPECT_FALSE(encoder.run(260));
}

// A file over twice the 4 MB window: the decoder takes PPMd bytes in runs
// and must stop each run for the write-out before it overtakes the bytes
// not yet written. Short literals between matches of varied lengths put the
// write-outs at ever different points of a symbol.
TEST_F(PpmdDecoderTest, FileLongerThanTheWindowIsWrittenOutOnTheWay) {
  std::string text = syntheticText(5000, 43);
  PpmEncoder encoder;
  std::vector<uint8_t> packed;
  encoder.setOutput(&packed);
  LzModel model;
  ASSERT_TRUE(encoder.startBlock(newModel(6, 16)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  model.literals(text);
  std::mt19937 generator(43);
  while (model.text.size() < (9u << 20)) {
    size_t at = generator() % (text.size() - 8);
    size_t count = 1 + generator() % 8;
    ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(text.data() + at), count));
    model.literals(text.substr(at, count));
    uint32_t distance = 2 + generator() % 4000;
    uint32_t length = 32 + generator() % 256;
    ASSERT_TRUE(encoder.match(distance, length));
    model.match(length, distance);
  }
  ASSERT_TRUE(encoder.endFile());
  std::string decoded = decode(packed, static_cast<int64_t>(model.text.size()));
  EXPECT_EQ(decoded.size(), model.text.size());
  EXPECT_TRUE(decoded == model.text);
}

// Escape + 3: a filter command whose bytes come from the model, carried out
// as the LZ path carries out symbol 257: here the standard Delta filter (one
// channel) on 40 bytes starting 10 bytes after the command.
TEST_F(PpmdDecoderTest, FilterCommandFiltersItsBlock) {
  std::string text = syntheticText(2000, 51);
  vektest::FilterCommandFields fields;
  fields.number = 0;
  fields.code = vektest::forgeCode(29, 0x0E06077D);
  fields.startOffset = 10;
  fields.blockLength = 40;
  fields.registers = {{0, 1}};
  const auto command = vektest::filterCommandBytes(fields);

  PpmEncoder encoder;
  std::vector<uint8_t> packed;
  encoder.setOutput(&packed);
  ASSERT_TRUE(encoder.startBlock(newModel(4, 1)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(text.data()), 100));
  ASSERT_TRUE(encoder.filterCommand(command.first, command.second));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(text.data()) + 100, text.size() - 100));
  ASSERT_TRUE(encoder.endFile());

  // Delta: each output byte is the previous output byte minus the source byte.
  std::string expected = text;
  uint8_t previous = 0;
  for (size_t i = 110; i < 150; i++) {
    previous = static_cast<uint8_t>(previous - static_cast<uint8_t>(text[i]));
    expected[i] = static_cast<char>(previous);
  }
  EXPECT_TRUE(decode(packed, static_cast<int64_t>(text.size())) == expected);
}

// A command the decoder rejects (its filter number names no filter) ends the
// file after what came before it.
TEST_F(PpmdDecoderTest, RejectedFilterCommandEndsTheFile) {
  std::string text = syntheticText(2000, 51);
  PpmEncoder encoder;
  std::vector<uint8_t> packed;
  encoder.setOutput(&packed);
  ASSERT_TRUE(encoder.startBlock(newModel(4, 1)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(encoder.filterCommand(0x80, std::vector<uint8_t>(300, 0x33)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>("more"), 4));
  ASSERT_TRUE(encoder.endFile());
  EXPECT_TRUE(decode(packed, static_cast<int64_t>(text.size() + 4)) == text);
}

// ---- Mixed and solid streams

// LZ, PPMd, LZ again with lengths kept from the first LZ block, and PPMd
// continuing its model: matches of each kind reach into the other's output.
TEST_F(PpmdDecoderTest, LzAndPpmdBlocksInOneStream) {
  std::string a = syntheticText(5000, 61), b = syntheticText(8000, 62), c = syntheticText(3000, 63);
  LzStreamWriter writer;
  LzModel model;
  PpmEncoder encoder;
  std::vector<uint8_t> block;
  encoder.setOutput(&block);

  writer.uniformTables();
  writer.literals(a);
  model.literals(a);
  writer.newTablesFollow();
  ASSERT_TRUE(encoder.startBlock(newModel(6, 4)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  model.literals(b);
  ASSERT_TRUE(encoder.match(static_cast<uint32_t>(b.size() + 100), 50));  // into the LZ block's text
  model.match(50, static_cast<uint32_t>(b.size() + 100));
  ASSERT_TRUE(encoder.endBlock());
  writer.rawBytes(block);
  writer.uniformTables(/*keepOldLengths=*/true);
  writer.longMatch(200, 4000);  // into the PPMd block's text
  model.match(200, 4000);
  writer.literals("lz again ");
  model.literals("lz again ");
  writer.newTablesFollow();
  block.clear();
  ASSERT_TRUE(encoder.startBlock(continued()));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(c.data()), c.size()));
  model.literals(c);
  ASSERT_TRUE(encoder.endFile());
  writer.rawBytes(block);

  std::vector<uint8_t> packed = writer.finish();
  EXPECT_TRUE(decode(packed, static_cast<int64_t>(model.text.size())) == model.text);
}

// A solid run: files end inside PPMd blocks (escape + 2) and the next file
// starts with a header continuing the model; a later file switches to an
// LZ block that reaches back into the PPMd files' output.
TEST_F(PpmdDecoderTest, SolidFilesEndingInsidePpmdBlocks) {
  std::string first = syntheticText(9000, 71), second = syntheticText(7000, 72);
  PpmEncoder encoder;
  std::vector<uint8_t> one, two;
  encoder.setOutput(&one);
  ASSERT_TRUE(encoder.startBlock(newModel(8, 4)));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(first.data()), first.size()));
  ASSERT_TRUE(encoder.endFile());
  encoder.setOutput(&two);
  PpmBlockStart next = continued();
  next.newEscapeChar = 'q';
  ASSERT_TRUE(encoder.startBlock(next));
  ASSERT_TRUE(encoder.literals(reinterpret_cast<const uint8_t*>(second.data()), second.size()));
  ASSERT_TRUE(encoder.endFile());
  LzStreamWriter third;
  third.uniformTables();
  third.longMatch(100, 12000);
  third.endOfFile();

  EXPECT_TRUE(decode(one, static_cast<int64_t>(first.size())) == first);
  EXPECT_TRUE(decode(two, static_cast<int64_t>(second.size()), /*solid=*/true) == second);
  std::string all = first + second;
  EXPECT_EQ(decode(third.finish(), 100, /*solid=*/true), all.substr(all.size() - 12000, 100));
}

// ---- Damaged streams

// Truncation, bit flips in the header and in the coded bytes, and garbage
// after a valid header: each ends the file within its size, never reading
// or writing outside the buffers (the sanitizer builds check that) and
// never hanging. Most damage shows in the output.
TEST_F(PpmdDecoderTest, DamageEndsTheFile) {
  std::string text = syntheticText(6000, 81);
  std::vector<uint8_t> whole = ppmdFile(text, newModel(16, 2));
  std::mt19937 generator(81);
  int differing = 0;
  const int rounds = 120;
  for (int round = 0; round < rounds; round++) {
    std::vector<uint8_t> packed = whole;
    switch (round % 4) {
      case 0:  // truncated
        packed.resize(generator() % packed.size());
        break;
      case 1:  // a flipped bit in the flags, memory or first code bytes
        packed[generator() % 6] ^= static_cast<uint8_t>(1 << (generator() % 8));
        break;
      case 2:  // a flipped bit in the coded bytes
        packed[6 + generator() % (packed.size() - 6)] ^= static_cast<uint8_t>(1 << (generator() % 8));
        break;
      default:  // garbage after the header
        for (size_t i = 6; i < packed.size(); i++) packed[i] = static_cast<uint8_t>(generator());
        break;
    }
    std::string decoded = decode(packed, static_cast<int64_t>(text.size()));
    ASSERT_LE(written, text.size()) << "round " << round;
    if (decoded != text) differing++;
  }
  EXPECT_GT(differing, rounds * 3 / 4);
}

// ---- Through the driver

// Archives written and extracted through the driver, as for LZ files.
class PpmdExtractionTest : public vektest::LzExtractionTest {};

using vektest::packedEntry;

TEST_F(PpmdExtractionTest, SolidArchiveOfPpmdFiles) {
  std::string texts[3] = {syntheticText(30000, 91), syntheticText(20000, 92), syntheticText(500, 93)};
  PpmEncoder encoder;
  std::vector<EntryFields> entries;
  for (int i = 0; i < 3; i++) {
    std::vector<uint8_t> packed =
        ppmdFile(texts[i], i == 0 ? newModel(6, 16) : continued(), &encoder);
    entries.push_back(packedEntry("text" + std::to_string(i) + ".txt", packed, texts[i], i == 0 ? 0 : vek::fileSolid));
  }
  EXPECT_EQ(extract(writeArchive(entries, vek::mainSolid)), vek::codeSuccess);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(readWholeFile("text" + std::to_string(i) + ".txt") == texts[i]);
  EXPECT_TRUE(prompts.errorLines().empty());
}

// Damaged PPMd files fail the CRC check; the next file is still extracted.
TEST_F(PpmdExtractionTest, DamagedPpmdFilesFailTheCrcCheck) {
  std::string text = syntheticText(8000, 95);
  std::vector<uint8_t> whole = ppmdFile(text, newModel(6, 4));
  std::vector<uint8_t> truncated(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  std::vector<uint8_t> flippedHeader = whole, flippedData = whole;
  flippedHeader[0] ^= 0x04;  // order 6 becomes 2: the model no longer matches the coder
  flippedData[whole.size() / 3] ^= 0x20;
  std::vector<uint8_t> orderOne = {0xA0, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};

  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
  };
  const Case cases[] = {{"truncated.txt", truncated},
                        {"header.txt", flippedHeader},
                        {"data.txt", flippedData},
                        {"order-one.txt", orderOne}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vek::resetErrorState();
    prompts.lines.clear();
    std::filesystem::remove("next.txt");
    std::string path =
        writeArchive({packedEntry(c.name, c.packed, text), vek::pack::storedFileFields("next.txt", Bytes{'o', 'k'})});
    EXPECT_EQ(extract(path), vek::codeCrc);
    EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{std::string("CRC failed in ") + c.name});
    EXPECT_FALSE(std::filesystem::exists(c.name));
    EXPECT_EQ(readWholeFile("next.txt"), "ok");
  }
}

}  // namespace
