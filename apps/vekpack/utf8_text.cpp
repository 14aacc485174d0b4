/*
 * Walks text one sequence at a time. utf8SequenceLength judges the lead byte and narrows the
 * allowed range of the first continuation byte. isValidUtf8 advances by each length and fails at
 * the first 0.
 */
#include "utf8_text.h"

namespace vek::vekpack {

size_t utf8SequenceLength(const std::string& text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;
  // Leads C0 and C1 could only start overlong two-byte forms, F5 to FF would go past U+10FFFF, and
  // 80 to BF are continuation bytes, so each of these returns 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A first continuation byte below A0 after E0 would be overlong, and one above 9F after ED
    // would encode a surrogate; after F0, below 90 is overlong, and after F4, above 8F passes
    // U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; k++) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

bool isValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace vek::vekpack
