// Loading system libraries from the system folder only.
#include "system_libraries.h"

#include "common/text.h"

namespace vek {
namespace {

// True once SetDefaultDllDirectories has succeeded: the system then knows the
// LOAD_LIBRARY_SEARCH_* flags (older systems without the update reject them).
bool searchFlagsKnown = false;

}  // namespace

void restrictDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  auto setDefaultDllDirectories = findProcedure<SetDefaultDllDirectoriesFunction>(
      GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
  searchFlagsKnown = setDefaultDllDirectories != nullptr &&
                     setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}

HMODULE loadSystemLibrary(const char* fileName) {
  if (searchFlagsKnown) return LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);

  // Without the search flags a full path is the only way to keep the
  // program's folder out of the search.
  char path[MAX_PATH + 1];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  size_t nameLength = strlen(fileName);
  if (length + 1 + nameLength >= sizeof(path)) return nullptr;
  appendText(path, "\\", sizeof(path));
  appendText(path, fileName, sizeof(path));
  return LoadLibraryExA(path, nullptr, 0);  // flags 0: LoadLibraryA itself
}

}  // namespace vek
