// The path of an alternate data stream: the host file's path followed by the
// stream name stored in an "STM" sub-block ("host:name").
//
// The stored name is appended without a separator, so a name from a hostile
// archive could otherwise lead anywhere: "\..\..\x" or "/x" out of the
// destination, "::$DATA" or an empty name onto the host's own data. Only a
// plain stream name passes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace vek {

// Whether count UTF-16 units stored little-endian in bytes name one plain
// stream: ':' and at least one unit that is not '\', '/', ':' or a control
// character (below 32, the zero unit included), optionally followed by the
// stream type ":$DATA" exactly.
bool isPlainStreamName(const uint8_t* bytes, size_t count);

// The stream path into output: the host path (".\" in front of a host of one
// character, so that "a:name" does not read as a drive) followed by the
// stored name of count units. False, with output empty, when the host is
// empty, the name is not plain, or the path and its terminator would not fit
// capacity units.
bool buildStreamPath(const WideChar* host, const uint8_t* nameBytes, size_t count, WideChar* output, size_t capacity);

}  // namespace vek
