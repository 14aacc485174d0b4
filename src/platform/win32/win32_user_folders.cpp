// The registry and the shell's special folders: the program files folder,
// the remembered destinations of "SavePath" under
// HKCU\Software\Vekpack SFX, and the folders that shortcuts go to.
#include <windows.h>

#include <shlobj.h>
#include <string.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

namespace {

const char rememberedKey[] = "Software\\Vekpack SFX";

// A string value of at most 1024 bytes, terminated whatever the registry holds.
bool queryText(HKEY root, const char* keyName, const char* valueName, char* output, size_t capacity) {
  // Returns before touching output, so a zero-sized buffer is never written.
  if (capacity == 0) return false;
  output[0] = '\0';
  HKEY key;
  if (RegOpenKeyExA(root, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  // One byte larger than the size passed in: a 1024-byte value stored without a terminator still
  // gets one at value[1024].
  char value[1025];
  DWORD size = 1024;
  DWORD type = 0;
  LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  // A value longer than 1024 bytes fails here because the query does not return ERROR_SUCCESS;
  // REG_EXPAND_SZ text comes back unexpanded.
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // A stored "C:\x" with its terminator reports size 5, so value[5] is cleared and strlen gives 4.
  value[size < 1024 ? size : 1024] = '\0';
  size_t length = strlen(value);
  // A value that does not fit is refused rather than cut.
  if (length >= capacity) return false;
  memcpy(output, value, length + 1);
  return true;
}

}  // namespace

bool programFilesFolder(char* output, size_t capacity) {
  return queryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", output,
                   capacity);
}

bool readRememberedDestination(const char* name, char* output, size_t capacity) {
  return queryText(HKEY_CURRENT_USER, rememberedKey, name, output, capacity);
}

// Creates the key on first use; the written size includes the terminator so that queryText reads
// back a terminated string.
bool writeRememberedDestination(const char* name, const char* value) {
  HKEY key;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, rememberedKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition) !=
      ERROR_SUCCESS) {
    return false;
  }
  LONG result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                               static_cast<DWORD>(strlen(value) + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool specialFolderPath(SpecialFolder folder, char* output, size_t capacity) {
  if (capacity == 0) return false;
  output[0] = '\0';
  // An enum value that matches no case keeps this desktop default.
  int id = CSIDL_DESKTOPDIRECTORY;
  switch (folder) {
    case SpecialFolder::programs: id = CSIDL_PROGRAMS; break;
    case SpecialFolder::startMenu: id = CSIDL_STARTMENU; break;
    case SpecialFolder::startup: id = CSIDL_STARTUP; break;
    case SpecialFolder::desktop: id = CSIDL_DESKTOPDIRECTORY; break;
  }
  LPITEMIDLIST list = nullptr;
  // The ID list is freed through the shell allocator whether or not a path was found for it.
  if (SHGetSpecialFolderLocation(nullptr, id, &list) != S_OK || list == nullptr) return false;
  char path[MAX_PATH];
  bool found = SHGetPathFromIDListA(list, path) != 0;
  IMalloc* allocator = nullptr;
  if (SHGetMalloc(&allocator) == S_OK && allocator != nullptr) {
    allocator->Free(list);
    allocator->Release();
  }
  if (!found) return false;
  size_t length = strlen(path);
  // A path longer than the caller's buffer fails rather than being cut.
  if (length >= capacity) return false;
  memcpy(output, path, length + 1);
  return true;
}

// SHCNF_PATHA tells the shell that the folder argument is a narrow path.
void notifyFolderChanged(const char* folder) { SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr); }

}  // namespace platform
}  // namespace vek
