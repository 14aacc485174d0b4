// HuffmanTable: a canonical Huffman code rebuilt from its code lengths, and
// the decoding of one symbol from a BitInput.
//
// The code is described the canonical way: limit[L] is the left-justified
// 16-bit bound below which every code of length L or less lies, start[L] the
// index in symbols of the first symbol of length L, and symbols lists the
// symbols by length, then by value. Decoding compares the next 16 bits with
// the limits. Any set of lengths is accepted, complete or not: an index that
// falls outside the table yields symbols[0], and a slot no symbol filled
// holds 0, so damaged tables decode to defined (wrong) symbols.
//
// The quick table answers the common case in one lookup: for every value of
// the next quickWidth bits it holds the length and symbol that the limit walk
// gives, when that length is at most quickWidth (0 otherwise), so both paths
// yield the same symbols. quickWidth is huffmanQuickBits, or the longest
// code length when that is shorter: a small code (the pre-table, the low
// distances, a short file's tables) then fills only the entries it needs,
// which makes rebuilding tables cheap for small files.
#pragma once

#include <stdint.h>

#include "unpack/bit_buffer.h"
#include "unpack/bit_input.h"

namespace vek {

constexpr uint32_t huffmanMaxSymbols = 299;  // the main alphabet is the largest
constexpr uint32_t huffmanMaxLength = 15;
constexpr uint32_t huffmanQuickBits = 10;

class HuffmanTable {
 public:
  // Builds the table from count lengths (each taken modulo 16; 0: the symbol
  // is absent). False, with the table left as it was, when count is 0 or
  // above huffmanMaxSymbols.
  bool build(const uint8_t* lengths, uint32_t count);

  // The next symbol; consumes its code. Reader: a BitInput, or a local copy
  // of its position with the same peek16 and skipBits.
  template <typename Reader>
  uint32_t decodeSymbol(Reader* input) const {
    uint32_t value = input->peek16() & 0xFFFE;
    QuickEntry entry = quick[value >> (16 - quickWidth)];
    if (entry.length != 0) {
      input->skipBits(entry.length);
      return entry.symbol;
    }
    uint32_t length = codeLength(value);
    input->skipBits(length);
    return symbolOf(value, length);
  }
  // The same from a BitBuffer holding at least 15 bits.
  uint32_t decodeSymbol(BitBuffer* input) const {
    QuickEntry entry = quick[input->peek(quickWidth)];
    if (entry.length != 0) {
      input->consume(entry.length);
      return entry.symbol;
    }
    return decodeLongCode(input);
  }
  // A code longer than quickWidth (or a value no code covers): the limit walk.
  uint32_t decodeLongCode(BitBuffer* input) const {
    uint32_t value = input->peek(16) & 0xFFFE;
    uint32_t length = codeLength(value);
    input->consume(length);
    return symbolOf(value, length);
  }

  // The limit walk alone (for a 16-bit value whose lowest bit is clear): the
  // code length, and the symbol of a value whose code has that length.
  uint32_t codeLength(uint32_t value) const {
    uint32_t length = 1;
    while (length < huffmanMaxLength && value >= limit[length]) length++;
    return length;
  }
  uint32_t symbolOf(uint32_t value, uint32_t length) const {
    uint32_t index = start[length] + ((value - limit[length - 1]) >> (16 - length));
    if (index >= symbolCount) index = 0;
    return symbols[index];
  }

  struct QuickEntry {
    uint16_t symbol;
    uint8_t length;  // 0: the code is longer than huffmanQuickBits
    uint8_t unused;
  };

  uint32_t symbolCount = 0;
  uint32_t quickWidth = 1;  // bits indexing quick: 1 to huffmanQuickBits
  uint32_t limit[16] = {};
  uint32_t start[16] = {};
  uint16_t symbols[huffmanMaxSymbols] = {};
  QuickEntry quick[1u << huffmanQuickBits] = {};
};

static_assert(huffmanMaxSymbols <= 0xFFFF, "a quick entry holds a symbol in 16 bits");
static_assert(huffmanQuickBits <= huffmanMaxLength && huffmanMaxLength < 16,
              "codes are read from a 16-bit peek");
static_assert(sizeof(HuffmanTable::QuickEntry) == 4, "quick entries stay packed");

}  // namespace vek
