// Password to AES key and initial vector: 262,144 rounds of SHA-1 over the
// password's UTF-16 bytes, the salt and a round counter, with the last four
// results kept in a round-robin cache so that an archive of many files under
// one password pays for the derivation once.
#include "crypt/key_derivation.h"

#include <string.h>

#include "common/text.h"
#include "crypt/sha1.h"
#include "extract/charset.h"

namespace vek {
namespace {

constexpr uint32_t derivationRounds = 0x40000;
// One vector byte is taken every this many rounds: 16 in all.
constexpr uint32_t vectorStep = derivationRounds / aesBlockSize;
constexpr size_t passwordCapacity = 128;
constexpr size_t saltSize = 8;
constexpr int cacheSize = 4;

struct KeyCacheEntry {
  uint8_t key[aesBlockSize];
  uint8_t vector[aesBlockSize];
  char password[passwordCapacity];
  uint8_t hasSalt;
  uint8_t salt[saltSize];
  uint8_t keepInput;
};

// Entries never filled hold an empty password, which no lookup asks for.
struct KeyCache {
  KeyCacheEntry entries[cacheSize];
  int nextSlot;
};

KeyCache keyCache;
uint32_t derivationCount;

bool entryMatches(const KeyCacheEntry& entry, const char* password, const uint8_t* salt, bool keepInput) {
  if (strcmp(entry.password, password) != 0) return false;
  if ((entry.hasSalt != 0) != (salt != nullptr)) return false;
  if (salt != nullptr && memcmp(entry.salt, salt, saltSize) != 0) return false;
  return (entry.keepInput != 0) == keepInput;
}

// The vector byte of a round that ends a step: the last byte of the digest
// so far, taken from a copy so that hashing goes on.
void takeVectorByte(const Sha1Context& context, uint32_t round, bool keepInput, uint8_t vector[aesBlockSize]) {
  Sha1Context partial = context;
  uint32_t digest[5];
  sha1Final(&partial, digest, keepInput);
  vector[round / vectorStep] = uint8_t(digest[4]);
  wipeMemory(digest, sizeof digest);
}

// Rounds hashed per update in the keep-input mode; divides vectorStep, so a
// batch never runs past a round whose vector byte must be taken.
constexpr uint32_t roundsPerBatch = 32;
constexpr size_t largestRound = 2 * (passwordCapacity - 1) + saltSize + 3;  // data and counter

// The keep-input mode leaves the data alone, so many rounds (the same bytes,
// each followed by its counter) can go through one update: the same bytes
// are hashed in the same order at a fraction of the per-update cost.
void hashRoundsInBatches(Sha1Context* context, const uint8_t* data, size_t length, uint8_t vector[aesBlockSize]) {
  const size_t stride = length + 3;
  uint8_t batch[roundsPerBatch * largestRound];
  for (uint32_t i = 0; i < roundsPerBatch; i++) memcpy(batch + i * stride, data, length);
  uint32_t round = 0;
  while (round < derivationRounds) {
    // Round 0 of every step is hashed alone: its vector byte is taken right after it.
    uint32_t count = 1;
    if (round % vectorStep != 0) {
      uint32_t stepEnd = (round / vectorStep + 1) * vectorStep;  // the next round with a vector byte
      uint32_t limit = stepEnd < derivationRounds ? stepEnd + 1 : derivationRounds;
      count = limit - round < roundsPerBatch ? limit - round : roundsPerBatch;
    }
    for (uint32_t i = 0; i < count; i++) {
      uint8_t* counter = batch + i * stride + length;
      const uint32_t number = round + i;
      counter[0] = uint8_t(number);
      counter[1] = uint8_t(number >> 8);
      counter[2] = uint8_t(number >> 16);
    }
    sha1Update(context, batch, count * stride, true);
    round += count;
    const uint32_t last = round - 1;
    if (last % vectorStep == 0) takeVectorByte(*context, last, true, vector);
  }
  wipeMemory(batch, sizeof batch);
}

void derive(const char* password, const uint8_t* salt, bool keepInput, uint8_t key[aesBlockSize],
            uint8_t vector[aesBlockSize]) {
  // A password too long for the buffer keeps its first 127 units: the
  // conversion leaves the part that fitted, terminated.
  WideChar wide[passwordCapacity] = {};
  narrowToWide(password, wide, passwordCapacity);
  wide[passwordCapacity - 1] = 0;

  // One buffer for every round: without keepInput the hash rewrites whole
  // blocks it takes from here, and later rounds must hash the rewritten bytes.
  uint8_t data[2 * (passwordCapacity - 1) + saltSize];
  size_t length = 0;
  for (size_t i = 0; wide[i] != 0; i++) {
    data[length++] = uint8_t(wide[i]);
    data[length++] = uint8_t(wide[i] >> 8);
  }
  if (salt != nullptr) {
    memcpy(data + length, salt, saltSize);
    length += saltSize;
  }

  Sha1Context context;
  sha1Init(&context);
  uint32_t digest[5];
  if (keepInput) {
    hashRoundsInBatches(&context, data, length, vector);
  } else {
    for (uint32_t round = 0; round < derivationRounds; round++) {
      // The counter stays apart from the buffer: a block taken straight from
      // it is rewritten, and which blocks those are depends on the split.
      sha1Update(&context, data, length, false);
      uint8_t counter[3] = {uint8_t(round), uint8_t(round >> 8), uint8_t(round >> 16)};
      sha1Update(&context, counter, sizeof counter, false);
      if (round % vectorStep == 0) takeVectorByte(context, round, false, vector);
    }
  }
  sha1Final(&context, digest, keepInput);
  for (int word = 0; word < 4; word++) {
    for (int byte = 0; byte < 4; byte++) key[4 * word + byte] = uint8_t(digest[word] >> (8 * byte));
  }
  derivationCount++;

  wipeMemory(wide, sizeof wide);
  wipeMemory(data, sizeof data);
  wipeMemory(digest, sizeof digest);
}

}  // namespace

void deriveKey(AesContext* context, const char* password, const uint8_t* salt, bool keepInput, bool oldMethod) {
  if (password == nullptr || password[0] == 0 || oldMethod) return;

  const KeyCacheEntry* cached = nullptr;
  for (const KeyCacheEntry& entry : keyCache.entries) {
    if (entryMatches(entry, password, salt, keepInput)) {
      cached = &entry;
      break;
    }
  }

  if (cached != nullptr) {
    memcpy(context->deliveredKey, cached->key, aesBlockSize);
    memcpy(context->deliveredVector, cached->vector, aesBlockSize);
  } else {
    derive(password, salt, keepInput, context->deliveredKey, context->deliveredVector);
    // A password cut to fit the entry could later match a different, shorter
    // one whose key differs, so only passwords that fit whole are kept.
    if (strlen(password) < passwordCapacity) {
      KeyCacheEntry& entry = keyCache.entries[keyCache.nextSlot];
      memcpy(entry.key, context->deliveredKey, aesBlockSize);
      memcpy(entry.vector, context->deliveredVector, aesBlockSize);
      copyText(entry.password, password, passwordCapacity);
      entry.hasSalt = salt != nullptr;
      if (salt != nullptr) {
        memcpy(entry.salt, salt, saltSize);
      } else {
        memset(entry.salt, 0, saltSize);
      }
      entry.keepInput = keepInput;
      keyCache.nextSlot = (keyCache.nextSlot + 1) % cacheSize;
    }
  }
  aesSetKey(context, AesMode::decrypt, context->deliveredKey, context->deliveredVector);
}

void wipeKeyCache() { wipeMemory(&keyCache, sizeof keyCache); }

uint32_t keyDerivationCount() { return derivationCount; }

}  // namespace vek
