// Random bytes from the system's generator (RtlGenRandom, exported by
// advapi32 as SystemFunction036), the source the C library's rand_s uses.
#include <windows.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

#include "system_random.h"

namespace vek::vekpack {

bool systemRandomBytes(uint8_t* output, size_t count) {
  while (count > 0) {
    const ULONG piece = count > 0x10000 ? 0x10000 : static_cast<ULONG>(count);
    if (!RtlGenRandom(output, piece)) return false;
    output += piece;
    count -= piece;
  }
  return true;
}

}  // namespace vek::vekpack
