// The window buffer, hash heads and chains of the encoder.
#include "pack/match_finder.h"

#include <string.h>

namespace vek::pack {

namespace {

// Staging room above the history, what one slide makes space for: as much
// as the history reaches, within these bounds.
constexpr uint32_t smallestStaging = 1u << 20;
constexpr uint32_t largestStaging = 1u << 22;
// Positions stay above 0 so that an empty table entry (0) always lies
// before the floor; they are renumbered long before they could wrap.
constexpr uint32_t lowestPosition = 1;
constexpr uint32_t rebaseAt = 0xE0000000u;
// The window buffer and the hash chain grow with the data, from these
// sizes on: a small file should not pay for clearing tables sized for
// the whole window.
constexpr uint32_t smallestBuffer = 1u << 16;
constexpr uint32_t smallestChain = 1u << 16;

uint32_t read32(const uint8_t* p) {
  uint32_t value;
  memcpy(&value, p, 4);
  return value;
}

uint32_t read16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

uint32_t hash3(const uint8_t* p) {
  const uint32_t value = read16(p) | static_cast<uint32_t>(p[2]) << 16;
  return (value * 506832829u) >> 16;
}

uint32_t commonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t length = 0;
  while (length + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    memcpy(&x, a + length, 8);
    memcpy(&y, b + length, 8);
    const uint64_t difference = x ^ y;
    if (difference != 0) return length + static_cast<uint32_t>(__builtin_ctzll(difference) / 8);
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

}  // namespace

MatchFinder::MatchFinder(const MatchFinderSettings& settings) : settings_(settings) {
  fullChainSize_ = 1;
  while (fullChainSize_ <= settings_.maxDistance) fullChainSize_ <<= 1;
  head4_.assign(size_t{1} << settings_.hashBits, 0);
  head3_.assign(size_t{1} << 16, 0);
  head2_.assign(size_t{1} << 16, 0);
  uint32_t staging = settings_.maxDistance;
  if (staging < smallestStaging) staging = smallestStaging;
  if (staging > largestStaging) staging = largestStaging;
  bufferCapacity_ = settings_.maxDistance + staging;
  base_ = cursor_ = end_ = floor_ = settings_.firstPosition < lowestPosition ? lowestPosition : settings_.firstPosition;
}

void MatchFinder::growChain() {
  // Until the chain reaches its full size, every position inserted lies
  // below its size, so its index is the position itself under any larger
  // mask too: growing keeps every link in place.
  uint32_t size = chainMask_ + 1;
  if (chain_.empty()) size = smallestChain;
  while (size < end_ && size < fullChainSize_) size <<= 1;
  if (size > fullChainSize_ || end_ > size) size = fullChainSize_;
  chainMask_ = size - 1;
  chain_.resize(settings_.binaryTree ? size_t{2} * size : size, 0);
}

void MatchFinder::growBuffer(uint32_t needed) {
  size_t size = buffer_.size() < smallestBuffer ? smallestBuffer : buffer_.size();
  while (size < needed) size *= 2;
  if (size > bufferCapacity_) size = bufferCapacity_;
  buffer_.resize(size);
}

void MatchFinder::forgetHistory() { floor_ = cursor_; }

size_t MatchFinder::append(const uint8_t* data, size_t size) {
  if (end_ >= rebaseAt) rebase();
  uint32_t room = bufferCapacity_ - (end_ - base_);
  if (room < size) {
    // Drop history that no match can reach any more.
    uint32_t keepFrom = cursor_ - floor_ > settings_.maxDistance ? cursor_ - settings_.maxDistance : floor_;
    if (keepFrom < base_) keepFrom = base_;
    const uint32_t shift = keepFrom - base_;
    if (shift != 0) {
      memmove(buffer_.data(), buffer_.data() + shift, end_ - keepFrom);
      base_ = keepFrom;
      room += shift;
    }
  }
  const uint32_t count = size < room ? static_cast<uint32_t>(size) : room;
  // An empty piece may come without a buffer at all (the head of an empty
  // next file), which memcpy must not be given even for zero bytes.
  if (count == 0) return 0;
  if (end_ - base_ + count > buffer_.size()) growBuffer(end_ - base_ + count);
  memcpy(buffer_.data() + (end_ - base_), data, count);
  end_ += count;
  if (chain_.empty() || (chainMask_ + 1 < fullChainSize_ && end_ > chainMask_ + 1)) growChain();
  return count;
}

void MatchFinder::rebase() {
  // Move every position down by a multiple of the chain size, so chain
  // indices stay valid; entries that would fall below 1 become empty.
  const uint32_t chainSize = chainMask_ + 1;
  if (floor_ < base_) floor_ = base_;
  uint32_t shift = base_ - lowestPosition;
  shift = shift / chainSize * chainSize;
  if (shift == 0) return;
  auto move = [shift](std::vector<uint32_t>& table) {
    for (uint32_t& entry : table) entry = entry > shift ? entry - shift : 0;
  };
  move(head4_);
  move(head3_);
  move(head2_);
  move(chain_);
  base_ -= shift;
  cursor_ -= shift;
  end_ -= shift;
  floor_ -= shift;
}

void MatchFinder::insert(uint32_t position) {
  const uint8_t* p = at(position);
  const uint32_t available = end_ - position;
  if (available < 2) return;
  head2_[read16(p)] = position;
  if (available < 3) return;
  head3_[hash3(p)] = position;
  if (available < 4) return;
  if (settings_.binaryTree) {
    if (available >= settings_.niceLength) treeSearch(position, available, 0, nullptr, 0, 0);
    return;
  }
  const uint32_t h = (read32(p) * 2654435761u) >> (32 - settings_.hashBits);
  chain_[position & chainMask_] = head4_[h];
  head4_[h] = position;
}

int MatchFinder::treeSearch(uint32_t position, uint32_t limit, uint32_t best, FoundMatch* out, int found,
                            int maxMatches) {
  // pair[0] of a node links the subtree of positions whose following bytes
  // sort below its own, pair[1] those above, compared over niceLength
  // bytes. Inserting makes the new position the root: the walk splits the
  // old tree into its two subtrees. Every node sorts between the nearest
  // smaller and larger nodes seen on the way down, so it shares at least
  // the shorter of their two common lengths with the new position; the
  // comparison starts there. That holds only while every node was compared
  // over the same length, so positions with fewer than niceLength bytes
  // after them are searched without being inserted.
  const uint8_t* p = at(position);
  const bool insertNode = end_ - position >= settings_.niceLength;
  const uint32_t treeLimit = insertNode ? settings_.niceLength : limit;
  const uint32_t h = (read32(p) * 2654435761u) >> (32 - settings_.hashBits);
  uint32_t candidate = head4_[h];
  uint32_t scratch[2];
  uint32_t* smaller = scratch;
  uint32_t* larger = scratch + 1;
  if (insertNode) {
    head4_[h] = position;
    smaller = &chain_[2 * size_t{position & chainMask_}];
    larger = smaller + 1;
  }
  uint32_t lengthSmaller = 0;
  uint32_t lengthLarger = 0;
  const uint32_t reachable = reach();
  for (uint32_t depth = settings_.chainDepth;; --depth) {
    if (depth == 0 || candidate < floor_ || candidate >= position || position - candidate > reachable) {
      *smaller = 0;
      *larger = 0;
      break;
    }
    uint32_t* pair = &chain_[2 * size_t{candidate & chainMask_}];
    const uint8_t* q = at(candidate);
    uint32_t length = lengthSmaller < lengthLarger ? lengthSmaller : lengthLarger;
    length += commonLength(p + length, q + length, treeLimit - length);
    if (out != nullptr && length > best) {
      uint32_t reported = length < limit ? length : limit;
      if (length == treeLimit && limit > treeLimit) reported += commonLength(p + length, q + length, limit - length);
      if (reported > best) {
        best = reported;
        if (found < maxMatches) {
          out[found++] = FoundMatch{reported, position - candidate};
        } else {
          out[found - 1] = FoundMatch{reported, position - candidate};
        }
      }
    }
    if (length >= treeLimit) {
      // Equal as far as the tree looks: the new position takes the old
      // node's place and both of its subtrees.
      if (insertNode) {
        *smaller = pair[0];
        *larger = pair[1];
      }
      break;
    }
    if (q[length] < p[length]) {
      *smaller = candidate;
      smaller = insertNode ? &pair[1] : scratch;
      candidate = pair[1];
      lengthSmaller = length;
    } else {
      *larger = candidate;
      larger = insertNode ? &pair[0] : scratch + 1;
      candidate = pair[0];
      lengthLarger = length;
    }
  }
  return found;
}

uint32_t MatchFinder::matchLength(uint32_t offset, uint32_t distance, uint32_t limit) const {
  const uint8_t* p = at(cursor_ + offset);
  return commonLength(p, p - distance, limit);
}

uint32_t MatchFinder::matchLengthAt(uint32_t position, uint32_t distance, uint32_t limit) const {
  const uint8_t* p = at(position);
  return commonLength(p, p - distance, limit);
}

int MatchFinder::findMatches(uint32_t limit, FoundMatch* out, int maxMatches) {
  const uint32_t position = cursor_;
  const uint8_t* p = at(position);
  if (limit > end_ - position) limit = end_ - position;
  int found = 0;
  if (limit >= 2) {
    const uint32_t reachable = reach();
    uint32_t best = 1;
    auto consider = [&](uint32_t candidate) {
      if (best >= limit || candidate < floor_ || candidate >= position || position - candidate > reachable) {
        return false;
      }
      const uint8_t* q = at(candidate);
      if (q[best] != p[best] || q[0] != p[0]) return true;
      const uint32_t length = commonLength(p, q, limit);
      if (length > best) {
        best = length;
        if (found < maxMatches) {
          out[found++] = FoundMatch{length, position - candidate};
        } else {
          out[found - 1] = FoundMatch{length, position - candidate};
        }
      }
      return true;
    };
    const uint32_t near2 = head2_[read16(p)];
    if (position - near2 <= 256) consider(near2);
    if (limit >= 3) consider(head3_[hash3(p)]);
    if (settings_.binaryTree && end_ - position >= 4) {
      head2_[read16(p)] = position;
      head3_[hash3(p)] = position;
      found = treeSearch(position, limit, best, out, found, maxMatches);
      ++cursor_;
      return found;
    }
    if (limit >= 4 && best < limit) {
      uint32_t candidate = head4_[(read32(p) * 2654435761u) >> (32 - settings_.hashBits)];
      for (uint32_t depth = settings_.chainDepth; depth > 0; --depth) {
        if (!consider(candidate)) break;
        if (best >= settings_.niceLength || best >= limit) break;
        candidate = chain_[candidate & chainMask_];
      }
    }
  }
  insert(position);
  ++cursor_;
  return found;
}

void MatchFinder::skip(uint32_t count) {
  if (!settings_.binaryTree && end_ - cursor_ >= count + 3) {
    // Every position has its four bytes buffered: the tables are updated
    // without the checks insert makes for the last few bytes.
    const int shift = 32 - settings_.hashBits;
    for (uint32_t i = 0; i < count; ++i, ++cursor_) {
      const uint8_t* p = at(cursor_);
      head2_[read16(p)] = cursor_;
      head3_[hash3(p)] = cursor_;
      const uint32_t h = (read32(p) * 2654435761u) >> shift;
      chain_[cursor_ & chainMask_] = head4_[h];
      head4_[h] = cursor_;
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    insert(cursor_);
    ++cursor_;
  }
}

}  // namespace vek::pack
