// The Audio filter's predictor for one channel: the next sample is guessed
// from the previous one and its last three deltas, with three weights that
// every 32 samples move one step towards whichever small change would have
// guessed best. The extractor's native filter and the packer's forward
// transform step the same predictor, so the two cannot drift apart.
#pragma once

#include <stdint.h>

namespace vek {

class AudioPredictor {
 public:
  // The sample expected next.
  uint8_t predict() {
    d3_ = d2_;
    d2_ = previousDelta_ - d1_;
    d1_ = previousDelta_;
    const int32_t guess = 8 * static_cast<int32_t>(previous_) + k1_ * d1_ + k2_ * d2_ + k3_ * d3_;
    return static_cast<uint8_t>(static_cast<uint32_t>(guess) >> 3);
  }

  // After predict(): the sample that came and the residue stored for it
  // (the prediction minus the sample).
  void update(uint8_t sample, uint8_t residue) {
    previousDelta_ = static_cast<int8_t>(sample - previous_);
    previous_ = sample;

    const int32_t d = static_cast<int8_t>(residue) * 8;
    sums_[0] += absolute(d);
    sums_[1] += absolute(d - d1_);
    sums_[2] += absolute(d + d1_);
    sums_[3] += absolute(d - d2_);
    sums_[4] += absolute(d + d2_);
    sums_[5] += absolute(d - d3_);
    sums_[6] += absolute(d + d3_);
    if ((count_++ & 0x1F) != 0) return;

    uint32_t smallest = 0;
    for (uint32_t k = 1; k < 7; k++) {
      if (sums_[k] < sums_[smallest]) smallest = k;
    }
    for (uint32_t& sum : sums_) sum = 0;
    switch (smallest) {
      case 1: if (k1_ >= -16) k1_--; break;
      case 2: if (k1_ < 16) k1_++; break;
      case 3: if (k2_ >= -16) k2_--; break;
      case 4: if (k2_ < 16) k2_++; break;
      case 5: if (k3_ >= -16) k3_--; break;
      case 6: if (k3_ < 16) k3_++; break;
      default: break;
    }
  }

 private:
  static uint32_t absolute(int32_t value) { return static_cast<uint32_t>(value < 0 ? -value : value); }

  uint32_t previous_ = 0;
  int32_t previousDelta_ = 0;
  int32_t d1_ = 0, d2_ = 0, d3_ = 0;
  int32_t k1_ = 0, k2_ = 0, k3_ = 0;
  uint32_t sums_[7] = {};
  uint32_t count_ = 0;
};

}  // namespace vek
