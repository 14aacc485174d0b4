// AES-128 CBC: the FIPS 197 and SP 800-38A known answers in both directions,
// chaining across calls, the untouched partial tail, and an independent check
// against the openssl command-line tool when it is installed. Every
// decryption test runs once on the tables and once on the AES instructions
// (skipped where the processor lacks them).
#include "crypt/aes128.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using vek::AesContext;
using vek::AesMode;

// Reads the text two hex digits at a time, so "0a1b" gives {0x0a, 0x1b}; a lone trailing digit is
// dropped, and an empty string gives no bytes.
Bytes fromHex(const std::string& text) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Writes each byte as two lower-case digits, high nibble first, so 0xA1 becomes "a1"; lower case
// is what lets results compare as strings against the table.
std::string toHex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// One generator draw per byte, keeping its low eight bits, so a fixed seed gives the same bytes on
// every run and a failing trial can be repeated.
Bytes randomBytes(size_t count, std::mt19937& generator) {
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

// Starts from a zeroed context and keys it with the 16-byte key and vector; the context is
// returned by value, so each caller gets its own chain.
AesContext keyed(AesMode mode, const Bytes& key, const Bytes& vector) {
  AesContext context{};
  vek::aesSetKey(&context, mode, key.data(), vector.data());
  return context;
}

// Sixteen zero bytes as the initial vector: the first CBC block is then XORed with nothing, so the
// single-block FIPS 197 answers also serve as CBC cases.
const char zeroVector[] = "00000000000000000000000000000000";

struct KnownAnswer {
  const char* name;
  const char* key;
  const char* vector;
  const char* plain;
  const char* cipher;
};

// All three entries are whole blocks (16, 16 and 64 bytes), so every full call on them is expected
// to return the whole length.
const KnownAnswer knownAnswers[] = {
    {"Fips197AppendixB", "2b7e151628aed2a6abf7158809cf4f3c", zeroVector, "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"Fips197AppendixC1", "000102030405060708090a0b0c0d0e0f", zeroVector, "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    // SP 800-38A F.2.1: four chained CBC blocks.
    {"Sp80038aCbc", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
};

// Lets a failing case print its name rather than its bytes.
void PrintTo(const KnownAnswer& answer, std::ostream* out) { *out << answer.name; }

// Gives the suffix of the test names; any path other than hardware, automatic included, is called
// "Tables".
const char* pathName(vek::AesPath path) { return path == vek::AesPath::hardware ? "Instructions" : "Tables"; }

// Pins the decryption path for one test and gives the automatic choice back after it.
class PinnedPath {
 public:
  // Keeps what aesUsePath returns, which the tests take as whether the pinned path can run here.
  explicit PinnedPath(vek::AesPath path) : available_(vek::aesUsePath(path)) {}
  // Handing back the automatic choice stops a pinned path from leaking into the tests that follow;
  // copying is deleted so this happens once per pin.
  ~PinnedPath() { vek::aesUsePath(vek::AesPath::automatic); }
  PinnedPath(const PinnedPath&) = delete;
  PinnedPath& operator=(const PinnedPath&) = delete;
  bool available() const { return available_; }

 private:
  bool available_;
};

const vek::AesPath decryptionPaths[] = {vek::AesPath::portable, vek::AesPath::hardware};

// Each known answer is crossed with each path, giving names such as "Sp80038aCbcInstructions".
class AesDecryptKnownAnswerTest : public testing::TestWithParam<std::tuple<KnownAnswer, vek::AesPath>> {};

TEST_P(AesDecryptKnownAnswerTest, DecryptsCiphertextToPlaintext) {
  const KnownAnswer& answer = std::get<0>(GetParam());
  // The path is pinned before the context is keyed, and the skip comes after the pin so the
  // destructor still restores the automatic choice.
  PinnedPath pinned(std::get<1>(GetParam()));
  if (!pinned.available()) GTEST_SKIP() << "this processor has no AES instructions";
  AesContext context = keyed(AesMode::decrypt, fromHex(answer.key), fromHex(answer.vector));
  Bytes buffer = fromHex(answer.cipher);
  EXPECT_EQ(vek::aesDecryptCbc(&context, buffer.data(), static_cast<int>(buffer.size())),
            static_cast<int>(buffer.size()));
  EXPECT_EQ(toHex(buffer), answer.plain);
}

INSTANTIATE_TEST_SUITE_P(Vectors, AesDecryptKnownAnswerTest,
                         testing::Combine(testing::ValuesIn(knownAnswers), testing::ValuesIn(decryptionPaths)),
                         [](const testing::TestParamInfo<std::tuple<KnownAnswer, vek::AesPath>>& entry) {
                           return std::string(std::get<0>(entry.param).name) + pathName(std::get<1>(entry.param));
                         });

// Encryption is not pinned, so it runs once per known answer rather than once per path.
class AesKnownAnswerTest : public testing::TestWithParam<KnownAnswer> {};

TEST_P(AesKnownAnswerTest, EncryptsPlaintextToCiphertext) {
  const KnownAnswer& answer = GetParam();
  AesContext context = keyed(AesMode::encrypt, fromHex(answer.key), fromHex(answer.vector));
  Bytes buffer = fromHex(answer.plain);
  EXPECT_EQ(vek::aesEncryptCbc(&context, buffer.data(), static_cast<int>(buffer.size())),
            static_cast<int>(buffer.size()));
  EXPECT_EQ(toHex(buffer), answer.cipher);
}

INSTANTIATE_TEST_SUITE_P(Vectors, AesKnownAnswerTest, testing::ValuesIn(knownAnswers),
                         [](const testing::TestParamInfo<KnownAnswer>& entry) { return std::string(entry.param.name); });

// The SP 800-38A entry: four chained blocks, 64 bytes of plaintext and ciphertext.
const KnownAnswer& chained = knownAnswers[2];

// The table path and, where the processor has them, the AES instructions
// (four blocks side by side, then single blocks): the published answers,
// and the same plaintext for random data decrypted in uneven calls.
TEST(AesCbc, EveryDecryptionPathGivesTheSameResult) {
  std::vector<vek::AesPath> paths = {vek::AesPath::portable};
  // Asking for the hardware path doubles as the probe; the loop pins each path again before using
  // it, and the automatic choice is restored at the end.
  if (vek::aesUsePath(vek::AesPath::hardware)) paths.push_back(vek::AesPath::hardware);
  std::mt19937 random(4242);
  // Forty-one blocks, 656 bytes, encrypted once below and then decrypted on every path.
  Bytes key(16), vector(16), plain(16 * 41);
  for (uint8_t& b : key) b = static_cast<uint8_t>(random());
  for (uint8_t& b : vector) b = static_cast<uint8_t>(random());
  for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
  AesContext encryptor = keyed(AesMode::encrypt, key, vector);
  Bytes cipher = plain;
  vek::aesEncryptCbc(&encryptor, cipher.data(), static_cast<int>(cipher.size()));

  for (vek::AesPath path : paths) {
    SCOPED_TRACE(path == vek::AesPath::hardware ? "hardware" : "portable");
    ASSERT_TRUE(vek::aesUsePath(path));
    for (const KnownAnswer& answer : knownAnswers) {
      AesContext context = keyed(AesMode::decrypt, fromHex(answer.key), fromHex(answer.vector));
      Bytes buffer = fromHex(answer.cipher);
      vek::aesDecryptCbc(&context, buffer.data(), static_cast<int>(buffer.size()));
      EXPECT_EQ(toHex(buffer), answer.plain) << answer.name;
    }
    // Calls of 3, 5, 1, 9 and 23 blocks and a 7-byte tail that stays as it is.
    AesContext context = keyed(AesMode::decrypt, key, vector);
    Bytes buffer = cipher;
    buffer.insert(buffer.end(), {1, 2, 3, 4, 5, 6, 7});
    int done = 0;
    // Each call starts where the previous one stopped: 48+80+16+144 = 288, and the last call of
    // 375 bytes decrypts 368 of them and leaves the final 7, so done ends at 656.
    for (int piece : {48, 80, 16, 144, 368 + 7}) done += vek::aesDecryptCbc(&context, buffer.data() + done, piece);
    EXPECT_EQ(done, static_cast<int>(plain.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + done), plain);
    EXPECT_EQ(Bytes(buffer.begin() + done, buffer.end()), Bytes({1, 2, 3, 4, 5, 6, 7}));
  }
  vek::aesUsePath(vek::AesPath::automatic);
}

// The CBC behaviour of aesDecryptCbc, once per path.
class AesCbcPathTest : public testing::TestWithParam<vek::AesPath> {
 protected:
  void SetUp() override {
    if (!pinned_.available()) GTEST_SKIP() << "this processor has no AES instructions";
  }

 private:
  PinnedPath pinned_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Paths, AesCbcPathTest, testing::ValuesIn(decryptionPaths),
                         [](const testing::TestParamInfo<vek::AesPath>& entry) { return std::string(pathName(entry.param)); });

TEST_P(AesCbcPathTest, CallsOfAnySizeContinueOneStream) {
  // Every split adds up to 48 bytes, three blocks; the fourth block is never passed in and must
  // still be ciphertext afterwards.
  const std::vector<std::vector<int>> splits = {{48}, {16, 32}, {32, 16}, {16, 16, 16}};
  const Bytes expected = fromHex(chained.plain);
  for (const auto& split : splits) {
    AesContext context = keyed(AesMode::decrypt, fromHex(chained.key), fromHex(chained.vector));
    const Bytes cipher = fromHex(chained.cipher);
    Bytes buffer = cipher;
    int done = 0;
    for (int piece : split) done += vek::aesDecryptCbc(&context, buffer.data() + done, piece);
    ASSERT_EQ(done, 48);
    EXPECT_EQ(toHex(Bytes(buffer.begin(), buffer.begin() + 48)), toHex(Bytes(expected.begin(), expected.begin() + 48)))
        << split.size() << " calls starting with " << split[0] << " bytes";
    EXPECT_EQ(toHex(Bytes(buffer.begin() + 48, buffer.end())), toHex(Bytes(cipher.begin() + 48, cipher.end())));
  }
}

TEST_P(AesCbcPathTest, PartialBlockIsLeftUntouchedAndTheStreamGoesOn) {
  AesContext context = keyed(AesMode::decrypt, fromHex(chained.key), fromHex(chained.vector));
  const Bytes cipher = fromHex(chained.cipher);
  const Bytes plain = fromHex(chained.plain);
  Bytes buffer(cipher.begin(), cipher.begin() + 16);
  // One whole block followed by four stray bytes, 20 bytes in all.
  for (uint8_t tail : {0xA1, 0xB2, 0xC3, 0xD4}) buffer.push_back(tail);

  // Only the whole block is decrypted, so the call returns 16, not 20.
  EXPECT_EQ(vek::aesDecryptCbc(&context, buffer.data(), 20), 16);
  EXPECT_EQ(toHex(Bytes(buffer.begin(), buffer.begin() + 16)), toHex(Bytes(plain.begin(), plain.begin() + 16)));
  EXPECT_EQ(toHex(Bytes(buffer.begin() + 16, buffer.end())), "a1b2c3d4");

  // The next call chains from the first block, not from the four bytes left over.
  Bytes next(cipher.begin() + 16, cipher.begin() + 32);
  // Decrypting this block correctly needs the first ciphertext block as its chaining value, which
  // is only true if the earlier call kept it and ignored the tail.
  EXPECT_EQ(vek::aesDecryptCbc(&context, next.data(), 16), 16);
  EXPECT_EQ(toHex(next), toHex(Bytes(plain.begin() + 16, plain.begin() + 32)));
}

TEST_P(AesCbcPathTest, NothingToDoReturnsZeroAndChangesNothing) {
  AesContext context = keyed(AesMode::decrypt, fromHex(chained.key), fromHex(chained.vector));
  Bytes buffer = fromHex(chained.cipher);
  const Bytes original = buffer;
  // A null buffer, zero, a negative length and a length under one block all do nothing and return
  // 0.
  EXPECT_EQ(vek::aesDecryptCbc(&context, nullptr, 16), 0);
  EXPECT_EQ(vek::aesDecryptCbc(&context, buffer.data(), 0), 0);
  EXPECT_EQ(vek::aesDecryptCbc(&context, buffer.data(), -16), 0);
  EXPECT_EQ(vek::aesDecryptCbc(&context, buffer.data(), 15), 0);
  EXPECT_EQ(buffer, original);
  // A context keyed for encryption does not decrypt, and the other way round.
  AesContext encryptor = keyed(AesMode::encrypt, fromHex(chained.key), fromHex(chained.vector));
  // A context keyed for one direction refuses the other, returning 0 and leaving the buffer alone.
  EXPECT_EQ(vek::aesDecryptCbc(&encryptor, buffer.data(), 64), 0);
  EXPECT_EQ(vek::aesEncryptCbc(&context, buffer.data(), 64), 0);
  EXPECT_EQ(buffer, original);
  // The chain is where it was: the whole stream still decrypts.
  EXPECT_EQ(vek::aesDecryptCbc(&context, buffer.data(), 64), 64);
  EXPECT_EQ(toHex(buffer), chained.plain);
}

TEST_P(AesCbcPathTest, RandomRoundTripsInDifferentPieces) {
  std::mt19937 generator(2024);
  for (int trial = 0; trial < 40; trial++) {
    const Bytes key = randomBytes(16, generator);
    const Bytes vector = randomBytes(16, generator);
    // Between 1 and 200 blocks, so 16 to 3200 bytes, always a whole number of blocks.
    const Bytes plain = randomBytes(16 * (1 + generator() % 200), generator);
    Bytes buffer = plain;
    AesContext encryptor = keyed(AesMode::encrypt, key, vector);
    AesContext decryptor = keyed(AesMode::decrypt, key, vector);
    for (size_t at = 0; at < buffer.size();) {
      // Pieces of 1 to 8 blocks, the last one clipped to what is left; since the length is whole
      // blocks, every piece is too and must be taken in full.
      const size_t piece = std::min<size_t>(16 * (1 + generator() % 8), buffer.size() - at);
      ASSERT_EQ(vek::aesEncryptCbc(&encryptor, buffer.data() + at, static_cast<int>(piece)), static_cast<int>(piece));
      at += piece;
    }
    // Checks that encryption changed the data, so the round trip cannot pass with two calls that
    // did nothing.
    ASSERT_NE(buffer, plain);
    for (size_t at = 0; at < buffer.size();) {
      // Decryption uses different piece sizes (1 to 5 blocks) from encryption, so both sides must
      // carry the chain across calls on their own.
      const size_t piece = std::min<size_t>(16 * (1 + generator() % 5), buffer.size() - at);
      ASSERT_EQ(vek::aesDecryptCbc(&decryptor, buffer.data() + at, static_cast<int>(piece)), static_cast<int>(piece));
      at += piece;
    }
    ASSERT_EQ(buffer, plain) << "trial " << trial;
  }
}

TEST(AesCbc, RepeatedBlocksEncryptDifferently) {
  const Bytes key = fromHex(chained.key);
  AesContext encryptor = keyed(AesMode::encrypt, key, fromHex(chained.vector));
  // Four identical blocks of 0x42; with CBC each is XORed with the previous ciphertext first, so
  // no later block may repeat the first.
  Bytes buffer(64, 0x42);
  ASSERT_EQ(vek::aesEncryptCbc(&encryptor, buffer.data(), 64), 64);
  for (int block = 1; block < 4; block++) {
    EXPECT_NE(toHex(Bytes(buffer.begin(), buffer.begin() + 16)),
              toHex(Bytes(buffer.begin() + 16 * block, buffer.begin() + 16 * block + 16)));
  }
}

TEST(AesCbc, WipeLeavesOnlyZeros) {
  AesContext context = keyed(AesMode::decrypt, fromHex(chained.key), fromHex(chained.vector));
  // Puts non-zero bytes into the delivered key and vector so the wipe has something to clear there
  // as well.
  for (int i = 0; i < 16; i++) context.deliveredKey[i] = context.deliveredVector[i] = static_cast<uint8_t>(i + 1);
  vek::aesWipe(&context);
  // Every byte of the context, padding included, must be zero after the wipe.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
  EXPECT_EQ(std::count(bytes, bytes + sizeof context, 0), static_cast<std::ptrdiff_t>(sizeof context));
}

// Returns false when the file cannot be opened; otherwise reads all of it as raw bytes.
bool readFile(const std::string& name, Bytes& bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

TEST_P(AesCbcPathTest, MatchesTheOpensslTool) {
  // A non-zero status from the version command means no usable openssl binary, so the test is
  // skipped rather than failed.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl binary";
  std::mt19937 generator(77);
  const Bytes key = randomBytes(16, generator);
  const Bytes vector = randomBytes(16, generator);
  const Bytes plain = randomBytes(4096, generator);
  // Each path runs as its own test, and ctest runs them side by side.
  const std::string unique = std::to_string(getpid()) + "_" + std::to_string(static_cast<int>(GetParam()));
  const std::string input = testing::TempDir() + "vek_aes_plain_" + unique + ".bin";
  const std::string output = testing::TempDir() + "vek_aes_cipher_" + unique + ".bin";
  {
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
  }
  // -nopad is needed because the data is a whole number of blocks and the library adds no padding;
  // -K and -iv take the key and vector as hex.
  const std::string command = "openssl enc -aes-128-cbc -nopad -K " + toHex(key) + " -iv " + toHex(vector) + " -in '" +
                              input + "' -out '" + output + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Bytes reference;
  ASSERT_TRUE(readFile(output, reference));
  // The temporary files are removed as soon as the reference is read, before any check can stop
  // the test.
  std::remove(input.c_str());
  std::remove(output.c_str());

  Bytes buffer = plain;
  AesContext encryptor = keyed(AesMode::encrypt, key, vector);
  ASSERT_EQ(vek::aesEncryptCbc(&encryptor, buffer.data(), static_cast<int>(buffer.size())), 4096);
  EXPECT_EQ(buffer, reference);

  AesContext decryptor = keyed(AesMode::decrypt, key, vector);
  // The openssl output is decrypted in place, so the same buffer must come back as the original
  // plaintext.
  ASSERT_EQ(vek::aesDecryptCbc(&decryptor, reference.data(), static_cast<int>(reference.size())), 4096);
  EXPECT_EQ(reference, plain);
}

}  // namespace
