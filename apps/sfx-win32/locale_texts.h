// Numbers and times written the way the user's locale writes them, for the
// replace dialog.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

namespace vek {

// The number in decimal with the user's thousands separator between groups
// of three digits and no decimal places.
void formatNumber(uint64_t value, char* output, size_t capacity);

// "modified on", the short date and the time without seconds of a time
// that is already local.
void formatModifiedText(const SYSTEMTIME& localTime, char* output, size_t capacity);

}  // namespace vek
