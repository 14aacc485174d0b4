// AES-128 block cipher and CBC chaining, table-driven.
//
// The tables are computed once rather than stored: the S-boxes from the
// multiplicative inverse in GF(2^8) (log and antilog tables with generator 3
// over the polynomial 0x11B) followed by the affine map, and the column
// tables from the MixColumns and InvMixColumns coefficients. A round is then
// sixteen table lookups and XORs.
//
// State and key words hold one column each, row 0 in the lowest byte, so a
// column is read from the buffer as a little-endian word.
//
// CBC decryption has a second path on x86 processors (32- and 64-bit) with
// the AES instructions, chosen at run time from cpuid: the decryption round keys are already in
// the form AESDEC takes (the equivalent inverse cipher), and CBC decryption
// lets four blocks run through the rounds side by side.
//
// Sections: tables, key schedule, block functions, hardware path, CBC.
#include "crypt/aes128.h"

#include <string.h>

#include "common/text.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VEK_AES_HARDWARE 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vek {
namespace {

uint8_t sbox[256];  // entry 0 is 0x63 once built, 0 before
uint8_t inverseSbox[256];
uint8_t roundConstants[aesRounds];
// encryptTables[0][x]: the MixColumns column of S(x) in row 0, that is
// (2s, s, s, 3s); table k is the same rotated to row k. Built with the
// first encryption key (buildEncryptTables).
uint32_t encryptTables[4][256];
// decryptTables[0][x]: the InvMixColumns column of InvS(x) in row 0,
// (14i, 9i, 13i, 11i); table k rotated to row k.
uint32_t decryptTables[4][256];
// keyTables: as decryptTables without the substitution, for converting
// round keys to the equivalent inverse cipher.
uint32_t keyTables[4][256];

// ---- Tables

inline uint8_t timesX(uint8_t value) {
  return static_cast<uint8_t>((value << 1) ^ ((value & 0x80) ? 0x1B : 0x00));
}

inline uint8_t rotateByteLeft(uint8_t value, int count) {
  return static_cast<uint8_t>((value << count) | (value >> (8 - count)));
}

inline uint32_t rotateLeft(uint32_t value, int count) { return (value << count) | (value >> (32 - count)); }

inline uint32_t packColumn(uint8_t row0, uint8_t row1, uint8_t row2, uint8_t row3) {
  return static_cast<uint32_t>(row0) | static_cast<uint32_t>(row1) << 8 | static_cast<uint32_t>(row2) << 16 |
         static_cast<uint32_t>(row3) << 24;
}

// GF(2^8) arithmetic through logarithms to the base 3 (a generator of the
// multiplicative group modulo 0x11B).
struct FieldLogs {
  uint8_t logOf[256];  // logOf[0] is unused
  uint8_t power[255];  // power[i] = 3^i

  void build() {
    uint8_t value = 1;
    for (int i = 0; i < 255; i++) {
      power[i] = value;
      logOf[value] = static_cast<uint8_t>(i);
      value = static_cast<uint8_t>(value ^ timesX(value));  // times 3
    }
    logOf[0] = 0;
  }
  uint8_t multiply(uint8_t a, uint8_t b) const {
    if (a == 0 || b == 0) return 0;
    return power[(logOf[a] + logOf[b]) % 255];
  }
  uint8_t inverse(uint8_t a) const { return a == 0 ? 0 : power[(255 - logOf[a]) % 255]; }
};

// ---- Byte order

inline uint32_t readLittle32(const uint8_t* p) {
  return packColumn(p[0], p[1], p[2], p[3]);
}

inline void writeLittle32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t byteOf(uint32_t word, int row) { return (word >> (8 * row)) & 0xFF; }

// ---- Key schedule

inline uint32_t substituteWord(uint32_t word) {
  return packColumn(sbox[byteOf(word, 0)], sbox[byteOf(word, 1)], sbox[byteOf(word, 2)], sbox[byteOf(word, 3)]);
}

// FIPS 197 key expansion for Nk = 4 into 44 words.
void expandKey(uint32_t (*roundKeys)[4], const uint8_t* key) {
  uint32_t* words = roundKeys[0];
  for (int i = 0; i < 4; i++) words[i] = readLittle32(key + 4 * i);
  for (int i = 4; i < 4 * (aesRounds + 1); i++) {
    uint32_t temp = words[i - 1];
    // RotWord moves the first byte to the end, which for a little-endian word is a right rotation.
    if (i % 4 == 0) temp = substituteWord(rotateLeft(temp, 24)) ^ roundConstants[i / 4 - 1];
    words[i] = words[i - 4] ^ temp;
  }
}

inline uint32_t inverseMixColumn(uint32_t column) {
  return keyTables[0][byteOf(column, 0)] ^ keyTables[1][byteOf(column, 1)] ^ keyTables[2][byteOf(column, 2)] ^
         keyTables[3][byteOf(column, 3)];
}

// ---- Block functions (s: four columns, changed in place)

void encryptBlock(const uint32_t (*roundKeys)[4], uint32_t* s) {
  uint32_t s0 = s[0] ^ roundKeys[0][0], s1 = s[1] ^ roundKeys[0][1];
  uint32_t s2 = s[2] ^ roundKeys[0][2], s3 = s[3] ^ roundKeys[0][3];
  const uint32_t(*t)[256] = encryptTables;
  for (int round = 1; round < aesRounds; round++) {
    // ShiftRows: row r of output column c comes from column c + r.
    const uint32_t* k = roundKeys[round];
    const uint32_t t0 = t[0][byteOf(s0, 0)] ^ t[1][byteOf(s1, 1)] ^ t[2][byteOf(s2, 2)] ^ t[3][byteOf(s3, 3)] ^ k[0];
    const uint32_t t1 = t[0][byteOf(s1, 0)] ^ t[1][byteOf(s2, 1)] ^ t[2][byteOf(s3, 2)] ^ t[3][byteOf(s0, 3)] ^ k[1];
    const uint32_t t2 = t[0][byteOf(s2, 0)] ^ t[1][byteOf(s3, 1)] ^ t[2][byteOf(s0, 2)] ^ t[3][byteOf(s1, 3)] ^ k[2];
    const uint32_t t3 = t[0][byteOf(s3, 0)] ^ t[1][byteOf(s0, 1)] ^ t[2][byteOf(s1, 2)] ^ t[3][byteOf(s2, 3)] ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint32_t* k = roundKeys[aesRounds];
  s[0] = packColumn(sbox[byteOf(s0, 0)], sbox[byteOf(s1, 1)], sbox[byteOf(s2, 2)], sbox[byteOf(s3, 3)]) ^ k[0];
  s[1] = packColumn(sbox[byteOf(s1, 0)], sbox[byteOf(s2, 1)], sbox[byteOf(s3, 2)], sbox[byteOf(s0, 3)]) ^ k[1];
  s[2] = packColumn(sbox[byteOf(s2, 0)], sbox[byteOf(s3, 1)], sbox[byteOf(s0, 2)], sbox[byteOf(s1, 3)]) ^ k[2];
  s[3] = packColumn(sbox[byteOf(s3, 0)], sbox[byteOf(s0, 1)], sbox[byteOf(s1, 2)], sbox[byteOf(s2, 3)]) ^ k[3];
}

// The equivalent inverse cipher: round keys 9..1 were converted by InvMixColumns.
void decryptBlock(const uint32_t (*roundKeys)[4], uint32_t* s) {
  uint32_t s0 = s[0] ^ roundKeys[aesRounds][0], s1 = s[1] ^ roundKeys[aesRounds][1];
  uint32_t s2 = s[2] ^ roundKeys[aesRounds][2], s3 = s[3] ^ roundKeys[aesRounds][3];
  const uint32_t(*t)[256] = decryptTables;
  for (int round = aesRounds - 1; round > 0; round--) {
    // InvShiftRows: row r of output column c comes from column c - r.
    const uint32_t* k = roundKeys[round];
    const uint32_t t0 = t[0][byteOf(s0, 0)] ^ t[1][byteOf(s3, 1)] ^ t[2][byteOf(s2, 2)] ^ t[3][byteOf(s1, 3)] ^ k[0];
    const uint32_t t1 = t[0][byteOf(s1, 0)] ^ t[1][byteOf(s0, 1)] ^ t[2][byteOf(s3, 2)] ^ t[3][byteOf(s2, 3)] ^ k[1];
    const uint32_t t2 = t[0][byteOf(s2, 0)] ^ t[1][byteOf(s1, 1)] ^ t[2][byteOf(s0, 2)] ^ t[3][byteOf(s3, 3)] ^ k[2];
    const uint32_t t3 = t[0][byteOf(s3, 0)] ^ t[1][byteOf(s2, 1)] ^ t[2][byteOf(s1, 2)] ^ t[3][byteOf(s0, 3)] ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint32_t* k = roundKeys[0];
  const uint8_t* v = inverseSbox;
  s[0] = packColumn(v[byteOf(s0, 0)], v[byteOf(s3, 1)], v[byteOf(s2, 2)], v[byteOf(s1, 3)]) ^ k[0];
  s[1] = packColumn(v[byteOf(s1, 0)], v[byteOf(s0, 1)], v[byteOf(s3, 2)], v[byteOf(s2, 3)]) ^ k[1];
  s[2] = packColumn(v[byteOf(s2, 0)], v[byteOf(s1, 1)], v[byteOf(s0, 2)], v[byteOf(s3, 3)]) ^ k[2];
  s[3] = packColumn(v[byteOf(s3, 0)], v[byteOf(s2, 1)], v[byteOf(s1, 2)], v[byteOf(s0, 3)]) ^ k[3];
}

// ---- Hardware path

AesPath activeAesPath;  // zero: AesPath::portable

#ifdef VEK_AES_HARDWARE

// A 32-bit Windows thread's stack is only 4-byte aligned, and the round
// keys spill to the stack as 16-byte vectors: the function that holds them
// aligns its own frame there.
#ifdef __i386__
#define VEK_AES_TARGET __attribute__((target("aes,sse2"), force_align_arg_pointer))
#else
#define VEK_AES_TARGET __attribute__((target("aes,sse2")))
#endif

VEK_AES_TARGET inline __m128i loadKey(const uint32_t* words) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
}

// Round key r as a register: its words hold the key bytes in order, lowest first.
VEK_AES_TARGET void decryptCbcHardware(AesContext* context, uint8_t* p, int blocks) {
  __m128i keys[aesRounds + 1];
  for (int r = 0; r <= aesRounds; r++) keys[r] = loadKey(context->roundKeys[r]);
  __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(context->chainingVector));
  int n = 0;
#ifndef __OPTIMIZE_SIZE__
  // Four blocks side by side keep the AES unit busy. A build for size (the
  // module) takes them one at a time: still several times the LZ decoder's
  // speed, in 0.2 KB less code.
  for (; n + 4 <= blocks; n += 4, p += 4 * aesBlockSize) {
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    __m128i s0 = _mm_xor_si128(c0, keys[aesRounds]), s1 = _mm_xor_si128(c1, keys[aesRounds]);
    __m128i s2 = _mm_xor_si128(c2, keys[aesRounds]), s3 = _mm_xor_si128(c3, keys[aesRounds]);
    for (int r = aesRounds - 1; r >= 1; r--) {
      s0 = _mm_aesdec_si128(s0, keys[r]);
      s1 = _mm_aesdec_si128(s1, keys[r]);
      s2 = _mm_aesdec_si128(s2, keys[r]);
      s3 = _mm_aesdec_si128(s3, keys[r]);
    }
    s0 = _mm_xor_si128(_mm_aesdeclast_si128(s0, keys[0]), chain);
    s1 = _mm_xor_si128(_mm_aesdeclast_si128(s1, keys[0]), c0);
    s2 = _mm_xor_si128(_mm_aesdeclast_si128(s2, keys[0]), c1);
    s3 = _mm_xor_si128(_mm_aesdeclast_si128(s3, keys[0]), c2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), s1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), s2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), s3);
    chain = c3;
  }
#endif
  for (; n < blocks; n++, p += aesBlockSize) {
    const __m128i cipher = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i state = _mm_xor_si128(cipher, keys[aesRounds]);
    for (int r = aesRounds - 1; r >= 1; r--) state = _mm_aesdec_si128(state, keys[r]);
    state = _mm_xor_si128(_mm_aesdeclast_si128(state, keys[0]), chain);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), state);
    chain = cipher;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(context->chainingVector), chain);
  // The round keys must not stay behind in this frame.
  wipeMemory(keys, sizeof keys);
}

// cpuid leaf 1: AES-NI is ECX bit 25, SSE2 EDX bit 26 (always there on
// x86_64, not on every 32-bit processor). Asked directly rather than through
// the compiler's processor model, which the module would have to link.
bool hardwareAvailable() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & (1u << 25)) != 0 && (edx & (1u << 26)) != 0;
}

#else

void decryptCbcHardware(AesContext*, uint8_t*, int) {}
bool hardwareAvailable() { return false; }

#endif

}  // namespace

bool aesUsePath(AesPath path) {
  aesInitTables();
  if (path == AesPath::automatic) path = hardwareAvailable() ? AesPath::hardware : AesPath::portable;
  if (path == AesPath::hardware && !hardwareAvailable()) return false;
  activeAesPath = path;
  return true;
}

AesPath aesActivePath() { return activeAesPath; }

void aesInitTables() {
  if (sbox[0] != 0) return;
  activeAesPath = hardwareAvailable() ? AesPath::hardware : AesPath::portable;
  FieldLogs field;
  field.build();

  for (int x = 0; x < 256; x++) {
    const uint8_t b = field.inverse(static_cast<uint8_t>(x));
    const uint8_t s = static_cast<uint8_t>(b ^ rotateByteLeft(b, 1) ^ rotateByteLeft(b, 2) ^ rotateByteLeft(b, 3) ^
                                           rotateByteLeft(b, 4) ^ 0x63);
    sbox[x] = s;
    inverseSbox[s] = static_cast<uint8_t>(x);
  }

  uint8_t constant = 1;
  for (int i = 0; i < aesRounds; i++, constant = timesX(constant)) roundConstants[i] = constant;

  for (int x = 0; x < 256; x++) {
    const uint8_t i = inverseSbox[x];
    const uint8_t b = static_cast<uint8_t>(x);
    const uint32_t backward = packColumn(field.multiply(i, 14), field.multiply(i, 9), field.multiply(i, 13),
                                         field.multiply(i, 11));
    const uint32_t key = packColumn(field.multiply(b, 14), field.multiply(b, 9), field.multiply(b, 13),
                                    field.multiply(b, 11));
    decryptTables[0][x] = backward;
    keyTables[0][x] = key;
    for (int row = 1; row < 4; row++) {
      decryptTables[row][x] = rotateLeft(backward, 8 * row);
      keyTables[row][x] = rotateLeft(key, 8 * row);
    }
  }
}

namespace {

// The encryption tables are built with the first encryption key: the module
// only decrypts, and so carries neither them nor the code that builds them.
void buildEncryptTables() {
  if (encryptTables[0][0] != 0) return;  // the column of S(0) = 0x63 is never zero
  FieldLogs field;
  field.build();
  for (int x = 0; x < 256; x++) {
    const uint8_t s = sbox[x];
    const uint32_t forward = packColumn(field.multiply(s, 2), s, s, field.multiply(s, 3));
    encryptTables[0][x] = forward;
    for (int row = 1; row < 4; row++) encryptTables[row][x] = rotateLeft(forward, 8 * row);
  }
}

}  // namespace

void aesSetKey(AesContext* context, AesMode mode, const uint8_t* key, const uint8_t* vector) {
  aesInitTables();
  if (mode == AesMode::encrypt) buildEncryptTables();
  context->mode = mode;
  memmove(context->chainingVector, vector, aesBlockSize);
  expandKey(context->roundKeys, key);
  if (mode == AesMode::decrypt) {
    for (int round = 1; round < aesRounds; round++) {
      for (int c = 0; c < 4; c++) context->roundKeys[round][c] = inverseMixColumn(context->roundKeys[round][c]);
    }
  }
}

// ---- CBC

int aesDecryptCbc(AesContext* context, uint8_t* buffer, int length) {
  if (buffer == nullptr || length <= 0 || context->mode != AesMode::decrypt) return 0;
  const int blocks = length / aesBlockSize;
  if (activeAesPath == AesPath::hardware) {
    decryptCbcHardware(context, buffer, blocks);
    return blocks * aesBlockSize;
  }
  uint32_t chain[4];
  for (int c = 0; c < 4; c++) chain[c] = readLittle32(context->chainingVector + 4 * c);
  uint8_t* p = buffer;
  for (int n = 0; n < blocks; n++, p += aesBlockSize) {
    uint32_t cipher[4], state[4];
    for (int c = 0; c < 4; c++) state[c] = cipher[c] = readLittle32(p + 4 * c);
    decryptBlock(context->roundKeys, state);
    for (int c = 0; c < 4; c++) {
      writeLittle32(p + 4 * c, state[c] ^ chain[c]);
      chain[c] = cipher[c];
    }
  }
  for (int c = 0; c < 4; c++) writeLittle32(context->chainingVector + 4 * c, chain[c]);
  return blocks * aesBlockSize;
}

int aesEncryptCbc(AesContext* context, uint8_t* buffer, int length) {
  if (buffer == nullptr || length <= 0 || context->mode != AesMode::encrypt) return 0;
  const int blocks = length / aesBlockSize;
  uint32_t chain[4];
  for (int c = 0; c < 4; c++) chain[c] = readLittle32(context->chainingVector + 4 * c);
  uint8_t* p = buffer;
  for (int n = 0; n < blocks; n++, p += aesBlockSize) {
    for (int c = 0; c < 4; c++) chain[c] ^= readLittle32(p + 4 * c);
    encryptBlock(context->roundKeys, chain);
    for (int c = 0; c < 4; c++) writeLittle32(p + 4 * c, chain[c]);
  }
  for (int c = 0; c < 4; c++) writeLittle32(context->chainingVector + 4 * c, chain[c]);
  return blocks * aesBlockSize;
}

void aesWipe(AesContext* context) { wipeMemory(context, sizeof *context); }

}  // namespace vek
