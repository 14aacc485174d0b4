// LzDecoder: turns the packed data of methods 29 and 36 into a file's bytes,
// reading through a PackedStream and writing out through it. One decoder and
// its 4 MB window serve a whole run, so solid files can continue from the
// state the previous file left.
//
// Decoding itself is not built yet. decodeFile is where it begins: for now it
// reads nothing and writes nothing, so a packed file ends at once and fails
// its CRC check in the driver, the same outcome as a stream that ends early.
#pragma once

#include <stdint.h>

namespace vek {

class PackedStream;

constexpr uint32_t lzWindowSize = 0x400000;

class LzDecoder {
 public:
  LzDecoder() = default;
  ~LzDecoder() { destroyDecoder(); }
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Binds the decoder to its stream; no window yet.
  void createDecoder(PackedStream* stream);
  // Null: allocates the 4 MB window (the memory error when that fails).
  // Otherwise uses that memory, which the decoder never frees.
  void setWindow(uint8_t* memory);
  // Decodes one file of the given unpack version; versions other than 29 and
  // 36 do nothing. solid: continue from the previous file's state.
  void decodeFile(uint32_t method, bool solid);
  // Frees what the decoder allocated; safe to call twice.
  void destroyDecoder();

  int64_t fileSize = 0;  // unpacked size of the current file, set before decodeFile

 private:
  PackedStream* stream_ = nullptr;
  uint8_t* window_ = nullptr;
  bool ownsWindow_ = false;
};

}  // namespace vek
