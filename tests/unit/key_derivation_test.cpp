// Password key derivation: the key cache (salts, the keep-input flag, round
// robin eviction), when the keep-input flag changes the key, and the whole
// construction in both hash modes checked against a Python reference. Each derivation costs a few
// hundred milliseconds in a debug build, so the tests run as few as they can.
#include "crypt/key_derivation.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t saltA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t saltB[8] = {1, 2, 3, 4, 5, 6, 7, 9};

struct Derived {
  Bytes key;
  Bytes vector;
  uint32_t derivations;  // full derivations this call ran (0 when served from the cache)
};

Derived derive(const char* password, const uint8_t* salt, bool keepInput) {
  vek::AesContext context;
  memset(&context, 0, sizeof context);
  uint32_t before = vek::keyDerivationCount();
  vek::deriveKey(&context, password, salt, keepInput, false);
  Derived derived{Bytes(context.deliveredKey, context.deliveredKey + 16),
                  Bytes(context.deliveredVector, context.deliveredVector + 16), vek::keyDerivationCount() - before};
  // The context must be keyed with exactly what was delivered.
  EXPECT_EQ(context.mode, vek::AesMode::decrypt);
  EXPECT_EQ(Bytes(context.chainingVector, context.chainingVector + 16), derived.vector);
  vek::AesContext expected;
  memset(&expected, 0, sizeof expected);
  vek::aesSetKey(&expected, vek::AesMode::decrypt, context.deliveredKey, context.deliveredVector);
  EXPECT_EQ(memcmp(expected.roundKeys, context.roundKeys, sizeof expected.roundKeys), 0);
  return derived;
}

std::string hexOf(const Bytes& bytes) {
  std::string text;
  char pair[3];
  for (uint8_t byte : bytes) {
    snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

class KeyDerivation : public testing::Test {
 protected:
  void SetUp() override { vek::wipeKeyCache(); }
  void TearDown() override { vek::wipeKeyCache(); }
};

TEST_F(KeyDerivation, NothingToDeriveLeavesTheContextAlone) {
  vek::AesContext context;
  memset(&context, 0x5A, sizeof context);
  const Bytes before(reinterpret_cast<uint8_t*>(&context), reinterpret_cast<uint8_t*>(&context) + sizeof context);
  uint32_t derivations = vek::keyDerivationCount();

  vek::deriveKey(&context, "", saltA, true, false);
  vek::deriveKey(&context, "", nullptr, false, false);
  vek::deriveKey(&context, "secret", saltA, true, true);  // old method: not this derivation

  EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&context), reinterpret_cast<uint8_t*>(&context) + sizeof context),
            before);
  EXPECT_EQ(vek::keyDerivationCount(), derivations);
}

TEST_F(KeyDerivation, SaltsGiveDifferentKeysAndRepeatsComeFromTheCache) {
  Derived first = derive("secret", saltA, true);
  Derived second = derive("secret", saltB, true);
  Derived unsalted = derive("secret", nullptr, true);
  EXPECT_EQ(first.derivations + second.derivations + unsalted.derivations, 3u);
  EXPECT_NE(first.key, second.key);
  EXPECT_NE(first.vector, second.vector);
  EXPECT_NE(first.key, unsalted.key);
  EXPECT_NE(second.key, unsalted.key);

  Derived again = derive("secret", saltA, true);
  Derived unsaltedAgain = derive("secret", nullptr, true);
  EXPECT_EQ(again.derivations + unsaltedAgain.derivations, 0u);
  EXPECT_EQ(again.key, first.key);
  EXPECT_EQ(again.vector, first.vector);
  EXPECT_EQ(unsaltedAgain.key, unsalted.key);
}

TEST_F(KeyDerivation, FifthPasswordEvictsTheFirst) {
  const char* passwords[] = {"one", "two", "three", "four", "five"};
  for (const char* password : passwords) EXPECT_EQ(derive(password, saltA, true).derivations, 1u) << password;
  // "five" went into the first slot; the other three are still there.
  for (int i = 1; i < 5; i++) EXPECT_EQ(derive(passwords[i], saltA, true).derivations, 0u) << passwords[i];
  EXPECT_EQ(derive("one", saltA, true).derivations, 1u);
}

// Without keepInput the hash rewrites whole blocks it takes straight from the
// password data, which needs data longer than a block: 33 UTF-16 characters
// (66 bytes) are enough, 32 (exactly one block) are not.
struct FlagCase {
  const char* name;
  size_t characters;
  bool keyChanges;
};

void PrintTo(const FlagCase& flag, std::ostream* output) { *output << flag.name; }

class KeyDerivationFlag : public KeyDerivation, public testing::WithParamInterface<FlagCase> {};

TEST_P(KeyDerivationFlag, KeepInputChangesTheKeyOnlyForLongPasswords) {
  const FlagCase& flag = GetParam();
  std::string password;
  for (size_t i = 0; i < flag.characters; i++) password += char('a' + i % 26);

  Derived kept = derive(password.c_str(), nullptr, true);
  Derived rewritten = derive(password.c_str(), nullptr, false);
  // The flag is part of the cache key: two entries, both served on a repeat.
  EXPECT_EQ(kept.derivations + rewritten.derivations, 2u);
  EXPECT_EQ(derive(password.c_str(), nullptr, true).key, kept.key);
  EXPECT_EQ(derive(password.c_str(), nullptr, false).key, rewritten.key);

  if (flag.keyChanges) {
    EXPECT_NE(kept.key, rewritten.key);
  } else {
    EXPECT_EQ(kept.key, rewritten.key);
    EXPECT_EQ(kept.vector, rewritten.vector);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, KeyDerivationFlag,
                         testing::Values(FlagCase{"OneBlockOfData", 32, false}, FlagCase{"LongerThanABlock", 33, true}),
                         [](const testing::TestParamInfo<FlagCase>& param) { return std::string(param.param.name); });

// The published construction written independently in Python: SHA-1 over
// (UTF-16LE password + salt + 3-byte round counter) repeated 0x40000 times, a
// vector byte from the last digest byte every 0x4000 rounds, and the key as
// the first four digest words with their bytes reversed. In the "rewrite"
// mode (unpack version 29) every whole 64-byte block the hash takes straight
// from the password buffer is overwritten afterwards with W64..W79 of its
// message schedule (each word little-endian), and later rounds hash the
// rewritten buffer; the script tracks the hash's buffer fill to know which
// blocks those are.
const char* referenceScript = R"(import hashlib, struct, sys
def schedule_tail(block):
    w = list(struct.unpack('>16I', block))
    for t in range(16, 80):
        x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16]
        w.append(((x << 1) | (x >> 31)) & 0xffffffff)
    return struct.pack('<16I', *w[64:80])
rewrite = sys.argv[3] == 'rewrite'
data = bytearray(bytes.fromhex(sys.argv[1]).decode('utf-8').encode('utf-16-le') + bytes.fromhex(sys.argv[2]))
h = hashlib.sha1()
filled = 0
def feed(buffer):
    global filled
    h.update(bytes(buffer))
    if rewrite and filled + len(buffer) >= 64:
        done = 64 - filled
        while len(buffer) - done >= 64:
            buffer[done:done + 64] = schedule_tail(bytes(buffer[done:done + 64]))
            done += 64
    filled = (filled + len(buffer)) % 64
vector = bytearray(16)
for i in range(0x40000):
    feed(data)
    feed(bytearray((i & 255, (i >> 8) & 255, (i >> 16) & 255)))
    if i % 0x4000 == 0:
        vector[i // 0x4000] = h.copy().digest()[19]
digest = h.digest()
key = b''.join(digest[4 * k:4 * k + 4][::-1] for k in range(4))
print(key.hex(), vector.hex())
)";

std::string referenceKey(const std::string& password, const uint8_t* salt, bool keepInput) {
  std::string scriptPath = testing::TempDir() + "vek_key_reference.py";
  {
    std::ofstream script(scriptPath);
    script << referenceScript;
  }
  std::string command = "python3 '" + scriptPath + "' " + hexOf(Bytes(password.begin(), password.end())) + " " +
                        hexOf(Bytes(salt, salt + 8)) + (keepInput ? " keep" : " rewrite");
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[128] = {};
  bool read = fgets(line, sizeof line, pipe) != nullptr;
  int status = pclose(pipe);
  remove(scriptPath.c_str());
  return read && status == 0 ? std::string(line) : std::string();
}

// Non-ASCII text (UTF-8 is the narrow code page here) with a salt: 38 UTF-16
// units and 8 salt bytes, so that whole blocks are taken straight from the
// password buffer in many rounds.
TEST_F(KeyDerivation, MatchesAnIndependentReferenceInBothModes) {
  if (system("python3 -c 'import hashlib, struct' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not available";
  const std::string password = "P\xC3\xA4sswort \xCE\xA9 mit einem l\xC3\xA4ngeren Satz 42!";
  for (bool keepInput : {true, false}) {
    SCOPED_TRACE(keepInput ? "keep input (version 36)" : "rewrite (version 29)");
    std::string expected = referenceKey(password, saltA, keepInput);
    ASSERT_FALSE(expected.empty()) << "the reference script failed";
    Derived derived = derive(password.c_str(), saltA, keepInput);
    EXPECT_EQ(hexOf(derived.key) + " " + hexOf(derived.vector) + "\n", expected);
  }
}

}  // namespace
