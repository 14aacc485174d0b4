// The optimal parser of the higher levels.
//
// A block is solved as a shortest path: position i holds the cheapest
// known arrivals (prices of coding the block's first i bytes, the step
// that arrives there and the match history after it). Positions are
// visited in order; by the time position i is visited its arrivals are
// final, and every step out of one is priced against its history
// (repeated distances and the repeat of the last match are cheap only in
// the right history). The finder's matches are gathered once per block, so
// further passes cost only the path search; repeated distances depend on
// the path and are measured during the search itself.
#include "pack/lz_parser.h"

#include "pack/lz_block_coder.h"

namespace vek::pack {

namespace {

// Bits assumed for a symbol a pass's statistics never used.
constexpr uint8_t unusedSymbolBits = 13;
// Every length of a match up to this many is a step of its own; a longer
// match is offered only whole. Paths that leave a long match early for
// another one rarely win, and trying each of its lengths costs the most.
constexpr uint32_t denseLengths = 32;
// Dense lengths of a pass that offers matches only whole: none past the
// shortest a repeated distance may have.
constexpr uint32_t wholeMatchesOnly = lz::minMatch;

}  // namespace

void OptimalParser::gatherMatches(MatchFinder& finder, const ParseRange& range) {
  start_ = finder.cursor();
  dataEnd_ = range.dataEnd;
  uint32_t count = range.stopAt - start_;
  if (count > settings_.blockLength) count = settings_.blockLength;
  matches_.clear();
  firstMatch_.clear();
  FoundMatch found[MatchFinder::maxFound];
  uint32_t i = 0;
  while (i < count) {
    const uint32_t position = start_ + i;
    uint32_t limit = dataEnd_ - position;
    if (limit > lz::maxMatch) limit = lz::maxMatch;
    firstMatch_.push_back(static_cast<uint32_t>(matches_.size()));
    const int n = finder.findMatches(limit, found, MatchFinder::maxFound);
    matches_.insert(matches_.end(), found, found + n);
    ++i;
    if (n > 0 && found[n - 1].length >= finder.niceLength()) {
      // A long match: the positions inside it are only inserted. The block
      // grows to cover the whole match if it has to.
      const uint32_t skip = found[n - 1].length - 1;
      finder.skip(skip);
      for (uint32_t k = 0; k < skip; ++k) firstMatch_.push_back(static_cast<uint32_t>(matches_.size()));
      i += skip;
      if (i > count) count = i;
    }
  }
  firstMatch_.push_back(static_cast<uint32_t>(matches_.size()));
  count_ = count;
}

namespace {

bool sameHistory(const MatchHistory& a, const MatchHistory& b) {
  return a.oldDistances[0] == b.oldDistances[0] && a.oldDistances[1] == b.oldDistances[1] &&
         a.oldDistances[2] == b.oldDistances[2] && a.oldDistances[3] == b.oldDistances[3] &&
         a.lastLength == b.lastLength && a.lastDistance == b.lastDistance;
}

}  // namespace

void OptimalParser::solve(const MatchFinder& finder, const LzPrices& prices, const MatchHistory& history,
                          uint32_t arrivals, uint32_t denseLengths) {
  const uint32_t slots = arrivals < 1 ? 1 : (arrivals > maxArrivals ? maxArrivals : arrivals);
  const size_t positions = size_t{count_} + lz::maxMatch + 1;
  if (arrivalSlots_ != slots || arrivals_.size() < positions * slots) {
    arrivalSlots_ = slots;
    arrivals_.resize(positions * slots);
  }
  if (arrivalCounts_.size() < positions) arrivalCounts_.resize(positions);
  Arrival* table = arrivals_.data();
  uint8_t* counts = arrivalCounts_.data();
  for (uint32_t i = 0; i <= count_; ++i) counts[i] = 0;
  table[0] = Arrival{0, 0, 0, 0, history};
  counts[0] = 1;

  // Offers a way into target. An arrival with the same history as a kept
  // one replaces it if cheaper and is dropped otherwise; the rest are kept
  // cheapest first, as many as there are slots.
  auto relax = [table, counts, slots](uint32_t target, uint32_t price, uint32_t length, uint32_t distance,
                                      uint32_t from, const MatchHistory& after) {
    Arrival* kept = table + size_t{target} * slots;
    uint32_t n = counts[target];
    if (n == slots && price >= kept[slots - 1].price) return;
    if (slots == 1) {
      // One way in per position: the cheaper one wins whatever its history.
      kept[0] = Arrival{price, length, distance, from, after};
      counts[target] = 1;
      return;
    }
    for (uint32_t j = 0; j < n; ++j) {
      if (!sameHistory(kept[j].history, after)) continue;
      if (price >= kept[j].price) return;
      for (uint32_t m = j; m + 1 < n; ++m) kept[m] = kept[m + 1];
      --n;
      break;
    }
    uint32_t at = n < slots ? n : slots - 1;
    while (at > 0 && kept[at - 1].price > price) {
      kept[at] = kept[at - 1];
      --at;
    }
    kept[at] = Arrival{price, length, distance, from, after};
    counts[target] = static_cast<uint8_t>(n < slots ? n + 1 : n);
  };

  // A match of the finder's nice length or more is taken as it is: the
  // positions it covers are not stepped from, which is where the parser
  // would spend most of its time on repetitive data for little gain.
  const uint32_t niceLength = finder.niceLength();
  uint32_t coveredUntil = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    if (i < coveredUntil) continue;
    const uint32_t position = start_ + i;
    uint32_t limit = dataEnd_ - position;
    if (limit > lz::maxMatch) limit = lz::maxMatch;
    // Steps never end beyond the block.
    if (limit > count_ - i) limit = count_ - i;
    const uint32_t literalPrice = prices.literal(*finder.at(position));
    const uint32_t reach = finder.reachAt(position);
    const uint32_t arrived = counts[i];
    for (uint32_t r = 0; r < arrived; ++r) {
      // A copy: the arrivals of position i are final, and relax reorders only later ones.
      const Arrival arrival = table[size_t{i} * slots + r];
      const MatchHistory& h = arrival.history;
      const uint32_t base = arrival.price;
      relax(i + 1, base + literalPrice, 0, 0, r, h);
      if (limit < lz::minMatch) continue;

      for (int k = 0; k < 4; ++k) {
        const uint32_t distance = h.oldDistances[k];
        if (distance == 0 || distance > reach) continue;
        bool seen = false;
        for (int j = 0; j < k; ++j) seen = seen || h.oldDistances[j] == distance;
        if (seen) continue;
        const uint32_t length = finder.matchLengthFrom2(position, distance, limit);
        if (length < lz::minMatch) continue;
        if (length >= niceLength && i + length > coveredUntil) coveredUntil = i + length;
        if (distance == h.lastDistance && h.lastLength <= length && h.lastLength >= lz::minMatch) {
          relax(i + h.lastLength, base + prices.mainBits[lz::symbolRepeatLast], h.lastLength, distance, r, h);
        }
        MatchHistory after = h;
        after.apply(MatchKind::oldDistance, k, lz::minMatch, distance);
        const uint32_t symbolPrice = base + prices.mainBits[lz::symbolOldDistance + k];
        const uint32_t dense = length < denseLengths ? length : denseLengths;
        for (uint32_t l = lz::minMatch; l <= dense; ++l) {
          after.lastLength = l;
          relax(i + l, symbolPrice + prices.repeatLengthPrice(l - 2), l, distance, r, after);
        }
        if (length > dense) {
          after.lastLength = length;
          relax(i + length, symbolPrice + prices.repeatLengthPrice(length - 2), length, distance, r, after);
        }
      }
      if (r != 0) continue;

      uint32_t covered = 1;
      for (uint32_t m = firstMatch_[i]; m < firstMatch_[i + 1]; ++m) {
        const uint32_t distance = matches_[m].distance;
        uint32_t length = matches_[m].length;
        if (length > limit) length = limit;
        // A repeated distance was priced above with every length.
        const bool repeated = h.oldDistances[0] == distance || h.oldDistances[1] == distance ||
                              h.oldDistances[2] == distance || h.oldDistances[3] == distance;
        if (!repeated) {
          MatchHistory after = h;
          after.apply(MatchKind::longMatch, 0, lz::minMatch, distance);
          uint32_t l = covered + 1;
          if (l == 2) {
            if (distance <= 256) relax(i + 2, base + prices.match(h, 2, distance), 2, distance, r, after);
            l = 3;
          }
          const uint32_t shortest = lz::minLongMatch(distance);
          if (l < shortest) l = shortest;
          if (l <= length) {
            const uint32_t distancePrice = base + prices.distancePrice(distance);
            const uint32_t dense = length < denseLengths ? length : denseLengths;
            for (; l <= dense; ++l) {
              after.lastLength = l;
              relax(i + l, distancePrice + prices.longLengthCost[l - shortest], l, distance, r, after);
            }
            if (length > dense && length >= l) {
              after.lastLength = length;
              relax(i + length, distancePrice + prices.longLengthCost[length - shortest], length, distance, r, after);
            }
          }
        }
        if (length > covered) covered = length;
      }
      if (covered >= niceLength && i + covered > coveredUntil) coveredUntil = i + covered;
    }
  }

  path_.clear();
  uint32_t at = count_;
  uint32_t which = 0;
  while (at > 0) {
    const Arrival& arrival = table[size_t{at} * slots + which];
    if (arrival.length == 0) {
      path_.push_back(LzToken{0, *finder.at(start_ + at - 1)});
      at -= 1;
    } else {
      path_.push_back(LzToken{arrival.length, arrival.distance});
      at -= arrival.length;
    }
    which = arrival.from;
  }
  for (size_t a = 0, b = path_.size(); a + 1 < b; ++a, --b) std::swap(path_[a], path_[b - 1]);
}

void OptimalParser::parse(MatchFinder& finder, const ParseRange& range, const LzPrices& prices,
                          MatchHistory& history, std::vector<LzToken>& out) {
  if (finder.cursor() >= range.stopAt) return;
  gatherMatches(finder, range);
  const int passes = settings_.passes < 1 ? 1 : settings_.passes;
  const uint32_t earlyLengths = settings_.wholeMatchesFirst ? wholeMatchesOnly : denseLengths;
  if (passes == 1) {
    solve(finder, prices, history, settings_.arrivals, denseLengths);
  } else {
    solve(finder, prices, history, 1, earlyLengths);
  }
  for (int pass = 1; pass < passes; ++pass) {
    uint32_t frequencies[lz::tableLengths];
    countTokenSymbols(path_.data(), path_.size(), history, frequencies);
    LzPrices own;
    own.setFromFrequencies(frequencies, unusedSymbolBits);
    const bool last = pass == passes - 1;
    solve(finder, own, history, last ? settings_.arrivals : 1, last ? denseLengths : earlyLengths);
  }
  for (const LzToken& token : path_) {
    history.apply(token);
    out.push_back(token);
  }
}

}  // namespace vek::pack
