// The bytes of one block header and a cursor over them.
//
// Reading more bytes appends them at the end of the data read so far; fields
// are then taken at the cursor, little-endian. A field that lies beyond the
// bytes actually read reads as zero, so a short or truncated header decodes
// to zeros instead of stale memory. With a cipher attached the file bytes are
// decrypted as they arrive: the file is read in whole 16-byte blocks and the
// part of a block not yet asked for is kept for the next request.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/growable_array.h"
#include "crypt/aes128.h"

namespace vek {

class DiskFile;

class HeaderBuffer {
 public:
  // Decrypts every later read with this context (null: plain reads).
  void attachCipher(AesContext* cipher) { cipher_ = cipher; }

  // Appends up to count bytes from the file's current position; returns the
  // number of data bytes gained (fewer near the end of the file).
  size_t readFrom(DiskFile& file, size_t count);

  uint8_t getByte();
  uint16_t get16();
  uint32_t get32();
  // Copies count bytes from the cursor, zeros past the end of the data.
  void getBytes(void* output, size_t count);

  size_t dataSize() const { return dataSize_; }
  size_t cursor() const { return cursor_; }
  // The header CRC: the low 16 bits of the CRC-32 of the data from offset 2
  // to the end of the data, or to the cursor when upToCursor is set. 0 when
  // fewer than 3 bytes were read.
  uint16_t crc(bool upToCursor) const;

 private:
  ByteArray bytes_;
  size_t dataSize_ = 0;
  size_t decryptedSize_ = 0;  // decrypted bytes held, data or not yet asked for
  size_t cursor_ = 0;
  AesContext* cipher_ = nullptr;
};

}  // namespace vek
