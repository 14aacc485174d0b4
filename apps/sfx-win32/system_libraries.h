// System libraries loaded from the system folder only, never through the
// default search order, which starts in the program's own folder: a
// self-extractor usually runs from a downloads folder where anyone may have
// dropped a DLL with a system name.
#pragma once

#include <windows.h>

namespace vek {

// Makes the system folder the only default search place for every later
// load, where the system supports it. Call it before anything loads a DLL.
void restrictDllSearchToSystemFolder();

// Loads a library by its bare file name from the system folder; null when
// it is missing.
HMODULE loadSystemLibrary(const char* fileName);

// GetProcAddress with the function type the caller expects.
template <typename Function>
Function findProcedure(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // Through the generic function type: a direct cast between unrelated
  // function types draws a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace vek
