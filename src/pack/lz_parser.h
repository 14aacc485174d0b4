// Parsers: how the encoder splits data into literals and matches. The lazy
// parser (fast levels) takes the best match it sees unless the next
// position offers a better one; the optimal parser (higher levels) finds
// the cheapest path through a stretch of data under the current prices,
// following the match history along every path so that repeated distances
// are priced as the coder will write them.
#pragma once

#include <stdint.h>

#include <vector>

#include "pack/lz_prices.h"
#include "pack/match_finder.h"
#include "pack/match_history.h"

namespace vek::pack {

struct ParseRange {
  uint32_t stopAt;     // parse until the cursor reaches this stream position
  uint32_t dataEnd;    // no match reaches past this position (end of the file's data so far)
  size_t tokenBudget;  // stop early once out holds this many tokens
};

class LzParser {
 public:
  virtual ~LzParser() = default;
  // Appends tokens from the finder's cursor on and advances history over
  // them. The cursor ends at or a little past range.stopAt (a match may
  // cross it) unless the budget ran out first.
  virtual void parse(MatchFinder& finder, const ParseRange& range, const LzPrices& prices, MatchHistory& history,
                     std::vector<LzToken>& out) = 0;
};

struct LazyParserSettings {
  bool lazy = true;            // look one position ahead before taking a match
  uint32_t niceLength = 64;    // take a match this long at once
};
class LazyParser final : public LzParser {
 public:
  explicit LazyParser(const LazyParserSettings& settings) : settings_(settings) {}
  void parse(MatchFinder& finder, const ParseRange& range, const LzPrices& prices, MatchHistory& history,
             std::vector<LzToken>& out) override;

 private:
  LazyParserSettings settings_;
};

struct OptimalParserSettings {
  uint32_t blockLength = 1u << 17;  // positions parsed (and coded as one chunk) at once
  int passes = 2;                   // later passes price by the statistics of the one before
  // Ways of arriving at a position kept in the last pass, each with its own
  // match history (1 to maxArrivals).
  uint32_t arrivals = 1;
  // The passes before the last offer each match only at its full length
  // (and a repeated distance also at length 2): they only gather the
  // statistics the last pass prices by, and those hardly change.
  bool wholeMatchesFirst = false;
};
// Each call parses one block: the finder is searched once at every
// position (matches are kept), then the cheapest path is found under the
// given prices, and again under prices built from that path's own symbol
// counts, for as many passes as set.
//
// A path's cheapest way to a position is not always the best way on: a
// dearer arrival may leave a distance among the last four that a later
// match repeats for a few bits. So the last pass keeps, at every position,
// the cheapest few arrivals with different histories; all of them may
// continue with a literal or a repeated distance, the cheapest also with
// new matches (which push a distance and so mostly erase the difference).
class OptimalParser final : public LzParser {
 public:
  explicit OptimalParser(const OptimalParserSettings& settings) : settings_(settings) {}
  void parse(MatchFinder& finder, const ParseRange& range, const LzPrices& prices, MatchHistory& history,
             std::vector<LzToken>& out) override;

 private:
  static constexpr uint32_t maxArrivals = 8;
  struct Arrival {
    uint32_t price;
    uint32_t length;    // of the step that arrives here: 0 for a literal
    uint32_t distance;
    uint32_t from;      // which arrival of the step's first position it continues
    MatchHistory history;  // after the step
  };
  void gatherMatches(MatchFinder& finder, const ParseRange& range);
  // The cheapest path through the block under prices, into path_, keeping
  // up to arrivals ways into each position.
  // Every length of a match up to denseLengths is a step of its own.
  void solve(const MatchFinder& finder, const LzPrices& prices, const MatchHistory& history, uint32_t arrivals,
             uint32_t denseLengths);

  OptimalParserSettings settings_;
  uint32_t start_ = 0;   // stream position of the block's first byte
  uint32_t count_ = 0;   // positions in the block
  uint32_t dataEnd_ = 0;
  std::vector<FoundMatch> matches_;
  std::vector<uint32_t> firstMatch_;  // per position, index into matches_; one extra entry ends the last
  std::vector<Arrival> arrivals_;         // arrivalSlots_ per position, cheapest first
  std::vector<uint8_t> arrivalCounts_;
  uint32_t arrivalSlots_ = 1;
  std::vector<LzToken> path_;
};

}  // namespace vek::pack
