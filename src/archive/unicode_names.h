// The two ways a file block carries the Unicode form of its name: a UTF-8
// name field, and the compact encoding that follows a zero byte behind the
// narrow name and describes each UTF-16 unit relative to the narrow bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace vek {

// Decodes UTF-8 up to the first zero byte into at most capacity-1 units and
// always terminates. A code point above 0x10FFFF, a byte that cannot start or
// continue a sequence, or a full output ends the decoding there. Returns the
// number of units stored.
size_t decodeUtf8Name(const char* source, WideChar* output, size_t capacity);

// Decodes the compact form. narrow is the whole name field (narrowSize bytes,
// holding the narrow name, a zero byte and the encoded bytes after it, which
// start at encodedOffset); bytes past either end read as zero. The result is
// cut at capacity-1 units and terminated. Returns the number of units stored.
size_t decodeEncodedWideName(const uint8_t* field, size_t fieldSize, size_t encodedOffset,
                             WideChar* output, size_t capacity);

}  // namespace vek
