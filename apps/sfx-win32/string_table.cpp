// loadText's texts in the module come from its own string-table resource
// (resources/veksfx.rc), read with LoadStringA. Defining
// fillStringTableText here keeps the engine's compiled-in copy of the same
// texts out of the module.
#include <windows.h>

#include "startup/message_texts.h"

namespace vek {

void fillStringTableText(int id, char* output, int capacity) {
  // LoadStringA cuts a longer text to capacity - 1 characters and
  // terminates it; an id without text leaves loadText's emptied buffer empty.
  LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), output, capacity);
}

}  // namespace vek
