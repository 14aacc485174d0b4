// Writing decoded data out of the window through the stream, cut at the
// file's size.
#include "unpack/lz_decoder.h"

#include "unpack/packed_stream.h"

namespace vek {

void LzDecoder::flushWindow() {
  writePos &= lzWindowMask;
  writeWindowRange(flushedPos, writePos);
  flushedPos = writePos;
}

void LzDecoder::writeWindowRange(uint32_t start, uint32_t end) {
  if (end >= start) {
    writeCut(window + start, end - start);
  } else {
    writeCut(window + start, lzWindowSize - start);
    writeCut(window, end);
  }
}

// writtenSize counts every byte decoded for the file, so once it has passed
// fileSize nothing more is written and the decoder stops.
void LzDecoder::writeCut(const uint8_t* data, uint32_t count) {
  if (count == 0 || writtenSize >= fileSize) return;
  int64_t room = fileSize - writtenSize;
  uint32_t written = room < count ? static_cast<uint32_t>(room) : count;
  stream_->writeUnpacked(data, written);
  writtenSize += count;
}

}  // namespace vek
