// The PPMd encoder: block headers, control codes, and each symbol coded
// through the shared model: the first context's statistics, then escapes to
// shorter contexts until one holds the symbol.
#include "pack/ppm_encoder.h"

namespace vek::pack {

namespace {

constexpr uint8_t flagPpmBlock = 0x80;
constexpr uint8_t flagNewEscape = 0x40;
constexpr uint8_t flagNewModel = 0x20;

// Orders 2-16 are sent as order - 1; 19, 22, ..., 64 as 16 + (order - 19) / 3.
uint8_t orderCode(uint32_t order) {
  // Example: order 6 is sent as 5, order 22 as 17, and order 64 as 31. Every code fits the low
  // five bits, below the three flag bits.
  return static_cast<uint8_t>(order <= 16 ? order - 1 : 16 + (order - 19) / 3);
}

}  // namespace

bool ppmOrderIsCodable(uint32_t order) {
  if (order >= 2 && order <= 16) return true;
  // Above 16, an order must be 16 plus a multiple of 3 (19, 22, ...) and no more than ppmMaxOrder.
  // Only those orders have a code.
  return order > 16 && order <= vek::ppmMaxOrder && (order - 16) % 3 == 0;
}

bool PpmEncoder::startBlock(const PpmBlockStart& start) {
  uint8_t flags = flagPpmBlock;
  if (start.newModel) {
    // Every check comes before the first push_back, so a rejected header leaves the output
    // untouched.
    if (!ppmOrderIsCodable(start.order) || start.megabytes < ppmMinMegabytes || start.megabytes > ppmMaxMegabytes) {
      return false;
    }
    flags |= flagNewModel | orderCode(start.order);
  } else if (!model_.hasModel()) {
    return false;
  }
  if (start.newEscapeChar > 255) return false;
  if (start.newEscapeChar >= 0) flags |= flagNewEscape;

  out_->push_back(flags);
  // Memory is sent as megabytes - 1, so 1-256 fits one byte.
  if (start.newModel) out_->push_back(static_cast<uint8_t>(start.megabytes - 1));
  if (start.newEscapeChar >= 0) {
    // The new escape character applies from this block's first symbol on.
    escapeChar_ = static_cast<uint8_t>(start.newEscapeChar);
    out_->push_back(escapeChar_);
  }
  if (start.newModel) {
    // The allocator is started before the model that uses it.
    model_.alloc.startAllocator(start.megabytes);
    model_.startModel(start.order);
  }
  // Each block starts a fresh range coder interval: low 0, range the full 32 bits.
  low_ = 0;
  range_ = 0xFFFFFFFF;
  inBlock_ = true;
  return true;
}

bool PpmEncoder::literal(uint8_t byte) {
  if (!symbol(byte)) return false;
  // A data byte equal to the escape character is followed by code 1. Any other byte is a single
  // symbol.
  return byte != escapeChar_ || symbol(ppmCodeEscapeChar);
}

bool PpmEncoder::literals(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    if (!literal(data[i])) return false;
  }
  return true;
}

bool PpmEncoder::match(uint32_t distance, uint32_t length) {
  if (distance < ppmMinMatchDistance || distance > ppmMaxMatchDistance || length < ppmMinMatch ||
      length > ppmMaxMatch) {
    return false;
  }
  // Three bytes, highest first, carry distance - 2: distance 2 is sent as 0,0,0 and the largest as
  // FF,FF,FF. A fourth byte carries length - 32.
  uint32_t sent = distance - ppmMinMatchDistance;
  return symbol(escapeChar_) && symbol(ppmCodeMatch) && symbol(static_cast<uint8_t>(sent >> 16)) &&
         symbol(static_cast<uint8_t>(sent >> 8)) && symbol(static_cast<uint8_t>(sent)) &&
         symbol(static_cast<uint8_t>(length - ppmMinMatch));
}

bool PpmEncoder::run(uint32_t length) {
  if (length < ppmMinRun || length > ppmMaxRun) return false;
  // The length goes as one byte, length - 4.
  return symbol(escapeChar_) && symbol(ppmCodeRun) && symbol(static_cast<uint8_t>(length - ppmMinRun));
}

bool PpmEncoder::filterCommand(uint8_t flags, const std::vector<uint8_t>& bytes) {
  size_t size = bytes.size();
  if (size == 0 || size > 0xFFFF) return false;
  // The length: 1-6 in the low bits, 7-262 as one more byte, else two.
  uint8_t first = flags & 0xF8;
  std::vector<uint8_t> lengthBytes;
  if (size <= 6) {
    first |= static_cast<uint8_t>(size - 1);
  } else if (size <= 7 + 255) {
    first |= 6;
    lengthBytes.push_back(static_cast<uint8_t>(size - 7));
  } else {
    first |= 7;
    lengthBytes.push_back(static_cast<uint8_t>(size >> 8));
    lengthBytes.push_back(static_cast<uint8_t>(size));
  }
  if (!symbol(escapeChar_) || !symbol(ppmCodeFilter) || !symbol(first)) return false;
  for (uint8_t byte : lengthBytes) {
    if (!symbol(byte)) return false;
  }
  for (uint8_t byte : bytes) {
    if (!symbol(byte)) return false;
  }
  return true;
}

bool PpmEncoder::endBlock() { return finishBlock(ppmCodeEndOfBlock); }
bool PpmEncoder::endFile() { return finishBlock(ppmCodeEndOfFile); }

bool PpmEncoder::finishBlock(uint8_t code) {
  // Four bytes of low are flushed, so the decoder's read-ahead finds this block's own bytes.
  if (!symbol(escapeChar_) || !symbol(code)) return false;
  // The decoder reads 4 bytes ahead of the last byte shifted out.
  for (int i = 0; i < 4; i++) {
    out_->push_back(static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
  }
  inBlock_ = false;
  return true;
}

// ---- Range encoder

// The decoder never sees a carry: its normalisation keeps low + range at or
// below 2^32, so an interval inside the range never passes it either. The
// check guards that promise rather than propagating a carry.
bool PpmEncoder::encode(uint32_t lowCount, uint32_t highCount, uint32_t scale) {
  // The interval must be non-empty and lie within scale. A zero scale would divide by zero.
  if (scale == 0 || highCount <= lowCount || highCount > scale) return false;
  range_ /= scale;
  // A scale larger than the range leaves no room to code the interval.
  if (range_ == 0) return false;
  // low + range must stay at or below 2^32, so low never needs a carry.
  if (uint64_t{low_} + uint64_t{range_} * highCount > (uint64_t{1} << 32)) return false;
  low_ += range_ * lowCount;
  range_ *= highCount - lowCount;
  return true;
}

bool PpmEncoder::encodeBinary(uint32_t lowCount, uint32_t highCount) {
  if (highCount <= lowCount) return false;
  // A binary probability is out of 2^ppmBinShift, so the shift divides the range by that scale.
  range_ >>= vek::ppmBinShift;
  if (uint64_t{low_} + uint64_t{range_} * highCount > (uint64_t{1} << 32)) return false;
  low_ += range_ * lowCount;
  range_ *= highCount - lowCount;
  return true;
}

void PpmEncoder::normalize() {
  for (;;) {
    // While the top bytes of low and low + range agree, that byte is settled and goes out. If they
    // differ but range has fallen below ppmRangeBottom, range is cut so that low + range ends on
    // the next multiple of ppmRangeBottom, which lets a byte go out.
    if ((low_ ^ (low_ + range_)) >= vek::ppmRangeTop) {
      if (range_ >= vek::ppmRangeBottom) break;
      range_ = (0u - low_) & (vek::ppmRangeBottom - 1);
    }
    out_->push_back(static_cast<uint8_t>(low_ >> 24));
    range_ <<= 8;
    low_ <<= 8;
  }
}

// ---- One symbol

bool PpmEncoder::symbol(uint8_t value) {
  vek::PpmModel& m = model_;
  if (!inBlock_ || !m.validContext(m.minContext)) return false;
  uint32_t context = m.minContext;
  // A context with several states codes with their frequencies. A context with one state uses a
  // binary probability.
  if (m.numStats(context) != 1) {
    if (!m.validStats(context)) return false;
    uint32_t array = m.stats(context);
    uint32_t scale = m.summFreq(context);
    // The first state is coded as the interval from 0 to its frequency.
    if (m.symbol(array) == value) {
      if (!encode(0, m.freq(array), scale)) return false;
      m.firstHit(context, array);
    } else {
      // The decoder cannot leave the first state without a previous symbol.
      if (m.foundState == 0) return false;
      uint32_t lowCount = m.freq(array);
      uint32_t count = m.numStats(context);
      uint32_t hit = 0;
      // lowCount adds up the frequencies of the states before the symbol. The loop stops at the
      // first state that holds it.
      for (uint32_t i = 1; i < count && hit == 0; i++) {
        uint32_t state = array + i * vek::ppmStateSize;
        if (m.symbol(state) == value) {
          hit = state;
        } else {
          lowCount += m.freq(state);
        }
      }
      if (hit != 0) {
        if (!encode(lowCount, lowCount + m.freq(hit), scale)) return false;
        m.laterHit(context, hit);
      } else {
        // No state matched, so the escape takes the interval above all frequencies, up to scale.
        if (!encode(lowCount, scale, scale)) return false;
        m.firstMiss(context);
      }
    }
  } else {
    uint16_t* probability = m.binaryProbability(context);
    if (probability == nullptr) return false;
    uint32_t state = vek::PpmModel::oneState(context);
    uint32_t p = *probability;
    if (m.symbol(state) == value) {
      if (!encodeBinary(0, p)) return false;
      m.binaryHit(probability, state);
    } else {
      if (!encodeBinary(p, vek::ppmBinScale)) return false;
      m.binaryMiss(probability, state);
    }
  }

  // After an escape, the search moves to shorter contexts. It skips each context whose states are
  // all masked, and normalizes before every new interval.
  while (m.foundState == 0) {
    normalize();
    uint32_t steps = 0;
    do {
      m.orderFall++;
      m.minContext = m.suffix(m.minContext);
      // The step count stops the walk after 2 * ppmMaxOrder suffixes, even if contexts keep
      // repeating.
      if (!m.validContext(m.minContext) || ++steps > 2 * vek::ppmMaxOrder) return false;
    } while (m.numStats(m.minContext) == m.numMasked);
    context = m.minContext;
    if (!m.validStats(context) || m.numStats(context) <= m.numMasked) return false;
    uint32_t unmasked = m.numStats(context) - m.numMasked;
    uint32_t escapeFreq;
    vek::PpmSee* estimator = m.escapeEstimator(context, unmasked, &escapeFreq);
    if (estimator == nullptr) return false;
    uint32_t candidates[256];
    uint32_t total;
    if (m.unmaskedStates(context, unmasked, candidates, &total) != unmasked) return false;
    // The unmasked states take [0, total), and the escape takes [total, scale).
    uint32_t scale = escapeFreq + total;
    uint32_t lowCount = 0;
    uint32_t hit = 0;
    for (uint32_t i = 0; i < unmasked && hit == 0; i++) {
      if (m.symbol(candidates[i]) == value) {
        hit = candidates[i];
      } else {
        lowCount += m.freq(candidates[i]);
      }
    }
    if (hit != 0) {
      if (!encode(lowCount, lowCount + m.freq(hit), scale)) return false;
      m.escapedHit(estimator, context, hit);
    } else {
      if (!encode(total, scale, scale)) return false;
      // The masked states already hold escCount: marking every state
      // excludes just the ones that were still in play.
      m.maskContext(context);
      m.escapedMiss(estimator, context, scale);
    }
  }
  // Once the symbol has been coded, the model is updated, and settled bytes are written out.
  m.finishSymbol();
  normalize();
  return true;
}

}  // namespace vek::pack
