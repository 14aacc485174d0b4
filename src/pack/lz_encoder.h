// LzEncoder: writes the packed data of method 29 (unpack version 29; 36
// reads the same syntax) from a file's bytes, streaming: data goes in as it
// is read, packed bytes come out through a sink, and only the 4 MB window
// and the block being coded are held.
//
// One encoder can write a solid stream across files: beginFile(true) keeps
// the window, the tables and the match history of the file before, as the
// decoder keeps them. Levels 1-5 trade speed for size (the method byte of
// the file header is 0x30 + level).
//
//   LzEncoder encoder(LzEncoderOptions{});     // level 3
//   encoder.setSink([&](const uint8_t* p, size_t n) { packed.insert(packed.end(), p, p + n); });
//   encoder.beginFile(false);
//   encoder.write(data, size);                 // as often as needed
//   encoder.endFile();                         // the file's packed data is complete
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "pack/filter_code.h"
#include "pack/lz_block_coder.h"
#include "pack/lz_prices.h"
#include "pack/match_finder.h"
#include "pack/packed_bit_writer.h"
#include "pack/parse_runner.h"

namespace vek::pack {

class LzParser;
class SegmentScheduler;

constexpr int lzMinLevel = 1;
constexpr int lzMaxLevel = 5;
constexpr int lzDefaultLevel = 3;
// Input bytes per segment when a stream is parsed in segments.
constexpr uint32_t lzSegmentBytes = 8u << 20;

struct LzEncoderOptions {
  int level = lzDefaultLevel;  // 1 (fastest) to 5 (smallest)
  // The settings below default to the level's; tests set them to force
  // particular symbols.
  uint32_t maxDistance = 0;    // 0: the whole window, less a margin
  size_t chunkTokens = 0;      // 0: the level's; tokens coded under one table decision
  TablePolicy tablePolicy = TablePolicy::automatic;
  bool deltaHeaders = true;
  bool lowDistanceRuns = true;
  int parser = -1;             // -1: the level's; 0: greedy, 1: lazy, 2: optimal
  uint32_t firstPosition = 0;  // 0: the start; tests begin near the renumbering of positions
  // Parsing in segments: the stream is cut every segmentBytes of input
  // (0: never) and each segment is parsed on its own, its match finder
  // primed with the window before it, so that segments can be parsed on
  // several threads (through runner) with the same tokens as on one.
  uint32_t segmentBytes = 0;
  ParseRunner* runner = nullptr;  // null: segments are parsed on the calling thread
  // Polled by segment parses between blocks: when it answers true they end
  // early, and the caller must give up the file (abandonFile).
  bool (*stopRequested)() = nullptr;
};

class LzEncoder {
 public:
  using Sink = std::function<void(const uint8_t* data, size_t size)>;

  explicit LzEncoder(const LzEncoderOptions& options);
  ~LzEncoder();
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // Where packed bytes go. Set before the first file; may be changed between files.
  void setSink(Sink sink) { sink_ = std::move(sink); }

  // Starts a file. solid false: the decoder's full reset (no history, no
  // tables); true: continue from the previous file (the file header's
  // solid flag must say the same).
  void beginFile(bool solid);
  void write(const uint8_t* data, size_t size);
  // Ends the file; all of its packed bytes have then gone to the sink.
  // nextFileNewTables: the next solid file starts with its own tables.
  void endFile(bool nextFileNewTables = false);
  // Ends the file like endFile, and begins the next file of a solid stream
  // with its first bytes (at most solidHeadLimit; the rest follows through
  // write; headIsWholeFile: there is no rest). Those bytes are parsed
  // first, so the new-tables bit is set exactly when they would rather
  // have tables of their own. The ended file's packed bytes have all gone
  // to the sink; the next file's follow once the sink is switched to it.
  static constexpr size_t solidHeadLimit = size_t{1} << 17;
  void endFileBeforeSolid(const uint8_t* head, size_t size, bool headIsWholeFile);

  // The next length bytes (after those already announced) given to write (or as the next file's head to
  // endFileBeforeSolid) are a block already transformed by the packer's
  // half of filter; the stream carries the command that undoes it, placed
  // before the block's first byte is decoded. length is at most
  // maxFilterBlock (maxDataFilterBlock for Delta, RGB and Audio, whose
  // output goes behind the block). args: what the filter reads besides
  // the block.
  static constexpr uint32_t maxFilterBlock = 0x3C000 - 1;
  static constexpr uint32_t maxDataFilterBlock = 0x1E000 - 1;
  void filterNextBytes(PackFilter filter, uint32_t length, const FilterArgs& args = {}, uint64_t skip = 0);
  // Filter commands written for the current (or last) file.
  uint32_t fileFilterCommands() const { return fileFilterCommands_; }

  // Gives up the current file: nothing more of it is written, and the next
  // file must start with beginFile(false).
  void abandonFile();

  // Packed bytes of the current (or last) file so far, and how many of the
  // file's bytes they stand for.
  uint64_t filePackedSize() const { return filePacked_; }
  uint64_t fileBytesCoded() const { return fileCoded_; }
  const LzBlockCoder& coder() const { return coder_; }

 private:
  // Filtered blocks by stream position (bytes given since the encoder was
  // made), waiting for the token that reaches their first byte.
  struct FilterBlock {
    PackFilter filter;
    uint64_t start;
    uint32_t length;
    FilterArgs args;
  };

  void parseAvailable(bool final);
  // Segmented parsing: codes the next chunk in stream order (a held one
  // first), and every chunk posted.
  void codeNextChunk();
  void codePosted();
  void codeTokens();
  void drain();
  void insertFilterCommands();
  std::vector<uint8_t> filterCommandBytes(const FilterBlock& block, uint64_t position);

  MatchFinder finder_;
  LzBlockCoder coder_;
  std::unique_ptr<LzParser> parser_;
  LzPrices prices_;
  MatchHistory parseHistory_;
  std::vector<LzToken> tokens_;
  size_t chunkLimit_ = 0;   // tokens in the next chunk: small at a file's start, then growing
  size_t maxChunk_ = 0;
  bool blockPerChunk_ = false;
  bool holdTokens_ = false;  // parse without coding: the next file's first tokens
  BitWriter bits_;
  std::vector<uint8_t> outBuffer_;
  Sink sink_;
  uint64_t filePacked_ = 0;
  uint64_t fileCoded_ = 0;
  std::vector<FilterBlock> filterBlocks_;
  std::vector<LzToken> withCommands_;
  // Token indices of the chunk being gathered where a filter block starts
  // or ends, and the stream positions where announced blocks end.
  std::vector<size_t> edges_;
  std::vector<uint64_t> regionEnds_;
  uint64_t streamGiven_ = 0;
  uint64_t announcedEnd_ = 0;  // where the blocks announced so far end
  uint64_t streamCoded_ = 0;
  // The filters the decoder holds, by their numbers, and the number its
  // last command used (a command naming none reuses it).
  std::vector<PackFilter> definedFilters_;
  size_t lastFilterNumber_ = 0;
  uint32_t fileFilterCommands_ = 0;
  std::unique_ptr<SegmentScheduler> segments_;  // null: the stream is parsed here, as it comes
  std::vector<std::vector<LzToken>> heldChunks_;  // taken to choose a new-tables bit, not yet coded
};

}  // namespace vek::pack
