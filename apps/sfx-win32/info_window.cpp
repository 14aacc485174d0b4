// The information window: the rich-text control of the start dialog and the
// message lines written into it.
#include "info_window.h"

#include <richedit.h>

namespace vek {
namespace {

// The rich edit classes, in the order they are tried: riched32.dll's first,
// riched20.dll's where only that library could be loaded.
const char* const richTextClasses[] = {"RichEdit", "RichEdit20A"};

// Far beyond any text the control can hold: selecting from here to here
// puts the caret at the end.
constexpr WPARAM endOfText = 100000000;

void moveToEnd(HWND textArea) { SendMessageA(textArea, EM_SETSEL, endOfText, static_cast<LPARAM>(endOfText)); }

void insertText(HWND textArea, const char* text) {
  SendMessageA(textArea, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

// The character format of the selection: bold dark red for an error line,
// the control's own colour and weight otherwise.
void setLineFormat(HWND textArea, bool isError) {
  CHARFORMATA format;
  ZeroMemory(&format, sizeof(format));
  format.cbSize = sizeof(format);
  SendMessageA(textArea, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.dwMask = CFM_BOLD | CFM_COLOR;
  if (isError) {
    format.dwEffects = CFE_BOLD;
    format.crTextColor = errorLineColour;
  } else {
    format.dwEffects = CFE_AUTOCOLOR;
  }
  SendMessageA(textArea, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

}  // namespace

HWND replaceWithRichText(HWND dialog, int controlId, bool* isRichText) {
  *isRichText = false;
  HWND plain = GetDlgItem(dialog, controlId);
  if (plain == nullptr) return nullptr;

  RECT area;
  GetWindowRect(plain, &area);
  // Two points make a rectangle: in a mirrored dialog its sides are swapped back.
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&area), 2);
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL |
                      ES_MULTILINE;
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  HWND rich = nullptr;
  for (const char* className : richTextClasses) {
    rich = CreateWindowExA(0, className, "", style, area.left, area.top, area.right - area.left + 1,
                           area.bottom - area.top + 1, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                           instance, nullptr);
    if (rich != nullptr) break;
  }
  if (rich == nullptr) {
    // Without the control the plain edit keeps the whole log.
    SendMessageA(plain, EM_SETLIMITTEXT, 0, 0);
    return plain;
  }

  SetWindowPos(rich, plain, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(plain);
  SendMessageA(rich, WM_SETFONT, static_cast<WPARAM>(SendMessageA(dialog, WM_GETFONT, 0, 0)), FALSE);
  SendMessageA(rich, EM_EXLIMITTEXT, 0, richTextLimit);
  *isRichText = true;
  return rich;
}

void appendInfoLine(HWND textArea, bool isRichText, const char* text, bool isError) {
  if (textArea == nullptr) return;
  moveToEnd(textArea);
  if (isRichText) {
    setLineFormat(textArea, isError);
    insertText(textArea, text);
    moveToEnd(textArea);
    // The line break and whatever follows start in the default format again.
    if (isError) setLineFormat(textArea, false);
  } else {
    insertText(textArea, text);
  }
  insertText(textArea, "\r\n");
  SendMessageA(textArea, WM_VSCROLL, SB_BOTTOM, 0);
}

}  // namespace vek
