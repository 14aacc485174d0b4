// Bounded text helpers: copies and appends that never pass their capacity,
// and the small printf subset that the message texts use.
#include "common/text.h"

#include <string.h>

namespace vek {

// A null source yields an empty string, and the copy stops at capacity-1 bytes, so with capacity 4
// the source "hello" becomes "hel". memmove lets the source overlap the output.
char* copyText(char* output, const char* source, size_t capacity) {
  if (capacity == 0) return output;
  size_t length = 0;
  if (source != nullptr) {
    length = strnlen(source, capacity - 1);
    memmove(output, source, length);
  }
  output[length] = '\0';
  return output;
}

char* appendText(char* output, const char* source, size_t capacity) {
  if (capacity == 0) return output;
  // used is measured only up to capacity-1, so an unterminated buffer counts as full. capacity -
  // used is then at least 1, so copyText always terminates. With capacity 8, "abc" plus "defgh"
  // gives "abcdefg".
  size_t used = strnlen(output, capacity - 1);
  copyText(output + used, source, capacity - used);
  return output;
}

WideChar* copyWide(WideChar* output, const WideChar* source, size_t capacity) {
  if (capacity == 0) return output;
  size_t length = 0;
  // The loop stops one short of capacity so the terminator always fits, as in copyText.
  if (source != nullptr) {
    while (length + 1 < capacity && source[length] != 0) length++;
    memmove(output, source, length * sizeof(WideChar));
  }
  output[length] = 0;
  return output;
}

// There is no null or bound check: text must be terminated.
size_t wideLength(const WideChar* text) {
  size_t length = 0;
  while (text[length] != 0) length++;
  return length;
}

namespace {

// Collects output and drops whatever would pass capacity-1, so the count is
// always what was written.
struct Sink {
  char* output;
  size_t capacity;
  size_t used;

  void put(char c) {
    // One slot is always kept for the terminator, so used never exceeds capacity-1. This relies on
    // formatTextV having rejected a capacity of 0.
    if (used + 1 < capacity) output[used++] = c;
  }
  void repeat(char c, size_t count) {
    for (size_t i = 0; i < count; i++) put(c);
  }
};

struct Conversion {
  bool leftAlign = false;
  bool zeroPad = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
};

// Writes text of the given length padded to the field width.
void putField(Sink& sink, const Conversion& conversion, const char* text, size_t length, bool numeric) {
  // A field wider than its text is padded; a longer text is never cut here.
  size_t padding = conversion.width > length ? conversion.width - length : 0;
  // Left alignment takes precedence over the '0' flag and always pads with spaces.
  if (conversion.leftAlign) {
    for (size_t i = 0; i < length; i++) sink.put(text[i]);
    sink.repeat(' ', padding);
    return;
  }
  if (conversion.zeroPad && numeric) {
    // The sign goes before the zeros: "-0042".
    if (length > 0 && text[0] == '-') {
      sink.put('-');
      text++;
      length--;
    }
    sink.repeat('0', padding);
  } else {
    sink.repeat(' ', padding);
  }
  for (size_t i = 0; i < length; i++) sink.put(text[i]);
}

// Digits of value in the given base, with an optional minus sign, into
// buffer (which must hold 22 characters); returns the length.
size_t formatNumber(char* buffer, uint64_t value, bool negative, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[24];
  size_t count = 0;
  // do-while so that the value 0 still writes the single digit "0".
  do {
    reversed[count++] = digits[value % base];
    value /= base;
  } while (value != 0);
  size_t length = 0;
  if (negative) buffer[length++] = '-';
  while (count > 0) buffer[length++] = reversed[--count];
  return length;
}

}  // namespace

size_t formatTextV(char* output, size_t capacity, const char* format, va_list arguments) {
  if (capacity == 0) return 0;
  Sink sink{output, capacity, 0};
  // A null format prints nothing.
  for (const char* p = format != nullptr ? format : ""; *p != '\0'; p++) {
    if (*p != '%') {
      sink.put(*p);
      continue;
    }
    // start keeps the '%' so an unknown conversion can be echoed from there.
    const char* start = p++;
    if (*p == '%') {
      sink.put('%');
      continue;
    }
    Conversion conversion;
    for (;; p++) {
      if (*p == '-') {
        conversion.leftAlign = true;
      } else if (*p == '0') {
        conversion.zeroPad = true;
      } else {
        break;
      }
    }
    while (*p >= '0' && *p <= '9') conversion.width = conversion.width * 10 + static_cast<size_t>(*p++ - '0');
    if (*p == '.') {
      conversion.hasPrecision = true;
      p++;
      while (*p >= '0' && *p <= '9') conversion.precision = conversion.precision * 10 + static_cast<size_t>(*p++ - '0');
    }
    // Size: none (int), "l" (long), "ll" or "I64" (64-bit).
    int size = 0;
    // "ll" is tested before "l" so that it is not read as "l" followed by a stray 'l'.
    if (p[0] == 'l' && p[1] == 'l') {
      size = 2;
      p += 2;
    } else if (p[0] == 'l') {
      size = 1;
      p++;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      size = 2;
      p += 3;
    }

    char number[24];
    switch (*p) {
      case 's': {
        const char* text = va_arg(arguments, const char*);
        if (text == nullptr) text = "(null)";
        size_t length = conversion.hasPrecision ? strnlen(text, conversion.precision) : strlen(text);
        putField(sink, conversion, text, length, false);
        break;
      }
      case 'c': {
        // A char argument arrives promoted to int through the variadic list.
        char c = static_cast<char>(va_arg(arguments, int));
        putField(sink, conversion, &c, 1, false);
        break;
      }
      case 'd':
      case 'i': {
        int64_t value = size == 2 ? va_arg(arguments, long long)
                        : size == 1 ? va_arg(arguments, long)
                                    : va_arg(arguments, int);
        // Negate in unsigned arithmetic: -INT64_MIN does not exist as a signed value.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        putField(sink, conversion, number, formatNumber(number, magnitude, value < 0, 10, false), true);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint64_t value = size == 2 ? va_arg(arguments, unsigned long long)
                         : size == 1 ? va_arg(arguments, unsigned long)
                                     : va_arg(arguments, unsigned int);
        // 'u' is decimal; 'x' and 'X' differ only in the letter case of the digits.
        unsigned base = *p == 'u' ? 10 : 16;
        putField(sink, conversion, number, formatNumber(number, value, false, base, *p == 'X'), true);
        break;
      }
      default:
        // Not a conversion this formatter knows: write it as it stands.
        for (const char* q = start; q <= p && *q != '\0'; q++) sink.put(*q);
        // If the format ended inside a conversion, p is on the terminator. Stepping back lets the
        // loop's p++ land on it again rather than past it. For "%5", "%5" is written and the loop
        // ends.
        if (*p == '\0') p--;
        break;
    }
  }
  // used is at most capacity-1, so the terminator stays in bounds. The return value counts only
  // characters actually written, not those that were dropped.
  output[sink.used] = '\0';
  return sink.used;
}

size_t formatText(char* output, size_t capacity, const char* format, ...) {
  va_list arguments;
  // Every va_start here is paired with the va_end below, and formatTextV does all the reading of
  // the arguments.
  va_start(arguments, format);
  size_t length = formatTextV(output, capacity, format, arguments);
  va_end(arguments);
  return length;
}

void wipeMemory(void* block, size_t size) {
  // Each store goes through a volatile pointer, so none of them can be removed as dead.
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(block);
  for (size_t i = 0; i < size; i++) bytes[i] = 0;
}

}  // namespace vek
