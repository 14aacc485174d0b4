// The module's entry point, in place of the C runtime's start-up code.
//
// The module takes from the C runtime only functions that msvcrt.dll sets up
// for itself (memory and string functions), and its start-up sequence reads
// the command line itself and ends the process with ExitProcess. The
// runtime's start-up objects (argv parsing, thread-local storage callbacks,
// pseudo-relocations, math error and exception handlers, the atexit table)
// are therefore left out of the link (-nostartfiles), some 8 KB of the
// module. What this entry still owes: the constructors of global objects,
// then WinMain. No global object may need a destructor (main.cpp keeps its
// front end on WinMain's stack): nothing here would run it.
#include <windows.h>

extern "C" {
// The linker's table of global constructors: -1 first, the functions, then
// a null; run from the last to the first, as gcc's own start-up does.
extern void (*__CTOR_LIST__[])();

// Named for the linker's default GUI entry (the link names it too). A 32-bit
// Windows thread may start with a stack aligned to 4 bytes only; the frame
// is aligned here once for everything below.
#ifdef __i386__
__attribute__((force_align_arg_pointer))
#endif
void WinMainCRTStartup();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

void WinMainCRTStartup() {
  int count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) count++;
  for (int i = count; i >= 1; i--) __CTOR_LIST__[i]();
  // The module reads its command line and window state itself; WinMain's
  // arguments are there for its declaration's sake.
  ExitProcess(static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT)));
}
