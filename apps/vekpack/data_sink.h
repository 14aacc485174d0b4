// Where packed bytes go: the archive, through AES-128-CBC when encrypting.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "archive_file.h"
#include "crypt/aes128.h"
#include "pack/archive_writer.h"

namespace vek::vekpack {

// Files are read and packed in pieces of this size.
constexpr size_t pieceSize = 1 << 20;
// A file packed on its own is given up as soon as its packed bytes catch
// up with the bytes they stand for, once this much has been read: noise and
// packed formats then cost one quick look instead of a whole second pass.
constexpr uint64_t probeAfter = 4u << 20;

// The cipher works on whole blocks; the last one is filled with zeros.
// sizedAsEncrypted: the bytes go out plain (they are encrypted later, on
// their way into the archive), but written() counts what the cipher would
// have written by now, so that every choice made on it comes out the same.
class DataSink {
 public:
  DataSink(ArchiveFile& out, const pack::DerivedKey* key, bool sizedAsEncrypted = false)
      : out_(out), encrypt_(key != nullptr), sizedAsEncrypted_(sizedAsEncrypted && key == nullptr) {
    if (encrypt_) aesSetKey(&cipher_, AesMode::encrypt, key->key.data(), key->vector.data());
  }
  ~DataSink() { aesWipe(&cipher_); }
  DataSink(const DataSink&) = delete;
  DataSink& operator=(const DataSink&) = delete;

  void write(const uint8_t* data, size_t size) {
    if (!encrypt_) {
      put(data, size);
      return;
    }
    pending_.insert(pending_.end(), data, data + size);
    const size_t whole = pending_.size() / 16 * 16;
    if (whole == 0) return;
    aesEncryptCbc(&cipher_, pending_.data(), static_cast<int>(whole));
    put(pending_.data(), whole);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(whole));
  }
  void finish() {
    finished_ = true;
    if (!encrypt_ || pending_.empty()) return;
    pending_.resize(16, 0);
    aesEncryptCbc(&cipher_, pending_.data(), 16);
    put(pending_.data(), 16);
    pending_.clear();
  }
  uint64_t written() const {
    if (!sizedAsEncrypted_) return written_;
    return finished_ ? (written_ + 15) / 16 * 16 : written_ / 16 * 16;
  }

 private:
  void put(const uint8_t* data, size_t size) {
    if (out_.write(data, size)) written_ += size;
  }

  ArchiveFile& out_;
  bool encrypt_;
  bool sizedAsEncrypted_;
  bool finished_ = false;
  AesContext cipher_{};
  std::vector<uint8_t> pending_;
  uint64_t written_ = 0;
};

}  // namespace vek::vekpack
