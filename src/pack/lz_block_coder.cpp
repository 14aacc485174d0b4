// Symbols, tables and their headers for each chunk of tokens.
//
// A chunk is coded in three passes: the tokens become coded items (main
// symbol, extra bits, second symbol, low-distance symbol) while the match
// history advances; runs of equal low-distance values become the repeat
// symbol; then the symbol counts decide between the tables in use and new
// ones, and the items are written.
#include "pack/lz_block_coder.h"

#include <assert.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "pack/huffman_builder.h"
#include "pack/table_header_writer.h"

namespace vek::pack {

namespace {

constexpr int mainOffset = 0;
constexpr int distanceOffset = lz::mainSymbols;
constexpr int lowOffset = distanceOffset + lz::distanceSymbols;
constexpr int repeatOffset = lowOffset + lz::lowDistanceSymbols;
constexpr int tableOffsets[4] = {mainOffset, distanceOffset, lowOffset, repeatOffset};
constexpr int tableSizes[4] = {lz::mainSymbols, lz::distanceSymbols, lz::lowDistanceSymbols,
                               lz::repeatLengthSymbols};
constexpr int lowRunLength = 16;
// Chunks are split for tables of their own in pieces of this many items,
// judged with a table header taken to cost this many bits.
constexpr size_t splitPiece = 1024;
constexpr uint64_t splitHeaderBits = 1100;
// The finest move of a cut between two parts when cuts are refined.
constexpr size_t refineStep = 32;

void buildCodes(const uint8_t* lengths, uint16_t* codes) {
  for (int t = 0; t < 4; ++t) buildCanonicalCodes(lengths + tableOffsets[t], tableSizes[t], codes + tableOffsets[t]);
}

// Bits for the counted symbols under the given lengths; priceInfinite-like
// maximum when a used symbol has no code.
uint64_t dataBits(const uint32_t* frequencies, const uint8_t* lengths) {
  uint64_t bits = 0;
  for (int i = 0; i < lz::tableLengths; ++i) {
    if (frequencies[i] == 0) continue;
    if (lengths[i] == 0) return UINT64_MAX;
    bits += uint64_t{frequencies[i]} * lengths[i];
  }
  return bits;
}

// n log2 n for the counts most parts have, from a table made once.
constexpr uint32_t tabulatedCounts = 1u << 16;
double countBits(uint32_t n) {
  static const std::vector<float> table = [] {
    std::vector<float> values(tabulatedCounts);
    for (uint32_t i = 1; i < tabulatedCounts; ++i) values[i] = static_cast<float>(i * log2(static_cast<double>(i)));
    return values;
  }();
  return n < tabulatedCounts ? table[n] : n * log2(static_cast<double>(n));
}

// The bits the counted symbols need at their entropy, table by table.
uint64_t entropyBits(const uint32_t* frequencies) {
  double bits = 0;
  for (int t = 0; t < 4; ++t) {
    uint32_t total = 0;
    for (int i = tableOffsets[t]; i < tableOffsets[t] + tableSizes[t]; ++i) {
      if (frequencies[i] == 0) continue;
      total += frequencies[i];
      bits -= countBits(frequencies[i]);
    }
    bits += countBits(total);
  }
  return static_cast<uint64_t>(bits);
}

}  // namespace

void buildTableLengths(const uint32_t* frequencies, uint8_t* lengths) {
  for (int t = 0; t < 4; ++t) {
    buildCodeLengths(frequencies + tableOffsets[t], tableSizes[t], lz::maxCodeLength, lengths + tableOffsets[t]);
  }
}

void countTokenSymbols(const LzToken* tokens, size_t count, MatchHistory history, uint32_t* frequencies) {
  memset(frequencies, 0, sizeof(uint32_t) * lz::tableLengths);
  ++frequencies[mainOffset + lz::symbolEndOfBlock];
  for (size_t i = 0; i < count; ++i) {
    const LzToken& token = tokens[i];
    if (token.length == 0) {
      ++frequencies[mainOffset + (token.value & 0xFF)];
      continue;
    }
    if (token.length == lzFilterCommandLength) {
      ++frequencies[mainOffset + lz::symbolFilterCommand];
      continue;
    }
    int slot = 0;
    const MatchKind kind = history.classify(token.length, token.value, &slot);
    switch (kind) {
      case MatchKind::repeatLast:
        ++frequencies[mainOffset + lz::symbolRepeatLast];
        break;
      case MatchKind::oldDistance:
        ++frequencies[mainOffset + lz::symbolOldDistance + slot];
        ++frequencies[repeatOffset + lz::lengthSlot(token.length - 2)];
        break;
      case MatchKind::shortMatch:
        ++frequencies[mainOffset + lz::symbolShortMatch + lz::shortSlot(token.value)];
        break;
      case MatchKind::longMatch: {
        ++frequencies[mainOffset + lz::symbolLongMatch + lz::lengthSlot(token.length - lz::minLongMatch(token.value))];
        const int distanceSlot = lz::distanceSlot(token.value);
        ++frequencies[distanceOffset + distanceSlot];
        if (distanceSlot >= lz::firstLowDistanceSlot) ++frequencies[lowOffset + ((token.value - 1) & 15)];
        break;
      }
      case MatchKind::impossible:
        break;
    }
    history.apply(kind, slot, token.length, token.value);
  }
}

uint32_t LzBlockCoder::addFilterCommand(std::vector<uint8_t> bytes) {
  filterCommands_.push_back(std::move(bytes));
  return static_cast<uint32_t>(filterCommands_.size() - 1);
}

void LzBlockCoder::reset() {
  history_ = MatchHistory{};
  headersSinceReset_ = 0;
  tablesValid_ = false;
  memset(lengths_, 0, sizeof(lengths_));
  memset(codes_, 0, sizeof(codes_));
}

void LzBlockCoder::convert(const LzToken* tokens, size_t count) {
  items_.clear();
  items_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const LzToken& token = tokens[i];
    CodedItem item{};
    item.second = -1;
    item.low = -1;
    if (token.length == 0) {
      item.main = static_cast<uint16_t>(token.value & 0xFF);
      items_.push_back(item);
      continue;
    }
    if (token.length == lzFilterCommandLength) {
      item.main = lz::symbolFilterCommand;
      item.extraA = token.value;  // the command's bytes, written behind the symbol
      items_.push_back(item);
      continue;
    }
    const uint32_t length = token.length;
    const uint32_t distance = token.value;
    int slot = 0;
    const MatchKind kind = history_.classify(length, distance, &slot);
    switch (kind) {
      case MatchKind::repeatLast:
        item.main = lz::symbolRepeatLast;
        break;
      case MatchKind::oldDistance: {
        const uint32_t value = length - 2;
        const int lengthSlot = lz::lengthSlot(value);
        item.main = static_cast<uint16_t>(lz::symbolOldDistance + slot);
        item.second = static_cast<int16_t>(lengthSlot);
        item.secondTable = 1;
        item.extraBitsB = lz::lengthExtra[lengthSlot];
        item.extraB = value - lz::lengthBase[lengthSlot];
        break;
      }
      case MatchKind::shortMatch: {
        const int shortSlot = lz::shortSlot(distance);
        item.main = static_cast<uint16_t>(lz::symbolShortMatch + shortSlot);
        item.extraBitsA = lz::shortExtra[shortSlot];
        item.extraA = distance - 1 - lz::shortBase[shortSlot];
        break;
      }
      case MatchKind::longMatch: {
        const uint32_t value = length - lz::minLongMatch(distance);
        const int lengthSlot = lz::lengthSlot(value);
        item.main = static_cast<uint16_t>(lz::symbolLongMatch + lengthSlot);
        item.extraBitsA = lz::lengthExtra[lengthSlot];
        item.extraA = value - lz::lengthBase[lengthSlot];
        const int distanceSlot = lz::distanceSlot(distance);
        const uint32_t rest = distance - 1 - lz::distanceSlots.base[distanceSlot];
        const uint8_t extra = lz::distanceSlots.extra[distanceSlot];
        item.second = static_cast<int16_t>(distanceSlot);
        item.secondTable = 0;
        if (distanceSlot < lz::firstLowDistanceSlot) {
          item.extraBitsB = extra;
          item.extraB = rest;
        } else {
          item.extraBitsB = static_cast<uint8_t>(extra - 4);
          item.extraB = rest >> 4;
          item.low = static_cast<int8_t>(rest & 15);
        }
        break;
      }
      case MatchKind::impossible:
        assert(!"the parser produced a match the format cannot code");
        break;
    }
    history_.apply(kind, slot, length, distance);
    items_.push_back(item);
  }
}

void LzBlockCoder::chooseLowDistanceRuns(size_t begin, size_t end) {
  // The repeat symbol reuses the previous low value for 16 distances. A run
  // starts only after an explicit value in this segment and ends inside
  // it, so it never depends on whether a table header (which clears the
  // decoder's low-distance state) comes before the segment or after it.
  std::vector<size_t> lowItems;
  for (size_t i = begin; i < end; ++i) {
    if (items_[i].low >= 0) lowItems.push_back(i);
  }
  int previous = -1;
  size_t k = 0;
  while (k < lowItems.size()) {
    CodedItem& item = items_[lowItems[k]];
    if (previous >= 0 && k + lowRunLength <= lowItems.size()) {
      bool run = true;
      for (size_t j = k; j < k + lowRunLength && run; ++j) run = items_[lowItems[j]].low == previous;
      if (run) {
        item.low = lz::lowDistanceRepeat;
        for (size_t j = k + 1; j < k + lowRunLength; ++j) items_[lowItems[j]].low = -2;  // covered by the run
        ++lowRunsWritten_;
        k += lowRunLength;
        continue;
      }
    }
    previous = item.low;
    ++k;
  }
}

void LzBlockCoder::countItems(size_t begin, size_t end, uint32_t* frequencies) const {
  memset(frequencies, 0, sizeof(uint32_t) * lz::tableLengths);
  for (size_t i = begin; i < end; ++i) {
    const CodedItem& item = items_[i];
    ++frequencies[mainOffset + item.main];
    if (item.second >= 0) ++frequencies[(item.secondTable == 0 ? distanceOffset : repeatOffset) + item.second];
    if (item.low >= 0) ++frequencies[lowOffset + item.low];
  }
  // The end code must always have a code: it ends the file or announces
  // the next tables, whichever comes first.
  ++frequencies[mainOffset + lz::symbolEndOfBlock];
}

std::vector<size_t> LzBlockCoder::splitPoints(const std::vector<size_t>& edges) const {
  // Where the statistics change inside a chunk, tables of their own pay for
  // each part. The chunk is cut into pieces (and at the given edges, where
  // code meets tables or data); neighbours whose symbols cost less with one
  // table than with two (a header apart) are merged, the best merge first,
  // until no merge pays.
  std::vector<size_t> bounds;
  const size_t count = items_.size();
  if (settings_.policy != TablePolicy::automatic || count < 2 * splitPiece) {
    bounds.push_back(0);
    bounds.push_back(count);
    return bounds;
  }
  for (size_t at = 0; at + splitPiece / 2 < count; at += splitPiece) bounds.push_back(at);
  if (settings_.fineCuts) {
    for (size_t edge : edges) {
      if (edge > 0 && edge < count) bounds.push_back(edge);
    }
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  bounds.push_back(count);

  struct Part {
    std::vector<uint32_t> frequencies;
    uint64_t bits;
  };
  std::vector<Part> parts;
  for (size_t p = 0; p + 1 < bounds.size(); ++p) {
    Part part;
    part.frequencies.resize(lz::tableLengths);
    countItems(bounds[p], bounds[p + 1], part.frequencies.data());
    part.bits = splitCost(part.frequencies.data());
    parts.push_back(std::move(part));
  }
  auto merged = [](const Part& a, const Part& b) {
    std::vector<uint32_t> sum(lz::tableLengths);
    for (int i = 0; i < lz::tableLengths; ++i) sum[i] = a.frequencies[i] + b.frequencies[i];
    return sum;
  };
  std::vector<int64_t> gains(parts.size());
  auto gainAt = [&](size_t p) {
    const std::vector<uint32_t> sum = merged(parts[p], parts[p + 1]);
    return static_cast<int64_t>(parts[p].bits + parts[p + 1].bits) - static_cast<int64_t>(splitCost(sum.data()));
  };
  for (size_t p = 0; p + 1 < parts.size(); ++p) gains[p] = gainAt(p);
  while (parts.size() > 1) {
    size_t best = 0;
    for (size_t p = 1; p + 1 < parts.size(); ++p) {
      if (gains[p] > gains[best]) best = p;
    }
    if (gains[best] <= 0) break;
    parts[best].frequencies = merged(parts[best], parts[best + 1]);
    parts[best].bits = splitCost(parts[best].frequencies.data());
    parts.erase(parts.begin() + static_cast<long>(best) + 1);
    gains.erase(gains.begin() + static_cast<long>(best) + 1);
    bounds.erase(bounds.begin() + static_cast<long>(best) + 1);
    if (best + 1 < parts.size()) gains[best] = gainAt(best);
    if (best > 0) gains[best - 1] = gainAt(best - 1);
  }
  if (settings_.fineCuts) {
    for (size_t p = 0; p + 1 < parts.size(); ++p) {
      refineBound(&bounds[p + 1], bounds[p], bounds[p + 2], parts[p].frequencies.data(),
                  parts[p + 1].frequencies.data());
    }
  }
  return bounds;
}

uint64_t LzBlockCoder::splitCost(const uint32_t* frequencies) const {
  if (settings_.entropySplit) return entropyBits(frequencies) + splitHeaderBits;
  uint8_t lengths[lz::tableLengths];
  buildTableLengths(frequencies, lengths);
  return dataBits(frequencies, lengths) + splitHeaderBits;
}

void LzBlockCoder::refineBound(size_t* bound, size_t begin, size_t end, uint32_t* left, uint32_t* right) const {
  // The pieces put a cut up to half a piece from where the statistics
  // change; moving it in halving steps while that lowers the cost of the
  // two sides finds the change to within a few items.
  uint64_t best = splitCost(left) + splitCost(right);
  uint32_t moved[lz::tableLengths];
  uint32_t tryLeft[lz::tableLengths];
  uint32_t tryRight[lz::tableLengths];
  for (size_t step = splitPiece / 2; step >= refineStep; step /= 2) {
    for (int direction = -1; direction <= 1; direction += 2) {
      const size_t at = *bound;
      if (direction < 0 ? at < begin + step + refineStep : at + step + refineStep > end) continue;
      const size_t from = direction < 0 ? at - step : at;
      countItems(from, from + step, moved);
      --moved[mainOffset + lz::symbolEndOfBlock];  // counted once per side already
      for (int i = 0; i < lz::tableLengths; ++i) {
        tryLeft[i] = direction < 0 ? left[i] - moved[i] : left[i] + moved[i];
        tryRight[i] = direction < 0 ? right[i] + moved[i] : right[i] - moved[i];
      }
      const uint64_t cost = splitCost(tryLeft) + splitCost(tryRight);
      if (cost < best) {
        best = cost;
        *bound = direction < 0 ? at - step : at + step;
        memcpy(left, tryLeft, sizeof(tryLeft));
        memcpy(right, tryRight, sizeof(tryRight));
        break;
      }
    }
  }
}

uint32_t LzBlockCoder::headerBits(const uint8_t* newLengths, bool* keepOld) const {
  // The decoder holds the lengths of the last header it read (zeros after
  // a full reset) whether or not those tables are still in use, so a
  // header may always be coded against them.
  const uint32_t whole = writeTableHeader(nullptr, newLengths, lengths_, false);
  *keepOld = false;
  if (!settings_.deltaHeaders) return whole;
  const uint32_t delta = writeTableHeader(nullptr, newLengths, lengths_, true);
  *keepOld = delta < whole;
  return *keepOld ? delta : whole;
}

void LzBlockCoder::writeHeader(const uint8_t* newLengths, bool keepOld, BitWriter* out) {
  writeTableHeader(out, newLengths, lengths_, keepOld);
  ++headersWritten_;
  ++headersSinceReset_;
  if (keepOld) ++deltaHeadersWritten_;
  memcpy(lengths_, newLengths, sizeof(lengths_));
  buildCodes(lengths_, codes_);
  tablesValid_ = true;
}

void LzBlockCoder::writeItems(size_t begin, size_t end, BitWriter* out) {
  for (size_t i = begin; i < end; ++i) {
    const CodedItem& item = items_[i];
    ++mainCounts_[item.main];
    out->putBits(codes_[mainOffset + item.main], lengths_[mainOffset + item.main]);
    if (item.main == lz::symbolFilterCommand) {
      for (uint8_t byte : filterCommands_[item.extraA]) out->putBits(byte, 8);
      continue;
    }
    out->putBits(item.extraA, item.extraBitsA);
    if (item.second >= 0) {
      const int index = (item.secondTable == 0 ? distanceOffset : repeatOffset) + item.second;
      out->putBits(codes_[index], lengths_[index]);
      out->putBits(item.extraB, item.extraBitsB);
    }
    if (item.low >= 0) out->putBits(codes_[lowOffset + item.low], lengths_[lowOffset + item.low]);
  }
}

void LzBlockCoder::freshLengths(const uint32_t* frequencies, uint8_t* fresh) const {
  uint32_t weights[lz::tableLengths];
  if (settings_.policy == TablePolicy::oncePerFile) {
    // Tables meant to last the whole file give every symbol a code.
    for (int i = 0; i < lz::tableLengths; ++i) weights[i] = frequencies[i] + 1;
  } else {
    // Past a stream's first tables, every main match symbol and distance
    // slot gets at least a long code, so that tables can be kept when the
    // next part needs a slot or match kind this one happened not to use. At
    // a sixteenth of the weight of one real use it costs next to nothing;
    // literals get no such share, because a new kind of data brings new
    // tables anyway. The first tables of a stream, often those of a small
    // file that needs no others, stay as small as they can.
    const uint32_t share = headersSinceReset_ > 0 ? 1 : 0;
    for (int i = 0; i < lz::tableLengths; ++i) {
      const bool matchSymbol = i >= mainOffset + lz::symbolEndOfBlock && i < lowOffset;
      weights[i] = frequencies[i] * 16 + (matchSymbol ? share : 0);
    }
  }
  buildTableLengths(weights, fresh);
}

bool LzBlockCoder::prefersNewTables(const uint32_t* frequencies, const uint8_t* fresh, uint64_t switchBits,
                                    bool* keepOld) const {
  const uint64_t reuse = dataBits(frequencies, lengths_);
  const bool automatic = settings_.policy == TablePolicy::automatic;
  if (reuse != UINT64_MAX && settings_.policy == TablePolicy::oncePerFile) return false;
  const uint32_t header = headerBits(fresh, keepOld);
  if (reuse == UINT64_MAX || !automatic) return true;
  return dataBits(frequencies, fresh) + header + switchBits < reuse;
}

bool LzBlockCoder::wouldStartNewTables(const LzToken* tokens, size_t count) const {
  if (!tablesValid_ || count == 0) return false;
  uint32_t frequencies[lz::tableLengths];
  countTokenSymbols(tokens, count, history_, frequencies);
  uint8_t fresh[lz::tableLengths];
  freshLengths(frequencies, fresh);
  // At the end of a file the choice costs nothing but the bit that is
  // written anyway.
  bool keepOld = false;
  return prefersNewTables(frequencies, fresh, 0, &keepOld);
}

void LzBlockCoder::codeChunk(const LzToken* tokens, size_t count, BitWriter* out, const std::vector<size_t>& edges) {
  convert(tokens, count);
  const std::vector<size_t> bounds = splitPoints(edges);
  for (size_t p = 0; p + 1 < bounds.size(); ++p) codeSegment(bounds[p], bounds[p + 1], out);
  filterCommands_.clear();
}

void LzBlockCoder::codeSegment(size_t begin, size_t end, BitWriter* out) {
  if (settings_.lowDistanceRuns) chooseLowDistanceRuns(begin, end);
  uint32_t frequencies[lz::tableLengths];
  countItems(begin, end, frequencies);
  uint8_t fresh[lz::tableLengths];
  freshLengths(frequencies, fresh);
  bool newTables = !tablesValid_;
  bool keepOld = false;
  if (tablesValid_) {
    // Symbol 256, a 1 bit and the fill to the next byte announce new tables.
    const uint64_t switchBits = lengths_[mainOffset + lz::symbolEndOfBlock] + 1 + 4;
    newTables = prefersNewTables(frequencies, fresh, switchBits, &keepOld);
  } else {
    headerBits(fresh, &keepOld);
  }
  if (newTables) {
    if (tablesValid_) {
      // Symbol 256 and a 1 bit: new tables follow, from the next byte.
      out->putBits(codes_[mainOffset + lz::symbolEndOfBlock], lengths_[mainOffset + lz::symbolEndOfBlock]);
      ++mainCounts_[lz::symbolEndOfBlock];
      out->putBits(1, 1);
    }
    out->alignToByte();
    writeHeader(fresh, keepOld, out);
  }
  writeItems(begin, end, out);
}

void LzBlockCoder::endFile(bool nextFileNewTables, BitWriter* out) {
  if (!tablesValid_) codeChunk(nullptr, 0, out);
  out->putBits(codes_[mainOffset + lz::symbolEndOfBlock], lengths_[mainOffset + lz::symbolEndOfBlock]);
  ++mainCounts_[lz::symbolEndOfBlock];
  out->putBits(0, 1);
  out->putBits(nextFileNewTables ? 1 : 0, 1);
  out->alignToByte();
  tablesValid_ = !nextFileNewTables;
}

}  // namespace vek::pack
