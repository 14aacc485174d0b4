// The decoder's memory of earlier matches, as the encoder tracks it: the
// last four distances and the previous match. Which symbol a match becomes
// depends on it, so the parser and the symbol coder run the same copy of
// these rules over the same token sequence.
#pragma once

#include <stdint.h>

#include "pack/lz_alphabet.h"

namespace vek::pack {

// One parsed step: a literal (length 0, value the byte) or a match (length
// 2-257, value the distance).
struct LzToken {
  uint32_t length;
  uint32_t value;
};
// A token of this length is no data but a filter command (symbol 257);
// its value indexes the coder's command bytes.
constexpr uint32_t lzFilterCommandLength = 1;

enum class MatchKind : uint8_t {
  repeatLast,   // symbol 258: the same length and distance as the previous match
  oldDistance,  // symbols 259-262: one of the last four distances, any length
  shortMatch,   // symbols 263-270: length 2 at distance 1-256
  longMatch,    // symbols 271-298: length slot and distance slot
  impossible,   // the format has no code for it
};

struct MatchHistory {
  uint32_t oldDistances[4] = {0, 0, 0, 0};  // most recent first
  uint32_t lastDistance = 0;
  uint32_t lastLength = 0;

  // How a match of this length and distance is coded now; *slot receives
  // the old-distance index for oldDistance.
  MatchKind classify(uint32_t length, uint32_t distance, int* slot) const {
    if (lastLength != 0 && length == lastLength && distance == lastDistance) return MatchKind::repeatLast;
    for (int k = 0; k < 4; ++k) {
      if (oldDistances[k] == distance) {
        *slot = k;
        return MatchKind::oldDistance;
      }
    }
    if (length == 2) return distance <= 256 ? MatchKind::shortMatch : MatchKind::impossible;
    return length >= lz::minLongMatch(distance) ? MatchKind::longMatch : MatchKind::impossible;
  }

  // Updates the history as the decoder does after the match.
  void apply(MatchKind kind, int slot, uint32_t length, uint32_t distance) {
    switch (kind) {
      case MatchKind::repeatLast:
      case MatchKind::impossible:
        return;
      case MatchKind::oldDistance:
        for (int k = slot; k > 0; --k) oldDistances[k] = oldDistances[k - 1];
        oldDistances[0] = distance;
        break;
      case MatchKind::shortMatch:
      case MatchKind::longMatch:
        oldDistances[3] = oldDistances[2];
        oldDistances[2] = oldDistances[1];
        oldDistances[1] = oldDistances[0];
        oldDistances[0] = distance;
        break;
    }
    lastDistance = distance;
    lastLength = length;
  }

  void apply(const LzToken& token) {
    if (token.length <= lzFilterCommandLength) return;
    int slot = 0;
    const MatchKind kind = classify(token.length, token.value, &slot);
    apply(kind, slot, token.length, token.value);
  }
};

}  // namespace vek::pack
