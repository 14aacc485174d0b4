// BitInput: the bit reader of the packed data, and of the byte strings that
// filter commands carry.
//
// Contract:
// - Bit order: bits are taken most significant bit first. (inPos, inBit) is
//   the next unread bit: byte inPos of the buffer, bit inBit counted from the
//   byte's top bit.
// - peek16 returns the next 16 bits without consuming them; it always reads
//   whole bytes at inPos onward, so it needs bytes past the data: the buffer
//   has bitInputSlack bytes behind its 32 KB, zeroed at creation.
// - Refill invariant (the decoder's side): while inPos is not above readTop
//   (readEnd - 30) a whole symbol with all its extra bits can be read without
//   looking at the data's end. Above it, the decoder calls fillInput before
//   the next symbol. Once the stream has ended readTop is readEnd itself:
//   no refill can bring more, and the check only has to see inPos pass it.
// - Past the end: fillInput fails only when inPos has passed readEnd or the
//   stream reports a failure. Until then bytes between readEnd and the
//   buffer's end are read as they stand (data of an earlier fill, or zeros),
//   so a truncated stream decodes some garbage and then ends: every symbol
//   consumes at least one bit, so inPos always passes readEnd in the end.
#pragma once

#include <stdint.h>

namespace vek {

class PackedStream;

constexpr int32_t bitInputSize = 0x8000;
// Margin behind the data for reads past readEnd: a peek reads 4 bytes and
// the symbol loop's BitBuffer 8 bytes up to 8 ahead of the next unread
// byte, and a table header or a match may read up to about 25 bytes past
// readEnd before the next refill check stops it.
constexpr int32_t bitInputSlack = 64;

class BitInput {
 public:
  BitInput() = default;
  ~BitInput() { destroyBuffer(); }
  BitInput(const BitInput&) = delete;
  BitInput& operator=(const BitInput&) = delete;

  // Allocates the zeroed buffer once (the memory error when that fails).
  void createBuffer();
  void destroyBuffer();
  // The stream fillInput reads from (null for a reader of fixed bytes).
  void setSource(PackedStream* stream) { source = stream; }
  // Forgets the buffered data: position 0, nothing valid.
  void resetInput() {
    inPos = 0;
    inBit = 0;
    readEnd = 0;
    readTop = 0;
    sourceEnded = false;
  }

  uint32_t peek16() const {
    const uint8_t* at = buffer + inPos;
    uint32_t bits = static_cast<uint32_t>(at[0]) << 16 | static_cast<uint32_t>(at[1]) << 8 | at[2];
    return (bits >> (8 - inBit)) & 0xFFFF;
  }
  void skipBits(uint32_t count) {
    count += inBit;
    inPos += static_cast<int32_t>(count >> 3);
    inBit = count & 7;
  }
  // count: 1 to 16.
  uint32_t readBits(uint32_t count) {
    uint32_t value = peek16() >> (16 - count);
    skipBits(count);
    return value;
  }
  void alignToByte() {
    if (inBit != 0) {
      inPos++;
      inBit = 0;
    }
  }

  // Keeps the unread bytes and reads more behind them: whole multiples of 16
  // bytes, so encrypted data is deciphered in whole blocks. False when inPos
  // has passed readEnd or the stream failed; reaching the end of the data is
  // not a failure.
  bool fillInput();

  uint8_t* buffer = nullptr;  // bitInputSize + bitInputSlack bytes
  int32_t inPos = 0;
  uint32_t inBit = 0;
  int32_t readEnd = 0;  // valid bytes in buffer
  int32_t readTop = 0;  // readEnd - 30 (readEnd once the stream ended): above it, refill first
  // The stream gave nothing when asked for more: the file's packed data is
  // all in the buffer, and later refills do not ask again. Near the data's
  // end a refill is due before every symbol, and each question would cost
  // a read, a progress report and a message pump for nothing.
  bool sourceEnded = false;
  PackedStream* source = nullptr;
};

}  // namespace vek
