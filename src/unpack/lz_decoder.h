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
// Filter commands inside the data name a filter program and a window block;
// the write-out holds each such block back until it is decoded whole, runs
// its filter on the FilterMachine and writes the filtered bytes instead.
//
// Source files: lz_decoder.cpp (life cycle and the symbol loop),
// lz_block_header.cpp (table headers), lz_filter_commands.cpp (filter
// commands and the filter lists), lz_write_out.cpp (the filter-aware
// window write-out).
#pragma once

#include <stdint.h>

#include "common/growable_array.h"
#include "unpack/bit_input.h"
#include "unpack/filter_machine.h"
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

// The longest filter command: a 16-bit byte count.
constexpr uint32_t filterCommandCapacity = 0xFFFF;
// Pending invocations beyond this are refused: a stream that asks for more
// is hostile, and each one holds memory until its block is written.
constexpr uint32_t maxPendingFilters = 8192;

// Where the bytes of a filter command come from: the LZ bit stream, or the
// PPMd decoder for a command inside a PPMd block.
class FilterByteSource {
 public:
  // The next byte (0-255), or -1 when the data has run out.
  virtual int32_t nextByte() = 0;

 protected:
  ~FilterByteSource() = default;
};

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

  // Filters. Definitions and lastBlockLengths are indexed by filter number;
  // pendingFilters holds the invocations in arrival order, with null slots
  // where finished ones were.
  FilterMachine machine;
  GrowableArray<FilterDefinition*> definedFilters;
  GrowableArray<FilterInvocation*> pendingFilters;
  UInt32Array lastBlockLengths;
  uint32_t lastFilterNumber = 0;
  // Filter commands read since the decoder was made (accepted or not):
  // how the packer's listing tells which files carry filters.
  uint32_t filterCommandsRead = 0;

  // Reads one filter command whose first byte is firstByte: its byte count
  // and bytes from source, then adds it. The one way in for commands, from
  // LZ blocks and PPMd blocks alike. False: the data ran out or the command
  // was rejected, and the file ends.
  bool readFilterCommand(uint32_t firstByte, FilterByteSource* source);
  // Parses one command's bytes: a filter definition and/or an invocation.
  bool addFilterCommand(uint32_t firstByte, const uint8_t* bytes, uint32_t length);
  // Forgets every definition and pending invocation.
  void dropAllFilters();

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
  // PPMd symbols one after another while the PPMd block lasts, the input
  // needs no refill and the window has the flush margin free; at least one
  // symbol. False as decodePpmSymbol.
  bool decodePpmSymbols();
  // Escape code 3: a filter command whose bytes come from the PPMd decoder.
  bool readPpmFilterCommand();
  // Symbol 257: a filter command from the LZ bit stream.
  bool readLzFilterCommand();
  // Writes the decoded data since flushedPos, running the filters of the
  // blocks that are complete; holds back data from the first block that is
  // not, and moves flushedPos up to what was written.
  void flushWindow();
  // Runs a complete block's invocation at pendingFilters[index], then those
  // chained behind it on the same block, and writes the result.
  void runFilterBlock(size_t index);
  uint8_t* commandBuffer();
  // Writes window bytes from start up to end (wrapping past the window's
  // end when end is below start), cut at fileSize.
  void writeWindowRange(uint32_t start, uint32_t end);
  void writeCut(const uint8_t* data, uint32_t count);

  PackedStream* stream_ = nullptr;
  bool ownsWindow_ = false;
  uint8_t* commandBuffer_ = nullptr;  // filterCommandCapacity bytes, with the machine
};

}  // namespace vek
