// Random bytes from the kernel's generator, named explicitly: the default
// source of the standard library may be a CPU instruction instead.
#include <string.h>

#include <exception>
#include <memory>
#include <random>

#include "system_random.h"

namespace vek::vekpack {

bool systemRandomBytes(uint8_t* output, size_t count) {
  static std::unique_ptr<std::random_device> source;
  try {
    if (!source) source = std::make_unique<std::random_device>("/dev/urandom");
    for (size_t i = 0; i < count; i += 4) {
      const uint32_t word = (*source)();
      memcpy(output + i, &word, count - i < 4 ? count - i : 4);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vek::vekpack
