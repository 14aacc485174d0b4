// AES-128 (FIPS 197, ten rounds) in CBC mode. The engine only decrypts:
// encrypted file data and headers are decrypted in place, and consecutive
// calls on one context continue one CBC stream. Encryption exists for the
// packer.
#pragma once

#include <stdint.h>

namespace vek {

enum class AesMode : uint8_t { encrypt = 0, decrypt = 1 };

constexpr int aesBlockSize = 16;
constexpr int aesRounds = 10;

struct AesContext {
  AesMode mode;
  // The previous ciphertext block; the initial vector at first.
  uint8_t chainingVector[aesBlockSize];
  // Round key r holds bytes 4c..4c+3 of its 16 as word c, first byte lowest.
  // In decryption mode keys 1-9 have been through InvMixColumns, so the
  // rounds can run as FIPS 197's equivalent inverse cipher.
  uint32_t roundKeys[aesRounds + 1][4];
  // Written by the key derivation before it calls aesSetKey.
  uint8_t deliveredKey[aesBlockSize];
  uint8_t deliveredVector[aesBlockSize];
};

// Computes the shared tables (S-boxes, round constants, column tables) on the
// first call; later calls return at once.
void aesInitTables();
// Stores mode and initial vector and expands the key. Builds the tables when needed.
void aesSetKey(AesContext* context, AesMode mode, const uint8_t* key, const uint8_t* vector);
// Decrypt or encrypt floor(length / 16) blocks in place and return that many
// bytes; a shorter tail is left as it is. A null buffer, a length of 0 or less,
// or a context keyed for the other direction returns 0 and changes nothing.
int aesDecryptCbc(AesContext* context, uint8_t* buffer, int length);
int aesEncryptCbc(AesContext* context, uint8_t* buffer, int length);
// Overwrites keys, vectors and delivered key material with zeros.
void aesWipe(AesContext* context);

// The implementation behind aesDecryptCbc. Both give the same result;
// automatic picks the processor's AES instructions where it has them
// (x86, 32- and 64-bit), else the tables, when the tables are built. Tests and
// benchmarks pin a path; the engine never needs to.
// Portable comes first: the path in force before the tables are built is
// then zero-initialised data, which costs the module no initialised section.
enum class AesPath : uint8_t { portable, hardware, automatic };
// False, and nothing changes, when the path is not available here.
bool aesUsePath(AesPath path);
// The path aesDecryptCbc is using now (never automatic).
AesPath aesActivePath();

}  // namespace vek
