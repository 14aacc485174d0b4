// Fuzz target: the password key derivation and AES-128-CBC decryption, on
// any password, salt and data length. In the fuzz build every derived key
// and vector, and every decrypted byte, must equal what OpenSSL's SHA-1 and
// AES give when the derivation's steps are followed (openssl_reference.h);
// everywhere the results must not depend on the key cache, on the AES
// implementation the processor offers or on how the data is split into
// calls, and a key that is not derived leaves the context alone.
//
// Input layout:
//   byte 0      bit 0: keep-input mode (unpack version 36); bit 1: with a
//               salt; bit 2: the old method (nothing is derived)
//   byte 1      where the data is split between two decryption calls, in
//               16-byte blocks
//   bytes 2-9   the salt
//   byte 10     the password's length (cut at a zero byte)
//   then        the password, then the data
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "crypt/aes128.h"
#include "crypt/key_derivation.h"
#include "extract/charset.h"
#include "fuzz_support.h"
#ifdef VEK_FUZZ_OPENSSL
#include "openssl_reference.h"
#endif

namespace {

constexpr size_t headerSize = 11;
constexpr size_t saltSize = 8;
// The derivation reads at most 127 UTF-16 units of the password.
constexpr size_t passwordUnits = 128;

void fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

// Decrypts a copy of data on one AES implementation, in two calls split
// at splitBlocks * 16 bytes.
std::vector<uint8_t> decryptCopy(const vek::AesContext& keyed, vek::AesPath path, const std::vector<uint8_t>& data,
                                 size_t splitBlocks) {
  std::vector<uint8_t> buffer(data);
  vek::AesContext context = keyed;
  if (!vek::aesUsePath(path)) return {};
  size_t split = splitBlocks * 16;
  if (split > buffer.size()) split = buffer.size() / 16 * 16;
  int done = vek::aesDecryptCbc(&context, buffer.data(), static_cast<int>(split));
  done += vek::aesDecryptCbc(&context, buffer.data() + split, static_cast<int>(buffer.size() - split));
  if (static_cast<size_t>(done) != buffer.size() / 16 * 16) fail("the decrypted count is not the whole blocks");
  return buffer;
}

#ifdef VEK_FUZZ_OPENSSL
// The data the derivation hashes: the password's UTF-16 units and the salt.
std::vector<uint8_t> derivationInput(const char* password, const uint8_t* salt) {
  vek::WideChar wide[passwordUnits] = {};
  vek::narrowToWide(password, wide, passwordUnits);
  wide[passwordUnits - 1] = 0;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; wide[i] != 0; i++) {
    bytes.push_back(static_cast<uint8_t>(wide[i]));
    bytes.push_back(static_cast<uint8_t>(wide[i] >> 8));
  }
  if (salt != nullptr) bytes.insert(bytes.end(), salt, salt + saltSize);
  return bytes;
}

// The reference costs as much as the derivation; inputs that only change
// the data reuse it.
const vekfuzz::ReferenceKey& referenceFor(const std::vector<uint8_t>& input, bool keepInput) {
  static std::map<std::pair<std::vector<uint8_t>, bool>, vekfuzz::ReferenceKey> known;
  if (known.size() > 4096) known.clear();
  auto key = std::make_pair(input, keepInput);
  auto found = known.find(key);
  if (found == known.end()) found = known.emplace(key, vekfuzz::referenceDeriveKey(input.data(), input.size(), keepInput)).first;
  return found->second;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < headerSize) return 0;
  const bool keepInput = (data[0] & 1) != 0;
  const bool withSalt = (data[0] & 2) != 0;
  const bool oldMethod = (data[0] & 4) != 0;
  const size_t splitBlocks = data[1];
  const uint8_t* salt = withSalt ? data + 2 : nullptr;
  size_t passwordLength = data[10];
  if (passwordLength > size - headerSize) passwordLength = size - headerSize;
  const std::string password = std::string(reinterpret_cast<const char*>(data + headerSize), passwordLength).c_str();
  const std::vector<uint8_t> encrypted(data + headerSize + passwordLength, data + size);

  vekfuzz::beginEngineRun();
  vek::AesContext untouched;
  memset(&untouched, 0xA5, sizeof untouched);
  vek::AesContext context = untouched;
  vek::deriveKey(&context, password.c_str(), salt, keepInput, oldMethod);
  if (password.empty() || oldMethod) {
    if (memcmp(&context, &untouched, sizeof context) != 0) fail("a key was loaded that must not be derived");
    return 0;
  }

  // The same request again comes from the cache (for a password that fits
  // it) and must give the same key.
  vek::AesContext again = untouched;
  vek::deriveKey(&again, password.c_str(), salt, keepInput, false);
  if (memcmp(again.deliveredKey, context.deliveredKey, 16) != 0 ||
      memcmp(again.deliveredVector, context.deliveredVector, 16) != 0)
    fail("the cache gave another key");

  const std::vector<uint8_t> portable = decryptCopy(context, vek::AesPath::portable, encrypted, splitBlocks);
  const std::vector<uint8_t> whole = decryptCopy(context, vek::AesPath::portable, encrypted, 0);
  if (portable != whole) fail("splitting the data changed the plaintext");
  const std::vector<uint8_t> hardware = decryptCopy(context, vek::AesPath::hardware, encrypted, splitBlocks);
  if (!hardware.empty() && hardware != portable) fail("the processor's AES gave another plaintext");
  vek::aesUsePath(vek::AesPath::automatic);
  const size_t tail = encrypted.size() % 16;
  if (tail > 0 && memcmp(portable.data() + encrypted.size() - tail, encrypted.data() + encrypted.size() - tail, tail) != 0)
    fail("the tail shorter than a block was changed");

#ifdef VEK_FUZZ_OPENSSL
  const vekfuzz::ReferenceKey& reference = referenceFor(derivationInput(password.c_str(), salt), keepInput);
  if (memcmp(reference.key, context.deliveredKey, 16) != 0) fail("the key differs from the reference");
  if (memcmp(reference.vector, context.deliveredVector, 16) != 0) fail("the vector differs from the reference");
  std::vector<uint8_t> expected(encrypted);
  vekfuzz::referenceDecrypt(reference, expected.data(), expected.size());
  if (expected != portable) fail("the plaintext differs from the reference");
#endif
  return 0;
}
