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
inline void copy4(uint8_t* to, const uint8_t* from) {
  uint32_t bytes;
  memcpy(&bytes, from, sizeof bytes);
  memcpy(to, &bytes, sizeof bytes);
}

// Copies count bytes from `from` to `to`, either at least wideCopyDistance
// bytes further on or wholly apart from them, as a byte-by-byte copy front
// to back would. The last step is moved back to end where the match ends:
// it overlaps the step before it, whose bytes (and those it loads) are
// already final, so it rewrites them unchanged and nothing past the match
// is touched. The bytes just past it are the oldest in the window, still in
// reach of the longest distances. (A source just ahead of the destination
// would break this: the last step would load bytes already replaced.)
inline void copyFar(uint8_t* to, const uint8_t* from, uint32_t count) {
  if (count >= 8) {
    for (uint32_t done = 0; done + 8 < count; done += 8) copy8(to + done, from + done);
    copy8(to + count - 8, from + count - 8);
  } else if (count >= 4) {
    copy4(to, from);
    copy4(to + count - 4, from + count - 4);
  } else {
    for (uint32_t i = 0; i < count; i++) to[i] = from[i];
  }
}

// Copies length bytes from distance back, front to back, so a distance
// below the length repeats the pattern. Returns the new write position,
// which may lie past the window's end (the loop masks it).
inline uint32_t copyMatch(uint8_t* window, uint32_t writePos, uint32_t length, uint32_t distance) {
  const uint32_t source = (writePos - distance) & lzWindowMask;
  if (writePos + length <= lzWindowSize) {
    uint8_t* to = window + writePos;
    if (source < writePos) {
      // The source lies behind: the usual case.
      const uint32_t behind = writePos - source;
      if (behind >= wideCopyDistance) {
        copyFar(to, window + source, length);
      } else if (behind == 1) {
        memset(to, to[-1], length);
      } else {
        // The pattern repeats every `behind` bytes, so also every `step`,
        // the first multiple of it that is at least 8. After `step` bytes
        // copied one by one, the rest is a copy from `step` back.
        const uint32_t step = behind * ((wideCopyDistance + behind - 1) / behind);
        const uint32_t head = length < step ? length : step;
        const uint8_t* from = to - behind;
        for (uint32_t i = 0; i < head; i++) to[i] = from[i];
        if (length > step) copyFar(to + step, to, length - step);
      }
      return writePos + length;
    }
    // A distance of a whole number of windows (0 for an old distance never
    // set) copies each byte onto itself.
    if (source == writePos) return writePos + length;
    // A source past the window's end wraps round to lie ahead: when it
    // neither overlaps the destination nor crosses the window's end, the
    // two are apart and any order of copying gives the same bytes.
    if (source >= writePos + length && source + length <= lzWindowSize) {
      copyFar(to, window + source, length);
      return writePos + length;
    }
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
  uint32_t distance0, distance1, distance2, distance3;  // most recent first
  uint32_t lastDist = 0;
  uint32_t lastLen = 0;
  uint32_t prevLow = 0;
  uint32_t lowRepeats = 0;

  auto saveState = [&]() {
    input.inPos = bits.bytePosition();
    input.inBit = bits.bitInByte();
    writePos = pos;
    oldDistances[0] = distance0;
    oldDistances[1] = distance1;
    oldDistances[2] = distance2;
    oldDistances[3] = distance3;
    lastDistance = lastDist;
    lastLength = lastLen;
    prevLowDistance = prevLow;
    lowDistanceRepeats = lowRepeats;
  };
  auto loadState = [&]() {
    bits.start(input.buffer, input.inPos, input.inBit);
    pos = writePos;
    distance0 = oldDistances[0];
    distance1 = oldDistances[1];
    distance2 = oldDistances[2];
    distance3 = oldDistances[3];
    lastDist = lastDistance;
    lastLen = lastLength;
    prevLow = prevLowDistance;
    lowRepeats = lowDistanceRepeats;
  };
  auto pushDistance = [&](uint32_t distance) {
    distance3 = distance2;
    distance2 = distance1;
    distance1 = distance0;
    distance0 = distance;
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
    // ahead of it, inside the valid data, or inside the buffer's slack once
    // the stream has ended), and the window position where lzFlushMargin
    // would still be free. That position also stays far enough from the
    // window's end for the longest match, so literals need no masking.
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
          // The distance used moves to the front; those before it move back.
          distance = which == 0 ? distance0 : which == 1 ? distance1 : which == 2 ? distance2 : distance3;
          if (which >= 3) distance3 = distance2;
          if (which >= 2) distance2 = distance1;
          if (which >= 1) distance1 = distance0;
          distance0 = distance;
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
