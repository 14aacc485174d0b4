// Volume naming: the counter extensions of the old scheme and the volume
// number inside the name of the new one.
#include "archive/volume_names.h"

#include <string.h>

#include "common/text.h"
#include "extract/file_system.h"
#include "extract/paths.h"

namespace vek {

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The extension after the dot becomes "vek" when the name needs one to be
// counted: no extension, an empty one, or the module's own.
char* prepareExtension(char* name) {
  char* dot = extensionOf(name);
  if (dot == nullptr) {
    appendText(name, ".vek", volumeNameCapacity);
    return extensionOf(name);
  }
  if (dot[1] == 0 || compareNoCase(dot + 1, "exe") == 0 || compareNoCase(dot + 1, "sfx") == 0) {
    copyText(dot + 1, "vek", volumeNameCapacity - static_cast<size_t>(dot + 1 - name));
  }
  return dot;
}

// vek -> v00, v00 -> v01, v99 -> w00, 999 -> A00.
void countInExtension(char* name, char* dot) {
  const size_t room = volumeNameCapacity - static_cast<size_t>(dot - name);
  if (!isDecimalDigit(dot[2]) || !isDecimalDigit(dot[3])) {
    // Everything from the second character on becomes the counter's "00".
    if (room > 2) copyText(dot + 2, "00", room - 2);
    return;
  }
  for (char* digit = dot + 3;; digit--) {
    if (digit == dot + 1) {
      *digit = *digit == '9' ? 'A' : static_cast<char>(*digit + 1);
      return;
    }
    if (*digit != '9') {
      ++*digit;
      return;
    }
    *digit = '0';
  }
}

// The last digit of the volume number, or -1 when the name has no digit.
// A second number behind the volume number (name.part05of10.vek) is passed
// over when a digit stands before it within the same dot-separated piece and
// behind the first dot of the file name.
ptrdiff_t volumeNumberEnd(const char* name) {
  ptrdiff_t last = static_cast<ptrdiff_t>(strlen(name)) - 1;
  while (last >= 0 && !isDecimalDigit(name[last])) last--;
  if (last < 0) return -1;
  ptrdiff_t runStart = last;
  while (runStart > 0 && isDecimalDigit(name[runStart - 1])) runStart--;

  const char* firstDot = strchr(nameOfPath(name), '.');
  for (ptrdiff_t k = runStart - 1; k >= 0 && name[k] != '.'; k--) {
    if (isDecimalDigit(name[k])) {
      return firstDot != nullptr && firstDot - name < k ? k : last;
    }
  }
  return last;
}

// Adds one to the number whose last digit is at end; a carry out of the
// leftmost digit inserts a new digit one (part9 -> part10).
void incrementNumber(char* name, ptrdiff_t end) {
  for (ptrdiff_t k = end; k >= 0; k--) {
    if (name[k] != '9') {
      ++name[k];
      return;
    }
    name[k] = '0';
    if (k == 0 || !isDecimalDigit(name[k - 1])) {
      const size_t length = strlen(name);
      if (length + 1 >= volumeNameCapacity) return;
      memmove(name + k + 1, name + k, length - static_cast<size_t>(k) + 1);
      name[k] = '1';
      return;
    }
  }
}

}  // namespace

bool findVolumeNumber(const char* name, size_t* start, size_t* end) {
  const ptrdiff_t last = volumeNumberEnd(name);
  if (last < 0) return false;
  ptrdiff_t first = last;
  while (first > 0 && isDecimalDigit(name[first - 1])) first--;
  *start = static_cast<size_t>(first);
  *end = static_cast<size_t>(last);
  return true;
}

void nextVolumeName(char* name, bool oldNumbering) {
  char* dot = prepareExtension(name);
  if (oldNumbering) {
    if (dot != nullptr) countInExtension(name, dot);
    return;
  }
  const ptrdiff_t end = volumeNumberEnd(name);
  if (end >= 0) incrementNumber(name, end);
}

}  // namespace vek
