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

uint8_t nextByte(BitInput* input) {
  if (input->inPos > input->readTop) input->fillInput();
  int32_t at = input->inPos++;
  // Past a failed refill the position keeps moving (so the symbol loop
  // sees that the data ended) but nothing beyond the buffer is read.
  return at >= 0 && at < bitInputSize + bitInputSlack ? input->buffer[at] : 0;
}

}  // namespace

void PpmModel::freeModel() {
  alloc.stopAllocator();
  minContext = maxContext = foundState = 0;
}

bool PpmModel::startPpmBlock(BitInput* source, int32_t* escapeChar) {
  input = source;
  uint32_t flags = nextByte(input);
  uint32_t megabytes = 0;
  if ((flags & flagNewModel) != 0) {
    megabytes = nextByte(input) + 1u;
  } else if (!alloc.holdsMemory()) {
    return false;
  }
  if ((flags & flagNewEscape) != 0) *escapeChar = nextByte(input);

  low = 0;
  range = 0xFFFFFFFF;
  code = 0;
  for (int i = 0; i < 4; i++) code = code << 8 | nextByte(input);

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
// Its registers live in the model between bytes; while one byte is decoded
// they are a local copy, so that the steps below keep them in registers.

namespace {

struct RangeRegisters {
  uint32_t low;
  uint32_t code;
  uint32_t range;
};

// The count of a lookup with total `scale`; a value at or beyond the scale
// is damage, and so is a scale too large for the range (UINT32_MAX then).
inline uint32_t countOf(RangeRegisters& rc, uint32_t scale) {
  if (scale == 0) return UINT32_MAX;
  rc.range /= scale;
  if (rc.range == 0) return UINT32_MAX;
  return (rc.code - rc.low) / rc.range;
}

// Narrows the range to the interval; false for an empty one, which only
// damaged statistics produce.
inline bool consume(RangeRegisters& rc, const PpmInterval& interval) {
  if (interval.highCount <= interval.lowCount) return false;
  rc.low += rc.range * interval.lowCount;
  rc.range *= interval.highCount - interval.lowCount;
  return true;
}

// Shifts in bytes while the top byte of the range is settled, or while the
// range is too small; a small range that straddles a top-byte boundary is
// cut to the part below the next multiple of 2^15 (which is what makes the
// coder carry-less).
inline void normalize(RangeRegisters& rc, BitInput* input) {
  for (;;) {
    if ((rc.low ^ (rc.low + rc.range)) >= ppmRangeTop) {
      if (rc.range >= ppmRangeBottom) return;
      rc.range = (0u - rc.low) & (ppmRangeBottom - 1);
    }
    rc.code = rc.code << 8 | nextByte(input);
    rc.range <<= 8;
    rc.low <<= 8;
  }
}

// ---- Symbols
// Each step finds the interval the code lies in and applies the model's
// update for it; false when the statistics are damaged.

// A single-state context: the state, or an escape with it excluded.
inline bool decodeBinary(PpmModel& m, RangeRegisters& rc, PpmInterval* interval) {
  uint16_t* probability = m.binaryProbability(m.minContext);
  if (probability == nullptr) return false;
  uint32_t state = PpmModel::oneState(m.minContext);
  rc.range >>= ppmBinShift;
  uint32_t p = *probability;
  // (code - low) / range < p, without the division.
  if (rc.code - rc.low < uint64_t{p} * rc.range) {
    *interval = {0, p, ppmBinScale};
    m.binaryHit(probability, state);
  } else {
    *interval = {p, ppmBinScale, ppmBinScale};
    m.binaryMiss(probability, state);
  }
  return true;
}

// A multi-state context, nothing excluded yet.
inline bool decodeFirst(PpmModel& m, RangeRegisters& rc, PpmInterval* interval) {
  uint32_t context = m.minContext;
  uint32_t array = m.stats(context);
  uint32_t scale = m.summFreq(context);
  uint32_t count = countOf(rc, scale);
  if (count >= scale) return false;
  // validStats has checked that the whole array lies inside the block.
  const uint8_t* first = m.alloc.base + array;
  uint32_t high = first[1];
  if (count < high) {
    *interval = {0, high, scale};
    m.firstHit(context, array);
    return true;
  }
  if (m.foundState == 0) return false;
  const uint8_t* end = first + m.numStats(context) * ppmStateSize;
  for (const uint8_t* s = first + ppmStateSize; s != end; s += ppmStateSize) {
    high += s[1];
    if (high > count) {
      *interval = {high - s[1], high, scale};
      m.laterHit(context, array + static_cast<uint32_t>(s - first));
      return true;
    }
  }
  *interval = {high, scale, scale};
  m.firstMiss(context);
  return true;
}

// A context reached by escaping, with numMasked of its symbols excluded.
inline bool decodeEscaped(PpmModel& m, RangeRegisters& rc, PpmInterval* interval) {
  uint32_t context = m.minContext;
  uint32_t states = m.numStats(context);
  if (states <= m.numMasked) return false;
  uint32_t unmasked = states - m.numMasked;
  uint32_t escapeFreq;
  PpmSee* estimator = m.escapeEstimator(context, unmasked, &escapeFreq);
  if (estimator == nullptr) return false;
  // The states still in play are the ones not marked with escCount. One
  // pass over the whole array sums their frequencies and keeps a pointer to
  // each, so that a hit walks only those. validStats has checked that all
  // the states lie inside the block.
  uint32_t array = m.stats(context);
  const uint8_t* first = m.alloc.base + array;
  const uint8_t* end = first + states * ppmStateSize;
  const uint8_t* inPlay[256];
  const uint8_t** next = inPlay;
  const uint8_t* charMask = m.charMask;
  const uint8_t excluded = m.escCount;
  size_t sum = 0;
  // Without a branch: whether a state is masked follows no pattern. Two
  // states a turn (a multi-state context has at least two). One register
  // width for the flag, the pointer step and the sum, so that the flag is
  // made once.
  auto take = [&](const uint8_t* s) {
    size_t stillInPlay = charMask[s[0]] != excluded;
    *next = s;
    next += stillInPlay;
    sum += s[1] * stillInPlay;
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
  uint32_t total = static_cast<uint32_t>(sum);
  if (found < unmasked) return false;
  if (found > unmasked) {
    // A shorter context can lose a symbol that a longer one keeps (rescaling
    // drops states that reached frequency 0), so more states may be in play
    // than the count says: only the first `unmasked` of them take part.
    total = 0;
    for (uint32_t i = 0; i < unmasked; i++) total += inPlay[i][1];
    found = unmasked;
  }
  uint32_t scale = escapeFreq + total;
  uint32_t count = countOf(rc, scale);
  if (count >= scale) return false;
  if (count >= total) {
    *interval = {total, scale, scale};
    // The masked states already hold escCount: marking those in play
    // excludes the whole context.
    for (uint32_t i = 0; i < found; i++) m.charMask[inPlay[i][0]] = excluded;
    m.escapedMiss(estimator, context, scale);
    return true;
  }
  uint32_t high = 0;
  const uint8_t* const* candidate = inPlay;
  while ((high += (*candidate)[1]) <= count) candidate++;
  const uint8_t* hit = *candidate;
  *interval = {high - hit[1], high, scale};
  m.escapedHit(estimator, context, array + static_cast<uint32_t>(hit - first));
  return true;
}

// From the current context down its suffixes until a state is found;
// false for damage.
inline bool decodeSymbol(PpmModel& m, RangeRegisters& rc, BitInput* input) {
  PpmInterval interval;
  if (m.numStats(m.minContext) != 1) {
    if (!m.validStats(m.minContext) || !decodeFirst(m, rc, &interval)) return false;
  } else if (!decodeBinary(m, rc, &interval)) {
    return false;
  }
  if (!consume(rc, interval)) return false;
  while (m.foundState == 0) {
    normalize(rc, input);
    // Suffix chains are at most 64 contexts long in a sound model.
    uint32_t steps = 0;
    do {
      m.orderFall++;
      m.minContext = m.suffix(m.minContext);
      if (!m.validContext(m.minContext) || ++steps > 2 * ppmMaxOrder) return false;
    } while (m.numStats(m.minContext) == m.numMasked);
    if (!m.validStats(m.minContext) || !decodeEscaped(m, rc, &interval) || !consume(rc, interval)) return false;
  }
  normalize(rc, input);
  return true;
}

}  // namespace

int PpmModel::decodePpmChar() {
  if (input == nullptr || alloc.base == nullptr || !validContext(minContext)) return -1;
  RangeRegisters rc = {low, code, range};
  bool found = decodeSymbol(*this, rc, input);
  low = rc.low;
  code = rc.code;
  range = rc.range;
  if (!found) return -1;
  int symbolFound = symbol(foundState);
  finishSymbol();
  return symbolFound;
}

}  // namespace vek
