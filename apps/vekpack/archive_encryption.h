// How `vekpack a` encrypts. -p encrypts the data of every file; -hp also
// every block header after the main block (names, sizes, times) and the
// archive comment, which is why an encrypted comment needs -hp.
//
// Every file's data and every header gets a salt of its own from the
// system's secure random source, so no two of them share a key and initial
// vector: equal content never shows as equal ciphertext. Each salt costs a
// key derivation, when packing and when extracting.
#pragma once

#include <optional>

#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "password_text.h"

namespace vek::vekpack {

struct EncryptionPlan {
  PasswordText password;  // empty: nothing is encrypted
  bool headers = false;   // -hp
  bool keepInput = true;  // the key mode: format version 36 and later

  bool on() const { return !password.empty(); }
};

// Eight bytes from the system's secure random source; nothing when it
// cannot be read.
std::optional<pack::Salt> freshSalt();

// Key and initial vector as the engine derives them from password and salt.
// The caller wipes the result when done (wipeKey).
pack::DerivedKey keyFor(const PasswordText& password, const pack::Salt& salt, bool keepInput);
void wipeKey(pack::DerivedKey* key);

// A header as it stands in an archive with encrypted headers: the salt,
// then the header encrypted and filled with zeros to whole 16-byte blocks.
pack::Bytes sealedHeader(const pack::Bytes& header, const EncryptionPlan& plan, const pack::Salt& salt);

// Data encrypted with the salt's key, its last block filled with zeros.
pack::Bytes encryptedData(const pack::Bytes& plain, const EncryptionPlan& plan, const pack::Salt& salt);

}  // namespace vek::vekpack
