// A size as the replace dialog shows it: decimal digits in groups of three.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

// Room for the largest 64-bit value with a separator between every group
// of three of its twenty digits, and the terminator.
constexpr size_t groupedNumberCapacity = 27;

// Writes value in decimal with separator between groups of three digits
// (no separator when it is 0), for example 1234567 and ',' as "1,234,567".
// The text is cut to capacity-1 characters. Returns its length.
size_t groupDigits(uint64_t value, char separator, char* output, size_t capacity);

}  // namespace vek
