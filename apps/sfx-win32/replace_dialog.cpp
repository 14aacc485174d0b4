// "REPLACEFILEDLG": asks whether to replace an existing file, showing its
// icon, size and time beside the size and time of the file in the archive.
#include <windows.h>
#include <shellapi.h>

#include "common/text.h"
#include "dialog_language.h"
#include "extract/paths.h"
#include "locale_texts.h"
#include "prompt_dialogs.h"
#include "resources/resource.h"
#include "shell/digit_groups.h"
#include "startup/message_texts.h"

namespace vek {
namespace {

// Passed by address through LPARAM; it lives on runReplaceDialog's stack, which outlasts the modal
// dialog.
struct ReplaceRequest {
  const char* fileName;
  uint64_t newSize;
  uint32_t newDosTime;
};

struct ButtonResult {
  int id;
  ReplaceDialogResult result;
};

// WM_COMMAND searches this table for the control id, and the first match ends the dialog. IDCANCEL
// maps Escape and the close box onto "Cancel".
constexpr ButtonResult buttonResults[] = {
    {IDC_REPLACE_YES, replaceDialogYes},
    {IDC_REPLACE_NO, replaceDialogNo},
    {IDC_REPLACE_YES_TO_ALL, replaceDialogYesToAll},
    {IDC_REPLACE_RENAME, replaceDialogRename},
    {IDC_REPLACE_CANCEL, replaceDialogCancel},
    {IDC_REPLACE_NO_TO_ALL, replaceDialogNoToAll},
    // Escape and the close box.
    {IDCANCEL, replaceDialogCancel},
};

// For 1234567 with a "," separator, the control reads "1,234,567" followed by the msgBytes text.
void showSize(HWND dialog, int controlId, uint64_t size) {
  char number[groupedNumberCapacity];
  formatNumber(size, number, sizeof number);
  char text[128];
  formatText(text, sizeof text, "%s %s", number, loadText(msgBytes));
  SetDlgItemTextA(dialog, controlId, text);
}

void showTime(HWND dialog, int controlId, const SYSTEMTIME& localTime) {
  char text[256];
  formatModifiedText(localTime, text, sizeof text);
  SetDlgItemTextA(dialog, controlId, text);
}

// The icon from SHGetFileInfoA must be destroyed by its receiver, which is releaseIcon. If the
// lookup fails, both icon controls keep their template contents.
void showExistingIcon(HWND dialog, const char* name) {
  SHFILEINFOA info;
  if (SHGetFileInfoA(name, 0, &info, sizeof info, SHGFI_ICON) == 0 || info.hIcon == nullptr) return;
  // One icon in both places: the archived file is shown as the same kind.
  SendDlgItemMessageA(dialog, IDC_REPLACE_EXISTING_ICON, STM_SETICON, reinterpret_cast<WPARAM>(info.hIcon), 0);
  SendDlgItemMessageA(dialog, IDC_REPLACE_ARCHIVED_ICON, STM_SETICON, reinterpret_cast<WPARAM>(info.hIcon), 0);
}

// The existing-file control's STM_GETICON is the only record of the handle. Both controls are
// cleared before DestroyIcon, so neither is left pointing at the destroyed icon.
void releaseIcon(HWND dialog) {
  HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(dialog, IDC_REPLACE_EXISTING_ICON, STM_GETICON, 0, 0));
  if (icon == nullptr) return;
  // Neither control may paint the icon once it is gone.
  SendDlgItemMessageA(dialog, IDC_REPLACE_EXISTING_ICON, STM_SETICON, 0, 0);
  SendDlgItemMessageA(dialog, IDC_REPLACE_ARCHIVED_ICON, STM_SETICON, 0, 0);
  DestroyIcon(icon);
}

void initialise(HWND dialog, const ReplaceRequest& request) {
  char name[nameCapacity];
  // The converted name is used for the label, the icon lookup and the file search alike.
  slashesToBackslashes(request.fileName, name, sizeof name);
  SetDlgItemTextA(dialog, IDC_REPLACE_FILE_NAME, name);
  showExistingIcon(dialog, name);

  WIN32_FIND_DATAA found;
  // Only the first match's data is needed, so the search handle is closed at once. When nothing is
  // found, all four size and time fields keep their template text.
  HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

  FILETIME localFileTime;
  SYSTEMTIME localTime;
  // ftLastWriteTime is UTC and is turned into local time before it is shown.
  if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &localFileTime) &&
      FileTimeToSystemTime(&localFileTime, &localTime)) {
    showTime(dialog, IDC_REPLACE_EXISTING_TIME, localTime);
  }
  if (!isFolder) {
    // The two 32-bit halves are joined: a high part of 1 and a low part of 16 give 4294967312
    // bytes.
    showSize(dialog, IDC_REPLACE_EXISTING_SIZE,
             (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
  }

  // The archive keeps MS-DOS times, which are local times already.
  FILETIME archivedFileTime;
  SYSTEMTIME archivedTime;
  // The date is the high word and the time the low word of the packed value.
  if (DosDateTimeToFileTime(HIWORD(request.newDosTime), LOWORD(request.newDosTime), &archivedFileTime) &&
      FileTimeToSystemTime(&archivedFileTime, &archivedTime)) {
    showTime(dialog, IDC_REPLACE_ARCHIVED_TIME, archivedTime);
  }
  // When the existing entry is a folder, the archived size is shown only if it is not zero.
  if (!isFolder || request.newSize != 0) showSize(dialog, IDC_REPLACE_ARCHIVED_SIZE, request.newSize);
}

INT_PTR CALLBACK replaceProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogHook(dialog, message, "REPLACEFILEDLG");
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog, *reinterpret_cast<const ReplaceRequest*>(lParam));
      return TRUE;
    case WM_COMMAND:
      for (const ButtonResult& button : buttonResults) {
        if (button.id == LOWORD(wParam)) {
          // Each button releases the icon before the dialog ends, so no way out of the dialog
          // keeps it.
          releaseIcon(dialog);
          EndDialog(dialog, button.result);
          return TRUE;
        }
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

ReplaceDialogResult runReplaceDialog(HWND owner, const char* fileName, uint64_t newSize, uint32_t newDosTime) {
  ReplaceRequest request = {fileName, newSize, newDosTime};
  INT_PTR result = DialogBoxParamA(moduleInstance(), "REPLACEFILEDLG", owner, replaceProcedure,
                                   reinterpret_cast<LPARAM>(&request));
  // Any result outside the button values, such as DialogBoxParamA's failure value, counts as not
  // shown.
  if (result < replaceDialogYes || result > replaceDialogNoToAll) return replaceDialogNotShown;
  return static_cast<ReplaceDialogResult>(result);
}

}  // namespace vek
