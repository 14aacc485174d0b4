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
// added one after the other: two short chains instead of one long one.
#define VEK_SHA1_MAJORITY(b, c, d) (((b) & (c)) + ((d) & ((b) ^ (c))))

// One step: e takes the new working value and b is rotated; the caller
// renames the five variables instead of moving them. The word and the
// constant go in first: they do not wait for the previous step.
#define VEK_SHA1_STEP(f, k, a, b, c, d, e, word) \
  do {                                           \
    (e) += (word) + (k);                         \
    (e) += f(b, c, d);                           \
    (e) += rotateLeft(a, 5);                     \
    (b) = rotateLeft(b, 30);                     \
  } while (0)

// Five steps starting at t; fetch(t) yields the schedule word of step t.
#define VEK_SHA1_FIVE(f, k, t, fetch)                 \
  do {                                                \
    VEK_SHA1_STEP(f, k, a, b, c, d, e, fetch(t));     \
    VEK_SHA1_STEP(f, k, e, a, b, c, d, fetch(t + 1)); \
    VEK_SHA1_STEP(f, k, d, e, a, b, c, fetch(t + 2)); \
    VEK_SHA1_STEP(f, k, c, d, e, a, b, fetch(t + 3)); \
    VEK_SHA1_STEP(f, k, b, c, d, e, a, fetch(t + 4)); \
  } while (0)

// rewrite: leave W64..W79 in the block (the mode without keepInput). Each
// loop pass is five steps, after which the five names are back in their
// roles; a round of twenty steps is then a short loop, a quarter of the code
// of twenty written-out steps, for little speed (the steps dominate).
// Built for speed (not -Os), the compiler writes the loops out again.
#if defined(__OPTIMIZE_SIZE__) || !defined(__GNUC__)
#define VEK_SHA1_UNROLLED
#else
#define VEK_SHA1_UNROLLED _Pragma("GCC unroll 4")
#endif
void transformBlock(uint32_t state[5], uint8_t* block, bool rewrite) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++) w[i] = readBigEndian(block + 4 * i);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#define VEK_SHA1_LOADED(t) w[(t)&15]
#define VEK_SHA1_EXPANDED(t) VEK_SHA1_EXPAND(w, t)
  VEK_SHA1_UNROLLED
  for (int t = 0; t < 15; t += 5) VEK_SHA1_FIVE(VEK_SHA1_CHOOSE, 0x5A827999u, t, VEK_SHA1_LOADED);
  // Step 15 still uses a loaded word; expansion starts at 16.
  VEK_SHA1_STEP(VEK_SHA1_CHOOSE, 0x5A827999u, a, b, c, d, e, w[15]);
  VEK_SHA1_STEP(VEK_SHA1_CHOOSE, 0x5A827999u, e, a, b, c, d, VEK_SHA1_EXPANDED(16));
  VEK_SHA1_STEP(VEK_SHA1_CHOOSE, 0x5A827999u, d, e, a, b, c, VEK_SHA1_EXPANDED(17));
  VEK_SHA1_STEP(VEK_SHA1_CHOOSE, 0x5A827999u, c, d, e, a, b, VEK_SHA1_EXPANDED(18));
  VEK_SHA1_STEP(VEK_SHA1_CHOOSE, 0x5A827999u, b, c, d, e, a, VEK_SHA1_EXPANDED(19));
  VEK_SHA1_UNROLLED
  for (int t = 20; t < 40; t += 5) VEK_SHA1_FIVE(VEK_SHA1_PARITY, 0x6ED9EBA1u, t, VEK_SHA1_EXPANDED);
  VEK_SHA1_UNROLLED
  for (int t = 40; t < 60; t += 5) VEK_SHA1_FIVE(VEK_SHA1_MAJORITY, 0x8F1BBCDCu, t, VEK_SHA1_EXPANDED);
  VEK_SHA1_UNROLLED
  for (int t = 60; t < 80; t += 5) VEK_SHA1_FIVE(VEK_SHA1_PARITY, 0xCA62C1D6u, t, VEK_SHA1_EXPANDED);
#undef VEK_SHA1_UNROLLED
#undef VEK_SHA1_LOADED
#undef VEK_SHA1_EXPANDED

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
