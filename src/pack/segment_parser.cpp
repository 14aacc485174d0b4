// Parsing one segment of a stream, primed with the window before it.
#include "pack/segment_parser.h"

#include <assert.h>

#include "pack/lz_block_coder.h"

namespace vek::pack {

SegmentParser::SegmentParser(const SegmentParseSettings& settings, std::unique_ptr<LzParser> parser)
    : settings_(settings), finder_(settings.finder), parser_(std::move(parser)) {
  prices_.setDefaults();
  chunkLimit_ = settings_.firstChunkTokens < settings_.maxChunkTokens ? settings_.firstChunkTokens
                                                                       : settings_.maxChunkTokens;
}

void SegmentParser::prime(const uint8_t* history, size_t size) {
  primeBytes_ = history;
  primeSize_ = size;
}

void SegmentParser::parseRange(const uint8_t* data, size_t length, bool fileStart, std::vector<LzToken>* tokens,
                               std::vector<uint32_t>* chunkEnds) {
  if (fileStart) {
    chunkLimit_ = settings_.firstChunkTokens < settings_.maxChunkTokens ? settings_.firstChunkTokens
                                                                         : settings_.maxChunkTokens;
  }
  size_t given = 0;
  if (primeSize_ > 0) {
    // The history goes in with the first bytes after it, so that its last
    // positions are inserted with what follows them to compare against.
    const size_t taken = finder_.append(primeBytes_, primeSize_);
    assert(taken == primeSize_);
    (void)taken;
    const size_t first = length < settings_.parseTrigger ? length : settings_.parseTrigger;
    given = finder_.append(data, first);
    finder_.skip(static_cast<uint32_t>(primeSize_));
    primeSize_ = 0;
    primeBytes_ = nullptr;
  }
  for (;;) {
    while (given < length && finder_.lookahead() < settings_.parseTrigger) {
      const size_t want = length - given < settings_.parseTrigger ? length - given : settings_.parseTrigger;
      const size_t taken = finder_.append(data + given, want);
      if (taken == 0) break;
      given += taken;
    }
    const bool final = given == length;
    const uint32_t end = finder_.cursor() + finder_.lookahead();
    const uint32_t stopAt = final ? end : end - lz::maxMatch;
    while (finder_.cursor() < stopAt) {
      if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return;
      if (settings_.stopRequested != nullptr && settings_.stopRequested()) return;
      const ParseRange range{stopAt, end, chunkLimit_};
      parser_->parse(finder_, range, prices_, history_, pending_);
      if (settings_.blockPerChunk || pending_.size() >= chunkLimit_) closeChunk(tokens, chunkEnds);
    }
    if (final) break;
  }
  // A range ends a chunk: the coder may end a file right after it.
  if (!pending_.empty()) closeChunk(tokens, chunkEnds);
}

void SegmentParser::closeChunk(std::vector<LzToken>* tokens, std::vector<uint32_t>* chunkEnds) {
  // The next chunk is priced by the tables this one's counts would build,
  // which is what the coder makes of them when they pay for a header.
  uint32_t frequencies[lz::tableLengths] = {};
  uint8_t lengths[lz::tableLengths];
  countTokenSymbols(pending_.data(), pending_.size(), chunkHistory_, frequencies);
  buildTableLengths(frequencies, lengths);
  prices_.setFromLengths(lengths, settings_.missingSymbolBits);
  chunkHistory_ = history_;
  tokens->insert(tokens->end(), pending_.begin(), pending_.end());
  chunkEnds->push_back(static_cast<uint32_t>(tokens->size()));
  pending_.clear();
  chunkLimit_ = chunkLimit_ * 2 < settings_.maxChunkTokens ? chunkLimit_ * 2 : settings_.maxChunkTokens;
}

}  // namespace vek::pack
