// A text view over a dialog's text control: the text, HTML or plain, shown
// in the system's web browser control hosted in a child window, or, when
// the browser cannot be hosted or does not load the document in time, as
// plain text in the control itself.
#pragma once

#include <windows.h>

struct IWebBrowser2;

namespace vek {

class BrowserSite;

struct HtmlView {
  HINSTANCE instance = nullptr;
  HWND viewWindow = nullptr;        // the child window hosting the browser
  BrowserSite* site = nullptr;      // the container, owned by its count
  IWebBrowser2* browser = nullptr;
  const char* text = nullptr;       // borrowed while showText runs
  bool oleReady = false;            // OLE was initialised by this view
  bool loaded = false;              // the last document loaded
};

// Shows text over control (a child of a dialog). The text stays the caller's.
void showText(HtmlView* view, HINSTANCE instance, HWND control, const char* text);
// Removes the view window (the control underneath shows again).
void closeView(HtmlView* view);
// At the end of the run: closes the view and uninitialises OLE if it started it.
void destroyView(HtmlView* view);

}  // namespace vek
