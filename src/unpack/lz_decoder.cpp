// The decoder's life cycle, the start of each file, and the symbol loop of
// LZ blocks with its match copy.
//
// The loop keeps the bit position, the window position and the match
// history in locals: stores into the window are byte stores, which the
// compiler must assume may change any member, so members would be reloaded
// after every literal. The locals are written back before every call that
// reads or changes the members (refill, write-out, table header, filter
// command, PPMd block).
//
// Every symbol is decoded by the same code; what differs is how often the
// loop stops to check. Before a symbol the loop must refill the input when
// the next byte is above readTop and write the window out when less than
// lzFlushMargin is free in front of the data not yet written. After one
// symbol with those checks it works out how far it can go without either
// becoming due (input up to readTop, window position up to the flush margin
// and short of the window's end) and decodes symbol after symbol with just
// two comparisons until one of the bounds is reached. The checks therefore
// happen at exactly the symbols where they are due, on good and damaged
// data alike.
#include "unpack/lz_decoder.h"

#include <string.h>

#include "common/growable_array.h"
#include "platform/platform.h"
#include "unpack/bit_buffer.h"
#include "unpack/lz_slots.h"

namespace vek {

namespace {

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
    uint32_t left = length;
    if (distance < wideCopyDistance) {
      // Distance 0 (an old distance never set) copies each byte onto itself.
      if (distance == 0) return writePos + length;
      if (distance == 1) {
        memset(to, *from, length);
        return writePos + length;
      }
      // The pattern repeats every `distance` bytes, so also every `step`,
      // the first multiple of it that is at least 8. After `step` bytes
      // copied one by one, the rest is a copy from `step` back.
      uint32_t step = distance * ((wideCopyDistance + distance - 1) / distance);
      uint32_t head = left < step ? left : step;
      for (uint32_t i = 0; i < head; i++) to[i] = from[i];
      if (left == head) return writePos + length;
      to += head;
      left -= head;
      from = to - step;
    }
    // The last step may store up to 7 bytes past the match. Those bytes
    // are the oldest in the window, still in reach of distances up to the
    // window size (exactly the window size reads the byte about to be
    // replaced), so they are put back: a far match next must find them.
    // Only the last step stores past the end, after its own loads.
    uint64_t beyond;
    memcpy(&beyond, to + left, sizeof beyond);
    for (uint32_t done = 0; done < left; done += 8) copy8(to + done, from + done);
    memcpy(to + left, &beyond, sizeof beyond);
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
  BitBuffer bits;
  uint32_t pos = writePos;
  uint32_t distances[4];
  uint32_t lastDist = 0;
  uint32_t lastLen = 0;
  uint32_t prevLow = 0;
  uint32_t lowRepeats = 0;

  auto saveState = [&]() {
    input.inPos = bits.bytePosition();
    input.inBit = bits.bitInByte();
    writePos = pos;
    memcpy(oldDistances, distances, sizeof distances);
    lastDistance = lastDist;
    lastLength = lastLen;
    prevLowDistance = prevLow;
    lowDistanceRepeats = lowRepeats;
  };
  auto loadState = [&]() {
    bits.start(input.buffer, input.inPos, input.inBit);
    pos = writePos;
    memcpy(distances, oldDistances, sizeof distances);
    lastDist = lastDistance;
    lastLen = lastLength;
    prevLow = prevLowDistance;
    lowRepeats = lowDistanceRepeats;
  };
  auto pushDistance = [&](uint32_t distance) {
    distances[3] = distances[2];
    distances[2] = distances[1];
    distances[1] = distances[0];
    distances[0] = distance;
  };

  loadState();
  for (;;) {
    // The checks due before a symbol.
    pos &= lzWindowMask;
    if (bits.bytePosition() > input.readTop) {
      saveState();
      bool filled = input.fillInput();
      loadState();
      if (!filled) break;
    }
    if (((flushedPos - pos) & lzWindowMask) < lzFlushMargin && flushedPos != pos) {
      saveState();
      flushWindow();
      loadState();
      if (writtenSize > fileSize) return false;
    }
    if (blockIsPpm) {
      saveState();
      bool more = decodePpmSymbols();
      loadState();
      if (!more) break;
      continue;
    }

    // How far the symbols after this one may go without those checks: the
    // next unread byte at most readTop (a refill reads at most 8 bytes
    // ahead of it, inside the valid data), and the window position where
    // lzFlushMargin would still be free. That position also stays far
    // enough from the window's end for the longest match and the 8-byte
    // copy's overshoot, so literals need no masking.
    const uint8_t* const inputLimit = input.buffer + input.readTop;
    uint32_t room = flushedPos == pos ? lzWindowSize : (flushedPos - pos) & lzWindowMask;
    int32_t posLimit = room < lzFlushMargin ? -1 : static_cast<int32_t>(pos + room - lzFlushMargin);
    constexpr int32_t windowLimit = static_cast<int32_t>(lzWindowSize - lzFlushMargin);
    if (posLimit > windowLimit) posLimit = windowLimit;

    uint32_t special = 0;
    for (;;) {
      bits.refill();  // at least 56 bits: a symbol with its length, or three literals
      uint32_t symbol = mainTable.decodeSymbol(&bits);
      if (symbol < 256) {
        win[pos++] = static_cast<uint8_t>(symbol);
        // Up to two more literals from the same refill, each at a position
        // the checks would let through.
        for (int more = 0; more < 2 && static_cast<int32_t>(pos) <= posLimit; more++) {
          HuffmanTable::QuickEntry entry = mainTable.quick[bits.peek(mainTable.quickWidth)];
          if (entry.length == 0 || entry.symbol >= 256) break;
          bits.consume(entry.length);
          win[pos++] = static_cast<uint8_t>(entry.symbol);
        }
      } else {
        uint32_t length;
        uint32_t distance;
        if (symbol >= 271) {
          uint32_t slot = symbol - 271;
          length = lzLengthBase[slot] + 3 + bits.readBits(lzLengthBits[slot]);
          bits.refill();  // the distance needs up to 15 + 14 + 15 bits
          uint32_t distanceSlot = distanceTable.decodeSymbol(&bits);
          distance = lzDistance.base[distanceSlot] + 1;
          uint32_t extra = lzDistance.bits[distanceSlot];
          if (distanceSlot < 10) {
            distance += bits.readBits(extra);
          } else {
            // The low 4 bits come from their own code, which can repeat its
            // previous value for 16 distances with one symbol.
            if (extra > 4) distance += bits.readBits(extra - 4) << 4;
            if (lowRepeats > 0) {
              lowRepeats--;
              distance += prevLow;
            } else {
              uint32_t low = lowDistanceTable.decodeSymbol(&bits);
              if (low == 16) {
                lowRepeats = 15;
                distance += prevLow;
              } else {
                distance += low;
                prevLow = low;
              }
            }
          }
          if (distance >= 0x2000) {
            length++;
            if (distance >= 0x40000) length++;
          }
          pushDistance(distance);
        } else if (symbol >= 263) {
          uint32_t slot = symbol - 263;
          distance = lzShortDistanceBase[slot] + 1 + bits.readBits(lzShortDistanceBits[slot]);
          length = 2;
          pushDistance(distance);
        } else if (symbol >= 259) {
          uint32_t which = symbol - 259;
          distance = distances[which];
          for (uint32_t i = which; i > 0; i--) distances[i] = distances[i - 1];
          distances[0] = distance;
          uint32_t slot = repeatLengthTable.decodeSymbol(&bits);
          length = lzLengthBase[slot] + 2 + bits.readBits(lzLengthBits[slot]);
        } else if (symbol == 258) {
          distance = lastDist;
          length = lastLen;  // 0 before any match: nothing to copy
        } else {
          special = symbol;  // 256 or 257: handled with the members up to date
          break;
        }
        lastDist = distance;
        lastLen = length;
        pos = copyMatch(win, pos, length, distance);
      }
      if (bits.next > inputLimit || static_cast<int32_t>(pos) > posLimit) {
        special = 0;
        break;
      }
    }

    if (special == 256) {
      uint32_t next = bits.peek(16);
      if ((next & 0x8000) != 0) {
        // New tables for the same file.
        bits.consume(1);
        saveState();
        bool ready = readTables();
        loadState();
        if (!ready) break;
        continue;
      }
      // End of the file; bit 14 tells whether the next solid file starts
      // with a table header of its own.
      bits.consume(2);
      tablesRead = (next & 0x4000) == 0;
      break;
    }
    if (special == 257) {
      saveState();
      bool accepted = readLzFilterCommand();
      loadState();
      if (!accepted) break;
    }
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
