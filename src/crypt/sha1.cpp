// SHA-1 block transform, buffering and padding. The transform keeps the
// sixteen live schedule words in a local ring; in the rewriting mode it
// writes the ring back over the block at the end, which leaves exactly
// W64..W79 there. In the keep-input mode nothing is written back, so the
// block is only read and needs no scratch copy: the caller's data stays as
// it was, which is all the copy was for.
#include "crypt/sha1.h"

#include <string.h>

#include "common/text.h"

namespace vek {
namespace {

inline uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

inline uint32_t readBigEndian(const uint8_t* bytes) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // One unaligned load and a byte swap instead of four loads and shifts.
  uint32_t word;
  memcpy(&word, bytes, sizeof word);
  return __builtin_bswap32(word);
#else
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
#endif
}

inline void writeLittleEndian(uint8_t* bytes, uint32_t value) {
  bytes[0] = uint8_t(value);
  bytes[1] = uint8_t(value >> 8);
  bytes[2] = uint8_t(value >> 16);
  bytes[3] = uint8_t(value >> 24);
}

// Schedule word t >= 16, computed in place over word t - 16 of the ring.
#define VEK_SHA1_EXPAND(w, t) \
  (w[(t)&15] = rotateLeft(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))

#define VEK_SHA1_CHOOSE(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define VEK_SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
// The two parts of the majority never have a bit in common, so they can be
// added instead of or-ed.
#define VEK_SHA1_MAJORITY(b, c, d) (((b) & (c)) + ((d) & ((b) ^ (c))))

// Each step computes the next schedule word in place over the ring, mixes
// it in, and shifts the five working values along by one. Built for size,
// the loop stays a loop: a fraction of the code of eighty written-out steps,
// at about 2.5 times the hashing time. Built for speed, the compiler writes
// the eighty steps out, each with its own mixing function, and the shifts
// become renamings: as fast as steps written out by hand.
#if defined(__OPTIMIZE_SIZE__) || !defined(__GNUC__)
#define VEK_SHA1_UNROLLED
#else
#define VEK_SHA1_UNROLLED _Pragma("GCC unroll 80")
#endif
uint32_t mix(int round, uint32_t b, uint32_t c, uint32_t d) {
  if (round == 0) return VEK_SHA1_CHOOSE(b, c, d);
  if (round == 2) return VEK_SHA1_MAJORITY(b, c, d);
  return VEK_SHA1_PARITY(b, c, d);
}

void transformBlock(uint32_t state[5], uint8_t* block, bool rewrite) {
  static const uint32_t roundConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
  uint32_t w[16];
  for (int i = 0; i < 16; i++) w[i] = readBigEndian(block + 4 * i);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  VEK_SHA1_UNROLLED
  for (int t = 0; t < 80; t++) {
    const int round = t / 20;
    const uint32_t word = t < 16 ? w[t] : VEK_SHA1_EXPAND(w, t);
    const uint32_t next = rotateLeft(a, 5) + mix(round, b, c, d) + e + word + roundConstants[round];
    e = d;
    d = c;
    c = rotateLeft(b, 30);
    b = a;
    a = next;
  }

#undef VEK_SHA1_UNROLLED

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;

  // The ring now holds W64..W79 at positions 0..15.
  if (rewrite) {
    for (int i = 0; i < 16; i++) writeLittleEndian(block + 4 * i, w[i]);
  }
}

void hashBlock(uint32_t state[5], uint8_t* block, bool keepInput) { transformBlock(state, block, !keepInput); }

}  // namespace

void sha1Init(Sha1Context* context) {
  context->state[0] = 0x67452301u;
  context->state[1] = 0xEFCDAB89u;
  context->state[2] = 0x98BADCFEu;
  context->state[3] = 0x10325476u;
  context->state[4] = 0xC3D2E1F0u;
  context->bitCount[0] = 0;
  context->bitCount[1] = 0;
}

void sha1Update(Sha1Context* context, uint8_t* data, size_t length, bool keepInput) {
  size_t filled = (context->bitCount[0] >> 3) & 63;
  uint32_t addedLow = uint32_t(length << 3);
  context->bitCount[0] += addedLow;
  if (context->bitCount[0] < addedLow) context->bitCount[1]++;
  context->bitCount[1] += uint32_t(uint64_t(length) >> 29);

  size_t done = 0;
  if (filled + length >= 64) {
    done = 64 - filled;
    memcpy(context->buffer + filled, data, done);
    hashBlock(context->state, context->buffer, keepInput);
    for (; length - done >= 64; done += 64) hashBlock(context->state, data + done, keepInput);
    filled = 0;
  }
  if (length > done) memcpy(context->buffer + filled, data + done, length - done);
}

void sha1Final(Sha1Context* context, uint32_t digest[5], bool keepInput) {
  uint8_t lengthBytes[8];
  for (int i = 0; i < 4; i++) {
    lengthBytes[i] = uint8_t(context->bitCount[1] >> (24 - 8 * i));
    lengthBytes[4 + i] = uint8_t(context->bitCount[0] >> (24 - 8 * i));
  }
  uint8_t padding[64] = {0x80};
  // 0x80 and the zeros end 8 bytes short of a block boundary.
  size_t filled = (context->bitCount[0] >> 3) & 63;
  size_t paddingLength = filled < 56 ? 56 - filled : 120 - filled;
  sha1Update(context, padding, paddingLength, keepInput);
  sha1Update(context, lengthBytes, sizeof lengthBytes, keepInput);

  for (int i = 0; i < 5; i++) digest[i] = context->state[i];
  wipeMemory(context, sizeof *context);
}

}  // namespace vek
