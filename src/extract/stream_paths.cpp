// Checking stored stream names and building stream paths.
#include "extract/stream_paths.h"

#include "common/text.h"

namespace vek {

namespace {

constexpr WideChar streamSeparator = u':';
constexpr WideChar dataType[] = u":$DATA";
// Six, the units of ":$DATA" without the terminator that sizeof counts.
constexpr size_t dataTypeLength = sizeof dataType / sizeof dataType[0] - 1;

// Unit index sits at bytes 2*index (low byte) and 2*index+1 (high byte).
WideChar unitAt(const uint8_t* bytes, size_t index) {
  return static_cast<WideChar>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

bool isNameUnit(WideChar unit) { return unit >= 32 && unit != u'\\' && unit != u'/' && unit != u':'; }

}  // namespace

bool isPlainStreamName(const uint8_t* bytes, size_t count) {
  if (count < 2 || unitAt(bytes, 0) != streamSeparator) return false;
  size_t end = count;
  // The type suffix is stripped only when something precedes it: ":x:$DATA" (8 units) ends the
  // name at unit 2, while ":$DATA" alone is checked whole and fails on its second ':'.
  if (count > dataTypeLength) {
    bool typed = true;
    for (size_t i = 0; i < dataTypeLength && typed; i++) {
      typed = unitAt(bytes, count - dataTypeLength + i) == dataType[i];
    }
    if (typed) end = count - dataTypeLength;
  }
  // Rejects "::$DATA" (count 7, end 1), whose name part is empty.
  if (end < 2) return false;
  for (size_t i = 1; i < end; i++) {
    if (!isNameUnit(unitAt(bytes, i))) return false;
  }
  return true;
}

bool buildStreamPath(const WideChar* host, const uint8_t* nameBytes, size_t count, WideChar* output, size_t capacity) {
  if (capacity == 0) return false;
  output[0] = 0;
  const size_t hostLength = host != nullptr ? wideLength(host) : 0;
  if (hostLength == 0 || !isPlainStreamName(nameBytes, count)) return false;
  const size_t prefixLength = hostLength == 1 ? 2 : 0;
  // The terminator needs one more unit, hence >=: a host of 3 plus a name of 4 needs capacity 8.
  if (prefixLength + hostLength + count >= capacity) return false;
  size_t length = 0;
  if (prefixLength != 0) {
    output[length++] = u'.';
    output[length++] = u'\\';
  }
  for (size_t i = 0; i < hostLength; i++) output[length++] = host[i];
  for (size_t i = 0; i < count; i++) output[length++] = unitAt(nameBytes, i);
  output[length] = 0;
  return true;
}

}  // namespace vek
