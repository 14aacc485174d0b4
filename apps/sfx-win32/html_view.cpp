// The text view. This first form always takes the plain-text path: the
// text is shown in the dialog's own control, HTML turned into plain text.
#include "html_view.h"

#include <string.h>

#include "display/html_text.h"
#include "platform/platform.h"

namespace vek {

void showText(HtmlView* view, HINSTANCE instance, HWND control, const char* text) {
  view->instance = instance;
  view->loaded = false;
  closeView(view);
  ShowWindow(control, SW_SHOW);
  const size_t capacity = htmlCapacityFor(strlen(text));
  char* buffer = static_cast<char*>(platform::allocate(capacity));
  if (buffer == nullptr) return;
  strcpy(buffer, text);
  if (!looksLikeHtml(buffer)) plainToHtml(buffer, capacity);
  if (char* plain = htmlToPlain(buffer)) {
    SetWindowTextA(control, plain);
    platform::release(plain);
  }
  platform::release(buffer);
}

void closeView(HtmlView* view) {
  if (view->viewWindow != nullptr) DestroyWindow(view->viewWindow);
  view->viewWindow = nullptr;
}

void destroyView(HtmlView* view) { closeView(view); }

}  // namespace vek
