// The password key derivation and AES-128-CBC decryption computed a second
// time on OpenSSL's SHA-1 block function and AES, as the aes_kdf target's
// reference. Only the fuzz build links OpenSSL.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vekfuzz {

struct ReferenceKey {
  uint8_t key[16];
  uint8_t vector[16];
};

// data: the password's UTF-16 units (two bytes each, low byte first) and the
// salt behind them. It is hashed 262,144 times, each time followed by the
// round's 3-byte counter, on one buffer: without keepInput the whole 64-byte
// blocks hashed straight from it are left holding their message schedule
// (W64-W79) and later rounds hash those bytes.
ReferenceKey referenceDeriveKey(const uint8_t* data, size_t length, bool keepInput);

// Decrypts the whole 16-byte blocks of buffer in place (AES-128, CBC); a
// shorter tail stays as it is.
void referenceDecrypt(const ReferenceKey& key, uint8_t* buffer, size_t length);

}  // namespace vekfuzz
