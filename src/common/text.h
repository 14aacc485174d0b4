// Bounded text helpers for fixed buffers. Every copy into a buffer is cut at
// its capacity and stays terminated, so no caller can overrun a name buffer.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace vek {

constexpr size_t nameCapacity = 1024;  // names and paths: 1023 characters and the terminator

// Copies at most capacity-1 bytes of source and terminates; returns output.
char* copyText(char* output, const char* source, size_t capacity);
// Appends to a terminated buffer within its capacity; returns output.
char* appendText(char* output, const char* source, size_t capacity);
WideChar* copyWide(WideChar* output, const WideChar* source, size_t capacity);
size_t wideLength(const WideChar* text);

// printf-style formatting limited to what the message texts use
// ("%s", "%d", "%u", "%c", "%x", "%X" and "%%", with optional width and '0' or
// '-' flags, a precision for "%s", the sizes "l" (long) and "ll" or "I64"
// (64-bit); "%ls" for a UTF-16 argument is not supported). A null "%s"
// prints "(null)". The result is cut at capacity-1 characters. Returns the
// length written.
size_t formatText(char* output, size_t capacity, const char* format, ...);
size_t formatTextV(char* output, size_t capacity, const char* format, va_list arguments);

// Zero-fills a buffer in a way the optimiser may not drop (for passwords and keys).
void wipeMemory(void* block, size_t size);

}  // namespace vek
