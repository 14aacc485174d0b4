// MatchFinder: the encoder's sliding window and its search structures.
//
// Data enters at the end of a buffer that keeps up to maxDistance bytes of
// history behind the cursor, the next position to be coded. Positions are
// 32-bit stream positions; the hash chains are indexed by position modulo
// the chain size (a power of two above maxDistance), so a chain entry is
// overwritten only once it lies farther back than any match may reach.
// Searching a position also inserts it and moves the cursor on.
//
// Three look-ups feed a search: the last position of the same 2 bytes (for
// length-2 matches, which the format codes only up to distance 256), the
// last position of the same 3 bytes, and the earlier positions with the same
// 4 bytes, followed up to a depth. Those are kept either as a hash chain
// (newest first) or, for the slower levels, as a binary tree ordered by the
// bytes that follow each position, which reaches the longest matches in far
// fewer steps. Every match reported is measured byte by byte, so a tree
// that is out of order (after an insertion with a short length limit) can
// cost matches but never yield a wrong one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vek::pack {

struct FoundMatch {
  uint32_t length;
  uint32_t distance;
};

struct MatchFinderSettings {
  int hashBits = 18;          // size of the 4-byte hash table
  uint32_t chainDepth = 32;   // candidates followed per search
  uint32_t niceLength = 64;   // a match this long ends the search
  uint32_t maxDistance = 0x3FFF00;
  bool binaryTree = false;
  // Stream position of the first byte. Positions are renumbered before they
  // could overflow; tests start close to that point.
  uint32_t firstPosition = 1;
};

class MatchFinder {
 public:
  explicit MatchFinder(const MatchFinderSettings& settings);

  // Copies in as much of the data as fits; returns how much that was. Room
  // comes from history older than maxDistance when needed; so with nothing
  // left to search, the whole staging size always fits.
  size_t append(const uint8_t* data, size_t size);
  // Forgets all history: no match will reach before the cursor.
  void forgetHistory();
  // Drops the buffered data not yet searched, and all history.
  void dropLookahead() {
    cursor_ = end_;
    floor_ = cursor_;
  }

  uint32_t cursor() const { return cursor_; }
  // Bytes buffered from the cursor on.
  uint32_t lookahead() const { return end_ - cursor_; }
  const uint8_t* at(uint32_t position) const { return buffer_.data() + (position - base_); }
  // The farthest distance a match at the cursor may use.
  uint32_t reach() const {
    const uint32_t back = cursor_ - floor_;
    return back < settings_.maxDistance ? back : settings_.maxDistance;
  }

  // Matches at the cursor no longer than limit, in increasing length, each
  // the nearest found for its length; then inserts the cursor and advances.
  // Returns how many were written to out (room for maxMatches).
  int findMatches(uint32_t limit, FoundMatch* out, int maxMatches);
  // Inserts count positions without searching.
  void skip(uint32_t count);
  // Length of the match at distance from the cursor + offset, up to limit.
  uint32_t matchLength(uint32_t offset, uint32_t distance, uint32_t limit) const;
  // The same at a buffered position at or after the cursor's history start.
  uint32_t matchLengthAt(uint32_t position, uint32_t distance, uint32_t limit) const;
  // matchLengthAt, answering 0 at once when the first two bytes differ
  // (most repeated distances tried by the parser match nothing).
  uint32_t matchLengthFrom2(uint32_t position, uint32_t distance, uint32_t limit) const {
    const uint8_t* p = at(position);
    if (p[0] != p[-static_cast<ptrdiff_t>(distance)] || p[1] != p[1 - static_cast<ptrdiff_t>(distance)]) return 0;
    return matchLengthAt(position, distance, limit);
  }
  // The farthest distance a match at a buffered position may use.
  uint32_t reachAt(uint32_t position) const {
    const uint32_t back = position - floor_;
    return back < settings_.maxDistance ? back : settings_.maxDistance;
  }
  uint32_t niceLength() const { return settings_.niceLength; }

  static constexpr int maxFound = 64;

 private:
  void insert(uint32_t position);
  // Searches (out non-null) and inserts the position into the tree.
  int treeSearch(uint32_t position, uint32_t limit, uint32_t best, FoundMatch* out, int found, int maxMatches);
  void rebase();
  // Enlarges the chain to cover every buffered position (up to its full size).
  void growChain();
  // Enlarges the buffer to hold needed bytes (up to its capacity).
  void growBuffer(uint32_t needed);

  MatchFinderSettings settings_;
  std::vector<uint8_t> buffer_;
  uint32_t base_ = 0;    // stream position of buffer_[0]
  uint32_t cursor_ = 0;
  uint32_t end_ = 0;     // one past the last buffered byte
  uint32_t floor_ = 0;   // no match reaches before this position
  uint32_t chainMask_ = 0;
  uint32_t fullChainSize_ = 0;   // a power of two above maxDistance
  uint32_t bufferCapacity_ = 0;  // history plus staging room
  std::vector<uint32_t> head4_;
  std::vector<uint32_t> head3_;
  std::vector<uint32_t> head2_;
  std::vector<uint32_t> chain_;  // hash chain: one link per position; tree: two (smaller, larger)
};

}  // namespace vek::pack
