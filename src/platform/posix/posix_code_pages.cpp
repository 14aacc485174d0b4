// Code pages on POSIX: the narrow form is UTF-8, the OEM form is code page 437.
// UTF-8 has no lead bytes in the double-byte sense (no byte of a multi-byte
// sequence equals an ASCII separator), so names are walked byte by byte.
#include <string.h>

#include "platform/platform.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

constexpr uint32_t replacementCharacter = 0xFFFD;

// Code page 437, bytes 0x80 to 0xFF, as Unicode code points (bytes below 0x80
// are ASCII).
constexpr uint16_t cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The lower-case letters above 0x7F of code page 437 whose capital is also in it.
struct CasePair {
  uint8_t lower, upper;
};
constexpr CasePair cp437CasePairs[] = {
    {0x81, 0x9A},  // u diaeresis
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a diaeresis
    {0x86, 0x8F},  // a ring
    {0x87, 0x80},  // c cedilla
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o diaeresis
    {0xA4, 0xA5},  // n tilde
    {0xE5, 0xE4},  // sigma
    {0xED, 0xE8},  // phi
};

// Decodes one UTF-8 character; returns the bytes it spans (at least 1, never
// past a terminator, since 0 is no continuation byte). Malformed input gives
// U+FFFD for its longest valid-looking prefix.
size_t decodeUtf8(const unsigned char* text, uint32_t* codePoint) {
  unsigned char lead = text[0];
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  size_t length;
  uint32_t value;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;  // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    *codePoint = replacementCharacter;
    return 1;
  }
  for (size_t i = 1; i < length; i++) {
    unsigned char next = text[i];
    unsigned char min = i == 1 ? low : 0x80, max = i == 1 ? high : 0xBF;
    if (next < min || next > max) {
      *codePoint = replacementCharacter;
      return i;
    }
    value = (value << 6) | (next & 0x3Fu);
  }
  *codePoint = value;
  return length;
}

size_t encodeUtf8(uint32_t codePoint, char* output) {
  if (codePoint < 0x80) {
    output[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    output[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    output[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    output[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    output[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    output[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  output[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  output[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  output[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  output[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}

uint32_t oemToCodePoint(uint8_t byte) { return byte < 0x80 ? byte : cp437High[byte - 0x80]; }

uint8_t codePointToOem(uint32_t codePoint) {
  if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
  for (size_t i = 0; i < 128; i++) {
    if (cp437High[i] == codePoint) return static_cast<uint8_t>(0x80 + i);
  }
  return '?';
}

}  // namespace

namespace posix {

bool utf16ToUtf8(const WideChar* source, char* output, size_t capacity, bool* lossless) {
  if (lossless != nullptr) *lossless = true;
  if (capacity == 0) return false;
  size_t used = 0;
  for (size_t i = 0; source != nullptr && source[i] != 0;) {
    uint32_t unit = source[i];
    uint32_t codePoint = unit;
    size_t units = 1;
    if (unit >= 0xD800 && unit <= 0xDBFF && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
      codePoint = 0x10000 + ((unit - 0xD800) << 10) + (source[i + 1] - 0xDC00u);
      units = 2;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      codePoint = replacementCharacter;
      if (lossless != nullptr) *lossless = false;
    }
    char encoded[4];
    size_t length = encodeUtf8(codePoint, encoded);
    if (used + length + 1 > capacity) {
      output[used] = '\0';
      return false;
    }
    memcpy(output + used, encoded, length);
    used += length;
    i += units;
  }
  output[used] = '\0';
  return true;
}

bool utf8ToUtf16(const char* source, WideChar* output, size_t capacity, bool* lossless) {
  if (lossless != nullptr) *lossless = true;
  if (capacity == 0) return false;
  size_t used = 0;
  const unsigned char* text = reinterpret_cast<const unsigned char*>(source != nullptr ? source : "");
  while (*text != 0) {
    uint32_t codePoint;
    size_t length = decodeUtf8(text, &codePoint);
    if (codePoint == replacementCharacter && !(length == 3 && text[0] == 0xEF && text[1] == 0xBF && text[2] == 0xBD)) {
      if (lossless != nullptr) *lossless = false;
    }
    size_t units = codePoint >= 0x10000 ? 2 : 1;
    if (used + units + 1 > capacity) {
      output[used] = 0;
      return false;
    }
    if (units == 2) {
      output[used++] = static_cast<WideChar>(0xD800 + ((codePoint - 0x10000) >> 10));
      output[used++] = static_cast<WideChar>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      output[used++] = static_cast<WideChar>(codePoint);
    }
    text += length;
  }
  output[used] = 0;
  return true;
}

}  // namespace posix

bool narrowLeadBytes(uint8_t leadBytes[256]) {
  memset(leadBytes, 0, 256);
  return false;
}

bool wideToNarrow(const WideChar* source, char* output, size_t capacity) {
  return posix::utf16ToUtf8(source, output, capacity);
}

bool narrowToWide(const char* source, WideChar* output, size_t capacity) {
  return posix::utf8ToUtf16(source, output, capacity);
}

bool oemToNarrow(const char* source, char* output, size_t capacity) {
  if (capacity == 0) return false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(source);
  // Measure first: the text grows, so it is written from its end backwards,
  // which lets output be the source itself.
  size_t count = 0, total = 0;
  bool fits = true;
  for (; bytes[count] != 0; count++) {
    char encoded[4];
    size_t length = encodeUtf8(oemToCodePoint(bytes[count]), encoded);
    if (total + length + 1 > capacity) {
      fits = false;
      break;
    }
    total += length;
  }
  size_t position = total;
  output[position] = '\0';
  for (size_t i = count; i-- > 0;) {
    char encoded[4];
    size_t length = encodeUtf8(oemToCodePoint(bytes[i]), encoded);
    position -= length;
    memcpy(output + position, encoded, length);
  }
  return fits;
}

bool narrowToOem(const char* source, char* output, size_t capacity) {
  if (capacity == 0) return false;
  // One character never grows, so writing forwards is safe in place.
  const unsigned char* text = reinterpret_cast<const unsigned char*>(source);
  size_t used = 0;
  while (*text != 0) {
    if (used + 1 >= capacity) {
      output[used] = '\0';
      return false;
    }
    uint32_t codePoint;
    text += decodeUtf8(text, &codePoint);
    output[used++] = static_cast<char>(codePointToOem(codePoint));
  }
  output[used] = '\0';
  return true;
}

uint8_t upperOemChar(uint8_t character) {
  if (character >= 'a' && character <= 'z') return static_cast<uint8_t>(character - 'a' + 'A');
  for (const CasePair& pair : cp437CasePairs) {
    if (pair.lower == character) return pair.upper;
  }
  return character;
}

int32_t ntVersion() { return 10; }

}  // namespace platform
}  // namespace vek
