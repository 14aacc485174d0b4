// Digit grouping for sizes, used where the system's number formatting is
// not at hand or fails.
#include "shell/digit_groups.h"

namespace vek {

size_t groupDigits(uint64_t value, char separator, char* output, size_t capacity) {
  if (capacity == 0) return 0;
  // Built backwards from the last digit, then copied out in reading order.
  char reversed[groupedNumberCapacity];
  size_t length = 0;
  int digitsInGroup = 0;
  do {
    if (digitsInGroup == 3 && separator != 0) {
      reversed[length++] = separator;
      digitsInGroup = 0;
    }
    reversed[length++] = static_cast<char>('0' + value % 10);
    digitsInGroup++;
    value /= 10;
  } while (value != 0);

  size_t written = 0;
  while (written < length && written + 1 < capacity) {
    output[written] = reversed[length - 1 - written];
    written++;
  }
  output[written] = 0;
  return written;
}

}  // namespace vek
