// The MSB-first bit writer.
#include "pack/packed_bit_writer.h"

namespace vek::pack {

// Shifts whole bytes out of the top of the held bits until fewer than 8 remain. The mask then
// clears the emitted bits, so later left shifts never bring them back.
void BitWriter::spill() {
  while (held_ >= 8) {
    held_ -= 8;
    bytes_.push_back(static_cast<uint8_t>(accumulator_ >> held_));
  }
  accumulator_ &= (uint64_t{1} << held_) - 1;
}

void BitWriter::alignToByte() {
  // With 11 bits held, this pads 5 zero bits to make 16, and spill then writes both bytes.
  if (held_ % 8 != 0) putBits(0, 8 - held_ % 8);
  spill();
}

std::vector<uint8_t>& BitWriter::completedBytes() {
  spill();
  return bytes_;
}

void BitWriter::takeCompleted(std::vector<uint8_t>* out) {
  spill();
  taken_ += bytes_.size();
  out->insert(out->end(), bytes_.begin(), bytes_.end());
  bytes_.clear();
}

}  // namespace vek::pack
