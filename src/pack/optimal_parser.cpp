// The optimal parser of the higher levels.
//
// A block is solved as a shortest path: node i holds the cheapest known
// price of coding the block's first i bytes and the step that arrives
// there. Nodes are visited in order; by the time node i is visited its
// price is final, so its match history is derived from its predecessor's
// and every step out of it is priced against that history (repeated
// distances and the repeat of the last match are cheap only in the right
// history). The finder's matches are gathered once per block, so further
// passes cost only the path search; repeated distances depend on the path
// and are measured during the search itself.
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

void OptimalParser::solve(const MatchFinder& finder, const LzPrices& prices, const MatchHistory& history) {
  if (nodes_.size() < count_ + lz::maxMatch + 1) nodes_.resize(count_ + lz::maxMatch + 1);
  Node* nodes = nodes_.data();
  for (uint32_t i = 0; i <= count_; ++i) nodes[i].price = priceInfinite;
  nodes[0].price = 0;
  nodes[0].length = 0;
  nodes[0].history = history;

  auto relax = [nodes](uint32_t target, uint32_t price, uint32_t length, uint32_t distance) {
    Node& node = nodes[target];
    if (price < node.price) {
      node.price = price;
      node.length = length;
      node.distance = distance;
    }
  };

  for (uint32_t i = 0; i < count_; ++i) {
    Node& node = nodes[i];
    if (i > 0) {
      // Final now: every step into node i comes from a node before it.
      const uint32_t from = node.length == 0 ? i - 1 : i - node.length;
      node.history = nodes[from].history;
      if (node.length != 0) node.history.apply(LzToken{node.length, node.distance});
    }
    const MatchHistory& h = node.history;
    const uint32_t base = node.price;
    const uint32_t position = start_ + i;
    uint32_t limit = dataEnd_ - position;
    if (limit > lz::maxMatch) limit = lz::maxMatch;
    // Steps never end beyond the block.
    if (limit > count_ - i) limit = count_ - i;

    relax(i + 1, base + prices.literal(*finder.at(position)), 0, 0);
    if (limit < lz::minMatch) continue;

    const uint32_t reach = finder.reachAt(position);
    for (int k = 0; k < 4; ++k) {
      const uint32_t distance = h.oldDistances[k];
      if (distance == 0 || distance > reach) continue;
      bool seen = false;
      for (int j = 0; j < k; ++j) seen = seen || h.oldDistances[j] == distance;
      if (seen) continue;
      const uint32_t length = finder.matchLengthAt(position, distance, limit);
      if (length < lz::minMatch) continue;
      const uint32_t symbolPrice = base + prices.mainBits[lz::symbolOldDistance + k];
      const uint32_t dense = length < denseLengths ? length : denseLengths;
      for (uint32_t l = lz::minMatch; l <= dense; ++l) {
        relax(i + l, symbolPrice + prices.repeatLengthPrice(l - 2), l, distance);
      }
      if (length > dense) relax(i + length, symbolPrice + prices.repeatLengthPrice(length - 2), length, distance);
      if (distance == h.lastDistance && h.lastLength <= length && h.lastLength >= lz::minMatch) {
        relax(i + h.lastLength, base + prices.mainBits[lz::symbolRepeatLast], h.lastLength, distance);
      }
    }

    uint32_t covered = 1;
    for (uint32_t m = firstMatch_[i]; m < firstMatch_[i + 1]; ++m) {
      const uint32_t distance = matches_[m].distance;
      uint32_t length = matches_[m].length;
      if (length > limit) length = limit;
      // A repeated distance was priced above with every length.
      const bool repeated = h.oldDistances[0] == distance || h.oldDistances[1] == distance ||
                            h.oldDistances[2] == distance || h.oldDistances[3] == distance;
      if (!repeated) {
        uint32_t l = covered + 1;
        if (l == 2) {
          if (distance <= 256) relax(i + 2, base + prices.match(h, 2, distance), 2, distance);
          l = 3;
        }
        const uint32_t shortest = lz::minLongMatch(distance);
        if (l < shortest) l = shortest;
        if (l <= length) {
          const uint32_t distancePrice = base + prices.distancePrice(distance);
          const uint32_t dense = length < denseLengths ? length : denseLengths;
          for (; l <= dense; ++l) relax(i + l, distancePrice + prices.longLengthCost[l - shortest], l, distance);
          if (length > dense && length >= l) {
            relax(i + length, distancePrice + prices.longLengthCost[length - shortest], length, distance);
          }
        }
      }
      if (length > covered) covered = length;
    }
  }

  path_.clear();
  uint32_t at = count_;
  while (at > 0) {
    const Node& node = nodes[at];
    if (node.length == 0) {
      path_.push_back(LzToken{0, *finder.at(start_ + at - 1)});
      at -= 1;
    } else {
      path_.push_back(LzToken{node.length, node.distance});
      at -= node.length;
    }
  }
  for (size_t a = 0, b = path_.size(); a + 1 < b; ++a, --b) std::swap(path_[a], path_[b - 1]);
}

void OptimalParser::parse(MatchFinder& finder, const ParseRange& range, const LzPrices& prices,
                          MatchHistory& history, std::vector<LzToken>& out) {
  if (finder.cursor() >= range.stopAt) return;
  gatherMatches(finder, range);
  solve(finder, prices, history);
  for (int pass = 1; pass < settings_.passes; ++pass) {
    uint32_t frequencies[lz::tableLengths];
    countTokenSymbols(path_.data(), path_.size(), history, frequencies);
    uint8_t lengths[lz::tableLengths];
    buildTableLengths(frequencies, lengths);
    LzPrices own;
    own.setFromLengths(lengths, unusedSymbolBits);
    solve(finder, own, history);
  }
  for (const LzToken& token : path_) {
    history.apply(token);
    out.push_back(token);
  }
}

}  // namespace vek::pack
