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
class DataSink {
 public:
  DataSink(ArchiveFile& out, const pack::DerivedKey* key) : out_(out), encrypt_(key != nullptr) {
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
    if (!encrypt_ || pending_.empty()) return;
    pending_.resize(16, 0);
    aesEncryptCbc(&cipher_, pending_.data(), 16);
    put(pending_.data(), 16);
    pending_.clear();
  }
  uint64_t written() const { return written_; }

 private:
  void put(const uint8_t* data, size_t size) {
    if (out_.write(data, size)) written_ += size;
  }

  ArchiveFile& out_;
  bool encrypt_;
  AesContext cipher_{};
  std::vector<uint8_t> pending_;
  uint64_t written_ = 0;
};

}  // namespace vek::vekpack
