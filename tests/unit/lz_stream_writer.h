// Hand-made LZ streams for the decoder and comment tests: table headers and
// symbols written field by field through BitWriter, plus LzModel, the
// expected output of literals and matches computed the plain way (each match
// byte copied from `distance` bytes back).
//
// The writer keeps the codes of the tables it last announced, so a test
// writes symbols by number: main(65) is the code of literal 'A'. The slot
// tables below are typed from the format description, not taken from the
// decoder.
#pragma once

#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bit_writer.h"

namespace vektest {

constexpr size_t mainCount = 299, distanceCount = 60, lowCount = 17, repeatCount = 28, lengthsCount = 404;

struct SlotTable {
  std::vector<uint32_t> base;
  std::vector<uint32_t> bits;
  // The slot whose range holds value.
  size_t slotOf(uint32_t value) const {
    for (size_t slot = base.size(); slot-- > 0;) {
      if (value >= base[slot]) {
        if (value - base[slot] >= (1u << bits[slot])) throw std::logic_error("value beyond its slot");
        return slot;
      }
    }
    throw std::logic_error("no slot");
  }
};

inline const SlotTable& lengthSlots() {
  static const SlotTable table = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224},
      {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5}};
  return table;
}
inline const SlotTable& shortDistanceSlots() {
  static const SlotTable table = {{0, 4, 8, 16, 32, 64, 128, 192}, {2, 2, 3, 4, 5, 6, 6, 6}};
  return table;
}
inline const SlotTable& distanceSlots() {
  static const SlotTable table = [] {
    // 4 slots without extra bits, 2 each with 1..15 bits, 14 with 16, 12 with 18.
    SlotTable built;
    uint32_t base = 0;
    auto add = [&](uint32_t bits, int count) {
      for (int i = 0; i < count; i++) {
        built.base.push_back(base);
        built.bits.push_back(bits);
        base += 1u << bits;
      }
    };
    add(0, 4);
    for (uint32_t bits = 1; bits <= 15; bits++) add(bits, 2);
    add(16, 14);
    add(18, 12);
    return built;
  }();
  return table;
}

// Code lengths that give every symbol of each table a code of one size:
// main 9 bits, distance 6, low distance 5, repeat length 5. Symbol s of
// such a table has the code s.
inline std::vector<uint8_t> uniformLengths() {
  std::vector<uint8_t> lengths;
  lengths.insert(lengths.end(), mainCount, 9);
  lengths.insert(lengths.end(), distanceCount, 6);
  lengths.insert(lengths.end(), lowCount, 5);
  lengths.insert(lengths.end(), repeatCount, 5);
  return lengths;
}

class LzStreamWriter {
 public:
  // ---- Table headers
  // The first two bits at a byte boundary: 0 (an LZ block) and bit 14.
  void headerStart(bool keepOldLengths) {
    out.alignToByte();
    out.put(0, 1);
    out.put(keepOldLengths ? 1 : 0, 1);
    if (!keepOldLengths) previous_.assign(lengthsCount, 0);
  }
  // The 20 pre-table lengths, 4 bits each, with no escape.
  void preTable(const std::vector<uint8_t>& preLengths) {
    for (uint8_t length : preLengths) out.put(length, 4);
    usePreTable(preLengths);
  }
  // The codes of the pre-table, when a test writes the pre-table itself.
  void usePreTable(const std::vector<uint8_t>& preLengths) {
    preLengths_ = preLengths;
    preCodes_ = canonicalCodes(preLengths);
  }
  void preSymbol(uint32_t symbol) { put(preCodes_, preLengths_, symbol); }
  // The codes the following symbols are written with; they become the
  // previous lengths of the next header.
  void useTables(const std::vector<uint8_t>& lengths) {
    tables_ = lengths;
    auto part = [&](size_t from, size_t count) {
      return std::vector<uint8_t>(lengths.begin() + from, lengths.begin() + from + count);
    };
    mainLengths_ = part(0, mainCount);
    distanceLengths_ = part(mainCount, distanceCount);
    lowLengths_ = part(mainCount + distanceCount, lowCount);
    repeatLengths_ = part(mainCount + distanceCount + lowCount, repeatCount);
    mainCodes_ = canonicalCodes(mainLengths_);
    distanceCodes_ = canonicalCodes(distanceLengths_);
    lowCodes_ = canonicalCodes(lowLengths_);
    repeatCodes_ = canonicalCodes(repeatLengths_);
    previous_ = lengths;
  }
  // A whole header: every length sent as pre-table symbol 0-15, the change
  // from the previous length (all zero without keepOldLengths). The
  // pre-table gives all 20 symbols 5-bit codes.
  void tables(const std::vector<uint8_t>& lengths, bool keepOldLengths = false) {
    headerStart(keepOldLengths);
    preTable(std::vector<uint8_t>(20, 5));
    for (size_t i = 0; i < lengthsCount; i++) preSymbol((lengths[i] - previous_[i]) & 15);
    useTables(lengths);
  }
  void uniformTables(bool keepOldLengths = false) { tables(uniformLengths(), keepOldLengths); }

  // ---- Symbols
  void main(uint32_t symbol) { put(mainCodes_, mainLengths_, symbol); }
  void distance(uint32_t symbol) { put(distanceCodes_, distanceLengths_, symbol); }
  void lowDistance(uint32_t symbol) { put(lowCodes_, lowLengths_, symbol); }
  void repeatLength(uint32_t symbol) { put(repeatCodes_, repeatLengths_, symbol); }
  void bits(uint32_t value, unsigned count) { out.put(value, count); }

  void literal(uint8_t byte) { main(byte); }
  void literals(const std::string& text) {
    for (char c : text) literal(static_cast<uint8_t>(c));
  }
  // Symbol 256 and "0": the file ends; then bit 14, new tables for the next solid file.
  void endOfFile(bool newTablesNext = false) {
    main(256);
    bits(0, 1);
    bits(newTablesNext ? 1 : 0, 1);
  }
  // Symbol 256 and "1": a table header follows in the same file.
  void newTablesFollow() {
    main(256);
    bits(1, 1);
  }
  // Symbols 271-298: `length` is the length decoded, after the additions for
  // distances of 0x2000 and 0x40000 or more; the low 4 bits of slots 10 and
  // up are sent as low-distance symbols.
  void longMatch(uint32_t length, uint32_t matchDistance) {
    uint32_t sent = length - (matchDistance >= 0x2000 ? 1 : 0) - (matchDistance >= 0x40000 ? 1 : 0);
    lengthField(271, sent - 3);
    distanceField(matchDistance);
  }
  // The distance part of symbols 271-298: slot symbol, extra bits, low symbol.
  void distanceField(uint32_t matchDistance) {
    uint32_t value = matchDistance - 1;
    size_t slot = distanceSlots().slotOf(value);
    distance(static_cast<uint32_t>(slot));
    uint32_t extra = value - distanceSlots().base[slot];
    uint32_t bitCount = distanceSlots().bits[slot];
    if (slot < 10) {
      bits(extra, bitCount);
    } else {
      if (bitCount > 4) bits(extra >> 4, bitCount - 4);
      lowDistance(extra & 15);
    }
  }
  // Symbols 263-270: a length-2 match.
  void shortMatch(uint32_t matchDistance) {
    uint32_t value = matchDistance - 1;
    size_t slot = shortDistanceSlots().slotOf(value);
    main(263 + static_cast<uint32_t>(slot));
    bits(value - shortDistanceSlots().base[slot], shortDistanceSlots().bits[slot]);
  }
  // Symbols 259-262: old distance k with a length from the repeat-length table.
  void oldDistanceMatch(uint32_t k, uint32_t length) {
    main(259 + k);
    size_t slot = lengthSlots().slotOf(length - 2);
    repeatLength(static_cast<uint32_t>(slot));
    bits(length - 2 - lengthSlots().base[slot], lengthSlots().bits[slot]);
  }
  // The length slot symbol (first + slot) and its extra bits for value.
  void lengthField(uint32_t first, uint32_t value) {
    size_t slot = lengthSlots().slotOf(value);
    main(first + static_cast<uint32_t>(slot));
    bits(value - lengthSlots().base[slot], lengthSlots().bits[slot]);
  }

  // Bytes of a block coded elsewhere (a PPMd block), at the next byte
  // boundary. Symbol 256 with bit 15 (newTablesFollow) announces it.
  void rawBytes(const std::vector<uint8_t>& bytes) {
    out.alignToByte();
    for (uint8_t byte : bytes) out.put(byte, 8);
  }

  // The next file of a solid stream: new bytes, the same tables.
  void startNextFile() { out = BitWriter(); }

  std::vector<uint8_t> finish() {
    out.alignToByte();
    return out.bytes();
  }

  BitWriter out;

 private:
  void put(const std::vector<uint32_t>& codes, const std::vector<uint8_t>& lengths, uint32_t symbol) {
    if (symbol >= lengths.size() || lengths[symbol] == 0) throw std::logic_error("symbol without a code");
    out.put(codes[symbol], lengths[symbol]);
  }

  std::vector<uint8_t> previous_ = std::vector<uint8_t>(lengthsCount, 0);
  std::vector<uint8_t> tables_;
  std::vector<uint8_t> preLengths_;
  std::vector<uint32_t> preCodes_;
  std::vector<uint8_t> mainLengths_, distanceLengths_, lowLengths_, repeatLengths_;
  std::vector<uint32_t> mainCodes_, distanceCodes_, lowCodes_, repeatCodes_;
};

// The expected output of a stream: literals appended, matches copied byte by
// byte from `distance` back (a distance below the length repeats the pattern).
struct LzModel {
  std::string text;
  void literals(const std::string& more) { text += more; }
  void match(uint32_t length, uint32_t distance) {
    for (uint32_t i = 0; i < length; i++) text.push_back(text[text.size() - distance]);
  }
};

}  // namespace vektest
