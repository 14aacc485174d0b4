// Turning a password (and an optional 8-byte salt) into the AES-128 key and
// initial vector of an encrypted file or header, with a cache of the last
// four derivations: each one costs 262,144 rounds of SHA-1 updates.
#pragma once

#include <stdint.h>

#include "crypt/aes128.h"

namespace vek {

// Keys the context for decryption; leaves it untouched when the password is
// empty or oldMethod is set. salt may be null. keepInput selects the hash mode
// of unpack version 36 and later.
void deriveKey(AesContext* context, const char* password, const uint8_t* salt, bool keepInput,
               bool oldMethod);
// Zeroes the cache (passwords and keys) at the end of a run.
void wipeKeyCache();
// The number of full derivations run so far (lookups the cache could not
// serve); tests use it to see the cache at work.
uint32_t keyDerivationCount();

}  // namespace vek
