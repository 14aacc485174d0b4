// Salts, keys and sealed headers for `vekpack a`.
#include "archive_encryption.h"

#include <string.h>

#include "common/text.h"
#include "crypt/aes128.h"
#include "crypt/key_derivation.h"
#include "system_random.h"

namespace vek::vekpack {

std::optional<pack::Salt> freshSalt() {
  pack::Salt salt;
  if (!systemRandomBytes(salt.data(), salt.size())) return std::nullopt;
  return salt;
}

pack::DerivedKey keyFor(const PasswordText& password, const pack::Salt& salt, bool keepInput) {
  // The engine's own derivation leaves key and vector in the context's
  // delivered fields, before it expands them for decryption.
  AesContext context{};
  deriveKey(&context, password.text(), salt.data(), keepInput, false);
  pack::DerivedKey derived;
  memcpy(derived.key.data(), context.deliveredKey, derived.key.size());
  memcpy(derived.vector.data(), context.deliveredVector, derived.vector.size());
  aesWipe(&context);
  return derived;
}

void wipeKey(pack::DerivedKey* key) { wipeMemory(key, sizeof *key); }

pack::Bytes sealedHeader(const pack::Bytes& header, const EncryptionPlan& plan, const pack::Salt& salt) {
  pack::Bytes out(salt.begin(), salt.end());
  const pack::Bytes sealed = encryptedData(header, plan, salt);
  out.insert(out.end(), sealed.begin(), sealed.end());
  return out;
}

pack::Bytes encryptedData(const pack::Bytes& plain, const EncryptionPlan& plan, const pack::Salt& salt) {
  pack::DerivedKey key = keyFor(plan.password, salt, plan.keepInput);
  pack::Bytes sealed = pack::encryptCbc(plain, key);
  wipeKey(&key);
  return sealed;
}

}  // namespace vek::vekpack
