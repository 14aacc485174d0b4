// The lazy parser of the fast levels.
//
// Each position is searched once: the candidates are the matches the
// finder returns and the four repeated distances. A candidate is judged by
// the bits it saves against coding its bytes as literals at an average
// price; a match is put off by one literal when the next position saves
// more.
#include "pack/lz_parser.h"

namespace vek::pack {

namespace {

// Average literal price assumed when judging matches (6 bits).
constexpr int32_t literalBits = 6 * static_cast<int32_t>(priceScale);

struct Candidate {
  uint32_t length = 0;
  uint32_t distance = 0;
  int32_t saving = 0;  // bits saved against literals; a candidate with no saving is not taken
};

Candidate search(MatchFinder& finder, const ParseRange& range, const LzPrices& prices, const MatchHistory& history) {
  const uint32_t position = finder.cursor();
  uint32_t limit = range.dataEnd - position;
  if (limit > lz::maxMatch) limit = lz::maxMatch;
  Candidate best;
  auto consider = [&](uint32_t length, uint32_t distance) {
    const uint32_t price = prices.match(history, length, distance);
    if (price >= priceInfinite) return;
    const int32_t saving = static_cast<int32_t>(length) * literalBits - static_cast<int32_t>(price);
    if (saving > best.saving) best = Candidate{length, distance, saving};
  };
  if (limit >= lz::minMatch) {
    const uint32_t reach = finder.reach();
    for (int k = 0; k < 4; ++k) {
      const uint32_t distance = history.oldDistances[k];
      if (distance == 0 || distance > reach) continue;
      const uint32_t length = finder.matchLengthFrom2(position, distance, limit);
      if (length >= lz::minMatch) consider(length, distance);
    }
  }
  FoundMatch found[MatchFinder::maxFound];
  const int count = finder.findMatches(limit, found, MatchFinder::maxFound);
  for (int i = 0; i < count; ++i) consider(found[i].length, found[i].distance);
  return best;
}

}  // namespace

void LazyParser::parse(MatchFinder& finder, const ParseRange& range, const LzPrices& prices, MatchHistory& history,
                       std::vector<LzToken>& out) {
  uint32_t position = finder.cursor();
  while (position < range.stopAt && out.size() < range.tokenBudget) {
    Candidate current = search(finder, range, prices, history);
    for (;;) {
      if (current.length == 0) {
        out.push_back(LzToken{0, *finder.at(position)});
        ++position;
        break;
      }
      if (settings_.lazy && current.length < settings_.niceLength && position + 1 < range.stopAt) {
        // The cursor is already one past position: search the next one.
        const Candidate next = search(finder, range, prices, history);
        if (next.saving > current.saving) {
          out.push_back(LzToken{0, *finder.at(position)});
          ++position;
          current = next;
          continue;
        }
        const LzToken token{current.length, current.distance};
        history.apply(token);
        out.push_back(token);
        finder.skip(current.length - 2);
        position += current.length;
        break;
      }
      const LzToken token{current.length, current.distance};
      history.apply(token);
      out.push_back(token);
      finder.skip(current.length - 1);
      position += current.length;
      break;
    }
  }
}

}  // namespace vek::pack
