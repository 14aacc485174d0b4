// CRC-32: the published check value, the byte-wise rule under every alignment,
// length and split, and agreement with zlib, on each implementation path.
#include "crypt/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#ifdef VEK_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using vek::Crc32Path;

// Bit at a time, straight from the reflected polynomial: the rule every path must match.
uint32_t referenceUpdate(uint32_t crc, const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; i++) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
  }
  return crc;
}

// A fixed seed makes every run see the same bytes, so a failure repeats. Each 32-bit draw is cut
// to its low byte.
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

// The chosen path is global state. SetUp skips the test when crc32UsePath refuses the path, and
// TearDown puts back the automatic choice so that no later test inherits a forced path.
class Crc32PathTest : public testing::TestWithParam<Crc32Path> {
 protected:
  void SetUp() override {
    if (!vek::crc32UsePath(GetParam())) GTEST_SKIP() << "this CPU or build lacks the path";
  }
  void TearDown() override { vek::crc32UsePath(Crc32Path::automatic); }
};

TEST_P(Crc32PathTest, CheckValueOfTheNineDigits) {
  const char digits[] = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(digits);
  // The reference itself is first checked against the well-known CRC-32 check value for
  // "123456789".
  ASSERT_EQ(~referenceUpdate(0xFFFFFFFFu, bytes, 9), 0xCBF43926u);
  EXPECT_EQ(~vek::crc32Update(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
  vek::crc32BuildTable();  // a second build changes nothing
  // crc32Of does the inversion at both ends itself, so a zero count gives ~0xFFFFFFFF, which is 0.
  EXPECT_EQ(vek::crc32Of(digits, 9), 0xCBF43926u);
  EXPECT_EQ(vek::crc32Of(digits, 0), 0u);
}

TEST_P(Crc32PathTest, ZeroCountReturnsRegisterUnchanged) {
  const uint8_t byte = 0x5A;
  for (uint32_t crc : {0u, 0xFFFFFFFFu, 0xCBF43926u, 0x80000000u, 1u}) {
    EXPECT_EQ(vek::crc32Update(crc, &byte, 0), crc);
    // A null pointer with a count of zero must be accepted and must leave the register as it was.
    EXPECT_EQ(vek::crc32Update(crc, nullptr, 0), crc);
  }
}

TEST_P(Crc32PathTest, EveryAlignmentAndLengthMatchesByteRule) {
  // With 64-byte alignment, offsets 0 to 15 start the data at every position within a 16-byte
  // step. Lengths 0 to 300 cover tails shorter than a block as well as several whole blocks.
  alignas(64) uint8_t buffer[16 + 300];
  const auto source = randomBytes(sizeof buffer, 11);
  std::copy(source.begin(), source.end(), buffer);
  int mismatches = 0;
  for (size_t offset = 0; offset < 16; offset++) {
    for (size_t length = 0; length <= 300; length++) {
      // Offset and length are mixed into the start value, so each pair starts from a different
      // register rather than only from all ones.
      const uint32_t start = 0xFFFFFFFFu ^ static_cast<uint32_t>(offset * 0x9E3779B1u + length);
      const uint32_t expected = referenceUpdate(start, buffer + offset, length);
      const uint32_t actual = vek::crc32Update(start, buffer + offset, length);
      // Every mismatch is counted, but only the first five are printed, to keep the output short.
      if (actual != expected && ++mismatches <= 5) {
        ADD_FAILURE() << "offset " << offset << " length " << length << ": " << std::hex << actual
                      << " instead of " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(Crc32PathTest, SplitCallsCarryTheRegister) {
  const auto data = randomBytes(20000, 12);
  const uint32_t whole = vek::crc32Update(0xFFFFFFFFu, data.data(), data.size());
  ASSERT_EQ(whole, referenceUpdate(0xFFFFFFFFu, data.data(), data.size()));

  std::mt19937 generator(13);
  for (size_t largestPiece : {1u, 17u, 200u, 5000u}) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size();) {
      // Piece sizes run from 0 to largestPiece, so zero-length calls are included, and the last
      // piece is clipped to what is left. With largestPiece 1, every piece is 0 or 1 byte.
      const size_t piece = std::min<size_t>(generator() % (largestPiece + 1), data.size() - at);
      crc = vek::crc32Update(crc, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(crc, whole) << "pieces up to " << largestPiece << " bytes";
  }
}

struct LargeCase {
  size_t length;
  size_t offset;
};
const LargeCase largeCases[] = {{size_t{1} << 20, 0}, {(size_t{1} << 20) + 7, 3}, {3 * 65536 + 61, 8}};

// The bit-at-a-time reference is slow on megabytes, so every path shares one computation.
const std::vector<uint32_t>& largeCaseReferences(const std::vector<uint8_t>& data) {
  static std::vector<uint32_t> references;
  if (references.empty()) {
    for (const LargeCase& c : largeCases) references.push_back(referenceUpdate(0xFFFFFFFFu, data.data() + c.offset, c.length));
  }
  return references;
}

TEST_P(Crc32PathTest, LargeRandomBuffersMatchByteRule) {
  static const auto data = randomBytes((1u << 20) + 64, 14);
  const auto& references = largeCaseReferences(data);
  for (size_t i = 0; i < std::size(largeCases); i++) {
    const LargeCase& c = largeCases[i];
    EXPECT_EQ(vek::crc32Update(0xFFFFFFFFu, data.data() + c.offset, c.length), references[i])
        << "length " << c.length << " offset " << c.offset;
  }
}

#ifdef VEK_HAVE_ZLIB
// zlib's crc32 takes and returns the finished value, starting from 0. crc32Of is therefore
// compared with it directly, while the running register is compared only after it is complemented.
// The lengths add up to 371127 bytes, well inside the buffer.
TEST_P(Crc32PathTest, AgreesWithZlib) {
  const auto data = randomBytes(1u << 20, 15);
  uLong running = 0;
  uint32_t crc = 0xFFFFFFFFu;
  size_t at = 0;
  for (size_t length : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 127u, 128u, 1000u, 4099u, 65536u + 13u, 300000u}) {
    ASSERT_LE(at + length, data.size());
    const uint8_t* piece = data.data() + at;
    EXPECT_EQ(vek::crc32Of(piece, length), crc32(0, piece, static_cast<uInt>(length))) << "length " << length;
    running = crc32(running, piece, static_cast<uInt>(length));
    crc = vek::crc32Update(crc, piece, length);
    EXPECT_EQ(~crc, running) << "running value after length " << length;
    at += length;
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Paths, Crc32PathTest,
                         testing::Values(Crc32Path::portable, Crc32Path::carryless, Crc32Path::automatic),
                         [](const testing::TestParamInfo<Crc32Path>& entry) -> std::string {
                           switch (entry.param) {
                             case Crc32Path::portable: return "Portable";
                             case Crc32Path::carryless: return "Carryless";
                             case Crc32Path::automatic: return "Automatic";
                           }
                           return "Unknown";
                         });

// This test leaves the path on automatic. crc32UsePath(carryless) doubles as a probe of whether
// the carry-less path is available.
TEST(Crc32Paths, AutomaticUsesTheFastestAvailablePath) {
  const bool hasCarryless = vek::crc32UsePath(Crc32Path::carryless);
  ASSERT_TRUE(vek::crc32UsePath(Crc32Path::automatic));
  EXPECT_EQ(vek::crc32ActivePath(), hasCarryless ? Crc32Path::carryless : Crc32Path::portable);
#if defined(__x86_64__)
  // On x86-64, the carry-less path must be available exactly when the CPU reports both pclmul and
  // sse4.1.
  EXPECT_EQ(hasCarryless, __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
#endif
}

}  // namespace
