// LzDecoder: turns the packed data of unpack versions 29 and 36 into a
// file's bytes, reading through a PackedStream and writing out through it.
//
// The stream is a sequence of blocks. An LZ block starts with a table header
// (four canonical Huffman codes, delta-coded against the previous ones) and
// is followed by symbols: literals, matches of several kinds, new tables, or
// the end of the file. A PPMd block (a header with bit 15 set) codes bytes
// with the PpmModel instead; an escape character followed by a control code
// ends the block or the file, or stands for a match, a run or the escape
// character itself. Decoded bytes go into a 4 MB sliding window that is
// written out when it is nearly full and at the end of each file, cut at the
// file's size. One decoder and its window serve a whole run: in a solid
// archive the window, tables and distance history carry over from one file
// to the next, and so does the PPMd model.
//
// A corrupt stream never produces a message here: the file just ends early
// and the driver's CRC check reports it.
//
// Source files: lz_decoder.cpp (life cycle and the symbol loop),
// lz_block_header.cpp (table headers), lz_write_out.cpp (window write-out).
#pragma once

#include <stdint.h>

#include "unpack/bit_input.h"
#include "unpack/huffman_table.h"
#include "unpack/ppm_model.h"

namespace vek {

class PackedStream;

constexpr uint32_t lzWindowSize = 0x400000;
constexpr uint32_t lzWindowMask = lzWindowSize - 1;

// The four codes of a table header, in the order their lengths are sent.
constexpr uint32_t lzMainSymbols = 299;
constexpr uint32_t lzDistanceSymbols = 60;
constexpr uint32_t lzLowDistanceSymbols = 17;
constexpr uint32_t lzRepeatLengthSymbols = 28;
constexpr uint32_t lzTableLengths = lzMainSymbols + lzDistanceSymbols + lzLowDistanceSymbols + lzRepeatLengthSymbols;
constexpr uint32_t lzPreTableSymbols = 20;

static_assert(lzTableLengths == 404, "a table header sends 404 lengths");
static_assert(lzMainSymbols <= huffmanMaxSymbols, "the largest alphabet fits a HuffmanTable");

// The longest run of bytes one symbol can add to the window: a 258-byte match
// lengthened by 2 for a long distance is 260; a PPMd match is up to 287.
constexpr uint32_t lzLongestSymbolOutput = 287;
// The window is written out when less than this is free in front of the
// data not yet written. It covers the longest output of one symbol with room
// to spare, so decoding never reaches data still waiting to be written.
constexpr uint32_t lzFlushMargin = lzLongestSymbolOutput + 16;

class LzDecoder {
 public:
  LzDecoder() = default;
  ~LzDecoder() { destroyDecoder(); }
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Binds the decoder to its stream and allocates the input buffer; no
  // window yet.
  void createDecoder(PackedStream* stream);
  // Null: allocates the 4 MB window, zero-filled (the memory error when that
  // fails). Otherwise uses that memory of lzWindowSize bytes, which the
  // decoder never frees. Then resets the decoder fully.
  void setWindow(uint8_t* memory);
  // Decodes one file of the given unpack version; versions other than 29 and
  // 36 do nothing. solid: continue from the state the previous file left.
  void decodeFile(uint32_t method, bool solid);
  // Frees what the decoder allocated; safe to call twice.
  void destroyDecoder();

  int64_t fileSize = 0;     // unpacked size of the current file, set before decodeFile
  int64_t writtenSize = 0;  // bytes of the current file passed on for writing

  // Decoding state. It persists across the files of a solid archive.
  uint8_t* window = nullptr;
  uint32_t writePos = 0;    // next window position to decode into
  uint32_t flushedPos = 0;  // window position up to which data has been written out
  uint32_t oldDistances[4] = {};  // the last four match distances, most recent first
  uint32_t lastDistance = 0;      // the previous match, for symbol 258
  uint32_t lastLength = 0;
  uint32_t prevLowDistance = 0;     // last low-distance value (0-15)
  uint32_t lowDistanceRepeats = 0;  // further distances that reuse prevLowDistance
  bool tablesRead = false;  // valid tables exist for the next solid file
  bool blockIsPpm = false;
  int32_t escapeChar = 2;   // PPMd escape character
  uint8_t oldLengths[lzTableLengths] = {};
  HuffmanTable mainTable, distanceTable, lowDistanceTable, repeatLengthTable, preTable;
  BitInput input;
  PpmModel ppm;  // kept across blocks and solid files; its memory is held until a header frees it

 private:
  void initDecoder(bool solid);
  // Reads a block header: true when the tables of an LZ block are ready.
  bool readTables();
  // The symbol loop; false when it stopped because the file's size was
  // passed, so no final write-out is due.
  bool decodeSymbols();
  // Reads a PPMd block header; false when the block cannot be decoded.
  bool startPpmBlock();
  // One byte of a PPMd block and, after the escape character, its control
  // code. False when the file ends: its end code, or damage.
  bool decodePpmSymbol();
  // Escape code 3: a filter command whose bytes come from the PPMd decoder.
  bool readPpmFilterCommand();
  // Filter commands: not decoded yet, so each ends the file as a corrupt
  // stream would.
  bool readFilterCommand();
  bool loadFilterCommand(uint32_t firstByte, const uint8_t* bytes, uint32_t count);
  // Writes the decoded data since flushedPos and moves flushedPos up.
  void flushWindow();
  // Writes window bytes from start up to end (wrapping past the window's
  // end when end is below start), cut at fileSize.
  void writeWindowRange(uint32_t start, uint32_t end);
  void writeCut(const uint8_t* data, uint32_t count);

  PackedStream* stream_ = nullptr;
  bool ownsWindow_ = false;
};

}  // namespace vek
