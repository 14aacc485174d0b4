// The header buffer of the block reader: appending reads, optional in-place
// decryption in whole AES blocks, and a cursor that reads zeros past the end.
#include "archive/header_buffer.h"

#include <string.h>

#include "crypt/crc32.h"
#include "extract/disk_file.h"

namespace vek {

namespace {

constexpr size_t aesBlock = 16;

size_t readSome(DiskFile& file, uint8_t* target, size_t count) {
  if (count == 0) return 0;
  int32_t done = file.readBlock(target, static_cast<uint32_t>(count));
  return done > 0 ? static_cast<size_t>(done) : 0;
}

}  // namespace

size_t HeaderBuffer::readFrom(DiskFile& file, size_t count) {
  if (cipher_ == nullptr) {
    bytes_.resize(dataSize_ + count);
    size_t done = readSome(file, bytes_.data() + dataSize_, count);
    dataSize_ += done;
    return done;
  }
  size_t ready = decryptedSize_ - dataSize_;
  if (count > ready) {
    const size_t shortfall = count - ready;
    const size_t toRead = (shortfall + aesBlock - 1) / aesBlock * aesBlock;
    bytes_.resize(decryptedSize_ + toRead);
    size_t done = readSome(file, bytes_.data() + decryptedSize_, toRead);
    // A partial block at the end of the file cannot be decrypted: it is not data.
    done -= done % aesBlock;
    aesDecryptCbc(cipher_, bytes_.data() + decryptedSize_, static_cast<int32_t>(done));
    decryptedSize_ += done;
    ready += done;
  }
  const size_t gained = count < ready ? count : ready;
  dataSize_ += gained;
  return gained;
}

uint8_t HeaderBuffer::getByte() {
  uint8_t value = cursor_ < dataSize_ ? bytes_[cursor_] : 0;
  cursor_++;
  return value;
}

uint16_t HeaderBuffer::get16() {
  uint16_t low = getByte();
  return static_cast<uint16_t>(low | (getByte() << 8));
}

uint32_t HeaderBuffer::get32() {
  uint32_t low = get16();
  return low | (static_cast<uint32_t>(get16()) << 16);
}

void HeaderBuffer::getBytes(void* output, size_t count) {
  uint8_t* target = static_cast<uint8_t*>(output);
  size_t available = cursor_ < dataSize_ ? dataSize_ - cursor_ : 0;
  size_t copied = count < available ? count : available;
  if (copied > 0) memcpy(target, bytes_.data() + cursor_, copied);
  if (count > copied) memset(target + copied, 0, count - copied);
  cursor_ += count;
}

uint16_t HeaderBuffer::crc(bool upToCursor) const {
  if (dataSize_ < 3) return 0;
  size_t end = upToCursor && cursor_ < dataSize_ ? cursor_ : dataSize_;
  if (end < 2) return 0;
  return static_cast<uint16_t>(crc32Of(bytes_.data() + 2, end - 2) & 0xFFFF);
}

}  // namespace vek
