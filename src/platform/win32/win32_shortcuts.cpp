// Shortcuts on Win32: a shell link object (IShellLinkA) saved through
// IPersistFile, with the target's folder as its working folder.
#include <windows.h>

#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>
#include <string.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

namespace {

// The identifiers are spelled out so that the module needs no uuid library.
const CLSID shellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID shellLinkInterface = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID persistFileInterface = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The folder part of a path, its last separator dropped ("" without one).
void folderOf(const char* path, char* output, size_t capacity) {
  output[0] = '\0';
  const char* last = nullptr;
  // A lead byte and its trail byte step over together (what CharNextA does
  // in an ANSI code page), so a trail byte never reads as a separator.
  for (const char* p = path; *p != '\0'; p += IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0' ? 2 : 1) {
    if (*p == '\\' || *p == '/') last = p;
  }
  if (last == nullptr) return;
  size_t length = static_cast<size_t>(last - path);
  if (length >= capacity) return;
  memcpy(output, path, length);
  output[length] = '\0';
}

}  // namespace

bool createShortcut(const char* target, const char* shortcutPath, const char* description,
                    const char* arguments, const char* iconFile) {
  OleInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (CoCreateInstance(shellLinkClass, nullptr, CLSCTX_INPROC_SERVER, shellLinkInterface,
                       reinterpret_cast<void**>(&link)) != S_OK ||
      link == nullptr) {
    OleUninitialize();
    return false;
  }
  link->SetPath(target);
  link->SetDescription(description);
  if (iconFile != nullptr) link->SetIconLocation(iconFile, 0);
  if (arguments != nullptr) link->SetArguments(arguments);
  char folder[1024];
  folderOf(target, folder, sizeof folder);
  if (folder[0] != '\0') link->SetWorkingDirectory(folder);

  bool saved = false;
  IPersistFile* file = nullptr;
  if (link->QueryInterface(persistFileInterface, reinterpret_cast<void**>(&file)) == S_OK && file != nullptr) {
    WCHAR wideName[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, shortcutPath, -1, wideName, MAX_PATH) != 0) {
      saved = file->Save(wideName, TRUE) == S_OK;
    }
    file->Release();
  }
  link->Release();
  OleUninitialize();
  return saved;
}

}  // namespace platform
}  // namespace vek
