// Loading a text into the hosted web browser as an in-memory HTML document.
#pragma once

#include <windows.h>

struct IWebBrowser2;

namespace vek {

// How long the browser gets to produce its blank document before the text
// is given up on (the view then shows it as plain text).
constexpr DWORD documentWaitMilliseconds = 10000;

// Navigates browser to a blank page, waits (handling this thread's window
// messages) until it has a document, and loads the document built from text
// into it. True when the document loaded; any failure on the way is false.
bool loadBrowserDocument(IWebBrowser2* browser, const char* text);

}  // namespace vek
