// Decoding PPMd blocks: the block header, the carry-less range decoder, and
// decodePpmChar, which finds each byte in the current context or escapes to
// shorter ones until a context holds it.
//
// Bytes come straight from the LZ decoder's input buffer. Past the end of
// the packed data they read as zeros or stale buffer bytes; the LZ symbol
// loop then notices that its position passed the data and ends the file.
#include <string.h>

#include "unpack/bit_input.h"
#include "unpack/ppm_model.h"

namespace vek {

namespace {

// Block header flags.
constexpr uint32_t flagNewModel = 0x20;   // order and memory follow: a new model
constexpr uint32_t flagNewEscape = 0x40;  // a new escape character follows
constexpr uint32_t orderBits = 0x1F;

// Order codes 0-15 are orders 1-16; 16-31 are 19, 22, ... 64.
uint32_t orderOfCode(uint32_t code) {
  uint32_t order = code + 1;
  return order > 16 ? 16 + 3 * (order - 16) : order;
}

}  // namespace

uint8_t PpmModel::nextByte() {
  if (input->inPos > input->readTop) input->fillInput();
  int32_t at = input->inPos++;
  // Past a failed refill the position keeps moving (so the symbol loop
  // sees that the data ended) but nothing beyond the buffer is read.
  return at >= 0 && at < bitInputSize + bitInputSlack ? input->buffer[at] : 0;
}

void PpmModel::freeModel() {
  alloc.stopAllocator();
  minContext = maxContext = foundState = 0;
}

bool PpmModel::startPpmBlock(BitInput* source, int32_t* escapeChar) {
  input = source;
  uint32_t flags = nextByte();
  uint32_t megabytes = 0;
  if ((flags & flagNewModel) != 0) {
    megabytes = nextByte() + 1u;
  } else if (!alloc.holdsMemory()) {
    return false;
  }
  if ((flags & flagNewEscape) != 0) *escapeChar = nextByte();

  low = 0;
  range = 0xFFFFFFFF;
  code = 0;
  for (int i = 0; i < 4; i++) code = code << 8 | nextByte();

  if ((flags & flagNewModel) != 0) {
    uint32_t order = orderOfCode(flags & orderBits);
    if (order == 1) {
      freeModel();
      return false;
    }
    alloc.startAllocator(megabytes);
    startModel(order);
  }
  return minContext != 0;
}

// ---- Range decoder

// The count of the current interval in units of interval.scale; a value at
// or beyond the scale is damage (as is a scale too large for the range).
uint32_t PpmModel::currentCount() {
  if (interval.scale == 0) return UINT32_MAX;
  range /= interval.scale;
  if (range == 0) return UINT32_MAX;
  return (code - low) / range;
}

// Narrows the range to the interval; false for an empty one, which only
// damaged statistics produce.
bool PpmModel::consume() {
  if (interval.highCount <= interval.lowCount) return false;
  low += range * interval.lowCount;
  range *= interval.highCount - interval.lowCount;
  return true;
}

// Shifts in bytes while the top byte of the range is settled, or while the
// range is too small; a small range that straddles a top-byte boundary is
// cut to the part below the next multiple of 2^15 (which is what makes the
// coder carry-less). Most symbols leave nothing to shift, so that test is
// inlined and the loop is not.
inline void PpmModel::normalize() {
  if ((low ^ (low + range)) >= ppmRangeTop && range >= ppmRangeBottom) return;
  shiftInBytes();
}

void PpmModel::shiftInBytes() {
  for (;;) {
    if ((low ^ (low + range)) >= ppmRangeTop) {
      if (range >= ppmRangeBottom) break;
      range = (0u - low) & (ppmRangeBottom - 1);
    }
    code = code << 8 | nextByte();
    range <<= 8;
    low <<= 8;
  }
}

// ---- Symbols

bool PpmModel::decodeBinary() {
  uint16_t* probability = binaryProbability(minContext);
  if (probability == nullptr) return false;
  uint32_t state = oneState(minContext);
  range >>= ppmBinShift;
  uint32_t p = *probability;
  // (code - low) / range < p, without the division.
  if (code - low < uint64_t{p} * range) {
    interval = {0, p, ppmBinScale};
    binaryHit(probability, state);
  } else {
    interval = {p, ppmBinScale, ppmBinScale};
    binaryMiss(probability, state);
  }
  return true;
}

bool PpmModel::decodeFirst() {
  uint32_t context = minContext;
  uint32_t array = stats(context);
  interval.scale = summFreq(context);
  uint32_t count = currentCount();
  if (count >= interval.scale) return false;
  uint32_t high = freq(array);
  if (count < high) {
    interval.lowCount = 0;
    interval.highCount = high;
    firstHit(context, array);
    return true;
  }
  if (foundState == 0) return false;
  // validStats has checked that the whole array lies inside the block.
  const uint8_t* first = alloc.base + array;
  const uint8_t* end = first + numStats(context) * ppmStateSize;
  for (const uint8_t* s = first + ppmStateSize; s != end; s += ppmStateSize) {
    high += s[1];
    if (high > count) {
      interval.lowCount = high - s[1];
      interval.highCount = high;
      laterHit(context, array + static_cast<uint32_t>(s - first));
      return true;
    }
  }
  interval.lowCount = high;
  interval.highCount = interval.scale;
  firstMiss(context);
  return true;
}

bool PpmModel::decodeEscaped() {
  uint32_t context = minContext;
  uint32_t states = numStats(context);
  if (states <= numMasked) return false;
  uint32_t unmasked = states - numMasked;
  uint32_t escapeFreq;
  PpmSee* estimator = escapeEstimator(context, unmasked, &escapeFreq);
  if (estimator == nullptr) return false;
  // The states still in play are the ones not marked with escCount. One
  // pass over the whole array sums their frequencies and keeps a pointer to
  // each, so that a hit walks only those. validStats has checked that all
  // the states lie inside the block.
  uint32_t array = stats(context);
  const uint8_t* first = alloc.base + array;
  const uint8_t* end = first + states * ppmStateSize;
  const uint8_t* inPlay[256];
  const uint8_t** next = inPlay;
  const uint8_t excluded = escCount;
  uint32_t total = 0;
  // Without a branch: whether a state is masked follows no pattern. Two
  // states a turn (a multi-state context has at least two).
  auto take = [&](const uint8_t* s) {
    uint32_t stillInPlay = charMask[s[0]] != excluded;
    *next = s;
    next += stillInPlay;
    total += s[1] * stillInPlay;
  };
  const uint8_t* s = first;
  if ((states & 1) != 0) {
    take(s);
    s += ppmStateSize;
  }
  for (; s != end; s += 2 * ppmStateSize) {
    take(s);
    take(s + ppmStateSize);
  }
  uint32_t found = static_cast<uint32_t>(next - inPlay);
  if (found < unmasked) return false;
  if (found > unmasked) {
    // A shorter context can lose a symbol that a longer one keeps (rescaling
    // drops states that reached frequency 0), so more states may be in play
    // than the count says: only the first `unmasked` of them take part.
    total = 0;
    for (uint32_t i = 0; i < unmasked; i++) total += inPlay[i][1];
    found = unmasked;
  }
  interval.scale = escapeFreq + total;
  uint32_t count = currentCount();
  if (count >= interval.scale) return false;
  if (count >= total) {
    interval.lowCount = total;
    interval.highCount = interval.scale;
    // The masked states already hold escCount: marking those in play
    // excludes the whole context.
    for (uint32_t i = 0; i < found; i++) charMask[inPlay[i][0]] = excluded;
    escapedMiss(estimator, context, interval.scale);
    return true;
  }
  uint32_t high = 0;
  const uint8_t* const* candidate = inPlay;
  while ((high += (*candidate)[1]) <= count) candidate++;
  const uint8_t* hit = *candidate;
  interval.lowCount = high - hit[1];
  interval.highCount = high;
  uint32_t state = array + static_cast<uint32_t>(hit - first);
  escapedHit(estimator, context, state);
  return true;
}

int PpmModel::decodePpmChar() {
  if (input == nullptr || alloc.base == nullptr || !validContext(minContext)) return -1;
  if (numStats(minContext) != 1) {
    if (!validStats(minContext) || !decodeFirst()) return -1;
  } else if (!decodeBinary()) {
    return -1;
  }
  if (!consume()) return -1;
  while (foundState == 0) {
    normalize();
    // Suffix chains are at most 64 contexts long in a sound model.
    uint32_t steps = 0;
    do {
      orderFall++;
      minContext = suffix(minContext);
      if (!validContext(minContext) || ++steps > 2 * ppmMaxOrder) return -1;
    } while (numStats(minContext) == numMasked);
    if (!validStats(minContext) || !decodeEscaped() || !consume()) return -1;
  }
  int symbolFound = symbol(foundState);
  finishSymbol();
  normalize();
  return symbolFound;
}

}  // namespace vek
