// What the parser believes each step costs, in sixteenths of a bit: the
// code lengths of the tables in use (or, before any exist, a neutral
// guess), with a fixed penalty for symbols the current tables lack; or,
// between the optimal parser's passes, the information content of each
// symbol in the previous pass's counts. Fractions let those passes tell
// apart symbols that whole code lengths would price alike.
#pragma once

#include <stdint.h>

#include "pack/lz_alphabet.h"
#include "pack/match_history.h"

namespace vek::pack {

constexpr uint32_t priceInfinite = 0x3FFFFFFF;
// Price units per bit.
constexpr uint32_t priceScale = 16;

struct LzPrices {
  // Per symbol, in price units (priceScale per bit).
  uint16_t mainBits[lz::mainSymbols];
  uint16_t distanceBits[lz::distanceSymbols];
  uint16_t lowDistanceBits[lz::lowDistanceSymbols];
  uint16_t repeatLengthBits[lz::repeatLengthSymbols];
  // Derived: the cost of a length value (coded length minus its minimum)
  // as a long match and as a repeated distance, extra bits included.
  uint16_t longLengthCost[256];
  uint16_t repeatLengthCost[256];

  // A starting guess for a stream without statistics yet.
  void setDefaults();
  // Prices from the code lengths of a table header (404 entries); absent
  // symbols cost missingPenalty bits.
  void setFromLengths(const uint8_t* lengths, uint8_t missingPenalty);
  // Prices from symbol counts (404 entries, the table header's order):
  // log2(total / count) bits, between 1 and the longest code; uncounted
  // symbols cost missingPenalty bits.
  void setFromFrequencies(const uint32_t* frequencies, uint8_t missingPenalty);

  uint32_t literal(uint8_t byte) const { return mainBits[byte]; }

  // The price of a match given the history before it.
  uint32_t match(const MatchHistory& history, uint32_t length, uint32_t distance) const {
    int slot = 0;
    switch (history.classify(length, distance, &slot)) {
      case MatchKind::repeatLast:
        return mainBits[lz::symbolRepeatLast];
      case MatchKind::oldDistance:
        return mainBits[lz::symbolOldDistance + slot] + repeatLengthPrice(length - 2);
      case MatchKind::shortMatch: {
        const int s = lz::shortSlot(distance);
        return mainBits[lz::symbolShortMatch + s] + lz::shortExtra[s] * priceScale;
      }
      case MatchKind::longMatch:
        return longMatch(length, distance);
      case MatchKind::impossible:
        break;
    }
    return priceInfinite;
  }

  uint32_t longMatch(uint32_t length, uint32_t distance) const {
    return longLengthCost[length - lz::minLongMatch(distance)] + distancePrice(distance);
  }

  uint32_t distancePrice(uint32_t distance) const {
    const int slot = lz::distanceSlot(distance);
    const uint32_t extra = lz::distanceSlots.extra[slot];
    if (slot < lz::firstLowDistanceSlot) return distanceBits[slot] + extra * priceScale;
    return distanceBits[slot] + (extra - 4) * priceScale + lowDistanceBits[(distance - 1) & 15];
  }

  uint32_t repeatLengthPrice(uint32_t value) const { return repeatLengthCost[value]; }

 private:
  void derive();
};

}  // namespace vek::pack
