// Folder-name completion in the destination box. SHAutoComplete lives in
// shlwapi.dll, which is looked up at run time: the module imports only what
// every supported system has, and the library comes from the system folder.
#include "auto_complete.h"

#include <objbase.h>

#include "platform/platform.h"
#include "system_libraries.h"

namespace vek {
namespace {

// SHACF_FILESYS_DIRS: complete folder names of the file system only.
constexpr DWORD completeFolders = 0x00000020;
// The first Windows generation whose shell has SHAutoComplete.
constexpr int32_t firstVersionWithCompletion = 5;

using AutoCompleteFunction = HRESULT(WINAPI*)(HWND, DWORD);

// Found once and kept; a failed lookup is tried again on the next call.
AutoCompleteFunction autoComplete = nullptr;
// The completion object is a COM object of the shell: the thread must be in
// an apartment before it is created, and leaves it at the end of the run.
bool comInitialisedHere = false;

AutoCompleteFunction findAutoComplete() {
  if (autoComplete != nullptr) return autoComplete;
  HMODULE shellLight = GetModuleHandleA("shlwapi.dll");
  if (shellLight == nullptr) shellLight = loadSystemLibrary("shlwapi.dll");
  autoComplete = findProcedure<AutoCompleteFunction>(shellLight, "SHAutoComplete");
  return autoComplete;
}

// The edit field to complete: the first edit inside control (a combo box's),
// or control itself when it has none (an edit has no child windows).
HWND editOf(HWND control) {
  HWND inner = FindWindowExA(control, nullptr, "EDIT", nullptr);
  return inner != nullptr ? inner : control;
}

}  // namespace

void enableAutoComplete(HWND control) {
  if (control == nullptr || platform::ntVersion() < firstVersionWithCompletion) return;
  AutoCompleteFunction complete = findAutoComplete();
  if (complete == nullptr) return;
  HWND edit = editOf(control);
  if (edit == nullptr) return;
  if (!comInitialisedHere) comInitialisedHere = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  complete(edit, completeFolders);
}

void releaseAutoComplete() {
  if (comInitialisedHere) CoUninitialize();
  comInitialisedHere = false;
}

}  // namespace vek
