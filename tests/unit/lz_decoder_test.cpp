// The LZ decoder on hand-made streams: every kind of symbol, the table
// header with its delta coding and run codes, the window's wrap and
// write-out, the cut at the file's size, solid files, and streams that end
// the file early (corrupt, truncated, PPMd blocks, a filter command without
// its bytecode; filters themselves are tested in lz_filter_test.cpp). Most
// tests decode straight from a data file through a PackedStream into memory;
// the last section goes through the extraction driver and looks at the files
// on disk and the message lines.
//
// Sections: symbols; table headers; window and write-out; solid files;
// streams that end early; through the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lz_decode_fixture.h"
#include "random_code_lengths.h"

namespace {

using vek::pack::Bytes;
using vek::pack::EntryFields;
using vektest::ExtractionTest;
using vektest::LzDecoderTest;
using vektest::LzExtractionTest;
using vektest::LzModel;
using vektest::LzStreamWriter;
using vektest::packedEntry;
using vektest::randomBytes;
using vektest::readWholeFile;
using vektest::writeWholeFile;

// Literal lengths that differ from uniformLengths: 8 bits for bytes 0-127,
// 10 bits for every other main symbol.
std::vector<uint8_t> alternateLengths() {
  std::vector<uint8_t> lengths = vektest::uniformLengths();
  for (size_t i = 0; i < vektest::mainCount; i++) lengths[i] = i < 128 ? 8 : 10;
  return lengths;
}

// ---- Symbols

TEST_F(LzDecoderTest, LiteralsUpToTheEndCode) {
  LzStreamWriter writer;
  writer.uniformTables();
  writer.literals("Hello, packed world");
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 19), "Hello, packed world");
  EXPECT_EQ(written, 19u);
}

struct MatchCase {
  const char* name;
  std::function<void(LzStreamWriter&, LzModel&)> write;
  std::string expected;  // empty: the model's text
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) { return out << c.name; }

class LzMatchTest : public LzDecoderTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(LzMatchTest, DecodesAsSpelledOut) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  GetParam().write(writer, model);
  writer.endOfFile();
  std::string expected = GetParam().expected.empty() ? model.text : GetParam().expected;
  EXPECT_EQ(decode(writer.finish(), static_cast<int64_t>(expected.size())), expected);
}

const MatchCase matchCases[] = {
    {"DistanceOneLengthTenRepeatsTheLastByte",
     [](LzStreamWriter& w, LzModel&) {
       w.literals("ab");
       w.longMatch(10, 1);
     },
     "abbbbbbbbbbb"},
    {"RepeatBeforeAnyMatchCopiesNothing",
     [](LzStreamWriter& w, LzModel&) {
       w.literals("ab");
       w.main(258);
       w.literals("c");
     },
     "abc"},
    {"RepeatCopiesTheLastMatchAgain",
     [](LzStreamWriter& w, LzModel&) {
       w.literals("abcd");
       w.longMatch(3, 4);  // "abc"
       w.main(258);        // 3 more from 4 back: "dab"
     },
     "abcdabcdab"},
    {"ShortDistancesCopyTwoBytes",
     [](LzStreamWriter& w, LzModel& m) {
       std::string text = randomBytes(256, 7);
       w.literals(text);
       m.literals(text);
       // One distance in each of the eight slots, at both ends of the slot.
       for (uint32_t d : {1u, 4u, 5u, 8u, 9u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 192u, 193u, 256u}) {
         w.shortMatch(d);
         m.match(2, d);
       }
     },
     ""},
    {"EveryLengthSlot",
     [](LzStreamWriter& w, LzModel& m) {
       std::string text = randomBytes(300, 8);
       w.literals(text);
       m.literals(text);
       for (uint32_t length = 3; length <= 258; length += 5) {
         w.longMatch(length, 299);
         m.match(length, 299);
       }
       w.longMatch(258, 300);
       m.match(258, 300);
     },
     ""},
    {"OldDistancesMoveToTheFront",
     [](LzStreamWriter& w, LzModel& m) {
       w.literals("abcdefghij");
       m.literals("abcdefghij");
       w.longMatch(3, 10);  // distances: 10
       m.match(3, 10);
       w.shortMatch(3);  // 3 10
       m.match(2, 3);
       w.longMatch(4, 7);  // 7 3 10
       m.match(4, 7);
       w.oldDistanceMatch(2, 5);  // 10 7 3
       m.match(5, 10);
       w.oldDistanceMatch(1, 3);  // 7 10 3
       m.match(3, 7);
       w.oldDistanceMatch(0, 2);  // 7 10 3
       m.match(2, 7);
       w.oldDistanceMatch(2, 257);  // 3 7 10: the longest repeat length
       m.match(257, 3);
       w.main(258);  // the old-distance match again
       m.match(257, 3);
     },
     ""},
    {"FourDistancesAreRemembered",
     [](LzStreamWriter& w, LzModel& m) {
       std::string text = randomBytes(64, 9);
       w.literals(text);
       m.literals(text);
       for (uint32_t d : {11u, 22u, 33u, 44u, 55u}) {  // 11 falls off
         w.longMatch(3, d);
         m.match(3, d);
       }
       w.oldDistanceMatch(3, 4);  // the oldest kept: 22
       m.match(4, 22);
     },
     ""},
    {"ShortDistancesRepeatTheirPattern",
     [](LzStreamWriter& w, LzModel& m) {
       std::string text = randomBytes(16, 10);
       w.literals(text);
       m.literals(text);
       // Every distance below 9 at lengths around multiples of 8 and of
       // itself, so every way a pattern can be spread is checked.
       for (uint32_t d = 1; d <= 9; d++) {
         for (uint32_t length : {3u, 7u, 8u, 9u, 13u, 14u, 15u, 16u, 17u, 24u, 31u, 100u}) {
           w.longMatch(length, d);
           m.match(length, d);
           w.literal(static_cast<uint8_t>(d * 31 + length));  // a new pattern for the next match
           m.literals(std::string(1, static_cast<char>(d * 31 + length)));
         }
       }
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Symbols, LzMatchTest, ::testing::ValuesIn(matchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// The same length slot decodes one longer from distance 0x2000 and one more
// from 0x40000.
TEST_F(LzDecoderTest, LongDistancesLengthenTheMatch) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  std::string preamble = randomBytes(0x40000 + 64, 11);
  writer.literals(preamble);
  model.literals(preamble);
  const std::pair<uint32_t, uint32_t> cases[] = {{0x1FFF, 3}, {0x2000, 4}, {0x3FFFF, 4}, {0x40000, 5}};
  for (const auto& [distance, decodedLength] : cases) {
    writer.main(271);  // length slot 0: length 3 before the addition
    writer.distanceField(distance);
    model.match(decodedLength, distance);
  }
  writer.endOfFile();
  std::string decoded = decode(writer, model);
  EXPECT_EQ(decoded.size(), preamble.size() + 3 + 4 + 4 + 5);
  EXPECT_TRUE(decoded == model.text);
}

// Low-distance symbol 16 reuses the previous low value for itself and the
// next 15 distances, which send no low symbol; the 17th reads one again.
TEST_F(LzDecoderTest, LowDistanceRepeatCoversSixteenDistances) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  std::string preamble = randomBytes(4096, 12);
  writer.literals(preamble);
  model.literals(preamble);
  // Slot 12: base 64, 5 extra bits = 1 high bit and the low 4.
  auto slot12 = [&](uint32_t high) {
    writer.main(271);  // length 3
    writer.distance(12);
    writer.bits(high, 1);
  };
  slot12(1);
  writer.lowDistance(9);
  model.match(3, 64 + 1 + 16 + 9);
  slot12(0);
  writer.lowDistance(16);  // 9 again, and for the next 15
  model.match(3, 64 + 1 + 9);
  for (int i = 0; i < 15; i++) {
    slot12(i & 1);
    model.match(3, 64 + 1 + 16 * (i & 1) + 9);
  }
  slot12(1);
  writer.lowDistance(3);
  model.match(3, 64 + 1 + 16 + 3);
  writer.endOfFile();
  EXPECT_EQ(decode(writer, model), model.text);
}

TEST_F(LzDecoderTest, VersionThirtySixReadsTheSameStreamAndOthersNothing) {
  LzStreamWriter writer;
  writer.uniformTables();
  writer.literals("same syntax");
  writer.endOfFile();
  std::vector<uint8_t> packed = writer.finish();
  EXPECT_EQ(decode(packed, 11, false, 36), "same syntax");
  EXPECT_EQ(decode(packed, 11, false, 20), "");
  EXPECT_EQ(written, 0u);
}

// ---- Table headers

// A full reset zeroes the old lengths, so a first header that keeps them
// (bit 14) is read against zeros, whatever the previous file used.
TEST_F(LzDecoderTest, KeptLengthsAfterAFullResetAreZero) {
  LzStreamWriter first;
  first.tables(alternateLengths());
  first.literals("first file");
  first.endOfFile();
  EXPECT_EQ(decode(first.finish(), 10), "first file");

  LzStreamWriter second;  // its previous lengths are zeros
  second.uniformTables(/*keepOldLengths=*/true);
  second.literals("second file");
  second.endOfFile();
  EXPECT_EQ(decode(second.finish(), 11), "second file");
}

// A repeat code as the very first length repeats a length of 0.
TEST_F(LzDecoderTest, RepeatCodeAtTheFirstLengthRepeatsZero) {
  struct RepeatStart {
    uint32_t symbol, extra, extraBits, count;
  };
  for (RepeatStart start : {RepeatStart{16, 2, 3, 5}, RepeatStart{17, 0, 7, 11}}) {
    SCOPED_TRACE(start.symbol);
    LzStreamWriter writer;
    writer.headerStart(false);
    writer.preTable(std::vector<uint8_t>(20, 5));
    writer.preSymbol(start.symbol);
    writer.bits(start.extra, start.extraBits);
    std::vector<uint8_t> lengths = vektest::uniformLengths();
    for (uint32_t i = 0; i < start.count; i++) lengths[i] = 0;
    for (size_t i = start.count; i < vektest::lengthsCount; i++) writer.preSymbol(lengths[i]);
    writer.useTables(lengths);
    writer.literals("after a repeat");
    writer.endOfFile();
    EXPECT_EQ(decode(writer.finish(), 14), "after a repeat");
  }
}

// Pre-table entries: 15 then 0 is a length of 15; 15 then n is n + 2 zeros.
TEST_F(LzDecoderTest, PreTableEscapes) {
  LzStreamWriter writer;
  writer.headerStart(false);
  const uint32_t nibbles[] = {15, 1,  // symbols 0-2: three zeros
                              15, 0,  // symbol 3: length 15
                              4, 2, 2, 4, 4, 2,  // symbols 4-9
                              15, 8};  // symbols 10-19: ten zeros
  for (uint32_t nibble : nibbles) writer.bits(nibble, 4);
  writer.usePreTable({0, 0, 0, 15, 4, 2, 2, 4, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The uniform lengths 9, 6 and 5 are sent as changes from zero.
  std::vector<uint8_t> lengths = vektest::uniformLengths();
  for (uint8_t length : lengths) writer.preSymbol(length);
  writer.useTables(lengths);
  writer.literals("escaped");
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 7), "escaped");
}

// Run codes 16-19, including a run that would pass the 404th length.
TEST_F(LzDecoderTest, RunCodesFillLengths) {
  LzStreamWriter writer;
  writer.headerStart(false);
  writer.preTable(std::vector<uint8_t>(20, 5));
  std::vector<uint8_t> lengths(vektest::lengthsCount, 0);
  size_t next = 0;
  auto send = [&](uint8_t length) {
    writer.preSymbol(length);
    lengths[next++] = length;
  };
  writer.preSymbol(19);  // 11 + 21 zeros: bytes 0-31 have no code
  writer.bits(21, 7);
  next += 32;
  send(9);               // byte 32
  writer.preSymbol(17);  // 11 + 127 more of the previous length: 33-170
  writer.bits(127, 7);
  for (int i = 0; i < 138; i++) lengths[next++] = 9;
  writer.preSymbol(16);  // 3 + 7 more: 171-180
  writer.bits(7, 3);
  for (int i = 0; i < 10; i++) lengths[next++] = 9;
  while (next < vektest::mainCount) send(9);
  while (next < vektest::mainCount + vektest::distanceCount) send(6);
  writer.preSymbol(18);  // 3 + 0 zeros: low symbols 0-2 have no code
  writer.bits(0, 3);
  next += 3;
  while (next < vektest::mainCount + vektest::distanceCount + vektest::lowCount) send(5);
  for (int i = 0; i < 18; i++) send(5);
  writer.preSymbol(19);  // 11 + 127 zeros, cut at the 10 lengths left
  writer.bits(127, 7);
  writer.useTables(lengths);
  writer.literals("Run codes: OK");
  writer.longMatch(5, 13);
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 18), "Run codes: OKRun c");
}

// New tables in mid-file: symbol 256 and bit 15, a header sent as changes to
// the current lengths; the distance history carries on.
TEST_F(LzDecoderTest, NewTablesInMidFile) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  writer.literals("first part, ");
  model.literals("first part, ");
  writer.longMatch(4, 12);
  model.match(4, 12);
  writer.newTablesFollow();
  writer.tables(alternateLengths(), /*keepOldLengths=*/true);
  writer.literals("second part");
  model.literals("second part");
  writer.oldDistanceMatch(0, 6);
  model.match(6, 12);
  writer.endOfFile();
  EXPECT_EQ(decode(writer, model), model.text);
}

// ---- Window and write-out

// Past 4 MB the window wraps: a match whose destination crosses the end,
// and then one whose source does.
TEST_F(LzDecoderTest, MatchesAcrossTheWindowEnd) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  std::string block = randomBytes(65536, 13);
  writer.literals(block);
  model.literals(block);
  while (model.text.size() + 258 <= 0x3FFFF0) {
    writer.longMatch(258, 65536);
    model.match(258, 65536);
  }
  std::string filler = randomBytes(0x3FFFF0 - model.text.size(), 14);
  writer.literals(filler);
  model.literals(filler);
  writer.longMatch(100, 5000);  // writes 0x3FFFF0 - 0x400053
  model.match(100, 5000);
  writer.longMatch(200, 150);  // reads from 0x3FFFBE on, past the end and into its own output
  model.match(200, 150);
  writer.literals("end");
  model.literals("end");
  writer.endOfFile();
  std::string decoded = decode(writer, model);
  ASSERT_EQ(decoded.size(), model.text.size());
  EXPECT_TRUE(decoded == model.text);
}

// The longest match (260 bytes) starting exactly 260 bytes before the data
// not yet written must not run over it: the window is written out first.
TEST_F(LzDecoderTest, LongestMatchNeverOverrunsUnwrittenData) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  std::string block = randomBytes(0x40000 + 16, 15);
  writer.literals(block);
  model.literals(block);
  const size_t target = 0x400000 - 260;
  while (model.text.size() + 258 + 300 <= target) {
    writer.longMatch(258, 0x40000 + 16);
    model.match(258, 0x40000 + 16);
  }
  std::string filler = randomBytes(target - model.text.size(), 16);
  writer.literals(filler);
  model.literals(filler);
  writer.longMatch(260, 0x40000);  // ends exactly at the window's end
  model.match(260, 0x40000);
  writer.literals("tail");
  model.literals("tail");
  writer.endOfFile();
  std::string decoded = decode(writer, model);
  ASSERT_EQ(decoded.size(), model.text.size());
  EXPECT_TRUE(decoded == model.text);
}

// Distances within a few bytes of the whole window read the oldest bytes,
// the ones just ahead of the write position. A match copy that stored past
// its own end would replace them before such a match reads them, so each far
// match follows a near one, at lengths around the 8-byte copy steps, and the
// last ones cross the window's end.
class FarMatchTest : public LzDecoderTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(FarMatchTest, DecodesAsSpelledOut) {
  const uint32_t far = GetParam();
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  // Varied bytes up to `size`: random ones repeated at a period that no far
  // distance is a multiple of, then a few random ones.
  auto fillTo = [&](size_t size, uint32_t seed) {
    std::string block = randomBytes(65537, seed);
    writer.literals(block);
    model.literals(block);
    while (model.text.size() + 259 + 300 <= size) {
      writer.longMatch(259, 65537);
      model.match(259, 65537);
    }
    std::string rest = randomBytes(size - model.text.size(), seed + 1);
    writer.literals(rest);
    model.literals(rest);
  };
  fillTo(vek::lzWindowSize, 21);
  auto farMatches = [&] {
    for (uint32_t length : {5u, 6u, 7u, 8u, 9u, 12u, 13u, 16u, 17u, 19u, 100u, 260u}) {
      uint32_t nearLength = std::min(length, 258u);  // no lengthening below 0x2000
      writer.longMatch(nearLength, 1000);
      model.match(nearLength, 1000);
      writer.longMatch(length, far);
      model.match(length, far);
    }
    writer.oldDistanceMatch(0, 11);  // the far distance again, by repeat
    model.match(11, far);
    writer.main(258);  // the last length and distance: 11 from far
    model.match(11, far);
    writer.shortMatch(7);
    model.match(2, 7);
  };
  farMatches();
  fillTo(2 * vek::lzWindowSize - 200, 23);
  farMatches();  // crosses the window's end
  writer.literals("end");
  model.literals("end");
  writer.endOfFile();

  std::string decoded = decode(writer, model);
  ASSERT_EQ(decoded.size(), model.text.size());
  EXPECT_TRUE(decoded == model.text);
}

INSTANTIATE_TEST_SUITE_P(WindowEdge, FarMatchTest,
                         ::testing::Values(vek::lzWindowSize, vek::lzWindowSize - 1, vek::lzWindowSize - 2,
                                           vek::lzWindowSize - 3, vek::lzWindowSize - 4, vek::lzWindowSize - 5,
                                           vek::lzWindowSize - 6, vek::lzWindowSize - 7, vek::lzWindowSize - 8,
                                           vek::lzWindowSize - 100));

struct RandomStreamCase {
  const char* name;
  bool deepCodes;  // random codes up to 15 bits, else uniformLengths
  uint32_t seed;
  size_t outputSize;
};

std::ostream& operator<<(std::ostream& out, const RandomStreamCase& c) { return out << c.name; }

class RandomStreamTest : public LzDecoderTest, public ::testing::WithParamInterface<RandomStreamCase> {};

// Long runs of every kind of symbol at random, long enough to pass through
// many refills of the input buffer and (the largest) round the window, with
// distances up to the whole window: each byte must be what the symbols
// spell out.
TEST_P(RandomStreamTest, DecodesAsSpelledOut) {
  const RandomStreamCase& param = GetParam();
  std::mt19937 generator(param.seed);
  std::vector<uint8_t> lengths = vektest::uniformLengths();
  if (param.deepCodes) {
    lengths.clear();
    for (size_t count : {vektest::mainCount, vektest::distanceCount, vektest::lowCount, vektest::repeatCount}) {
      std::vector<uint8_t> code = randomCompleteLengths(generator, count);
      lengths.insert(lengths.end(), code.begin(), code.end());
    }
  }
  LzStreamWriter writer;
  LzModel model;
  writer.tables(lengths);
  // What the decoder remembers, kept here to know what 258 and 259-262 copy.
  uint32_t distances[4] = {};
  uint32_t lastDistance = 0, lastLength = 0;
  auto copied = [&](uint32_t length, uint32_t distance) {
    model.match(length, distance);
    lastLength = length;
    lastDistance = distance;
  };
  auto pushed = [&](uint32_t distance) {
    std::copy_backward(distances, distances + 3, distances + 4);
    distances[0] = distance;
  };
  auto below = [&](uint32_t limit) { return 1 + generator() % limit; };
  while (model.text.size() < param.outputSize) {
    uint32_t size = static_cast<uint32_t>(std::min<size_t>(model.text.size(), vek::lzWindowSize));
    uint32_t kind = generator() % 20;
    if (size < 300 || kind < 9) {
      uint8_t byte = static_cast<uint8_t>(generator());
      writer.literal(byte);
      model.literals(std::string(1, static_cast<char>(byte)));
    } else if (kind < 14) {
      uint32_t distance = kind < 11 ? below(9) : kind < 13 ? below(std::min(size, 5000u)) : below(size);
      uint32_t longer = (distance >= 0x2000 ? 1 : 0) + (distance >= 0x40000 ? 1 : 0);
      uint32_t length = 3 + longer + (generator() % 4 == 0 ? generator() % 256 : generator() % 12);
      writer.longMatch(length, distance);
      copied(length, distance);
      pushed(distance);
    } else if (kind < 16) {
      uint32_t distance = below(256);
      writer.shortMatch(distance);
      copied(2, distance);
      pushed(distance);
    } else if (kind < 19) {
      uint32_t k = generator() % 4;
      if (distances[k] == 0) continue;
      uint32_t distance = distances[k];
      std::copy_backward(distances, distances + k, distances + k + 1);
      distances[0] = distance;
      uint32_t length = 2 + generator() % 40;
      writer.oldDistanceMatch(k, length);
      copied(length, distance);
    } else {
      writer.main(258);
      if (lastLength != 0) copied(lastLength, lastDistance);
    }
  }
  writer.endOfFile();
  std::string decoded = decode(writer, model);
  ASSERT_EQ(decoded.size(), model.text.size());
  EXPECT_TRUE(decoded == model.text);
}

const RandomStreamCase randomStreams[] = {
    {"DeepCodes", true, 31, 300000},
    {"DeepCodesRoundTheWindow", true, 32, 6000000},
    {"UniformCodes", false, 33, 300000},
};

INSTANTIATE_TEST_SUITE_P(Symbols, RandomStreamTest, ::testing::ValuesIn(randomStreams),
                         [](const ::testing::TestParamInfo<RandomStreamCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(LzDecoderTest, OutputIsCutAtTheFileSize) {
  LzStreamWriter writer;
  writer.uniformTables();
  writer.literals("0123456789");
  for (int i = 0; i < 9; i++) writer.longMatch(10, 10);
  writer.endOfFile();
  std::vector<uint8_t> packed = writer.finish();

  EXPECT_EQ(decode(packed, 60), "012345678901234567890123456789012345678901234567890123456789");
  EXPECT_EQ(written, 60u);
  EXPECT_EQ(decode(packed, 0), "");
  EXPECT_EQ(written, 0u);
  // A size above what the stream holds: everything decoded is written.
  EXPECT_EQ(decode(packed, 150).size(), 100u);
}

// A stream far longer than its file stops at a write-out once the size is
// passed; nothing beyond the size reaches the output.
TEST_F(LzDecoderTest, LongStreamStopsAtTheFileSize) {
  LzStreamWriter writer;
  writer.uniformTables();
  std::string block = randomBytes(1000, 17);
  writer.literals(block);
  for (int i = 0; i < 40000; i++) writer.longMatch(258, 1000);
  writer.endOfFile();
  std::string decoded = decode(writer.finish(), 1000000);
  EXPECT_EQ(written, 1000000u);
  ASSERT_EQ(decoded.size(), 1000000u);
  for (size_t i = 0; i < decoded.size(); i += 997) ASSERT_EQ(decoded[i], block[i % 1000]) << i;
}

// ---- Solid files

// A solid file without a header of its own decodes with the previous file's
// tables, its window and its distances.
TEST_F(LzDecoderTest, SolidFileContinuesWithThePreviousTables) {
  LzStreamWriter writer;
  LzModel model;
  writer.tables(alternateLengths());
  writer.literals("shared beginning; ");
  model.literals("shared beginning; ");
  writer.longMatch(6, 18);
  model.match(6, 18);
  writer.endOfFile(/*newTablesNext=*/false);
  std::string first = model.text;
  EXPECT_EQ(decode(writer.finish(), static_cast<int64_t>(first.size())), first);

  writer.startNextFile();
  writer.literals("then: ");
  model.literals("then: ");
  writer.longMatch(16, static_cast<uint32_t>(model.text.size()));  // back into the first file
  model.match(16, static_cast<uint32_t>(model.text.size()));
  writer.oldDistanceMatch(1, 4);  // the first file's distance 18
  model.match(4, 18);
  writer.main(258);
  model.match(4, 18);
  writer.endOfFile();
  std::string second = model.text.substr(first.size());
  EXPECT_EQ(decode(writer.finish(), static_cast<int64_t>(second.size()), /*solid=*/true), second);
}

// After an end code with bit 14 the next solid file begins with a header;
// one that keeps old lengths builds on the previous file's.
TEST_F(LzDecoderTest, SolidFileAfterTheNewTablesBitReadsAHeader) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  writer.literals("one two ");
  model.literals("one two ");
  writer.endOfFile(/*newTablesNext=*/true);
  EXPECT_EQ(decode(writer.finish(), 8), "one two ");

  writer.startNextFile();
  writer.tables(alternateLengths(), /*keepOldLengths=*/true);
  writer.literals("three ");
  model.literals("three ");
  writer.longMatch(8, 14);  // "one two " from the first file
  model.match(8, 14);
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 14, /*solid=*/true), "three one two ");
}

// ---- Streams that end early

// A one-byte filter command for a new filter carries no bytecode: it is
// rejected, and the file ends there.
TEST_F(LzDecoderTest, FilterCommandEndsTheFile) {
  LzStreamWriter writer;
  writer.uniformTables();
  writer.literals("abc");
  writer.main(257);
  writer.bits(0, 8);
  writer.literals("def");
  writer.endOfFile();
  EXPECT_EQ(decode(writer.finish(), 6), "abc");
}

// A PPMd block header that continues a model (no bit 5) when there is none.
TEST_F(LzDecoderTest, PpmdBlockEndsTheFile) {
  std::vector<uint8_t> ppmdFirst = {0x80, 0x21, 0x00, 0x00, 0x00};
  EXPECT_EQ(decode(ppmdFirst, 10), "");

  LzStreamWriter writer;
  writer.uniformTables();
  writer.literals("abc");
  writer.newTablesFollow();
  writer.out.alignToByte();
  writer.bits(0x80, 8);  // bit 15: a PPMd block
  writer.bits(0x21, 8);
  EXPECT_EQ(decode(writer.finish(), 10), "abc");
}

// Random bytes, alone or behind a valid header, must end the file without
// reading outside the buffers and without writing past the file's size.
TEST_F(LzDecoderTest, GarbageEndsWithinTheFileSize) {
  std::mt19937 generator(2024);
  for (int round = 0; round < 300; round++) {
    std::vector<uint8_t> packed;
    if (round % 2 == 1) {
      LzStreamWriter writer;
      writer.tables(round % 4 == 1 ? vektest::uniformLengths() : alternateLengths());
      packed = writer.finish();
    }
    size_t count = generator() % 3000;
    for (size_t i = 0; i < count; i++) packed.push_back(static_cast<uint8_t>(generator()));
    int64_t size = generator() % 5000;
    decode(packed, size);
    ASSERT_LE(written, static_cast<uint64_t>(size)) << "round " << round;
  }
}

TEST_F(LzDecoderTest, TruncatedStreamEndsEarly) {
  LzStreamWriter writer;
  writer.uniformTables();
  std::string text = randomBytes(50000, 18);
  writer.literals(text);
  writer.endOfFile();
  std::vector<uint8_t> packed = writer.finish();
  packed.resize(packed.size() / 2);
  std::string decoded = decode(packed, static_cast<int64_t>(text.size()));
  EXPECT_LT(decoded.size(), text.size());
  // Everything up to the cut is right.
  size_t whole = packed.size() * 8 / 9 - 500;
  EXPECT_EQ(decoded.substr(0, whole), text.substr(0, whole));
}

// ---- Through the driver

TEST_F(LzExtractionTest, SolidArchiveDecodesEveryFileInOrder) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  writer.literals("alpha beta gamma\n");
  model.literals("alpha beta gamma\n");
  writer.endOfFile(false);
  std::vector<uint8_t> first = writer.finish();
  size_t firstSize = model.text.size();

  // Not selected ("__vek_" names never are), but decoded to keep the stream whole.
  writer.startNextFile();
  writer.literals("hidden ");
  model.literals("hidden ");
  writer.longMatch(11, 24);
  model.match(11, 24);
  writer.endOfFile(true);
  std::vector<uint8_t> hidden = writer.finish();
  std::string hiddenText = model.text.substr(firstSize);

  writer.startNextFile();
  writer.tables(alternateLengths(), true);
  writer.longMatch(30, static_cast<uint32_t>(model.text.size()));
  model.match(30, static_cast<uint32_t>(model.text.size()));
  writer.endOfFile();
  std::string thirdText = model.text.substr(firstSize + hiddenText.size());

  std::string path = writeArchive({packedEntry("first.txt", first, model.text.substr(0, firstSize)),
                                   packedEntry("__vek_hidden.txt", hidden, hiddenText, vek::fileSolid),
                                   packedEntry("third.txt", writer.finish(), thirdText, vek::fileSolid)},
                                  vek::mainSolid);
  EXPECT_EQ(extract(path), vek::codeSuccess);
  EXPECT_EQ(readWholeFile("first.txt"), "alpha beta gamma\n");
  EXPECT_EQ(readWholeFile("third.txt"), "alpha beta gamma\nhidden alpha ");
  EXPECT_FALSE(std::filesystem::exists("__vek_hidden.txt"));
  EXPECT_TRUE(prompts.errorLines().empty());
}

// Corrupt, truncated or not yet decodable streams end the file; the CRC
// check reports it and the next file is still extracted.
TEST_F(LzExtractionTest, StreamsEndingEarlyFailTheCrcCheck) {
  LzStreamWriter writer;
  writer.uniformTables();
  std::string text = randomBytes(4000, 19);
  writer.literals(text);
  writer.endOfFile();
  std::vector<uint8_t> whole = writer.finish();
  std::vector<uint8_t> truncated(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  std::vector<uint8_t> damaged = whole;
  damaged[2000] ^= 0x10;

  LzStreamWriter filter;
  filter.uniformTables();
  filter.literals("abc");
  filter.main(257);
  filter.bits(0, 8);

  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
    std::string content;
  };
  const Case cases[] = {{"truncated.bin", truncated, text},
                        {"damaged.bin", damaged, text},
                        {"ppmd.bin", {0x80, 0x21, 0x00, 0x00}, "never decoded"},
                        {"filter.bin", filter.finish(), "abcdef"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vek::resetErrorState();
    prompts.lines.clear();
    std::filesystem::remove("next.txt");
    std::string path = writeArchive({packedEntry(c.name, c.packed, c.content),
                                     vek::pack::storedFileFields("next.txt", Bytes{'o', 'k'})});
    EXPECT_EQ(extract(path), vek::codeCrc);
    EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{std::string("CRC failed in ") + c.name});
    EXPECT_FALSE(std::filesystem::exists(c.name));
    EXPECT_EQ(readWholeFile("next.txt"), "ok");
  }
}

// Encrypted packed data is read in whole 16-byte blocks across many refills
// of the input buffer.
TEST_F(LzExtractionTest, EncryptedPackedFileLongerThanTheInputBuffer) {
  LzStreamWriter writer;
  LzModel model;
  writer.uniformTables();
  std::string text = randomBytes(120000, 20);
  writer.literals(text.substr(0, 60000));
  model.literals(text.substr(0, 60000));
  writer.longMatch(258, 60000);
  model.match(258, 60000);
  writer.literals(text.substr(60258));
  model.literals(text.substr(60258));
  writer.endOfFile();
  std::vector<uint8_t> packed = writer.finish();
  text = model.text;

  for (uint8_t version : {uint8_t{29}, uint8_t{36}}) {
    SCOPED_TRACE(static_cast<int>(version));
    std::filesystem::remove("secret.bin");
    vek::resetErrorState();
    vek::pack::Salt salt = {1, 2, 3, 4, 5, 6, 7, 8};
    EntryFields entry = packedEntry("secret.bin", vek::pack::encryptData(packed, "pass word", &salt, version >= 36),
                                  text, vek::fileEncrypted);
    entry.unpVer = version;
    entry.salt = salt;
    prompts.passwordAnswer = "pass word";
    EXPECT_EQ(extract(writeArchive({entry})), vek::codeSuccess);
    EXPECT_TRUE(readWholeFile("secret.bin") == text);
  }
}

}  // namespace
