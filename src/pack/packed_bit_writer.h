// BitWriter: the packed data's bit order, most significant bit first, into
// a growing byte buffer. Completed bytes may be taken out at any time, so a
// long stream never has to sit in memory whole.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vek::pack {

class BitWriter {
 public:
  // The low count bits of value, highest first; count is 0 to 32.
  void putBits(uint32_t value, int count) {
    if (count == 0) return;
    accumulator_ = (accumulator_ << count) | (value & (count == 32 ? 0xFFFFFFFFu : (1u << count) - 1));
    held_ += count;
    if (held_ >= 32) spill();
  }
  // Zero bits up to the next byte boundary.
  void alignToByte();
  // Bits written since the writer was made (taken bytes included).
  uint64_t bitCount() const { return taken_ * 8 + bytes_.size() * 8 + static_cast<uint64_t>(held_); }
  bool aligned() const { return held_ % 8 == 0; }

  // The whole bytes written so far and not taken yet; whole bytes still in
  // the accumulator are moved out first.
  std::vector<uint8_t>& completedBytes();
  // Hands the completed bytes to the caller and forgets them.
  void takeCompleted(std::vector<uint8_t>* out);

 private:
  void spill();

  std::vector<uint8_t> bytes_;
  uint64_t accumulator_ = 0;  // the low held_ bits are pending
  int held_ = 0;
  uint64_t taken_ = 0;
};

}  // namespace vek::pack
