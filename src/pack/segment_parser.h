// SegmentParser: parses one segment of a long LZ stream on its own, so that
// segments can be parsed side by side and still give the same tokens as
// when parsed one after another.
//
// The match finder is primed with the bytes before the segment (up to the
// window), so matches still reach back into earlier segments. What the
// parse carries from one step to the next starts the same at every
// segment: an empty match history and neutral prices. Within the segment
// the prices follow each chunk's own symbol counts, so nothing depends on
// how (or whether) earlier segments were coded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "pack/lz_parser.h"

namespace vek::pack {

struct SegmentParseSettings {
  MatchFinderSettings finder;
  bool blockPerChunk = false;  // every parse call is a chunk of its own (the optimal parser)
  size_t firstChunkTokens = 4096;
  size_t maxChunkTokens = 32768;
  uint32_t parseTrigger = 1u << 18;  // unparsed input gathered before parsing
  uint8_t missingSymbolBits = 5;
  bool (*stopRequested)() = nullptr;  // polled between blocks: the user asked to stop
};

class SegmentParser {
 public:
  SegmentParser(const SegmentParseSettings& settings, std::unique_ptr<LzParser> parser);

  // The bytes before the segment: searched for matches, never parsed. Taken
  // in with the first range; they must stay in place until then.
  void prime(const uint8_t* history, size_t size);
  // Parses the next length bytes of the segment, no match reaching past
  // them. fileStart: they begin a file (its first chunks are small).
  // Appends the tokens, and after each chunk the token count so far.
  void parseRange(const uint8_t* data, size_t length, bool fileStart, std::vector<LzToken>* tokens,
                  std::vector<uint32_t>* chunkEnds);
  // A flag that, once set, ends the parse early (its tokens are then of no use).
  void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

 private:
  void closeChunk(std::vector<LzToken>* tokens, std::vector<uint32_t>* chunkEnds);

  SegmentParseSettings settings_;
  MatchFinder finder_;
  std::unique_ptr<LzParser> parser_;
  LzPrices prices_;
  MatchHistory history_;
  MatchHistory chunkHistory_;  // at the start of the chunk being parsed
  std::vector<LzToken> pending_;
  size_t chunkLimit_ = 0;
  const uint8_t* primeBytes_ = nullptr;
  size_t primeSize_ = 0;
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace vek::pack
