// The system's cryptographic random source, for salts: the kernel's
// generator on Linux (/dev/urandom), RtlGenRandom on Windows. One side per
// system: system_random_posix.cpp, system_random_win32.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek::vekpack {

// Fills count bytes; false when the source failed.
bool systemRandomBytes(uint8_t* output, size_t count);

}  // namespace vek::vekpack
