// Reading the header of a block: a PPMd block, or the code lengths of the
// four Huffman tables of an LZ block, sent through a 20-symbol pre-table
// with run codes and, when bit 14 asks for it, as changes to the lengths of
// the previous tables.
#include "unpack/lz_decoder.h"

#include <string.h>

#include "unpack/bit_buffer.h"

namespace vek {

namespace {

// Refill margins: the pre-table needs at most 21 bytes and one run code
// with its extra bits at most 3.
constexpr int32_t headerStartMargin = 25;
constexpr int32_t lengthSymbolMargin = 5;

// A run code at the very first length has no previous length: it repeats 0.
// Runs stop at the last length.
void fillRun(uint8_t* lengths, uint32_t* index, uint32_t count, uint8_t value) {
  uint32_t room = lzTableLengths - *index;
  if (count > room) count = room;
  memset(lengths + *index, value, count);
  *index += count;
}

}  // namespace

bool LzDecoder::readTables() {
  if (input.inPos > input.readEnd - headerStartMargin && !input.fillInput()) return false;
  input.alignToByte();
  uint32_t header = input.peek16();
  if ((header & 0x8000) != 0) return startPpmBlock();

  blockIsPpm = false;
  prevLowDistance = 0;
  lowDistanceRepeats = 0;
  // Bit 14 set: the lengths are sent as changes to the previous ones.
  if ((header & 0x4000) == 0) memset(oldLengths, 0, sizeof oldLengths);
  input.skipBits(2);

  // The lengths are read through a 64-bit buffer: one load serves several
  // fields. Its position goes back to the BitInput around every refill.
  BitBuffer bits;
  bits.start(input.buffer, input.inPos, input.inBit);

  // The pre-table: 4 bits per length, where 15 escapes to either a length
  // of 15 (next 4 bits 0) or a run of 2 + n zero lengths.
  uint8_t preLengths[lzPreTableSymbols];
  for (uint32_t i = 0; i < lzPreTableSymbols;) {
    bits.refill();
    uint32_t value = bits.readBits(4);
    if (value == 15) {
      uint32_t zeros = bits.readBits(4);
      if (zeros == 0) {
        preLengths[i++] = 15;
      } else {
        for (zeros += 2; zeros > 0 && i < lzPreTableSymbols; zeros--) preLengths[i++] = 0;
      }
    } else {
      preLengths[i++] = static_cast<uint8_t>(value);
    }
  }
  preTable.build(preLengths, lzPreTableSymbols);

  // The buffer's next load lies at most 8 bytes ahead of the next unread
  // byte, so only past this point can a refill of the input be due.
  const uint8_t* refillHint = input.buffer + input.readEnd - lengthSymbolMargin;
  uint8_t lengths[lzTableLengths];
  for (uint32_t i = 0; i < lzTableLengths;) {
    if (bits.next > refillHint && bits.bytePosition() > input.readEnd - lengthSymbolMargin) {
      input.inPos = bits.bytePosition();
      input.inBit = bits.bitInByte();
      if (!input.fillInput()) return false;
      bits.start(input.buffer, input.inPos, input.inBit);
      refillHint = input.buffer + input.readEnd - lengthSymbolMargin;
    }
    bits.refill();  // a symbol of at most 15 bits and 7 bits of count
    uint32_t symbol = preTable.decodeSymbol(&bits);
    if (symbol < 16) {
      lengths[i] = static_cast<uint8_t>((symbol + oldLengths[i]) & 15);
      i++;
    } else if (symbol < 18) {
      uint32_t count = symbol == 16 ? 3 + bits.readBits(3) : 11 + bits.readBits(7);
      fillRun(lengths, &i, count, i > 0 ? lengths[i - 1] : 0);
    } else {
      uint32_t count = symbol == 18 ? 3 + bits.readBits(3) : 11 + bits.readBits(7);
      fillRun(lengths, &i, count, 0);
    }
  }
  input.inPos = bits.bytePosition();
  input.inBit = bits.bitInByte();
  tablesRead = true;
  if (input.inPos > input.readEnd) return false;

  const uint8_t* next = lengths;
  mainTable.build(next, lzMainSymbols);
  next += lzMainSymbols;
  distanceTable.build(next, lzDistanceSymbols);
  next += lzDistanceSymbols;
  lowDistanceTable.build(next, lzLowDistanceSymbols);
  next += lzLowDistanceSymbols;
  repeatLengthTable.build(next, lzRepeatLengthSymbols);
  memcpy(oldLengths, lengths, sizeof oldLengths);
  return true;
}

}  // namespace vek
