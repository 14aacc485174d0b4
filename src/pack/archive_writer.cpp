// The archive writer: output to memory or a file, header encryption, and
// the key derivation and AES-CBC encryption the packer shares with it.
#include "pack/archive_writer.h"

#include <string.h>

#include "crypt/aes128.h"
#include "crypt/key_derivation.h"

namespace vek::pack {

namespace {

// The AES block size in bytes: encrypted output is always a whole number of these.
constexpr size_t aesBlock = 16;

// Rounds the size up to a multiple of 16 and pads with fillByte. For example, 23 bytes become (23
// + 15) / 16 * 16 = 32, so nine fill bytes are added. Empty input stays empty, and input already a
// multiple of 16 gets no extra block.
Bytes filledToBlocks(const Bytes& plain, uint8_t fillByte) {
  Bytes out = plain;
  out.resize((plain.size() + aesBlock - 1) / aesBlock * aesBlock, fillByte);
  return out;
}

}  // namespace

DerivedKey deriveKeyFor(const std::string& password, const Salt* salt, bool keepInput) {
  // The reader's own derivation leaves key and vector in the context's
  // delivered fields before it expands them for decryption.
  AesContext context{};
  // A null salt reaches the derivation as a null pointer rather than an all-zero salt.
  deriveKey(&context, password.c_str(), salt != nullptr ? salt->data() : nullptr, keepInput, false);
  DerivedKey derived;
  memcpy(derived.key.data(), context.deliveredKey, derived.key.size());
  memcpy(derived.vector.data(), context.deliveredVector, derived.vector.size());
  // The key and vector have already been copied out, so the context can be wiped before returning.
  aesWipe(&context);
  return derived;
}

Bytes encryptCbc(const Bytes& plain, const DerivedKey& key, uint8_t fillByte) {
  Bytes out = filledToBlocks(plain, fillByte);
  AesContext context{};
  aesSetKey(&context, AesMode::encrypt, key.key.data(), key.vector.data());
  // Empty input skips the cipher call and returns empty, because out.data() may be null.
  if (!out.empty()) aesEncryptCbc(&context, out.data(), static_cast<int>(out.size()));
  aesWipe(&context);
  return out;
}

Bytes encryptData(const Bytes& plain, const std::string& password, const Salt* salt, bool keepInput) {
  return encryptCbc(plain, deriveKeyFor(password, salt, keepInput));
}

Bytes encryptHeader(const Block& block, const HeaderEncryption& encryption, const Salt& salt) {
  // The salt goes first, unencrypted, so the output is 8 bytes plus the header rounded up to 16.
  Bytes out(salt.begin(), salt.end());
  const Bytes sealed = encryptCbc(block.header, deriveKeyFor(encryption.password, &salt, encryption.keepInput),
                                  encryption.fillByte);
  out.insert(out.end(), sealed.begin(), sealed.end());
  return out;
}

// ---- ArchiveWriter

bool ArchiveWriter::openFile(const std::string& path) {
  file_.open(path, std::ios::binary | std::ios::trunc | std::ios::out);
  toFile_ = file_.is_open();
  good_ = toFile_;
  return toFile_;
}

bool ArchiveWriter::close() {
  if (toFile_) {
    file_.flush();
    // A failed flush is recorded before close(), since the stream state is lost once the file is
    // closed.
    if (!file_) good_ = false;
    file_.close();
    toFile_ = false;
  }
  // In memory mode this is true unless an earlier openFile failed.
  return good_;
}

bool ArchiveWriter::saveTo(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(memory_.data()), static_cast<std::streamsize>(memory_.size()));
  out.close();
  // Only memory_ is written here. After openFile, later bytes go to the file and not to memory_.
  return static_cast<bool>(out);
}

void ArchiveWriter::writeRaw(const void* data, size_t count) {
  if (count == 0) return;
  if (toFile_) {
    file_.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
    if (!file_) good_ = false;
  } else {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    memory_.insert(memory_.end(), bytes, bytes + count);
  }
  // Advances in both modes, so returned offsets count every byte written, including raw bytes
  // before the signature.
  position_ += count;
}

void ArchiveWriter::writeSignature() { writeRaw(archiveSignature, sizeof(archiveSignature)); }

uint64_t ArchiveWriter::addHeader(const Block& block) {
  const uint64_t start = position_;
  if (encryption_) {
    // saltSource is called once per header, so each header can get its own salt.
    const Salt salt = encryption_->saltSource ? encryption_->saltSource() : encryption_->salt;
    writeRaw(encryptHeader(block, *encryption_, salt));
  } else {
    writeRaw(block.header);
  }
  return start;
}

uint64_t ArchiveWriter::add(const Block& block) {
  const uint64_t start = addHeader(block);
  writeRaw(block.data);
  return start;
}

uint64_t ArchiveWriter::begin(MainBlockFields main, std::optional<HeaderEncryption> encryption) {
  // Clearing encryption first keeps the signature and main block in plain text. Encryption is set
  // only after the main block, so it applies to the headers that follow.
  encryption_.reset();
  writeSignature();
  if (encryption) {
    main.flags |= mainHeadersEncrypted;
    if (!main.encryptVersion) main.encryptVersion = 36;
    // The key mode comes from the version, so the writer derives keys the same way the reader
    // will. For example, version 29 gives keepInput false.
    encryption->keepInput = *main.encryptVersion >= 36;
  }
  const uint64_t start = add(mainBlock(main));
  setHeaderEncryption(std::move(encryption));
  return start;
}

}  // namespace vek::pack
