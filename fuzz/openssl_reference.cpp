// The aes_kdf target's reference on OpenSSL. SHA-1's compression is
// OpenSSL's (SHA1_Transform); the buffering around it, and the message
// schedule left in blocks hashed straight from the caller's data, are
// written out here, since no library keeps that behaviour.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "openssl_reference.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace vekfuzz {
namespace {

// 0x40000 is 262,144 rounds; vectorStep is 16,384, so rounds 0, 16384, … 245760 each give one of
// the 16 vector bytes.
constexpr uint32_t derivationRounds = 0x40000;
constexpr uint32_t vectorStep = derivationRounds / 16;

// Only called with bits 1; a shift of 0 or 32 would shift a 32-bit value by 32.
uint32_t rotateLeft(uint32_t value, int bits) { return value << bits | value >> (32 - bits); }

// Leaves block holding W64-W79 of its own message schedule, each as a
// little-endian 32-bit word.
void leaveSchedule(uint8_t* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; t++) {
    const uint8_t* at = block + 4 * t;
    // Words are read big-endian, as SHA-1's compression reads them.
    w[t] = static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
  }
  for (int t = 16; t < 80; t++) w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  for (int t = 0; t < 16; t++) {
    const uint32_t value = w[64 + t];
    uint8_t* at = block + 4 * t;
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
  }
}

struct Sha1 {
  SHA_CTX state;
  uint8_t block[64];
  uint64_t bytes;

  Sha1() : block(), bytes(0) { SHA1_Init(&state); }

  void update(uint8_t* data, size_t length, bool keepInput) {
    // Example: bytes 70 and length 100 give filled 6, so 58 bytes complete the buffered block, no
    // whole block follows (122 > 100), and the last 42 bytes wait in block.
    size_t filled = bytes % 64;
    bytes += length;
    size_t i = 0;
    if (filled + length >= 64) {
      i = 64 - filled;
      memcpy(block + filled, data, i);
      // The buffered block is hashed from this copy, so only whole blocks taken straight from data
      // are rewritten below.
      SHA1_Transform(&state, block);
      for (; i + 64 <= length; i += 64) {
        SHA1_Transform(&state, data + i);
        // Runs after the transform, so this round hashes the original bytes and later rounds hash
        // the schedule.
        if (!keepInput) leaveSchedule(data + i);
      }
      filled = 0;
    }
    memcpy(block + filled, data + i, length - i);
  }

  // The five state words after the standard padding.
  void finish(uint32_t digest[5], bool keepInput) {
    // Taken before padding, since each update below adds to bytes.
    const uint64_t bits = bytes * 8;
    uint8_t one = 0x80;
    update(&one, 1, keepInput);
    uint8_t zero = 0;
    while (bytes % 64 != 56) update(&zero, 1, keepInput);
    uint8_t length[8];
    for (int i = 0; i < 8; i++) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // Afterwards bytes is a multiple of 64, so the last block has been transformed and state holds
    // the digest.
    update(length, sizeof length, keepInput);
    digest[0] = state.h0;
    digest[1] = state.h1;
    digest[2] = state.h2;
    digest[3] = state.h3;
    digest[4] = state.h4;
  }
};

}  // namespace

ReferenceKey referenceDeriveKey(const uint8_t* data, size_t length, bool keepInput) {
  // A copy, because data is const and blocks of buffer may be rewritten.
  std::vector<uint8_t> buffer(data, data + length);
  ReferenceKey result{};
  Sha1 hash;
  uint32_t digest[5];
  for (uint32_t round = 0; round < derivationRounds; round++) {
    hash.update(buffer.data(), buffer.size(), keepInput);
    // Low byte first; every round is below 2^18, so 3 bytes hold it.
    uint8_t counter[3] = {static_cast<uint8_t>(round), static_cast<uint8_t>(round >> 8),
                          static_cast<uint8_t>(round >> 16)};
    hash.update(counter, sizeof counter, keepInput);
    if (round % vectorStep == 0) {
      // Finishing a copy leaves the running hash to continue.
      Sha1 copy = hash;
      copy.finish(digest, keepInput);
      result.vector[round / vectorStep] = static_cast<uint8_t>(digest[4]);
    }
  }
  hash.finish(digest, keepInput);
  for (int word = 0; word < 4; word++)
    for (int byte = 0; byte < 4; byte++) result.key[4 * word + byte] = static_cast<uint8_t>(digest[word] >> (8 * byte));
  return result;
}

void referenceDecrypt(const ReferenceKey& key, uint8_t* buffer, size_t length) {
  // Example: length 37 gives 32; the 5-byte tail is left alone.
  const size_t whole = length / 16 * 16;
  if (whole == 0) return;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0, last = 0;
  // The extra 16 bytes give EVP_DecryptFinal_ex room to write.
  std::vector<uint8_t> plain(whole + 16);
  // With padding off, exactly whole bytes must come out; any failure aborts.
  if (context == nullptr || EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key.key, key.vector) != 1 ||
      EVP_CIPHER_CTX_set_padding(context, 0) != 1 ||
      EVP_DecryptUpdate(context, plain.data(), &written, buffer, static_cast<int>(whole)) != 1 ||
      EVP_DecryptFinal_ex(context, plain.data() + written, &last) != 1 ||
      static_cast<size_t>(written + last) != whole) {
    abort();
  }
  EVP_CIPHER_CTX_free(context);
  memcpy(buffer, plain.data(), whole);
}

}  // namespace vekfuzz
