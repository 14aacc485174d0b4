// The start dialog's text area: the rich-text control that takes the place
// of the template's plain edit, and the message lines that turn it into the
// information window once the extraction speaks.
#pragma once

#include <windows.h>

namespace vek {

// Error lines are drawn bold in this dark red; plain lines keep the
// control's own colour.
constexpr COLORREF errorLineColour = RGB(160, 0, 0);

// The rich edit holds the whole log of a long run.
constexpr LPARAM richTextLimit = 4194304;

// Puts a rich-text control in place of the dialog's plain edit with the same
// id: same rectangle, one pixel wider and higher, same place in the tab
// order, the dialog's font. The class "RichEdit" comes from riched32.dll;
// where only riched20.dll is present its "RichEdit20A" stands in. Returns the
// text area and reports in isRichText whether the replacement happened;
// without either library the plain edit stays and serves as the log.
HWND replaceWithRichText(HWND dialog, int controlId, bool* isRichText);

// Appends one line at the end of the text area and scrolls to it. In a rich
// edit an error line is bold and dark red, a plain line in the default
// format; a plain edit shows both alike.
void appendInfoLine(HWND textArea, bool isRichText, const char* text, bool isError);

}  // namespace vek
