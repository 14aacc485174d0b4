// Decoders for the Unicode form of archived names: UTF-8, and the compact
// encoding in which two-bit codes say how each UTF-16 unit is built from the
// narrow name's bytes, a shared high byte and literal bytes.
#include "archive/unicode_names.h"

namespace vek {

namespace {

// Number of continuation bytes a lead byte announces and the payload bits it
// carries; false for a byte that cannot start a sequence.
bool leadByteInfo(uint8_t lead, int* continuations, uint32_t* bits) {
  if (lead < 0x80) {
    *continuations = 0;
    *bits = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    *continuations = 1;
    *bits = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    *continuations = 2;
    *bits = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    *continuations = 3;
    *bits = lead & 0x07;
  } else {
    return false;
  }
  return true;
}

}  // namespace

size_t decodeUtf8Name(const char* source, WideChar* output, size_t capacity) {
  if (capacity == 0) return 0;
  const size_t limit = capacity - 1;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(source);
  size_t count = 0;
  while (*p != 0) {
    int continuations = 0;
    uint32_t codePoint = 0;
    if (!leadByteInfo(*p, &continuations, &codePoint)) break;
    const uint8_t* q = p + 1;
    bool valid = true;
    for (int k = 0; k < continuations; k++, q++) {
      // The terminator fails this test too, so a cut sequence ends the name.
      if ((*q & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      codePoint = (codePoint << 6) | (*q & 0x3F);
    }
    if (!valid || codePoint > 0x10FFFF) break;
    if (codePoint > 0xFFFF) {
      // A pair that does not fit whole is left out rather than split.
      if (limit - count < 2) break;
      output[count++] = static_cast<WideChar>(0xD800 + ((codePoint - 0x10000) >> 10));
      output[count++] = static_cast<WideChar>(0xDC00 + (codePoint & 0x3FF));
    } else {
      if (count >= limit) break;
      output[count++] = static_cast<WideChar>(codePoint);
    }
    p = q;
  }
  output[count] = 0;
  return count;
}

size_t decodeEncodedWideName(const uint8_t* field, size_t fieldSize, size_t encodedOffset,
                             WideChar* output, size_t capacity) {
  if (capacity == 0) return 0;
  const size_t encodedSize = encodedOffset < fieldSize ? fieldSize - encodedOffset : 0;
  // Both views read as zero past their ends, as the format demands.
  auto narrowAt = [&](size_t index) -> uint32_t { return index < fieldSize ? field[index] : 0; };
  auto encodedAt = [&](size_t index) -> uint32_t {
    return index < encodedSize ? field[encodedOffset + index] : 0;
  };

  const uint32_t highByte = encodedAt(0);
  size_t i = 1;
  size_t j = 0;
  uint32_t flagByte = 0;
  int flagBits = 0;
  while (i < encodedSize && j < capacity) {
    if (flagBits == 0) {
      flagByte = encodedAt(i++);
      flagBits = 8;
    }
    flagBits -= 2;
    switch ((flagByte >> flagBits) & 3) {
      case 0:
        output[j++] = static_cast<WideChar>(encodedAt(i++));
        break;
      case 1:
        output[j++] = static_cast<WideChar>(encodedAt(i++) + 256 * highByte);
        break;
      case 2:
        output[j++] = static_cast<WideChar>(encodedAt(i) + 256 * encodedAt(i + 1));
        i += 2;
        break;
      default: {
        const uint32_t runCode = encodedAt(i++);
        if ((runCode & 0x80) != 0) {
          const uint32_t correction = encodedAt(i++);
          for (uint32_t n = (runCode & 0x7F) + 2; n > 0 && j < capacity; n--, j++) {
            output[j] = static_cast<WideChar>(((narrowAt(j) + correction) & 0xFF) + 256 * highByte);
          }
        } else {
          for (uint32_t n = runCode + 2; n > 0 && j < capacity; n--, j++) {
            output[j] = static_cast<WideChar>(narrowAt(j));
          }
        }
        break;
      }
    }
  }
  if (j >= capacity) j = capacity - 1;
  output[j] = 0;
  return j;
}

}  // namespace vek
