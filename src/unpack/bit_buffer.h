// BitBuffer: the symbol loop's view of the BitInput buffer, 64 bits at a
// time.
//
// `bits` holds the next unread bits left-aligned (the next bit is bit 63);
// `count` of them are counted as loaded. refill tops it up to 56-63 bits
// with one 8-byte big-endian load at `next`, so one refill serves a whole
// match or several literals. The bits below `count` are the stream's true
// next bits (or zeros), so loading the same bytes again at the same place
// changes nothing.
//
// A refill reads the 8 bytes at `next`, which lies at most 8 bytes ahead of
// the next unread byte: callers keep that inside the buffer and its slack
// exactly as BitInput's own reads do.
#pragma once

#include <stdint.h>
#include <string.h>

namespace vek {

struct BitBuffer {
  uint64_t bits;
  uint32_t count;
  const uint8_t* next;  // the first byte not yet loaded into bits
  const uint8_t* base;  // the start of the BitInput buffer

  // Positions at the BitInput place (byte inPos, bit inBit from its top).
  void start(const uint8_t* buffer, int32_t inPos, uint32_t inBit) {
    base = buffer;
    next = buffer + inPos;
    bits = 0;
    count = 0;
    refill();
    consume(inBit);
  }
  // The BitInput place of the next unread bit.
  int32_t bytePosition() const { return static_cast<int32_t>(bitPosition() >> 3); }
  uint32_t bitInByte() const { return static_cast<uint32_t>(bitPosition() & 7); }

  void refill() {
    uint64_t loaded;
    memcpy(&loaded, next, sizeof loaded);
    bits |= __builtin_bswap64(loaded) >> count;
    // Whole bytes only: count becomes 56 plus the bits of a byte begun.
    next += (63 - count) >> 3;
    count |= 56;
  }
  // width: 1 to 32.
  uint32_t peek(uint32_t width) const { return static_cast<uint32_t>(bits >> (64 - width)); }
  // width: at most count.
  void consume(uint32_t width) {
    bits <<= width;
    count -= width;
  }
  // width: 0 to 32 (0 reads nothing and gives 0).
  uint32_t readBits(uint32_t width) {
    uint32_t value = static_cast<uint32_t>((bits >> 1) >> (63 - width));
    consume(width);
    return value;
  }

 private:
  uint64_t bitPosition() const { return static_cast<uint64_t>(next - base) * 8 - count; }
};

}  // namespace vek
