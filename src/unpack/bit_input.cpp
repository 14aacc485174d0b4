// Buffer handling and refill of the bit reader (see bit_input.h for the
// contract).
#include "unpack/bit_input.h"

#include <string.h>

#include "common/growable_array.h"
#include "platform/platform.h"
#include "unpack/packed_stream.h"

namespace vek {

namespace {

// Unread bytes are moved to the buffer's start once half of it is consumed.
constexpr int32_t compactThreshold = bitInputSize / 2;
constexpr int32_t readTopMargin = 30;

}  // namespace

void BitInput::createBuffer() {
  if (buffer != nullptr) return;
  constexpr size_t total = static_cast<size_t>(bitInputSize) + bitInputSlack;
  buffer = static_cast<uint8_t*>(platform::allocate(total));
  if (buffer == nullptr) reportOutOfMemory();
  // Reads past the data then see defined bytes.
  memset(buffer, 0, total);
}

void BitInput::destroyBuffer() {
  platform::release(buffer);
  buffer = nullptr;
}

bool BitInput::fillInput() {
  int32_t unread = readEnd - inPos;
  if (unread < 0) return false;
  if (inPos > compactThreshold) {
    if (unread > 0) memmove(buffer, buffer + inPos, static_cast<size_t>(unread));
    inPos = 0;
    readEnd = unread;
  }
  int32_t wanted = (bitInputSize - readEnd) & ~15;
  int32_t got = 0;
  if (source != nullptr && !sourceEnded && wanted > 0) {
    got = source->readPacked(buffer + readEnd, wanted);
    if (got == 0) sourceEnded = true;
  }
  if (got > 0) readEnd += got;
  // Once the stream has ended a refill can add nothing, so the margin that
  // keeps a symbol inside the valid data has no use: the checks then only
  // find the position passing readEnd, which ends the file. Reads past
  // readEnd stay within the buffer's slack.
  readTop = sourceEnded ? readEnd : readEnd - readTopMargin;
  return got != -1;
}

}  // namespace vek
