// FilterBits: the bit reader of the byte strings a filter command carries
// (the command itself and the bytecode inside it), and readFilterNumber, the
// variable-length number of those strings.
//
// Contract: bits are taken most significant bit first, like the packed data.
// The reader never looks outside its bytes: bits past the end read as zeros
// and move the position on, so overran() tells a reader that consumed more
// than the string holds. Archive content decides how much is read, so this is
// the one place that keeps those reads inside the buffer.
#pragma once

#include <stdint.h>

namespace vek {

class FilterBits {
 public:
  FilterBits(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}

  uint32_t peek16() const {
    uint32_t byteIndex = bitPos_ >> 3;
    uint32_t bits = byteAt(byteIndex) << 16 | byteAt(byteIndex + 1) << 8 | byteAt(byteIndex + 2);
    return (bits >> (8 - (bitPos_ & 7))) & 0xFFFF;
  }
  void skipBits(uint32_t count) { bitPos_ += count; }
  // count: 1 to 16.
  uint32_t readBits(uint32_t count) {
    uint32_t value = peek16() >> (16 - count);
    skipBits(count);
    return value;
  }
  // The byte holding the next unread bit.
  uint32_t bytePos() const { return bitPos_ >> 3; }
  uint32_t length() const { return length_; }
  bool overran() const { return bitPos_ > length_ * 8; }

 private:
  uint32_t byteAt(uint32_t index) const { return index < length_ ? data_[index] : 0; }

  const uint8_t* data_;
  uint32_t length_;
  // Commands are at most 64 KB, so the bit position never nears 2^32 even
  // after the longest run of reads past the end.
  uint32_t bitPos_ = 0;
};

// One number in the variable-length encoding of filter commands, chosen by
// the top two bits of the next 16:
//   00 + 4 bits                     the 4-bit value
//   01 + 8 bits, top 4 not all zero  the 8-bit value
//   01 + 0000 + 8 bits               0xFFFFFF00 | the 8 bits (-256 to -1)
//   10 + 16 bits                     the 16-bit value
//   11 + 32 bits                     the 32-bit value, high half first
inline uint32_t readFilterNumber(FilterBits& bits) {
  uint32_t peek = bits.peek16();
  switch (peek >> 14) {
    case 0:
      bits.skipBits(6);
      return (peek >> 10) & 0xF;
    case 1:
      if ((peek & 0x3C00) == 0) {
        bits.skipBits(14);
        return 0xFFFFFF00u | ((peek >> 2) & 0xFF);
      }
      bits.skipBits(10);
      return (peek >> 6) & 0xFF;
    case 2:
      bits.skipBits(2);
      return bits.readBits(16);
    default: {
      bits.skipBits(2);
      uint32_t high = bits.readBits(16);
      return high << 16 | bits.readBits(16);
    }
  }
}

}  // namespace vek
