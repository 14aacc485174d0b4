// The language module on dialog windows: the mirrored layout, the translated
// caption and control texts, and the dialog and its controls scaled by the
// language's size factors. The lookups and the arithmetic are the shell's
// (shell/language.h); this file measures and moves the windows.
#include "dialog_language.h"

#include <string.h>

#include "shell/language.h"

namespace vek {
namespace {

constexpr size_t dialogTextCapacity = 1024;
// A dialog of this module has a dozen controls; the walk stops here whatever
// the window list holds.
constexpr int childLimit = 512;

ScreenRect screenRect(const RECT& rect) {
  ScreenRect result = {rect.left, rect.top, rect.right, rect.bottom};
  return result;
}

// Sets a window's text to its translation; a text without one, or an empty
// text, is left alone.
void translateWindowText(HWND window, const char* dialogName) {
  char text[dialogTextCapacity];
  char translated[dialogTextCapacity];
  // WM_GETTEXT is what GetWindowTextA sends to a window of this thread.
  if (SendMessageA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text)) <= 0) return;
  translate(text, translated, sizeof(translated), dialogName, '$');
  if (strcmp(text, translated) != 0) SetWindowTextA(window, translated);
}

}  // namespace

void dialogHook(HWND dialog, UINT message, const char* dialogName) {
  // The font arrives before WM_INITDIALOG and before the controls exist, so
  // the controls are created mirrored too.
  if (message == WM_SETFONT) applyDirection(dialog);
  if (message == WM_INITDIALOG) localizeDialog(dialog, dialogName);
}

void applyDirection(HWND dialog) {
  if (!languageModule.rightToLeft) return;
  LONG extendedStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
  if ((extendedStyle & WS_EX_LAYOUTRTL) == 0) SetWindowLongA(dialog, GWL_EXSTYLE, extendedStyle | WS_EX_LAYOUTRTL);
}

void localizeDialog(HWND dialog, const char* dialogName) {
  // Without a block every text is English and every factor 100.
  if (languageModule.blockText == nullptr) return;

  const SizeFactors factors = dialogSizeFactors(dialogName);
  RECT windowRect;
  RECT clientRect;
  GetWindowRect(dialog, &windowRect);
  GetClientRect(dialog, &clientRect);
  DialogMeasure measure;
  measure.window = screenRect(windowRect);
  measure.clientWidth = clientRect.right - clientRect.left;
  measure.clientHeight = clientRect.bottom - clientRect.top;
  measure.fixedFrameHeight = GetSystemMetrics(SM_CYFIXEDFRAME);

  if (factors.scaled) {
    const Placement size = scaledDialogSize(measure, factors);
    SetWindowPos(dialog, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  translateWindowText(dialog, dialogName);

  // A mirrored dialog counts its client x from the right edge, and its
  // controls keep their distance from that edge when the dialog grows. Their
  // screen rectangles therefore cannot tell where they sit; their mirrored
  // client rectangles can, and are turned into the screen form the
  // arithmetic expects (fw / 2 is the border left of the client area).
  const bool mirrored = (GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  const int32_t halfFrameWidth = ((windowRect.right - windowRect.left + 1) - measure.clientWidth) / 2;

  HWND child = GetWindow(dialog, GW_CHILD);
  for (int visited = 0; child != nullptr && visited < childLimit; visited++) {
    translateWindowText(child, dialogName);
    if (factors.scaled) {
      RECT childRect;
      GetWindowRect(child, &childRect);
      ScreenRect placed = screenRect(childRect);
      if (mirrored) {
        RECT clientPlace = childRect;
        // Two points make a rectangle: its sides come back in order.
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&clientPlace), 2);
        placed.left = measure.window.left + halfFrameWidth + clientPlace.left;
        placed.right = placed.left + (childRect.right - childRect.left);
      }
      const Placement place = scaledChildPlacement(measure, placed, factors);
      SetWindowPos(child, nullptr, place.left, place.top, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

}  // namespace vek
