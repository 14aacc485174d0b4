// The terminal needs no preparing on POSIX systems.
#include "console_setup.h"

namespace vek::vekpack {

void prepareConsole() {}

}  // namespace vek::vekpack
