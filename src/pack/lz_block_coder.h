// LzBlockCoder: turns parsed tokens into the symbols of a method-29 stream
// and writes them. A chunk of tokens is split where its statistics change;
// for each part it chooses whether the tables in use still serve or new
// ones (with a header, delta-coded against the old lengths when that is
// shorter) pay for themselves. It tracks the state the
// decoder will have: the match history, whether tables exist, their lengths.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/packed_bit_writer.h"
#include "pack/lz_alphabet.h"
#include "pack/match_history.h"

namespace vek::pack {

enum class TablePolicy : uint8_t {
  automatic,    // new tables when they are cheaper than the old ones
  everyChunk,   // new tables for every chunk (tests)
  oncePerFile,  // only where the decoder requires them, with a code for every symbol (tests)
};

struct BlockCoderSettings {
  TablePolicy policy = TablePolicy::automatic;
  bool deltaHeaders = true;      // may code lengths against the previous tables (bit 14)
  bool lowDistanceRuns = true;   // may use the low-distance repeat symbol
  // Judge where to split a chunk by the entropy of its parts' symbols, not
  // by the lengths of their Huffman codes: many times faster, a little less exact.
  bool entropySplit = false;
  bool fineCuts = false;         // cuts also at filter edges, each moved to where it costs least
};

// Symbol counts of a token sequence coded from the given history (404
// entries, the table header's order), without low-distance runs; and the
// code lengths the coder would build from such counts. The optimal parser
// uses them to price a block by its own statistics.
void countTokenSymbols(const LzToken* tokens, size_t count, MatchHistory history, uint32_t* frequencies);
void buildTableLengths(const uint32_t* frequencies, uint8_t* lengths);

class LzBlockCoder {
 public:
  explicit LzBlockCoder(const BlockCoderSettings& settings) : settings_(settings) { reset(); }

  // The decoder's full reset: no tables, zero old lengths, empty history.
  void reset();
  // Keeps a filter command's bytes (first byte, count, fields) until the
  // chunk holding its token {lzFilterCommandLength, index} is coded.
  uint32_t addFilterCommand(std::vector<uint8_t> bytes);
  // Codes a chunk of tokens; the history advances over them. Edges are
  // token indices where the data changes kind (a filter region starts or
  // ends): cuts there are weighed along with the regular ones.
  void codeChunk(const LzToken* tokens, size_t count, BitWriter* out, const std::vector<size_t>& edges = {});
  // Ends the file: symbol 256, a 0 bit, and the bit that makes the next
  // solid file start with its own tables. Writes tables first when none
  // exist (a file with no tokens). Leaves the writer on a byte boundary.
  void endFile(bool nextFileNewTables, BitWriter* out);

  // Whether these tokens, coded next, would rather have tables of their
  // own than the ones in use: how the end of a solid file chooses its
  // new-tables bit, from the first tokens of the next file.
  bool wouldStartNewTables(const LzToken* tokens, size_t count) const;

  bool fineCuts() const { return settings_.fineCuts; }
  bool tablesValid() const { return tablesValid_; }
  // Code lengths of the tables in use (404), zeros before the first ones.
  const uint8_t* lengths() const { return lengths_; }
  const MatchHistory& history() const { return history_; }
  // Headers written so far, for tests and statistics.
  uint32_t headersWritten() const { return headersWritten_; }
  uint32_t deltaHeadersWritten() const { return deltaHeadersWritten_; }
  uint32_t lowDistanceRunsWritten() const { return lowRunsWritten_; }
  // The number of times each main symbol was written, for tests.
  const uint64_t* mainSymbolCounts() const { return mainCounts_; }

 private:
  struct CodedItem {
    uint16_t main;
    int16_t second;     // distance slot or repeat-length slot, -1 for none
    int8_t low;         // low-distance symbol, -1 for none
    uint8_t secondTable;  // 0 distance, 1 repeat length
    uint8_t extraBitsA;   // after the main symbol
    uint8_t extraBitsB;   // after the second symbol
    uint32_t extraA;
    uint32_t extraB;
  };

  void convert(const LzToken* tokens, size_t count);
  // The bounds of the segments the chunk's items are coded in, first 0 and last the item count.
  std::vector<size_t> splitPoints(const std::vector<size_t>& edges) const;
  uint64_t splitCost(const uint32_t* frequencies) const;
  void refineBound(size_t* bound, size_t begin, size_t end, uint32_t* left, uint32_t* right) const;
  void codeSegment(size_t begin, size_t end, BitWriter* out);
  void chooseLowDistanceRuns(size_t begin, size_t end);
  void countItems(size_t begin, size_t end, uint32_t* frequencies) const;
  void writeItems(size_t begin, size_t end, BitWriter* out);
  uint32_t headerBits(const uint8_t* newLengths, bool* keepOld) const;
  void freshLengths(const uint32_t* frequencies, uint8_t* fresh) const;
  // With tables in use: whether new ones pay for their header and the
  // switch; *keepOld: whether their header would be delta-coded.
  bool prefersNewTables(const uint32_t* frequencies, const uint8_t* fresh, uint64_t switchBits, bool* keepOld) const;
  // keepOld: code the lengths against the old ones (as headerBits chose).
  void writeHeader(const uint8_t* newLengths, bool keepOld, BitWriter* out);

  BlockCoderSettings settings_;
  MatchHistory history_;
  bool tablesValid_ = false;
  uint8_t lengths_[lz::tableLengths];
  uint16_t codes_[lz::tableLengths];
  std::vector<CodedItem> items_;
  std::vector<std::vector<uint8_t>> filterCommands_;
  uint32_t headersWritten_ = 0;
  uint32_t headersSinceReset_ = 0;
  uint32_t deltaHeadersWritten_ = 0;
  uint32_t lowRunsWritten_ = 0;
  uint64_t mainCounts_[lz::mainSymbols] = {};
};

}  // namespace vek::pack
