// Placing blocks into an archive: in memory or straight into a file, with
// the positions of everything written, and the encryption of block headers
// (each header behind its own 8-byte salt, AES-128-CBC under the key the
// reader derives from the password and that salt, filled to 16 bytes).
#pragma once

#include <stdint.h>

#include <array>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "pack/block_writer.h"

namespace vek::pack {

using AesBlockBytes = std::array<uint8_t, 16>;

// Key and initial vector as the reader's key derivation makes them.
struct DerivedKey {
  AesBlockBytes key{};
  AesBlockBytes vector{};
};
// salt may be null. keepInput: the hash mode of version 36 and later.
DerivedKey deriveKeyFor(const std::string& password, const Salt* salt, bool keepInput);

// AES-128-CBC encryption of data filled with fillByte to a multiple of 16.
Bytes encryptCbc(const Bytes& plain, const DerivedKey& key, uint8_t fillByte = 0);
// The encrypted form of file or sub-block data (flag 0x0004): keep the
// result's size as the packed size.
Bytes encryptData(const Bytes& plain, const std::string& password, const Salt* salt, bool keepInput);

struct HeaderEncryption {
  std::string password;
  Salt salt{};                       // the salt of every header, unless saltSource is set
  std::function<Salt()> saltSource;  // a fresh salt for each header
  bool keepInput = true;             // must match the main block: encryption version 36 or above
  uint8_t fillByte = 0;              // the bytes that complete the last 16-byte block
};
// The salt followed by the encrypted header of a block.
Bytes encryptHeader(const Block& block, const HeaderEncryption& encryption, const Salt& salt);

class ArchiveWriter {
 public:
  ArchiveWriter() = default;
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Sends everything written from now on into a new file (replacing one of
  // that name) instead of memory. False when the file cannot be created.
  bool openFile(const std::string& path);
  // Flushes and closes the file; false when any write failed.
  bool close();
  bool good() const { return good_; }

  // Bytes written so far, in memory mode only.
  const Bytes& bytes() const { return memory_; }
  // Offset of the next byte to be written.
  uint64_t position() const { return position_; }
  // Writes the memory image to a file.
  bool saveTo(const std::string& path) const;

  // Raw bytes: a program image in front of the archive, packed data, damage.
  void writeRaw(const void* data, size_t count);
  void writeRaw(const Bytes& data) { writeRaw(data.data(), data.size()); }
  void writeSignature();

  // Headers written while encryption is set are encrypted; data never is.
  void setHeaderEncryption(std::optional<HeaderEncryption> encryption) { encryption_ = std::move(encryption); }
  bool encryptingHeaders() const { return encryption_.has_value(); }

  // Writes the header (encrypted when set) and the block's data; returns the
  // offset where the block begins (its salt when encrypted).
  uint64_t add(const Block& block);
  // The header alone; the data follows with writeRaw.
  uint64_t addHeader(const Block& block);

  // Signature and main block. With encryption the main block gets flag 0x0080
  // and, unless it states one, encryption version 36; the key mode follows the
  // version, and every later header is encrypted.
  uint64_t begin(MainBlockFields main = {}, std::optional<HeaderEncryption> encryption = std::nullopt);
  uint64_t addEntry(const EntryFields& fields) { return add(entryBlock(fields)); }
  uint64_t end(const EndBlockFields& fields = {}) { return add(endBlock(fields)); }

 private:
  Bytes memory_;
  std::ofstream file_;
  bool toFile_ = false;
  bool good_ = true;
  uint64_t position_ = 0;
  std::optional<HeaderEncryption> encryption_;
};

}  // namespace vek::pack
