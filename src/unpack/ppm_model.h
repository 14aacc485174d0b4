// PpmModel: the context model of PPMd variant H, which codes a block of the
// packed data one byte at a time, and its carry-less range decoder.
//
// The model predicts each byte from the longest context seen before (up to
// maxOrder bytes) and escapes to shorter contexts when the byte is new there.
// Contexts and their symbol statistics live in the PpmAllocator's block as
// records reached through 32-bit offsets:
//
//   state (6 bytes):    symbol, frequency, successor (a context, or a
//                       position in the text area where the context would
//                       continue)
//   context (1 unit):   numStats (16 bits); with one state, that state in
//                       the next 6 bytes, otherwise summFreq (16 bits) and
//                       the offset of the array of numStats states; last the
//                       suffix (the context one byte shorter, 0 at the root)
//
// The decoder (ppm_decode.cpp) and the packer's encoder drive the same
// model: the shared steps are public, and each side only decides which
// symbol an interval stands for, or which interval a symbol gets.
//
// Damaged data must never lead outside the block: every reference read
// from a record is checked before it is followed, and a failed check makes
// decoding fail (-1) or, inside an update, restarts the model.
//
// Source files: this header (the per-symbol steps, inline), ppm_model.cpp
// (start, restart, rescaling, the update after each byte), ppm_decode.cpp
// (block header, range decoder, decodePpmChar).
#pragma once

#include <stdint.h>

#include "unpack/ppm_allocator.h"

namespace vek {

class BitInput;

constexpr uint32_t ppmMaxOrder = 64;
constexpr uint32_t ppmMaxFreq = 124;        // a frequency above it rescales its context
constexpr uint32_t ppmBinScale = 1 << 14;   // single-state probabilities are 14-bit
constexpr uint32_t ppmBinShift = 14;
constexpr uint32_t ppmPeriodBits = 7;       // adaptation period of the estimators
constexpr uint32_t ppmInterval = 1 << 7;
constexpr uint32_t ppmStateSize = 6;
constexpr uint32_t ppmRangeTop = 1u << 24;
constexpr uint32_t ppmRangeBottom = 1u << 15;

// A state copied out of the block.
struct PpmState {
  uint8_t symbol;
  uint8_t freq;
  uint32_t successor;
};

// A secondary escape estimator: the escape frequency of a class of contexts,
// learnt from how often they escaped.
struct PpmSee {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;

  void init(uint32_t value) {
    shift = ppmPeriodBits - 4;
    summ = static_cast<uint16_t>(value << shift);
    count = 4;
  }
  // The escape frequency (at least 1); summ loses it.
  uint32_t mean() {
    uint32_t value = summ >> shift;
    summ = static_cast<uint16_t>(summ - value);
    return value + (value == 0);
  }
  // After a symbol was found: the period lengthens up to 2^7.
  void adapt() {
    if (shift < ppmPeriodBits && --count == 0) {
      summ = static_cast<uint16_t>(summ + summ);
      count = static_cast<uint8_t>(3 << shift++);
    }
  }
};

// The interval of the current symbol: [lowCount, highCount) of scale.
struct PpmInterval {
  uint32_t lowCount;
  uint32_t highCount;
  uint32_t scale;
};

class PpmModel {
 public:
  PpmModel() = default;
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // ---- Decoding (ppm_decode.cpp)
  // Reads a block header at input's byte position (flags, memory, escape
  // character, the range decoder's first 4 bytes) and prepares decoding;
  // a new escape character is stored in *escapeChar. False when the block
  // cannot be decoded: it continues a model that does not exist, or asks
  // for order 1 (which also frees the model's memory).
  bool startPpmBlock(BitInput* input, int32_t* escapeChar);
  // The next byte (0-255), or -1 when the data is damaged.
  int decodePpmChar();
  // Frees the model's memory; the next block must start a new model.
  void freeModel();

  // ---- The model, for both coders (ppm_model.cpp)
  // Starts a new model of this order (2 to 64) in memory already held.
  void startModel(uint32_t order);
  // Empties the model, keeping its order: after a start, and whenever its
  // memory runs out.
  void restartModel();
  bool hasModel() const { return minContext != 0; }

  // The single-state probability of a one-state context, or null when the
  // context's records are damaged.
  uint16_t* binaryProbability(uint32_t context);
  // The single state was the symbol / was not.
  void binaryHit(uint16_t* probability, uint32_t state);
  void binaryMiss(uint16_t* probability, uint32_t state);
  // The first state of a multi-state context was the symbol (its
  // frequency before the update is the interval's top).
  void firstHit(uint32_t context, uint32_t state);
  // Another state than the first was the symbol.
  void laterHit(uint32_t context, uint32_t state);
  // None was: every symbol of the context is excluded.
  void firstMiss(uint32_t context);
  // The estimator for escaping from a context with `unmasked` symbols not
  // yet excluded, and its escape frequency; null when the records are
  // damaged.
  PpmSee* escapeEstimator(uint32_t context, uint32_t unmasked, uint32_t* escapeFreq);
  // Collects the states not yet excluded (at most `wanted`) and the sum of
  // their frequencies; returns how many it found.
  uint32_t unmaskedStates(uint32_t context, uint32_t wanted, uint32_t* states, uint32_t* total);
  void escapedHit(PpmSee* see, uint32_t context, uint32_t state);
  // None of the states still in play was the symbol: the caller has
  // excluded them (maskContext, or the decoder through its list of them).
  void escapedMiss(PpmSee* see, uint32_t context, uint32_t scale);
  // Excludes every symbol of a multi-state context.
  void maskContext(uint32_t context);
  // After the symbol of foundState: move to its successor or update the model.
  void finishSymbol();

  // ---- Checks before following a reference
  // A context: above the text and at or below the last unit.
  bool validContext(uint32_t context) const {
    return context > alloc.textPos && context <= alloc.heapEnd;
  }
  // The state array of a multi-state context, inside the block.
  bool validStats(uint32_t context) const;

  // ---- Records
  uint32_t numStats(uint32_t context) const { return alloc.load16(context); }
  void setNumStats(uint32_t context, uint32_t value) { alloc.store16(context, static_cast<uint16_t>(value)); }
  uint32_t summFreq(uint32_t context) const { return alloc.load16(context + 2); }
  void setSummFreq(uint32_t context, uint32_t value) { alloc.store16(context + 2, static_cast<uint16_t>(value)); }
  uint32_t stats(uint32_t context) const { return alloc.load32(context + 4); }
  void setStats(uint32_t context, uint32_t value) { alloc.store32(context + 4, value); }
  uint32_t suffix(uint32_t context) const { return alloc.load32(context + 8); }
  void setSuffix(uint32_t context, uint32_t value) { alloc.store32(context + 8, value); }
  static uint32_t oneState(uint32_t context) { return context + 2; }

  uint8_t symbol(uint32_t state) const { return alloc.byteAt(state); }
  uint8_t freq(uint32_t state) const { return alloc.byteAt(state + 1); }
  void setFreq(uint32_t state, uint32_t value) { alloc.setByte(state + 1, static_cast<uint8_t>(value)); }
  uint32_t successor(uint32_t state) const { return alloc.load32(state + 2); }
  void setSuccessor(uint32_t state, uint32_t value) { alloc.store32(state + 2, value); }
  PpmState loadState(uint32_t state) const { return {symbol(state), freq(state), successor(state)}; }
  void storeState(uint32_t state, const PpmState& value) {
    alloc.setByte(state, value.symbol);
    alloc.setByte(state + 1, value.freq);
    alloc.store32(state + 2, value.successor);
  }

  PpmAllocator alloc;

  uint32_t minContext = 0;  // current context
  uint32_t maxContext = 0;  // longest active context
  uint32_t foundState = 0;  // state of the last symbol; 0 after an escape
  uint32_t numMasked = 0;   // symbols excluded so far for the current byte
  uint32_t initEsc = 0;     // escape estimate taken from single-state contexts
  int32_t orderFall = 0;
  int32_t maxOrder = 0;
  int32_t runLength = 0;
  int32_t initRunLength = 0;
  uint8_t charMask[256] = {};  // a symbol is excluded when its entry equals escCount
  uint8_t escCount = 0;
  uint8_t prevSuccess = 0;
  uint8_t hiBitsFlag = 0;
  uint16_t binSumm[128][64] = {};
  PpmSee see[25][16] = {};
  PpmSee fixedSee = {};  // for contexts with all 256 symbols: escape frequency 1
  uint8_t ns2Index[256] = {};
  uint8_t ns2BsIndex[256] = {};
  uint8_t hb2Flag[256] = {};
  uint32_t restarts = 0;  // restarts since the model was started (memory ran out)

  // The range decoder.
  uint32_t low = 0;
  uint32_t code = 0;
  uint32_t range = 0;
  BitInput* input = nullptr;

 private:
  void rescale(uint32_t context);
  void updateModel();
  // Builds the contexts one byte longer along the found symbol's path; 0
  // when memory or the records give out.
  uint32_t createSuccessors(bool skipFound, uint32_t suffixState);
  // The state of this symbol in a multi-state context; 0 if it has none.
  uint32_t findSymbol(uint32_t context, uint32_t symbol) const;
  void swapStates(uint32_t a, uint32_t b);
  void restartAfterFailure();
};

// ---- Symbol steps
// Defined here so that both coders' per-symbol loops inline them.

// initEsc after a single-state escape, by the new probability / 1024.
constexpr uint8_t ppmEscapeEstimates[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

inline bool PpmModel::validStats(uint32_t context) const {
  uint32_t count = numStats(context);
  uint32_t array = stats(context);
  // 2 to 256 states, all of them below the end of the last unit (64-bit
  // sum: a damaged offset near 2^32 must not wrap).
  return count - 2u <= 254u && array > alloc.textPos &&
         uint64_t{array} + count * ppmStateSize <= uint64_t{alloc.heapEnd} + ppmUnitSize;
}

inline void PpmModel::swapStates(uint32_t a, uint32_t b) {
  PpmState first = loadState(a);
  storeState(a, loadState(b));
  storeState(b, first);
}

inline uint16_t* PpmModel::binaryProbability(uint32_t context) {
  uint32_t state = oneState(context);
  uint32_t shorter = suffix(context);
  if (foundState == 0 || !alloc.inBlock(shorter, ppmUnitSize)) return nullptr;
  uint32_t frequency = freq(state);
  uint32_t shorterCount = numStats(shorter);
  if (frequency == 0 || frequency > 128 || shorterCount == 0 || shorterCount > 256) return nullptr;
  hiBitsFlag = hb2Flag[symbol(foundState)];
  uint32_t runFlag = static_cast<uint32_t>(runLength >> 26) & 0x20;
  return &binSumm[frequency - 1][prevSuccess + ns2BsIndex[shorterCount - 1] + hiBitsFlag +
                                 2 * hb2Flag[symbol(state)] + runFlag];
}

inline void PpmModel::binaryHit(uint16_t* probability, uint32_t state) {
  uint32_t p = *probability;
  foundState = state;
  if (freq(state) < 128) setFreq(state, freq(state) + 1);
  *probability = static_cast<uint16_t>(p + ppmInterval - ((p + 32) >> ppmPeriodBits));
  prevSuccess = 1;
  runLength++;
}

inline void PpmModel::binaryMiss(uint16_t* probability, uint32_t state) {
  uint32_t p = *probability;
  p -= (p + 32) >> ppmPeriodBits;
  *probability = static_cast<uint16_t>(p);
  initEsc = ppmEscapeEstimates[p >> 10];
  numMasked = 1;
  charMask[symbol(state)] = escCount;
  prevSuccess = 0;
  foundState = 0;
}

inline void PpmModel::firstHit(uint32_t context, uint32_t state) {
  uint32_t frequency = freq(state);
  prevSuccess = 2 * frequency > summFreq(context);
  runLength += prevSuccess;
  foundState = state;
  setFreq(state, frequency + 4);
  setSummFreq(context, summFreq(context) + 4);
  if (frequency + 4 > ppmMaxFreq) rescale(context);
}

inline void PpmModel::laterHit(uint32_t context, uint32_t state) {
  prevSuccess = 0;
  foundState = state;
  setFreq(state, freq(state) + 4);
  setSummFreq(context, summFreq(context) + 4);
  // Keep the states roughly sorted: a state that overtakes its predecessor
  // swaps with it.
  if (freq(state) > freq(state - ppmStateSize)) {
    swapStates(state, state - ppmStateSize);
    foundState = state - ppmStateSize;
    if (freq(foundState) > ppmMaxFreq) rescale(context);
  }
}

inline void PpmModel::firstMiss(uint32_t context) {
  prevSuccess = 0;
  hiBitsFlag = hb2Flag[symbol(foundState)];
  maskContext(context);
  numMasked = numStats(context);
  foundState = 0;
}

inline PpmSee* PpmModel::escapeEstimator(uint32_t context, uint32_t unmasked, uint32_t* escapeFreq) {
  int32_t count = static_cast<int32_t>(numStats(context));
  if (count == 256) {
    *escapeFreq = 1;
    return &fixedSee;
  }
  uint32_t shorter = suffix(context);
  if (unmasked == 0 || unmasked > 256 || !alloc.inBlock(shorter, ppmUnitSize)) return nullptr;
  int32_t diff = static_cast<int32_t>(unmasked);
  int32_t shorterCount = static_cast<int32_t>(numStats(shorter));
  PpmSee* chosen = &see[ns2Index[unmasked - 1]][(diff < shorterCount - count) +
                                                 2 * (summFreq(context) < 11 * static_cast<uint32_t>(count)) +
                                                 4 * (numMasked > unmasked) + hiBitsFlag];
  *escapeFreq = chosen->mean();
  return chosen;
}

inline void PpmModel::escapedHit(PpmSee* estimator, uint32_t context, uint32_t state) {
  estimator->adapt();
  foundState = state;
  setFreq(state, freq(state) + 4);
  setSummFreq(context, summFreq(context) + 4);
  if (freq(state) > ppmMaxFreq) rescale(context);
  escCount++;
  runLength = initRunLength;
}

inline void PpmModel::maskContext(uint32_t context) {
  // Locals: a store into charMask could otherwise be taken to change the
  // block's address or escCount, which would then be read again each turn.
  const uint8_t* s = alloc.base + stats(context);
  const uint8_t* end = s + numStats(context) * ppmStateSize;
  uint8_t mark = escCount;
  for (; s != end; s += ppmStateSize) charMask[*s] = mark;
}

inline void PpmModel::escapedMiss(PpmSee* estimator, uint32_t context, uint32_t scale) {
  estimator->summ = static_cast<uint16_t>(estimator->summ + scale);
  numMasked = numStats(context);
}

inline void PpmModel::finishSymbol() {
  uint32_t next = successor(foundState);
  if (orderFall == 0 && next > alloc.textPos) {
    minContext = maxContext = next;
    return;
  }
  updateModel();
  if (escCount == 0) {
    escCount = 1;
    memset(charMask, 0, sizeof charMask);
  }
}

}  // namespace vek
