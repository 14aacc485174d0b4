// The narrow name an entry stores beside its Unicode form: code page 437,
// '?' for characters it lacks, on both systems. (The Windows build runs with
// UTF-8 as its OEM code page too, which would store UTF-8 bytes there.) One
// side per system: oem_name_posix.cpp, oem_name_win32.cpp.
#pragma once

#include <stddef.h>

namespace vek::vekpack {

// name is UTF-8; false when the result does not fit.
bool storedOemName(const char* name, char* output, size_t capacity);

}  // namespace vek::vekpack
