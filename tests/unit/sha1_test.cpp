// SHA-1: the published FIPS 180 digests, agreement with the system's sha1sum
// on random data, and the input-rewriting mode (which whole blocks of the
// caller's data are overwritten and with what).
#include "crypt/sha1.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Digest = std::array<uint32_t, 5>;

Bytes randomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = uint8_t(generator());
  return bytes;
}

// Hashes data fed in pieces of the given sizes (cycled); the vector is changed
// in place when keepInput is clear, as a caller's buffer would be.
Digest hashPieces(Bytes& data, bool keepInput, const std::vector<size_t>& pieces) {
  vek::Sha1Context context;
  vek::sha1Init(&context);
  size_t position = 0;
  for (size_t piece = 0; position < data.size(); piece++) {
    size_t length = std::min(pieces[piece % pieces.size()], data.size() - position);
    vek::sha1Update(&context, data.data() + position, length, keepInput);
    position += length;
  }
  Digest digest{};
  vek::sha1Final(&context, digest.data(), keepInput);
  return digest;
}

Digest hashOnce(Bytes data, bool keepInput) { return hashPieces(data, keepInput, {data.size() + 1}); }

std::string hexOf(const Digest& digest) {
  char text[41];
  for (int i = 0; i < 5; i++) snprintf(text + 8 * i, 9, "%08x", digest[i]);
  return text;
}

// The digest as printed by the system's sha1sum, or "" when it cannot be run.
std::string sha1sumOf(const Bytes& data) {
  std::string path = testing::TempDir() + "vek_sha1_input.bin";
  {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  std::string command = "sha1sum '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  char line[256] = {};
  bool read = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  remove(path.c_str());
  std::string text = read ? std::string(line) : std::string();
  return text.size() >= 40 ? text.substr(0, 40) : std::string();
}

// The message schedule written out the textbook way, apart from the code under test.
std::array<uint32_t, 80> scheduleOf(const uint8_t* block) {
  std::array<uint32_t, 80> w{};
  for (int t = 0; t < 16; t++) {
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
           block[4 * t + 3];
  }
  for (int t = 16; t < 80; t++) {
    uint32_t mixed = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (mixed << 1) | (mixed >> 31);
  }
  return w;
}

// What a rewritten block must hold: W64..W79, each little-endian.
Bytes rewrittenBlock(const uint8_t* block) {
  std::array<uint32_t, 80> w = scheduleOf(block);
  Bytes bytes(64);
  for (int k = 0; k < 16; k++) {
    for (int b = 0; b < 4; b++) bytes[4 * k + b] = uint8_t(w[64 + k] >> (8 * b));
  }
  return bytes;
}

struct PublishedVector {
  const char* name;
  std::string message;
  const char* digest;
};

TEST(Sha1, PublishedVectorsWithKeepInput) {
  const PublishedVector vectors[] = {
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"one million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const PublishedVector& vector : vectors) {
    SCOPED_TRACE(vector.name);
    Bytes data(vector.message.begin(), vector.message.end());
    // In one piece, and in awkward pieces that straddle block boundaries.
    EXPECT_EQ(hexOf(hashPieces(data, true, {data.size()})), vector.digest);
    EXPECT_EQ(hexOf(hashPieces(data, true, {1, 63, 64, 65, 130})), vector.digest);
    EXPECT_EQ(data, Bytes(vector.message.begin(), vector.message.end())) << "keep-input mode changed the input";
  }
}

TEST(Sha1, AgreesWithSha1sumInBothModes) {
  if (sha1sumOf(Bytes{'x'}).empty()) GTEST_SKIP() << "sha1sum is not available";
  const size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096, 100003};
  uint32_t seed = 1234;
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    Bytes data = randomBytes(length, seed++);
    std::string expected = sha1sumOf(data);
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(hexOf(hashOnce(data, true)), expected);
    // The rewrite happens after each block is read, so it never shows in the digest.
    EXPECT_EQ(hexOf(hashOnce(data, false)), expected);
    Bytes copy = data;
    EXPECT_EQ(hexOf(hashPieces(copy, false, {7, 64, 200, 1, 128})), expected);
  }
}

TEST(Sha1, CopiedContextForksTheHash) {
  Bytes first = randomBytes(150, 7), second = randomBytes(90, 8);
  Bytes whole = first;
  whole.insert(whole.end(), second.begin(), second.end());

  vek::Sha1Context context;
  vek::sha1Init(&context);
  vek::sha1Update(&context, first.data(), first.size(), true);
  vek::Sha1Context fork = context;
  Digest forkDigest{};
  vek::sha1Final(&fork, forkDigest.data(), true);
  vek::sha1Update(&context, second.data(), second.size(), true);
  Digest wholeDigest{};
  vek::sha1Final(&context, wholeDigest.data(), true);

  EXPECT_EQ(forkDigest, hashOnce(first, true));
  EXPECT_EQ(wholeDigest, hashOnce(whole, true));
}

TEST(Sha1, FinalLeavesTheContextZeroed) {
  for (bool keepInput : {true, false}) {
    Bytes data = randomBytes(100, 9);
    vek::Sha1Context context;
    vek::sha1Init(&context);
    vek::sha1Update(&context, data.data(), data.size(), keepInput);
    Digest digest{};
    vek::sha1Final(&context, digest.data(), keepInput);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&context);
    EXPECT_EQ(Bytes(raw, raw + sizeof context), Bytes(sizeof context, 0)) << "keepInput " << keepInput;
  }
}

// A hash fed `before` bytes and then one update of `length` bytes from the
// caller's buffer. Whole blocks are taken straight from that buffer only after
// the context's partial block has been completed from it.
struct RewriteCase {
  const char* name;
  size_t before;
  size_t length;
  std::vector<size_t> rewrittenOffsets;
};

void PrintTo(const RewriteCase& rewrite, std::ostream* output) { *output << rewrite.name; }

class Sha1Rewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(Sha1Rewrite, OverwritesOnlyWholeBlocksTakenFromTheCaller) {
  const RewriteCase& rewrite = GetParam();
  Bytes prefix = randomBytes(rewrite.before, 21);
  Bytes original = randomBytes(rewrite.length, 22);

  for (bool keepInput : {true, false}) {
    SCOPED_TRACE(keepInput ? "keepInput set" : "keepInput clear");
    Bytes data = original;
    vek::Sha1Context context;
    vek::sha1Init(&context);
    vek::sha1Update(&context, prefix.data(), prefix.size(), true);
    vek::sha1Update(&context, data.data(), data.size(), keepInput);
    Digest digest{};
    vek::sha1Final(&context, digest.data(), keepInput);

    Bytes whole = prefix;
    whole.insert(whole.end(), original.begin(), original.end());
    EXPECT_EQ(digest, hashOnce(whole, true));

    Bytes expected = original;
    if (!keepInput) {
      for (size_t offset : rewrite.rewrittenOffsets) {
        Bytes block = rewrittenBlock(original.data() + offset);
        std::copy(block.begin(), block.end(), expected.begin() + std::ptrdiff_t(offset));
      }
    }
    EXPECT_EQ(data, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sha1Rewrite,
    testing::Values(RewriteCase{"TwoBlocksIntoEmpty", 0, 128, {64}},
                    RewriteCase{"ExactlyOneBlock", 0, 64, {}},
                    RewriteCase{"FitsInBuffer", 0, 63, {}},
                    RewriteCase{"FitsAfterPrefix", 60, 3, {}},
                    RewriteCase{"CompletesBufferOnly", 60, 4, {}},
                    RewriteCase{"OneShortOfABlock", 1, 126, {}},
                    RewriteCase{"AfterPartialBlock", 10, 200, {54, 118}},
                    RewriteCase{"TailAfterBlocks", 63, 130, {1, 65}},
                    RewriteCase{"FullPrefixBlock", 64, 192, {64, 128}}),
    [](const testing::TestParamInfo<RewriteCase>& param) { return std::string(param.param.name); });

}  // namespace
