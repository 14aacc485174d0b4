// Checks on UTF-8 text: names from the file system and from archives may be
// any bytes, and only well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF) has a faithful Unicode form.
#pragma once

#include <stddef.h>

#include <string>

namespace vek::vekpack {

// Length of the well-formed sequence at text[i] (1 for an ASCII byte), 0
// when there is none.
size_t utf8SequenceLength(const std::string& text, size_t i);

bool isValidUtf8(const std::string& text);

}  // namespace vek::vekpack
