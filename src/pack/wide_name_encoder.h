// Writing the Unicode form of an archived name: the compact encoding that
// follows the narrow name behind a zero byte, and plain UTF-8.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace vek::pack {

// The bytes that follow the zero byte behind the narrow name. Each UTF-16
// unit is described by a two-bit code, four to a flag byte, chosen where it
// pays: a run of units equal to the narrow bytes (code 3), a run equal to
// the narrow bytes plus a constant under the shared high byte (code 3 with
// bit 7), one low byte under the shared high byte (1), a byte below 256 (0),
// or both bytes (2). Runs never reach past the narrow name.
std::vector<uint8_t> encodeWideName(const std::string& narrow, const std::u16string& wide);

// UTF-16 to UTF-8; a lone surrogate is written as its three-byte form.
std::string utf16ToUtf8(const std::u16string& wide);

}  // namespace vek::pack
