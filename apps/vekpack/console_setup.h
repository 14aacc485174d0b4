// Readying the standard streams before vekpack runs. On Linux there is
// nothing to do. On Windows the console is switched to UTF-8 (the program's
// text is UTF-8) and to reading the terminal's colour sequences, and the
// standard streams write their bytes as they are, so that lines, listings
// and `vekpack c` give the same bytes on both systems. One side per system:
// console_setup_posix.cpp, console_setup_win32.cpp.
#pragma once

namespace vek::vekpack {

void prepareConsole();

}  // namespace vek::vekpack
