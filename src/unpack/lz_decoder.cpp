// The decoder's life cycle and entry point (see lz_decoder.h: the block
// decoding that fills the window is still to come).
#include "unpack/lz_decoder.h"

#include "platform/platform.h"
#include "startup/error_state.h"

namespace vek {

void LzDecoder::createDecoder(PackedStream* stream) { stream_ = stream; }

void LzDecoder::setWindow(uint8_t* memory) {
  if (ownsWindow_) platform::release(window_);
  ownsWindow_ = memory == nullptr;
  window_ = memory;
  if (ownsWindow_) {
    window_ = static_cast<uint8_t*>(platform::allocate(lzWindowSize));
    if (window_ == nullptr) reportOutOfMemory();
  }
}

void LzDecoder::decodeFile(uint32_t method, bool /*solid*/) {
  if (method != 29 && method != 36) return;
  // No block is decoded yet: the file receives no bytes.
  (void)stream_;
}

void LzDecoder::destroyDecoder() {
  if (ownsWindow_) platform::release(window_);
  window_ = nullptr;
  ownsWindow_ = false;
  stream_ = nullptr;
}

}  // namespace vek
