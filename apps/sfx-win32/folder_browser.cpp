// The system's choosers: the shell's folder browser and the common dialog
// library's file-open chooser. The common dialog library is loaded from the
// system folder the first time it is needed, so a run that never browses
// for a volume never maps it.
#include "folder_browser.h"

#include <windows.h>
#include <shlobj.h>
#include <commdlg.h>
#include <cderr.h>
#include <string.h>

#include "common/text.h"
#include "extract/paths.h"
#include "startup/message_texts.h"
#include "system_libraries.h"

namespace vek {
namespace {

using GetOpenFileNameFunction = BOOL(WINAPI*)(OPENFILENAMEA*);
using CommDlgExtendedErrorFunction = DWORD(WINAPI*)();

struct FileChooser {
  GetOpenFileNameFunction open;
  CommDlgExtendedErrorFunction lastError;
};

// The library stays loaded for the rest of the run: the chooser may leave
// shell extensions in the process that still refer to it.
const FileChooser& fileChooser() {
  static FileChooser chooser = {nullptr, nullptr};
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    HMODULE library = loadSystemLibrary("comdlg32.dll");
    chooser.open = findProcedure<GetOpenFileNameFunction>(library, "GetOpenFileNameA");
    chooser.lastError = findProcedure<CommDlgExtendedErrorFunction>(library, "CommDlgExtendedError");
  }
  return chooser;
}

// Appends one zero-terminated item to a filter list; false when it does not
// fit with room left for the list's closing zero.
bool appendFilterItem(char* list, size_t& length, size_t capacity, const char* item) {
  size_t itemLength = strlen(item);
  if (length + itemLength + 2 > capacity) return false;
  memcpy(list + length, item, itemLength + 1);
  length += itemLength + 1;
  return true;
}

// Frees an item list returned by the shell with the shell's own allocator.
void freeItemList(LPITEMIDLIST list) {
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
    allocator->Free(list);
    allocator->Release();
  }
}

}  // namespace

bool browseForFolder(HWND owner, const char* title, char* output, size_t capacity) {
  // The resizable browser is an OLE control: it needs OLE on this thread.
  // The calls are counted, so this pair leaves an earlier initialisation be.
  HRESULT ole = OleInitialize(nullptr);

  char displayName[MAX_PATH];
  BROWSEINFOA info;
  memset(&info, 0, sizeof info);
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;

  bool chosen = false;
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  if (list != nullptr) {
    char path[MAX_PATH];
    if (SHGetPathFromIDListA(list, path)) {
      copyText(output, path, capacity);
      chosen = true;
    }
    freeItemList(list);
  }

  if (SUCCEEDED(ole)) OleUninitialize();
  return chosen;
}

bool browseForVolume(HWND owner, const char* title, char* name, const char* namePart) {
  const FileChooser& chooser = fileChooser();
  if (chooser.open == nullptr) return false;

  // The volume's own name as description and pattern, then every file.
  char filter[2 * nameCapacity + 300];
  size_t filterLength = 0;
  appendFilterItem(filter, filterLength, sizeof filter, namePart);
  appendFilterItem(filter, filterLength, sizeof filter, namePart);
  appendFilterItem(filter, filterLength, sizeof filter, loadText(msgAllFiles));
  appendFilterItem(filter, filterLength, sizeof filter, "*");
  filter[filterLength] = 0;

  char currentFolder[nameCapacity];
  bool inCurrentFolder = nameOfPath(name) == name;
  if (inCurrentFolder) {
    DWORD length = GetCurrentDirectoryA(sizeof currentFolder, currentFolder);
    if (length == 0 || length >= sizeof currentFolder) inCurrentFolder = false;
  }

  OPENFILENAMEA request;
  memset(&request, 0, sizeof request);
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = filter;
  request.nFilterIndex = 1;
  request.lpstrFile = name;
  request.nMaxFile = static_cast<DWORD>(nameCapacity);
  request.lpstrInitialDir = inCurrentFolder ? currentFolder : nullptr;
  request.lpstrTitle = title;
  request.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;

  if (chooser.open(&request)) return true;
  // A preset name the chooser cannot take: open it once more without one.
  if (chooser.lastError != nullptr && chooser.lastError() == FNERR_INVALIDFILENAME) {
    name[0] = 0;
    return chooser.open(&request) != FALSE;
  }
  return false;
}

}  // namespace vek
