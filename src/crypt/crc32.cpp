// CRC-32 (reflected polynomial 0xEDB88320): the byte table, a sixteen-table
// slicing loop that every build has, and a carry-less multiplication path for
// x86_64 CPUs that have PCLMULQDQ, chosen at run time.
//
// Sections: tables, portable update, carry-less folding, path choice.
#include "crypt/crc32.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define VEK_CRC32_CARRYLESS 1
#include <immintrin.h>
#endif

namespace vek {
namespace {

constexpr uint32_t reflectedPolynomial = 0xEDB88320u;

// One reflected shift step of the register: multiplies the polynomial it
// stands for by x and reduces it modulo the generator polynomial.
constexpr uint32_t shiftStep(uint32_t value) {
  return (value >> 1) ^ ((value & 1u) ? reflectedPolynomial : 0u);
}

// crcTables[0] is the byte table: entry i is the register after eight shift
// steps of i. crcTables[k][i] is that register after k further zero bytes,
// which lets the slicing loop take sixteen bytes with sixteen independent
// lookups instead of a chain of sixteen dependent ones. Entry 1 of the byte
// table is never zero once built, so it doubles as the "built" flag.
constexpr int sliceWidth = 16;
uint32_t crcTables[sliceWidth][256];

Crc32Path activePath = Crc32Path::portable;

// ---- Tables

void buildTables() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int step = 0; step < 8; step++) c = shiftStep(c);
    crcTables[0][i] = c;
  }
  for (int k = 1; k < sliceWidth; k++) {
    for (int i = 0; i < 256; i++) {
      const uint32_t previous = crcTables[k - 1][i];
      crcTables[k][i] = crcTables[0][previous & 0xFF] ^ (previous >> 8);
    }
  }
}

// ---- Portable update

inline uint32_t readLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint32_t updateBytes(uint32_t crc, const uint8_t* p, size_t count) {
  const uint32_t* table = crcTables[0];
  for (; count != 0; count--, p++) crc = table[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Single bytes up to an 8-byte boundary, then sixteen bytes per step, then
// the last 0 to 15 bytes; the same register as feeding every byte through
// the byte table. Each table sum folds one byte in at its distance from the
// end of the step, so the four words only meet in the final XOR.
uint32_t updatePortable(uint32_t crc, const uint8_t* p, size_t count) {
  size_t head = (8 - (reinterpret_cast<uintptr_t>(p) & 7)) & 7;
  if (head > count) head = count;
  crc = updateBytes(crc, p, head);
  p += head;
  count -= head;
  const uint32_t(*t)[256] = crcTables;
  for (; count >= 16; p += 16, count -= 16) {
    const uint32_t w0 = crc ^ readLittle32(p);
    const uint32_t w1 = readLittle32(p + 4);
    const uint32_t w2 = readLittle32(p + 8);
    const uint32_t w3 = readLittle32(p + 12);
    crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
          t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
          t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
          t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
  }
  return updateBytes(crc, p, count);
}

// ---- Carry-less folding
//
// Bits are reflected throughout: in a 128-bit lane loaded little-endian, bit k
// is the coefficient of x^(127-k), so the lane's low 64 bits are the
// high-order half. The CRC register after a message M is M(x)*x^32 mod P, and
// the starting register is XORed into the first 32 message bits.
//
// The loop keeps four 128-bit accumulators over consecutive 16-byte blocks
// and moves each one 512 bits ahead per round: an accumulator X = H*x^64 + L
// becomes H*(x^(512+64) mod P) + L*(x^512 mod P), two 64x64 carry-less
// products of at most 96 bits, XORed with the next data block. After the
// loop the four are folded into one by 384, 256 and 128 bits, the remaining
// whole blocks by 128 bits each, and the last 128 bits go through the tables
// from a zero register, which yields exactly X*x^32 mod P.
//
// Constants: a reflected 64-bit operand with a 32-bit value c in its low half
// stands for c(x)*x^32, and a reflected product comes out one degree low (its
// 127 bits fill bit positions 0..126 of 128). Multiplying a half by x^n
// therefore uses c = x^(n-33) mod P. The register of x^0 is 0x80000000 and
// each shift step multiplies by x, so the constants are derived here from the
// polynomial alone.

#ifdef VEK_CRC32_CARRYLESS

constexpr uint64_t xPowerModP(int exponent) {
  uint32_t value = 0x80000000u;
  for (int i = 0; i < exponent; i++) value = shiftStep(value);
  return value;
}

// A pair of constants that moves a 128-bit accumulator `distance` bits ahead:
// the low lane (the high-order half) needs x^(distance+64), the high lane x^distance.
struct FoldPair {
  uint64_t lowLane;
  uint64_t highLane;
};
constexpr FoldPair foldBy(int distance) { return {xPowerModP(distance + 64 - 33), xPowerModP(distance - 33)}; }

constexpr FoldPair fold128 = foldBy(128);
constexpr FoldPair fold256 = foldBy(256);
constexpr FoldPair fold384 = foldBy(384);
constexpr FoldPair fold512 = foldBy(512);
static_assert(xPowerModP(32) == reflectedPolynomial, "x^32 mod P is the polynomial without its top term");

// Below this length the slicing loop is as quick and the folding set-up is not worth it.
constexpr size_t carrylessMinimum = 64;

__attribute__((target("pclmul,sse4.1"), always_inline)) inline __m128i foldPair(const FoldPair& pair) {
  return _mm_set_epi64x(static_cast<long long>(pair.highLane), static_cast<long long>(pair.lowLane));
}

__attribute__((target("pclmul,sse4.1"), always_inline)) inline __m128i foldAhead(__m128i accumulator, __m128i constants, __m128i next) {
  const __m128i highOrder = _mm_clmulepi64_si128(accumulator, constants, 0x00);
  const __m128i lowOrder = _mm_clmulepi64_si128(accumulator, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(highOrder, lowOrder), next);
}

__attribute__((target("pclmul,sse4.1"), always_inline)) inline __m128i loadBlock(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// count is at least carrylessMinimum.
__attribute__((target("pclmul,sse4.1"))) uint32_t updateCarryless(uint32_t crc, const uint8_t* p, size_t count) {
  __m128i x0 = _mm_xor_si128(loadBlock(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = loadBlock(p + 16);
  __m128i x2 = loadBlock(p + 32);
  __m128i x3 = loadBlock(p + 48);
  p += 64;
  count -= 64;

  const __m128i by512 = foldPair(fold512);
  for (; count >= 64; p += 64, count -= 64) {
    x0 = foldAhead(x0, by512, loadBlock(p));
    x1 = foldAhead(x1, by512, loadBlock(p + 16));
    x2 = foldAhead(x2, by512, loadBlock(p + 32));
    x3 = foldAhead(x3, by512, loadBlock(p + 48));
  }

  const __m128i by128 = foldPair(fold128);
  __m128i x = foldAhead(x0, foldPair(fold384), x3);
  x = foldAhead(x1, foldPair(fold256), x);
  x = foldAhead(x2, by128, x);
  for (; count >= 16; p += 16, count -= 16) x = foldAhead(x, by128, loadBlock(p));

  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  crc = updatePortable(0, last, sizeof last);
  return updatePortable(crc, p, count);
}

bool carrylessAvailable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#else

bool carrylessAvailable() { return false; }

#endif

}  // namespace

// ---- Path choice

void crc32BuildTable() {
  if (crcTables[0][1] != 0) return;
  buildTables();
  activePath = carrylessAvailable() ? Crc32Path::carryless : Crc32Path::portable;
}

uint32_t crc32Update(uint32_t crc, const void* data, size_t count) {
  if (crcTables[0][1] == 0) crc32BuildTable();
  const uint8_t* p = static_cast<const uint8_t*>(data);
#ifdef VEK_CRC32_CARRYLESS
  if (activePath == Crc32Path::carryless && count >= carrylessMinimum) return updateCarryless(crc, p, count);
#endif
  return updatePortable(crc, p, count);
}

bool crc32UsePath(Crc32Path path) {
  crc32BuildTable();
  switch (path) {
    case Crc32Path::automatic:
      activePath = carrylessAvailable() ? Crc32Path::carryless : Crc32Path::portable;
      return true;
    case Crc32Path::portable:
      activePath = path;
      return true;
    case Crc32Path::carryless:
      if (!carrylessAvailable()) return false;
      activePath = path;
      return true;
  }
  return false;
}

Crc32Path crc32ActivePath() {
  crc32BuildTable();
  return activePath;
}

}  // namespace vek
