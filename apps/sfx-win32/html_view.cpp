// The text view: every text is first offered to the web browser in a view
// window laid over the dialog's control (created by html_view_window.cpp),
// and when that does not end with a loaded document the window goes again
// and the control itself shows the text with its HTML turned into plain
// text. The user is never told which of the two happened.
//
// Each showText starts from nothing: an old view window (and with it the
// browser) is destroyed first, so a view never has more than one window.
#include "html_view.h"

#include <commctrl.h>
#include <ole2.h>
#include <string.h>

#include "display/html_text.h"
#include "html_view_window.h"
#include "platform/platform.h"

namespace vek {
namespace {

// The dialog control's rectangle in the client coordinates of the dialog.
RECT controlRectangle(HWND control) {
  RECT rectangle = {0, 0, 0, 0};
  GetWindowRect(control, &rectangle);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rectangle), 2);
  return rectangle;
}

void showPlainText(HWND control, const char* text) {
  const size_t length = strlen(text);
  const size_t capacity = htmlCapacityFor(length);
  char* buffer = static_cast<char*>(platform::allocate(capacity));
  if (buffer == nullptr) return;
  memcpy(buffer, text, length + 1);
  // Plain text passes through the HTML form too, so that both kinds come
  // out with the same line breaks and blanks.
  if (!looksLikeHtml(buffer)) plainToHtml(buffer, capacity);
  if (char* plain = htmlToPlain(buffer)) {
    SetWindowTextA(control, plain);
    platform::release(plain);
  }
  platform::release(buffer);
}

}  // namespace

void showText(HtmlView* view, HINSTANCE instance, HWND control, const char* text) {
  if (!view->oleReady) {
    // Only a successful initialisation is balanced by destroyView; after a
    // failed one the browser cannot be created and the text shows plain.
    view->oleReady = SUCCEEDED(OleInitialize(nullptr));
    InitCommonControls();
  }
  view->loaded = false;
  ShowWindow(control, SW_HIDE);
  registerHtmlViewClass(instance);
  view->instance = instance;
  view->text = text;

  const RECT cover = controlRectangle(control);
  closeView(view);
  // One pixel in from either side, so the control's frame stays visible.
  HWND window = CreateWindowExA(0, htmlViewClassName, nullptr, WS_CHILD, cover.left + 1, cover.top,
                                cover.right - cover.left - 2, cover.bottom - cover.top, GetParent(control), nullptr,
                                instance, view);
  if (window != nullptr) {
    // Kept even when the browser was not even tried, so that it is removed.
    view->viewWindow = window;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  const bool shown = view->loaded && window != nullptr && view->viewWindow == window;
  view->text = nullptr;
  if (shown) return;

  closeView(view);
  view->loaded = false;
  ShowWindow(control, SW_SHOW);
  showPlainText(control, text);
}

void closeView(HtmlView* view) {
  HWND window = view->viewWindow;
  view->viewWindow = nullptr;
  if (window != nullptr) DestroyWindow(window);
}

void destroyView(HtmlView* view) {
  closeView(view);
  if (view->oleReady) OleUninitialize();
  view->oleReady = false;
}

}  // namespace vek
