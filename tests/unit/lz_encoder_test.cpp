// The LZ encoder, judged by the engine's own decoder: everything packed
// here is decoded through a PackedStream and an LzDecoder exactly as the
// driver decodes a file, and must come back byte for byte. Inputs are made
// so that each kind of match and table the format has must be written:
// distances on both sides of the length bonuses, a match across the end of
// the 4 MB window, runs of equal low distance bits, new tables in mid-file,
// solid files with and without tables of their own. The Huffman builder is
// checked on its own for the 15-bit limit and for optimality.
//
// Sections: helpers; Huffman code lengths; crafted matches; tables; solid
// streams; round trips of real and synthetic data at every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extraction_fixture.h"
#include "pack/huffman_builder.h"
#include "pack/lz_block_coder.h"
#include "pack/lz_alphabet.h"
#include "pack/lz_encoder.h"
#include "random_bytes.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vek::pack::LzEncoder;
using vek::pack::LzEncoderOptions;
using vek::pack::TablePolicy;

// ---- Helpers

// Text-like data: words of a fixed vocabulary drawn with falling
// frequencies, in lines of varying length.
Bytes textLike(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::string> words;
  std::mt19937 wordMaker(7);
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    const int length = 2 + static_cast<int>(wordMaker() % 9);
    for (int k = 0; k < length; ++k) word += static_cast<char>('a' + wordMaker() % 26);
    words.push_back(word);
  }
  Bytes text;
  text.reserve(count);
  int column = 0;
  while (text.size() < count) {
    // Squaring a uniform value makes low word numbers far more frequent.
    const double u = std::uniform_real_distribution<double>(0, 1)(generator);
    const std::string& word = words[static_cast<size_t>(u * u * u * static_cast<double>(words.size()))];
    text.insert(text.end(), word.begin(), word.end());
    column += static_cast<int>(word.size()) + 1;
    if (column > 60 + static_cast<int>(generator() % 20)) {
      text.push_back('\n');
      column = 0;
    } else {
      text.push_back(generator() % 13 == 0 ? ',' : ' ');
    }
  }
  text.resize(count);
  return text;
}

Bytes readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One file of a stream: its content and the packed bytes the encoder wrote.
struct PackedFile {
  Bytes content;
  Bytes packed;
};

// Packs the files one after another with one encoder; solid: each file
// after the first continues the stream. newTables(i) gives the bit that ends
// file i. Data goes in in pieces of an odd size, as a reader would deliver it.
std::vector<PackedFile> packFiles(LzEncoder& encoder, const std::vector<Bytes>& contents, bool solid,
                                  const std::function<bool(size_t)>& newTables = nullptr) {
  std::vector<PackedFile> files;
  Bytes* sink = nullptr;
  encoder.setSink([&sink](const uint8_t* data, size_t size) { sink->insert(sink->end(), data, data + size); });
  for (size_t i = 0; i < contents.size(); ++i) {
    files.push_back(PackedFile{contents[i], {}});
    sink = &files.back().packed;
    encoder.beginFile(solid && i > 0);
    const Bytes& content = contents[i];
    constexpr size_t piece = 100003;
    for (size_t at = 0; at < content.size(); at += piece) {
      encoder.write(content.data() + at, std::min(piece, content.size() - at));
    }
    encoder.endFile(newTables ? newTables(i) : false);
  }
  return files;
}

class LzEncoderTest : public vektest::ExtractionTest {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    vek::crc32BuildTable();
    stream.initStream();
    decoder.createDecoder(&stream);
    decoder.setWindow(nullptr);
  }

  // Decodes one file as the driver does: from a data file through the
  // packed stream, with the file's size set and the solid flag given.
  Bytes decode(const Bytes& packed, size_t size, bool solid) {
    const std::string name = "packed" + std::to_string(++fileNumber) + ".bin";
    {
      std::ofstream out(name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    }
    archive.closeFile();
    EXPECT_TRUE(archive.openExisting(name.c_str(), nullptr));
    stream.resetStream();
    stream.setFiles(&archive, nullptr);
    stream.packedLeft = static_cast<int64_t>(packed.size());
    output.assign(size + 4096, 0);
    stream.setMemoryOutput(output.data(), static_cast<uint32_t>(output.size()));
    decoder.fileSize = static_cast<int64_t>(size);
    decoder.decodeFile(29, solid);
    archive.closeFile();
    std::filesystem::remove(name);
    return Bytes(output.begin(), output.begin() + (stream.memoryNext - output.data()));
  }

  // Decodes every file of a stream in order and compares each with its content.
  void expectRoundTrip(const std::vector<PackedFile>& files, bool solid) {
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE("file " + std::to_string(i));
      const Bytes decoded = decode(files[i].packed, files[i].content.size(), solid && i > 0);
      ASSERT_EQ(decoded.size(), files[i].content.size());
      const auto difference = std::mismatch(decoded.begin(), decoded.end(), files[i].content.begin());
      ASSERT_TRUE(difference.first == decoded.end())
          << "first difference at byte " << (difference.first - decoded.begin());
    }
  }

  void expectRoundTrip(const LzEncoderOptions& options, const Bytes& content) {
    LzEncoder encoder(options);
    expectRoundTrip(packFiles(encoder, {content}, false), false);
  }

  vek::ArchiveReader archive;
  vek::PackedStream stream;
  vek::LzDecoder decoder;
  Bytes output;
  int fileNumber = 0;
};

// ---- Huffman code lengths

// The total cost of an unrestricted Huffman code: the sum of all merged weights.
uint64_t huffmanCost(const std::vector<uint32_t>& frequencies) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> queue;
  for (uint32_t f : frequencies) {
    if (f != 0) queue.push(f);
  }
  uint64_t cost = 0;
  while (queue.size() > 1) {
    const uint64_t a = queue.top();
    queue.pop();
    const uint64_t b = queue.top();
    queue.pop();
    cost += a + b;
    queue.push(a + b);
  }
  return cost;
}

struct LengthStats {
  int longest = 0;
  uint64_t kraft = 0;  // sum of 2^(15 - length): 2^15 for a complete code
  uint64_t cost = 0;
};

LengthStats statsOf(const std::vector<uint32_t>& frequencies, int maxLength) {
  std::vector<uint8_t> lengths(frequencies.size());
  vek::pack::buildCodeLengths(frequencies.data(), static_cast<int>(frequencies.size()), maxLength, lengths.data());
  LengthStats stats;
  for (size_t i = 0; i < lengths.size(); ++i) {
    EXPECT_EQ(lengths[i] == 0, frequencies[i] == 0) << "symbol " << i;
    if (lengths[i] == 0) continue;
    stats.longest = std::max<int>(stats.longest, lengths[i]);
    stats.kraft += uint64_t{1} << (15 - lengths[i]);
    stats.cost += uint64_t{frequencies[i]} * lengths[i];
  }
  return stats;
}

TEST(HuffmanBuilderTest, SkewedCountsStayWithinFifteenBits) {
  // Fibonacci counts make an unrestricted Huffman code as deep as it can be.
  std::vector<uint32_t> frequencies(299, 0);
  uint32_t a = 1;
  uint32_t b = 1;
  for (int i = 0; i < 40; ++i) {
    frequencies[static_cast<size_t>(i) * 7] = a;
    const uint32_t next = a + b;
    a = b;
    b = next;
  }
  const LengthStats stats = statsOf(frequencies, 15);
  EXPECT_EQ(stats.longest, 15);
  EXPECT_EQ(stats.kraft, uint64_t{1} << 15);
  EXPECT_GT(stats.cost, huffmanCost(frequencies));
}

TEST(HuffmanBuilderTest, MatchesHuffmanWhereTheLimitDoesNotBind) {
  std::mt19937 generator(11);
  for (int round = 0; round < 20; ++round) {
    std::vector<uint32_t> frequencies(60);
    for (uint32_t& f : frequencies) f = generator() % 3 == 0 ? 0 : 1 + generator() % 5000;
    const LengthStats stats = statsOf(frequencies, 15);
    EXPECT_LE(stats.longest, 15);
    EXPECT_EQ(stats.kraft, uint64_t{1} << 15);
    EXPECT_EQ(stats.cost, huffmanCost(frequencies));
  }
}

TEST(HuffmanBuilderTest, OneOrNoSymbol) {
  EXPECT_EQ(statsOf(std::vector<uint32_t>(20, 0), 15).longest, 0);
  std::vector<uint32_t> one(20, 0);
  one[13] = 9;
  EXPECT_EQ(statsOf(one, 15).longest, 1);
}

TEST(HuffmanBuilderTest, CanonicalCodesFollowLengthThenSymbol) {
  const uint8_t lengths[6] = {3, 2, 0, 3, 2, 2};
  uint16_t codes[6];
  vek::pack::buildCanonicalCodes(lengths, 6, codes);
  // Length 2: symbols 1, 4, 5 get 00, 01, 10; length 3: symbols 0, 3 get 110, 111.
  EXPECT_EQ(codes[1], 0b00);
  EXPECT_EQ(codes[4], 0b01);
  EXPECT_EQ(codes[5], 0b10);
  EXPECT_EQ(codes[0], 0b110);
  EXPECT_EQ(codes[3], 0b111);
}

// ---- Crafted matches

// Random data in which one stretch repeats at exactly the given distance:
// the only match longer than a few bytes.
Bytes repeatAtDistance(uint32_t distance, uint32_t length, uint32_t seed) {
  Bytes data = randomBytes(distance + length + 300, seed);
  std::copy(data.begin() + 100, data.begin() + 100 + length, data.begin() + 100 + distance);
  return data;
}

struct DistanceCase {
  uint32_t distance;
  uint32_t length;
};

class LzDistanceTest : public LzEncoderTest, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(LzDistanceTest, RepeatAtTheBoundaryRoundTrips) {
  const DistanceCase c = GetParam();
  const Bytes data = repeatAtDistance(c.distance, c.length, c.distance + c.length);
  for (int parser = 0; parser <= 2; ++parser) {
    SCOPED_TRACE("parser " + std::to_string(parser));
    LzEncoderOptions options;
    options.parser = parser;
    expectRoundTrip(options, data);
  }
}

// Each side of the two length bonuses, at the shortest length the format
// allows there, a little more, and the longest.
const DistanceCase distanceCases[] = {
    {0x1FFF, 3}, {0x1FFF, 4},  {0x1FFF, 257}, {0x2000, 4}, {0x2000, 5},  {0x2000, 257},
    {0x3FFFF, 4}, {0x3FFFF, 5}, {0x3FFFF, 257}, {0x40000, 5}, {0x40000, 6}, {0x40000, 257},
    {256, 2},    {257, 3},     {1, 257},
};
INSTANTIATE_TEST_SUITE_P(Boundaries, LzDistanceTest, ::testing::ValuesIn(distanceCases),
                         [](const ::testing::TestParamInfo<DistanceCase>& info) {
                           return "Distance" + std::to_string(info.param.distance) + "Length" +
                                  std::to_string(info.param.length);
                         });

TEST_F(LzEncoderTest, MatchAcrossTheWindowEnd) {
  // The decoder's window index wraps at 4 MB: a match written there
  // straddles the window's end.
  Bytes data = randomBytes(vek::pack::lz::windowSize + 0x2000, 3);
  std::copy(data.begin() + 0x1000, data.begin() + 0x1100, data.begin() + (vek::pack::lz::windowSize - 0x80));
  LzEncoderOptions options;
  options.level = 1;
  expectRoundTrip(options, data);
}

TEST_F(LzEncoderTest, LowDistanceRunsCoverSixteenDistances) {
  // Records of 48 bytes whose 16-byte keys recur: every match distance is a
  // multiple of 48, so its low four bits are always the same.
  std::mt19937 generator(5);
  const Bytes keys = randomBytes(16 * 8, 6);
  Bytes data;
  while (data.size() < 400000) {
    const size_t key = generator() % 8;
    data.insert(data.end(), keys.begin() + static_cast<long>(key * 16), keys.begin() + static_cast<long>(key * 16 + 16));
    for (int i = 0; i < 32; ++i) data.push_back(static_cast<uint8_t>(generator()));
  }
  for (int parser = 0; parser <= 2; ++parser) {
    SCOPED_TRACE("parser " + std::to_string(parser));
    LzEncoderOptions options;
    options.parser = parser;
    LzEncoder encoder(options);
    expectRoundTrip(packFiles(encoder, {data}, false), false);
    EXPECT_GT(encoder.coder().lowDistanceRunsWritten(), 10u);
  }
}

TEST_F(LzEncoderTest, EveryMatchKindOnRealData) {
  const Bytes data = readFileBytes("/usr/bin/bash");
  ASSERT_GT(data.size(), 100000u);
  LzEncoder encoder(LzEncoderOptions{});
  expectRoundTrip(packFiles(encoder, {data}, false), false);
  const uint64_t* counts = encoder.coder().mainSymbolCounts();
  EXPECT_GT(counts[vek::pack::lz::symbolRepeatLast], 0u);
  for (int k = 0; k < 4; ++k) EXPECT_GT(counts[vek::pack::lz::symbolOldDistance + k], 0u) << "old distance " << k;
  for (int s = 0; s < 8; ++s) EXPECT_GT(counts[vek::pack::lz::symbolShortMatch + s], 0u) << "short slot " << s;
  EXPECT_GT(counts[vek::pack::lz::symbolLongMatch], 0u);
  EXPECT_GT(counts[vek::pack::lz::symbolLongMatch + 27], 0u);
}

TEST_F(LzEncoderTest, PositionsRenumberedInMidStream) {
  // Stream positions are renumbered before they could overflow, after
  // 3.5 GiB of data in one encoder. Starting just below that point, a solid
  // stream crosses it with matches reaching back over it.
  const Bytes text = textLike(1500000, 71);
  LzEncoderOptions options;
  options.level = 3;
  options.maxDistance = 200000;
  options.firstPosition = 0xE0000000u - 1000000;
  LzEncoder encoder(options);
  expectRoundTrip(packFiles(encoder, {text, concat({randomBytes(50000, 72), text}), text}, true), true);
}

TEST_F(LzEncoderTest, EmptyFile) {
  LzEncoder encoder(LzEncoderOptions{});
  const std::vector<PackedFile> files = packFiles(encoder, {Bytes{}}, false);
  EXPECT_FALSE(files[0].packed.empty());
  expectRoundTrip(files, false);
}

// ---- Tables

TEST_F(LzEncoderTest, NewTablesWhenTheDataChangesInMidFile) {
  const Bytes data = concat({textLike(300000, 1), randomBytes(300000, 2), textLike(300000, 3)});
  LzEncoder encoder(LzEncoderOptions{});
  expectRoundTrip(packFiles(encoder, {data}, false), false);
  EXPECT_GE(encoder.coder().headersWritten(), 3u);
}

// Literals from two disjoint alphabets in runs whose lengths fall nowhere
// near a round number of items: coarse cuts land up to half a piece from
// each change, cuts moved to where they cost least code the same literals
// in fewer bytes, and both streams decode to the data.
TEST_F(LzEncoderTest, CutsMoveToWhereTheStatisticsChange) {
  std::mt19937 generator(11);
  Bytes content;
  bool high = false;
  for (size_t run : {1700u, 2900u, 1300u, 3700u, 2100u, 1500u}) {
    for (size_t i = 0; i < run; ++i) content.push_back(static_cast<uint8_t>((high ? 0xA0 : 0x20) + generator() % 24));
    high = !high;
  }
  std::vector<vek::pack::LzToken> tokens;
  for (uint8_t b : content) tokens.push_back({0, b});
  size_t sizes[2] = {};
  for (bool fine : {false, true}) {
    SCOPED_TRACE(fine ? "fine cuts" : "coarse cuts");
    vek::pack::BlockCoderSettings settings;
    settings.fineCuts = fine;
    vek::pack::LzBlockCoder coder(settings);
    vek::pack::BitWriter out;
    coder.codeChunk(tokens.data(), tokens.size(), &out);
    coder.endFile(false, &out);
    PackedFile file{content, {}};
    out.takeCompleted(&file.packed);
    expectRoundTrip({file}, false);
    sizes[fine ? 1 : 0] = file.packed.size();
  }
  EXPECT_LT(sizes[1], sizes[0]);
}

struct TableCase {
  const char* name;
  TablePolicy policy;
  bool delta;
  int parser;
};

class LzTableTest : public LzEncoderTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(LzTableTest, HeadersInEveryFormRoundTrip) {
  const TableCase c = GetParam();
  const Bytes data = concat({textLike(150000, 4), readFileBytes("/usr/share/common-licenses/GPL-3"),
                             randomBytes(20000, 8), textLike(100000, 9)});
  LzEncoderOptions options;
  options.tablePolicy = c.policy;
  options.deltaHeaders = c.delta;
  options.parser = c.parser;
  options.chunkTokens = 3000;
  LzEncoder encoder(options);
  expectRoundTrip(packFiles(encoder, {data}, false), false);
  if (c.policy == TablePolicy::everyChunk) {
    // The optimal parser codes a block of 128 KiB at a time whatever the chunk size.
    EXPECT_GT(encoder.coder().headersWritten(), c.parser == 2 ? 2u : 20u);
    if (c.delta) {
      EXPECT_GT(encoder.coder().deltaHeadersWritten(), 0u);
    } else {
      EXPECT_EQ(encoder.coder().deltaHeadersWritten(), 0u);
    }
  }
  if (c.policy == TablePolicy::oncePerFile) {
    EXPECT_EQ(encoder.coder().headersWritten(), 1u);
  }
}

const TableCase tableCases[] = {
    {"EveryChunkDelta", TablePolicy::everyChunk, true, 1},
    {"EveryChunkWhole", TablePolicy::everyChunk, false, 1},
    {"EveryBlockOptimal", TablePolicy::everyChunk, true, 2},
    {"OncePerFile", TablePolicy::oncePerFile, true, 1},
};
INSTANTIATE_TEST_SUITE_P(Policies, LzTableTest, ::testing::ValuesIn(tableCases),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// ---- Solid streams

TEST_F(LzEncoderTest, SolidFilesWithAndWithoutTablesOfTheirOwn) {
  // File 1 ends without the new-tables bit: file 2 starts straight with
  // symbols under file 1's tables. File 2 ends with the bit: file 3 starts
  // with a header. File 3 copies from files 1 and 2 through the window.
  const Bytes first = textLike(50000, 21);
  const Bytes second = textLike(30000, 22);
  const Bytes third = concat({Bytes(second.begin(), second.begin() + 5000), Bytes(first.begin(), first.begin() + 9000)});
  LzEncoderOptions options;
  options.tablePolicy = TablePolicy::oncePerFile;
  LzEncoder encoder(options);
  std::vector<uint32_t> headersAfter;
  Bytes* sink = nullptr;
  std::vector<PackedFile> files;
  encoder.setSink([&sink](const uint8_t* data, size_t size) { sink->insert(sink->end(), data, data + size); });
  const Bytes* contents[3] = {&first, &second, &third};
  for (int i = 0; i < 3; ++i) {
    files.push_back(PackedFile{*contents[i], {}});
    sink = &files.back().packed;
    encoder.beginFile(i > 0);
    encoder.write(contents[i]->data(), contents[i]->size());
    encoder.endFile(i == 1);
    headersAfter.push_back(encoder.coder().headersWritten());
  }
  EXPECT_EQ(headersAfter, (std::vector<uint32_t>{1, 1, 2}));
  expectRoundTrip(files, true);
  // Copies from earlier files make the third file far smaller than its text.
  EXPECT_LT(files[2].packed.size(), third.size() / 20);
}

TEST_F(LzEncoderTest, SolidStreamWithEmptyAndChangingFiles) {
  const std::vector<Bytes> contents = {textLike(70000, 31), Bytes{}, randomBytes(9000, 32), textLike(1000, 33),
                                       Bytes{'x'}, textLike(200000, 34)};
  for (bool everyFileNewTables : {false, true}) {
    SCOPED_TRACE(everyFileNewTables ? "new tables bit set" : "new tables bit clear");
    LzEncoder encoder(LzEncoderOptions{});
    const auto files = packFiles(encoder, contents, true, [&](size_t) { return everyFileNewTables; });
    expectRoundTrip(files, true);
  }
}

TEST_F(LzEncoderTest, NewTablesBitChosenFromTheNextFilesStart) {
  // Text, a little more text, noise, text: tables of its own would not pay
  // for their header in the short second file, but noise after text and
  // text after noise need new tables.
  const std::vector<Bytes> contents = {textLike(200000, 41), textLike(3000, 42), randomBytes(40000, 43),
                                       textLike(50000, 44)};
  for (int parser = 0; parser <= 2; ++parser) {
    SCOPED_TRACE("parser " + std::to_string(parser));
    LzEncoderOptions options;
    options.parser = parser;
    LzEncoder encoder(options);
    std::vector<PackedFile> files;
    Bytes* sink = nullptr;
    encoder.setSink([&sink](const uint8_t* data, size_t size) { sink->insert(sink->end(), data, data + size); });
    files.push_back(PackedFile{contents[0], {}});
    sink = &files.back().packed;
    encoder.beginFile(false);
    encoder.write(contents[0].data(), contents[0].size());
    for (size_t i = 1; i < contents.size(); ++i) {
      // The head is part of the next file, the whole of it when it is short.
      const size_t head = std::min<size_t>(contents[i].size(), 30000);
      encoder.endFileBeforeSolid(contents[i].data(), head, head == contents[i].size());
      files.push_back(PackedFile{contents[i], {}});
      sink = &files.back().packed;
      encoder.write(contents[i].data() + head, contents[i].size() - head);
    }
    encoder.endFile();

    const bool keepsTables[3] = {true, false, false};
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE("file " + std::to_string(i));
      EXPECT_EQ(decode(files[i].packed, files[i].content.size(), i > 0), files[i].content);
      if (i < 3) {
        EXPECT_EQ(decoder.tablesRead, keepsTables[i]);
      }
    }
  }
}

TEST_F(LzEncoderTest, SolidFilesBegunEarlyWhileTheWindowSlides) {
  // Files of every size, each begun with its first bytes before the one
  // before it ends. With matches reaching 300 KB back the encoder keeps
  // 1.3 MB of data, so its buffer slides again and again, also while a
  // file's first bytes are being taken in.
  std::mt19937 generator(61);
  std::vector<Bytes> contents;
  size_t total = 0;
  while (total < 4000000) {
    const size_t size = generator() % 3 == 0 ? 300 + generator() % 3000 : 20000 + generator() % 400000;
    contents.push_back(generator() % 4 == 0 ? randomBytes(size, generator()) : textLike(size, generator()));
    total += size;
  }
  LzEncoderOptions options;
  options.level = 2;
  options.maxDistance = 300000;
  LzEncoder encoder(options);
  std::vector<PackedFile> files;
  Bytes* sink = nullptr;
  encoder.setSink([&sink](const uint8_t* data, size_t size) { sink->insert(sink->end(), data, data + size); });
  size_t headTaken = 0;
  for (size_t i = 0; i < contents.size(); ++i) {
    files.push_back(PackedFile{contents[i], {}});
    sink = &files.back().packed;
    if (i == 0) encoder.beginFile(false);
    encoder.write(contents[i].data() + headTaken, contents[i].size() - headTaken);
    headTaken = 0;
    if (i + 1 < contents.size()) {
      headTaken = std::min(contents[i + 1].size(), LzEncoder::solidHeadLimit);
      encoder.endFileBeforeSolid(contents[i + 1].data(), headTaken, headTaken == contents[i + 1].size());
    } else {
      encoder.endFile();
    }
  }
  expectRoundTrip(files, true);
}

// ---- Round trips at every level

struct LevelCase {
  int level;
  bool solid;
};

class LzLevelTest : public LzEncoderTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LzLevelTest, RealAndSyntheticDataRoundTrip) {
  const LevelCase c = GetParam();
  // Above 4 MB in all: the synthetic file alone crosses the window's end.
  const std::vector<Bytes> contents = {
      readFileBytes("/usr/bin/bash"), readFileBytes("/usr/share/common-licenses/GPL-3"),
      concat({textLike(3000000, 51), randomBytes(300000, 52), textLike(1200000, 53)})};
  ASSERT_GT(contents[0].size(), 100000u);
  ASSERT_GT(contents[1].size(), 10000u);
  LzEncoderOptions options;
  options.level = c.level;
  LzEncoder encoder(options);
  const auto files = packFiles(encoder, contents, c.solid);
  expectRoundTrip(files, c.solid);
  // The text-like file packs to well under half of its size at any level.
  EXPECT_LT(files[2].packed.size(), contents[2].size() / 2);
}

const LevelCase levelCases[] = {{1, false}, {1, true}, {2, false}, {2, true}, {3, false},
                                {3, true},  {4, false}, {4, true}, {5, false}, {5, true}};
INSTANTIATE_TEST_SUITE_P(Levels, LzLevelTest, ::testing::ValuesIn(levelCases),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                           return "Level" + std::to_string(info.param.level) + (info.param.solid ? "Solid" : "Separate");
                         });

}  // namespace
