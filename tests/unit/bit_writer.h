// A tiny MSB-first bit writer for hand-made packed streams, and the canonical
// Huffman codes of a set of code lengths, derived the textbook way (first
// code of each length = (first code of the previous length + its count) * 2)
// so that tests do not lean on the decoder's own table builder.
#pragma once

#include <stdint.h>

#include <vector>

namespace vektest {

class BitWriter {
 public:
  // The low count bits of value, most significant first.
  void put(uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) putBit((value >> i) & 1);
  }
  void putBit(uint32_t bit) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if (bit != 0) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ % 8));
    bitCount_++;
  }
  void alignToByte() {
    while (bitCount_ % 8 != 0) putBit(0);
  }
  size_t bitCount() const { return bitCount_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

// codes[s] is the code of symbol s (lengths[s] bits; unused when the length is 0).
inline std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t count[16] = {};
  for (uint8_t length : lengths) count[length & 15]++;
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int length = 1; length < 16; length++) {
    code = (code + count[length - 1]) << 1;
    next[length] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t symbol = 0; symbol < lengths.size(); symbol++) {
    uint8_t length = lengths[symbol] & 15;
    if (length != 0) codes[symbol] = next[length]++;
  }
  return codes;
}

}  // namespace vektest
