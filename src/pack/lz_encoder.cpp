// The encoder's main loop: buffering input in the match finder, parsing
// it into tokens, and coding the tokens chunk by chunk.
#include "pack/lz_encoder.h"

#include <assert.h>

#include "pack/lz_parser.h"
#include "pack/segment_scheduler.h"

namespace vek::pack {

namespace {

// What each level does: the parser, the match finder (hash chains or
// binary trees, the hash size, how many candidates a search follows, the
// length that ends a search), tokens per chunk for the greedy and lazy
// parsers, and the optimal parser's passes per block, the arrivals its
// last pass keeps per position, and whether its earlier passes offer
// matches only whole.
struct LevelSettings {
  int parser;  // 0 greedy, 1 lazy, 2 optimal
  bool binaryTree;
  int hashBits;
  uint32_t chainDepth;
  uint32_t niceLength;
  size_t chunkTokens;
  int passes;
  uint32_t arrivals;
  bool wholeMatchesFirst;
};

constexpr LevelSettings levels[lzMaxLevel + 1] = {
    {0, false, 16, 1, 16, 32768, 1, 1, false},    // unused: level 0 stores
    {0, false, 16, 4, 32, 32768, 1, 1, false},    // 1
    {1, false, 17, 16, 64, 32768, 1, 1, false},   // 2
    {2, true, 18, 40, 64, 32768, 2, 2, true},     // 3
    {2, true, 19, 48, 192, 32768, 3, 4, false},   // 4
    {2, true, 20, 128, 257, 32768, 4, 4, false},  // 5
};

// Default reach: the window less a margin, so no copy ever meets the bytes
// it is about to overwrite.
constexpr uint32_t defaultMaxDistance = lz::windowSize - 0x100;
// How much unparsed input is gathered before parsing: enough that every
// position parsed has a full match length of data after it.
constexpr uint32_t parseTrigger = 1u << 18;
// The first chunk of a file is small, so that its tables (and the parser's
// prices) adapt to the file quickly; later chunks double up to the level's size.
constexpr size_t firstChunkTokens = 4096;
// Bits the parser assumes for a symbol the current tables lack. Kept low:
// a dear guess holds the first pass to the old tables' symbols, and the
// later passes, priced by the block's own counts, seldom find their way
// back to the matches it passed over.
constexpr uint8_t missingSymbolBits = 5;
// Segmented parsing: whole segments posted ahead of the coder. A fixed
// count, so that how much is coded at any point of the input (and so every
// choice made from the sizes so far) does not depend on the threads.
constexpr size_t segmentsAhead = 4;

int clampLevel(int level) { return level < lzMinLevel ? lzMinLevel : (level > lzMaxLevel ? lzMaxLevel : level); }

MatchFinderSettings finderSettings(const LzEncoderOptions& options) {
  const LevelSettings& level = levels[clampLevel(options.level)];
  MatchFinderSettings settings;
  settings.hashBits = level.hashBits;
  settings.chainDepth = level.chainDepth;
  settings.niceLength = level.niceLength;
  settings.binaryTree = level.binaryTree;
  if (options.firstPosition != 0) settings.firstPosition = options.firstPosition;
  settings.maxDistance = options.maxDistance != 0 ? options.maxDistance : defaultMaxDistance;
  if (settings.maxDistance > defaultMaxDistance) settings.maxDistance = defaultMaxDistance;
  return settings;
}

// In segmented parsing the encoder's own finder is never searched: a small one will do.
MatchFinderSettings ownFinderSettings(const LzEncoderOptions& options) {
  if (options.segmentBytes == 0) return finderSettings(options);
  MatchFinderSettings settings;
  settings.hashBits = 10;
  settings.maxDistance = 1u << 12;
  return settings;
}

std::unique_ptr<LzParser> makeParser(const LzEncoderOptions& options, bool* blockPerChunk) {
  const LevelSettings& level = levels[clampLevel(options.level)];
  const int parser = options.parser >= 0 ? options.parser : level.parser;
  if (parser == 2) {
    OptimalParserSettings settings;
    settings.passes = level.passes;
    settings.arrivals = level.arrivals;
    settings.wholeMatchesFirst = level.wholeMatchesFirst;
    // Each call of the optimal parser hands over one whole block, coded as
    // one chunk.
    *blockPerChunk = true;
    return std::make_unique<OptimalParser>(settings);
  }
  LazyParserSettings settings;
  settings.lazy = parser == 1;
  settings.niceLength = level.niceLength;
  *blockPerChunk = false;
  return std::make_unique<LazyParser>(settings);
}

BlockCoderSettings coderSettings(const LzEncoderOptions& options) {
  BlockCoderSettings settings;
  settings.policy = options.tablePolicy;
  settings.deltaHeaders = options.deltaHeaders;
  settings.lowDistanceRuns = options.lowDistanceRuns;
  const int parser = options.parser >= 0 ? options.parser : levels[clampLevel(options.level)].parser;
  settings.entropySplit = levels[clampLevel(options.level)].parser != 2;
  // The optimal parser's levels spend a little more on where tables change.
  settings.fineCuts = parser == 2;
  return settings;
}

}  // namespace

LzEncoder::LzEncoder(const LzEncoderOptions& options)
    : finder_(ownFinderSettings(options)), coder_(coderSettings(options)) {
  const LevelSettings& level = levels[clampLevel(options.level)];
  parser_ = makeParser(options, &blockPerChunk_);
  maxChunk_ = options.chunkTokens != 0 ? options.chunkTokens : level.chunkTokens;
  chunkLimit_ = maxChunk_;
  prices_.setDefaults();
  if (options.segmentBytes != 0) {
    SegmentParseSettings settings;
    settings.finder = finderSettings(options);
    settings.firstChunkTokens = firstChunkTokens;
    settings.maxChunkTokens = maxChunk_;
    settings.parseTrigger = parseTrigger;
    settings.missingSymbolBits = missingSymbolBits;
    settings.stopRequested = options.stopRequested;
    const LzEncoderOptions parserOptions = options;
    auto factory = [settings, parserOptions]() {
      SegmentParseSettings own = settings;
      std::unique_ptr<LzParser> parser = makeParser(parserOptions, &own.blockPerChunk);
      return std::make_unique<SegmentParser>(own, std::move(parser));
    };
    segments_ = std::make_unique<SegmentScheduler>(factory, options.segmentBytes, settings.finder.maxDistance,
                                                   options.runner);
  }
}

LzEncoder::~LzEncoder() = default;

void LzEncoder::beginFile(bool solid) {
  filePacked_ = 0;
  fileCoded_ = 0;
  fileFilterCommands_ = 0;
  if (!solid) {
    definedFilters_.clear();  // the decoder's full reset drops its filters
    coder_.reset();
    finder_.forgetHistory();
    parseHistory_ = MatchHistory{};
    // The last file's statistics would mislead the parser's first pass
    // over a file that has nothing to do with it; neutral prices let the
    // file's own counts take over from the second pass on.
    prices_.setDefaults();
    if (segments_ != nullptr) segments_->restart();
  }
  if (segments_ != nullptr) segments_->fileStarts();
  chunkLimit_ = firstChunkTokens < maxChunk_ ? firstChunkTokens : maxChunk_;
}

void LzEncoder::filterNextBytes(PackFilter filter, uint32_t length, const FilterArgs& args, uint64_t skip) {
  assert(length > 0 && length <= maxFilterBlock);
  assert(length <= maxDataFilterBlock || filter == PackFilter::e8 || filter == PackFilter::e8e9 ||
         filter == PackFilter::x64);
  const uint64_t start = (announcedEnd_ > streamGiven_ ? announcedEnd_ : streamGiven_) + skip;
  filterBlocks_.push_back({filter, start, length, args});
  announcedEnd_ = start + length;
}

void LzEncoder::write(const uint8_t* data, size_t size) {
  streamGiven_ += size;
  if (segments_ != nullptr) {
    segments_->add(data, size);
    // A stream's first segment is coded at once, so that the caller learns
    // early how well the data packs (and stores a file that does not).
    const size_t ahead = segments_->fullSegmentsPosted() <= 1 ? 0 : segmentsAhead;
    while (segments_->fullSegmentsWaiting() > ahead) codeNextChunk();
    return;
  }
  while (size > 0) {
    const size_t taken = finder_.append(data, size);
    data += taken;
    size -= taken;
    if (finder_.lookahead() >= parseTrigger || taken == 0) parseAvailable(false);
  }
}

void LzEncoder::parseAvailable(bool final) {
  const uint32_t end = finder_.cursor() + finder_.lookahead();
  uint32_t stopAt = end;
  if (!final) {
    if (finder_.lookahead() <= lz::maxMatch) return;
    stopAt = end - lz::maxMatch;
  }
  while (finder_.cursor() < stopAt) {
    const ParseRange range{stopAt, end, chunkLimit_};
    parser_->parse(finder_, range, prices_, parseHistory_, tokens_);
    if (holdTokens_) {
      if (blockPerChunk_ || tokens_.size() >= chunkLimit_) return;
      continue;
    }
    if (tokens_.size() >= chunkLimit_ || blockPerChunk_) codeTokens();
  }
}

std::vector<uint8_t> LzEncoder::filterCommandBytes(const FilterBlock& block, uint64_t position) {
  BitWriter fields;
  uint8_t first = 0x20;  // the block length follows
  size_t number = 0;
  while (number < definedFilters_.size() && definedFilters_[number] != block.filter) number++;
  const bool define = number == definedFilters_.size();
  if (definedFilters_.empty()) {
    // Number 0 drops every filter the decoder holds (none is pending
    // between files or blocks) and defines the program as filter 0.
    first |= 0x80;
    putFilterNumber(&fields, 0);
  } else if (define || number != lastFilterNumber_) {
    // Another filter of the file (a program's tables besides its code):
    // defined next to the others, or named again by its number.
    first |= 0x80;
    putFilterNumber(&fields, static_cast<uint32_t>(number + 1));
  }
  if (define) definedFilters_.push_back(block.filter);
  lastFilterNumber_ = number;
  putFilterNumber(&fields, static_cast<uint32_t>(block.start - position));
  putFilterNumber(&fields, block.length);
  uint32_t registers[7];
  const uint32_t registerMask = filterCommandRegisters(block.filter, block.args, block.length, registers);
  if (registerMask != 0) {
    first |= 0x10;
    fields.putBits(registerMask, 7);
    for (int i = 0; i < 7; i++) {
      if ((registerMask >> i) & 1) putFilterNumber(&fields, registers[i]);
    }
  }
  if (define) {
    const std::vector<uint8_t>& code = standardFilterCode(block.filter);
    putFilterNumber(&fields, static_cast<uint32_t>(code.size()));
    for (uint8_t byte : code) fields.putBits(byte, 8);
  }
  fields.alignToByte();
  const std::vector<uint8_t>& body = fields.completedBytes();
  const size_t count = body.size();
  std::vector<uint8_t> bytes;
  if (count <= 6) {
    bytes.push_back(static_cast<uint8_t>(first | (count - 1)));
  } else if (count <= 262) {
    bytes.push_back(static_cast<uint8_t>(first | 6));
    bytes.push_back(static_cast<uint8_t>(count - 7));
  } else {
    bytes.push_back(static_cast<uint8_t>(first | 7));
    bytes.push_back(static_cast<uint8_t>(count >> 8));
    bytes.push_back(static_cast<uint8_t>(count & 0xFF));
  }
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

void LzEncoder::insertFilterCommands() {
  // A block's command goes in front of the token that decodes its first
  // byte, with the start relative to that token's position.
  if (filterBlocks_.empty() && regionEnds_.empty()) {
    for (const LzToken& token : tokens_) streamCoded_ += token.length == 0 ? 1 : token.length;
    return;
  }
  withCommands_.clear();
  size_t next = 0;
  const bool useEdges = coder_.fineCuts();
  for (const LzToken& token : tokens_) {
    const uint32_t length = token.length == 0 ? 1 : token.length;
    // A region's end is an edge at the first token that starts at or after it.
    for (size_t e = 0; e < regionEnds_.size();) {
      if (regionEnds_[e] <= streamCoded_) {
        if (useEdges) edges_.push_back(withCommands_.size());
        regionEnds_.erase(regionEnds_.begin() + static_cast<ptrdiff_t>(e));
      } else {
        ++e;
      }
    }
    while (next < filterBlocks_.size() && filterBlocks_[next].start < streamCoded_ + length) {
      const uint32_t index = coder_.addFilterCommand(filterCommandBytes(filterBlocks_[next], streamCoded_));
      if (useEdges) {
        edges_.push_back(withCommands_.size());
        regionEnds_.push_back(filterBlocks_[next].start + filterBlocks_[next].length);
      }
      withCommands_.push_back({lzFilterCommandLength, index});
      fileFilterCommands_++;
      next++;
    }
    withCommands_.push_back(token);
    streamCoded_ += length;
  }
  filterBlocks_.erase(filterBlocks_.begin(), filterBlocks_.begin() + static_cast<ptrdiff_t>(next));
  tokens_.swap(withCommands_);
}

void LzEncoder::codeTokens() {
  insertFilterCommands();
  coder_.codeChunk(tokens_.data(), tokens_.size(), &bits_, edges_);
  edges_.clear();
  for (const LzToken& token : tokens_) {
    if (token.length != lzFilterCommandLength) fileCoded_ += token.length == 0 ? 1 : token.length;
  }
  tokens_.clear();
  prices_.setFromLengths(coder_.lengths(), missingSymbolBits);
  chunkLimit_ = chunkLimit_ * 2 < maxChunk_ ? chunkLimit_ * 2 : maxChunk_;
  drain();
}

void LzEncoder::codeNextChunk() {
  if (!heldChunks_.empty()) {
    tokens_.swap(heldChunks_.front());
    heldChunks_.erase(heldChunks_.begin());
  } else {
    segments_->takeChunk(&tokens_);
  }
  if (!tokens_.empty()) codeTokens();
}

void LzEncoder::codePosted() {
  while (!heldChunks_.empty() || segments_->hasChunk()) codeNextChunk();
}

void LzEncoder::drain() {
  outBuffer_.clear();
  bits_.takeCompleted(&outBuffer_);
  if (outBuffer_.empty()) return;
  filePacked_ += outBuffer_.size();
  if (sink_) sink_(outBuffer_.data(), outBuffer_.size());
}

void LzEncoder::abandonFile() {
  if (segments_ != nullptr) segments_->abandon();
  heldChunks_.clear();
  tokens_.clear();
  finder_.dropLookahead();
  bits_ = BitWriter{};
  coder_.reset();
  parseHistory_ = MatchHistory{};
  filterBlocks_.clear();
  streamCoded_ = streamGiven_;
  announcedEnd_ = streamGiven_;
  definedFilters_.clear();
  edges_.clear();
  regionEnds_.clear();
}

void LzEncoder::endFile(bool nextFileNewTables) {
  if (segments_ != nullptr) {
    segments_->cut();
    codePosted();
  } else {
    parseAvailable(true);
    if (!tokens_.empty()) codeTokens();
  }
  coder_.endFile(nextFileNewTables, &bits_);
  drain();
}

void LzEncoder::endFileBeforeSolid(const uint8_t* head, size_t size, bool headIsWholeFile) {
  assert(size <= solidHeadLimit);
  if (segments_ != nullptr) {
    segments_->cut();
    codePosted();
    // The head is a range of its own: its first chunk decides the bit and
    // is coded as the next file's first.
    segments_->fileStarts();
    streamGiven_ += size;
    segments_->add(head, size);
    segments_->cut();
    (void)headIsWholeFile;
    heldChunks_.emplace_back();
    segments_->takeChunk(&heldChunks_.back());
    const std::vector<LzToken>& first = heldChunks_.back();
    coder_.endFile(coder_.wouldStartNewTables(first.data(), first.size()), &bits_);
    drain();
    filePacked_ = 0;
    fileCoded_ = 0;
    fileFilterCommands_ = 0;
    return;
  }
  parseAvailable(true);
  if (!tokens_.empty()) codeTokens();
  // The next file's first bytes go into the window and are parsed now, but
  // their tokens are held back: they decide the new-tables bit that ends
  // this file, and are coded as the next file's first chunk. With
  // everything before searched, the buffer has room for far more than the
  // limit.
  const size_t taken = finder_.append(head, size);
  streamGiven_ += size;
  assert(taken == size);
  (void)taken;
  chunkLimit_ = firstChunkTokens < maxChunk_ ? firstChunkTokens : maxChunk_;
  holdTokens_ = true;
  parseAvailable(headIsWholeFile);
  holdTokens_ = false;
  coder_.endFile(coder_.wouldStartNewTables(tokens_.data(), tokens_.size()), &bits_);
  drain();
  filePacked_ = 0;
  fileCoded_ = 0;
  fileFilterCommands_ = 0;
}

}  // namespace vek::pack
