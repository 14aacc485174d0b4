// The window class of the text view: a child window laid over a dialog's
// text control whose creation hosts the web browser control inside it and
// whose destruction shuts the browser down again.
#pragma once

#include <windows.h>

namespace vek {

extern const char htmlViewClassName[];

// Registers the class for instance. Registering it again fails and changes
// nothing, so every view may simply call this before creating its window.
void registerHtmlViewClass(HINSTANCE instance);

}  // namespace vek
