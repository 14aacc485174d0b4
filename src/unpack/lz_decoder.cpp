// The decoder's life cycle, the start of each file, and the symbol loop of
// LZ blocks with its match copy.
//
// The loop keeps the bit position and the window position in locals: stores
// into the window are byte stores, which the compiler must assume may change
// any member, so members would be reloaded after every literal. The locals
// are written back before every call that reads or changes the members
// (refill, write-out, table header).
#include "unpack/lz_decoder.h"

#include <string.h>

#include "common/growable_array.h"
#include "platform/platform.h"
#include "unpack/lz_slots.h"

namespace vek {

namespace {

// The bit position of the symbol loop, with the reads of BitInput.
struct BitCursor {
  const uint8_t* buffer;
  int32_t inPos;
  uint32_t inBit;

  uint32_t peek16() const {
    uint32_t word;
    memcpy(&word, buffer + inPos, sizeof word);
    return (__builtin_bswap32(word) << inBit) >> 16;
  }
  void skipBits(uint32_t count) {
    count += inBit;
    inPos += static_cast<int32_t>(count >> 3);
    inBit = count & 7;
  }
  // count: 0 to 16 (0 reads nothing and gives 0).
  uint32_t readBits(uint32_t count) {
    uint32_t value = peek16() >> (16 - count);
    skipBits(count);
    return value;
  }
};

// Matches from this distance on are copied 8 bytes at a time: each 8-byte
// load then lies wholly before the bytes the same step stores, or wholly
// after them, so the result is that of a byte-by-byte copy.
constexpr uint32_t wideCopyDistance = 8;

inline void copy8(uint8_t* to, const uint8_t* from) {
  uint64_t bytes;
  memcpy(&bytes, from, sizeof bytes);
  memcpy(to, &bytes, sizeof bytes);
}

// Copies length bytes from distance back, front to back, so a distance
// below the length repeats the pattern. Returns the new write position,
// which may lie past the window's end (the loop masks it).
inline uint32_t copyMatch(uint8_t* window, uint32_t writePos, uint32_t length, uint32_t distance) {
  uint32_t source = (writePos - distance) & lzWindowMask;
  if (writePos + length + 8 <= lzWindowSize && source + length + 8 <= lzWindowSize) {
    uint8_t* to = window + writePos;
    const uint8_t* from = window + source;
    if (distance >= wideCopyDistance) {
      // The last step may store up to 7 bytes past the match. Those bytes
      // are the oldest in the window, still in reach of distances up to the
      // window size (exactly the window size reads the byte about to be
      // replaced), so they are put back: a far match next must find them.
      // Only the last step stores past the end, after its own loads.
      uint64_t beyond;
      memcpy(&beyond, to + length, sizeof beyond);
      for (uint32_t done = 0; done < length; done += 8) copy8(to + done, from + done);
      memcpy(to + length, &beyond, sizeof beyond);
    } else if (distance == 1) {
      memset(to, *from, length);
    } else {
      for (uint32_t i = 0; i < length; i++) to[i] = from[i];
    }
    return writePos + length;
  }
  for (uint32_t i = 0; i < length; i++) {
    window[(writePos + i) & lzWindowMask] = window[(source + i) & lzWindowMask];
  }
  return writePos + length;
}

}  // namespace

void LzDecoder::createDecoder(PackedStream* stream) {
  stream_ = stream;
  input.createBuffer();
  input.setSource(stream);
}

void LzDecoder::setWindow(uint8_t* memory) {
  if (ownsWindow_) platform::release(window);
  ownsWindow_ = memory == nullptr;
  window = memory;
  if (ownsWindow_) {
    window = static_cast<uint8_t*>(platform::allocate(lzWindowSize));
    if (window == nullptr) reportOutOfMemory();
    // A distance reaching before the first byte decoded reads zeros, not
    // whatever the heap held.
    memset(window, 0, lzWindowSize);
  }
  initDecoder(false);
}

void LzDecoder::destroyDecoder() {
  if (ownsWindow_) platform::release(window);
  window = nullptr;
  ownsWindow_ = false;
  input.destroyBuffer();
  input.setSource(nullptr);
  ppm.freeModel();
  stream_ = nullptr;
  dropAllFilters();
  machine.destroyMachine();
  platform::release(commandBuffer_);
  commandBuffer_ = nullptr;
}

void LzDecoder::initDecoder(bool solid) {
  if (!solid) {
    tablesRead = false;
    memset(oldDistances, 0, sizeof oldDistances);
    lastDistance = 0;
    lastLength = 0;
    memset(oldLengths, 0, sizeof oldLengths);
    writePos = 0;
    flushedPos = 0;
    escapeChar = 2;
    dropAllFilters();
  }
  input.resetInput();
  writtenSize = 0;
}

void LzDecoder::decodeFile(uint32_t method, bool solid) {
  if (method != 29 && method != 36) return;
  // Without a window (setWindow never called) there is nothing to decode into.
  if (window == nullptr || input.buffer == nullptr) return;
  initDecoder(solid);
  if (!input.fillInput()) return;
  if ((!solid || !tablesRead) && !readTables()) return;
  if (decodeSymbols()) flushWindow();
}

bool LzDecoder::startPpmBlock() {
  blockIsPpm = true;
  return ppm.startPpmBlock(&input, &escapeChar);
}

bool LzDecoder::decodeSymbols() {
  uint8_t* const win = window;
  BitCursor bits = {input.buffer, input.inPos, input.inBit};
  uint32_t pos = writePos;
  int32_t readTop = input.readTop;
  uint32_t flushed = flushedPos;

  auto saveState = [&]() {
    input.inPos = bits.inPos;
    input.inBit = bits.inBit;
    writePos = pos;
  };
  auto loadState = [&]() {
    bits.inPos = input.inPos;
    bits.inBit = input.inBit;
    readTop = input.readTop;
    flushed = flushedPos;
  };

  for (;;) {
    pos &= lzWindowMask;
    if (bits.inPos > readTop) {
      saveState();
      bool filled = input.fillInput();
      loadState();
      if (!filled) break;
    }
    if (((flushed - pos) & lzWindowMask) < lzFlushMargin && flushed != pos) {
      saveState();
      flushWindow();
      loadState();
      if (writtenSize > fileSize) return false;
    }
    if (blockIsPpm) {
      saveState();
      bool more = decodePpmSymbols();
      loadState();
      pos = writePos;
      if (!more) break;
      continue;
    }

    uint32_t symbol = mainTable.decodeSymbol(&bits);
    if (symbol < 256) {
      win[pos++] = static_cast<uint8_t>(symbol);
      continue;
    }

    uint32_t length;
    uint32_t distance;
    if (symbol >= 271) {
      uint32_t slot = symbol - 271;
      length = lzLengthBase[slot] + 3 + bits.readBits(lzLengthBits[slot]);
      uint32_t distanceSlot = distanceTable.decodeSymbol(&bits);
      distance = lzDistance.base[distanceSlot] + 1;
      uint32_t extra = lzDistance.bits[distanceSlot];
      if (distanceSlot < 10) {
        distance += bits.readBits(extra);
      } else {
        // The low 4 bits come from their own code, which can repeat its
        // previous value for 16 distances with one symbol.
        if (extra > 4) distance += bits.readBits(extra - 4) << 4;
        if (lowDistanceRepeats > 0) {
          lowDistanceRepeats--;
          distance += prevLowDistance;
        } else {
          uint32_t low = lowDistanceTable.decodeSymbol(&bits);
          if (low == 16) {
            lowDistanceRepeats = 15;
            distance += prevLowDistance;
          } else {
            distance += low;
            prevLowDistance = low;
          }
        }
      }
      if (distance >= 0x2000) {
        length++;
        if (distance >= 0x40000) length++;
      }
      oldDistances[3] = oldDistances[2];
      oldDistances[2] = oldDistances[1];
      oldDistances[1] = oldDistances[0];
      oldDistances[0] = distance;
    } else if (symbol >= 263) {
      uint32_t slot = symbol - 263;
      distance = lzShortDistanceBase[slot] + 1 + bits.readBits(lzShortDistanceBits[slot]);
      length = 2;
      oldDistances[3] = oldDistances[2];
      oldDistances[2] = oldDistances[1];
      oldDistances[1] = oldDistances[0];
      oldDistances[0] = distance;
    } else if (symbol >= 259) {
      uint32_t which = symbol - 259;
      distance = oldDistances[which];
      for (uint32_t i = which; i > 0; i--) oldDistances[i] = oldDistances[i - 1];
      oldDistances[0] = distance;
      uint32_t slot = repeatLengthTable.decodeSymbol(&bits);
      length = lzLengthBase[slot] + 2 + bits.readBits(lzLengthBits[slot]);
    } else if (symbol == 258) {
      if (lastLength != 0) pos = copyMatch(win, pos, lastLength, lastDistance);
      continue;
    } else if (symbol == 256) {
      uint32_t next = bits.peek16();
      if ((next & 0x8000) != 0) {
        // New tables for the same file.
        bits.skipBits(1);
        saveState();
        bool ready = readTables();
        loadState();
        if (!ready) break;
        continue;
      }
      // End of the file; bit 14 tells whether the next solid file starts
      // with a table header of its own.
      bits.skipBits(2);
      tablesRead = (next & 0x4000) == 0;
      break;
    } else {
      saveState();
      bool accepted = readLzFilterCommand();
      loadState();
      if (!accepted) break;
      continue;
    }
    lastDistance = distance;
    lastLength = length;
    pos = copyMatch(win, pos, length, distance);
  }
  saveState();
  writePos &= lzWindowMask;
  return true;
}

bool LzDecoder::decodePpmSymbols() {
  // The symbol loop's checks before a symbol, repeated here so that a run
  // of PPMd bytes does not go back through it for each one.
  do {
    if (!decodePpmSymbol()) return false;
    writePos &= lzWindowMask;
  } while (blockIsPpm && input.inPos <= input.readTop &&
           (((flushedPos - writePos) & lzWindowMask) >= lzFlushMargin || flushedPos == writePos));
  return true;
}

bool LzDecoder::decodePpmSymbol() {
  int byte = ppm.decodePpmChar();
  if (byte < 0) return false;
  if (byte != escapeChar) {
    window[writePos++] = static_cast<uint8_t>(byte);
    return true;
  }
  int control = ppm.decodePpmChar();
  switch (control) {
    case -1:
      return false;
    case 0:  // end of the block: a block header follows
      return readTables();
    case 2:  // end of the file's data
      return false;
    case 3:
      return readPpmFilterCommand();
    case 4: {  // match: a 24-bit big-endian distance - 2, then the length - 32
      uint32_t distance = 0;
      for (int i = 0; i < 3; i++) {
        int part = ppm.decodePpmChar();
        if (part < 0) return false;
        distance = distance << 8 | static_cast<uint32_t>(part);
      }
      int length = ppm.decodePpmChar();
      if (length < 0) return false;
      writePos = copyMatch(window, writePos, static_cast<uint32_t>(length) + 32, distance + 2);
      return true;
    }
    case 5: {  // run: the length - 4 of a match at distance 1
      int length = ppm.decodePpmChar();
      if (length < 0) return false;
      writePos = copyMatch(window, writePos, static_cast<uint32_t>(length) + 4, 1);
      return true;
    }
    default:  // 1 and every unassigned code: the escape character itself
      window[writePos++] = static_cast<uint8_t>(escapeChar);
      return true;
  }
}

bool LzDecoder::readPpmFilterCommand() {
  // The command's bytes are PPMd symbols, decoded one by one.
  class PpmCommandBytes final : public FilterByteSource {
   public:
    explicit PpmCommandBytes(PpmModel* model) : model_(model) {}
    int32_t nextByte() override { return model_->decodePpmChar(); }

   private:
    PpmModel* model_;
  };
  int first = ppm.decodePpmChar();
  if (first < 0) return false;
  PpmCommandBytes source(&ppm);
  return readFilterCommand(static_cast<uint32_t>(first), &source);
}

}  // namespace vek
