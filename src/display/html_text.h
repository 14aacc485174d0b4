// The texts the module shows (the script's "Text", the default instructions,
// the license) may be HTML or plain text. These four conversions decide which,
// turn plain text into HTML, wrap a text into a whole document for the
// browser view, and turn HTML back into plain text for a plain text control
// or a terminal. They work on zero-terminated byte strings in the system's
// code page.
#pragma once

#include <stddef.h>

namespace vek {

// A text of length n is converted in a buffer of 6 * n + 256 bytes: room for
// every blank of a run becoming "&nbsp;" plus the document head and style.
constexpr size_t htmlCapacityFor(size_t length) { return 6 * length + 256; }

// True when the text holds a closing tag: "</" with a '>' among the 18
// characters after the slash.
bool looksLikeHtml(const char* text);

// Plain text to HTML in place: the default style first, each run of k >= 2
// line breaks (CR LF) as k - 1 "<br>", the second and later blanks of a run
// as "&nbsp;". False, and the text unchanged, when the result does not fit
// capacity (htmlCapacityFor(strlen(text)) always does).
bool plainToHtml(char* text, size_t capacity);

// HTML to plain text: tags and style elements dropped, "</p>" as two line
// breaks and "<br>" as one, character references dropped, line ends in HTML
// and runs of blanks collapsed into one blank. A new text (never longer than
// the input) that the caller frees with platform::release.
char* htmlToPlain(const char* text);

// The whole document for the browser view: "<html>", the UTF-8 encoding
// declaration, the text (a plain text converted, with the default style),
// "</html>" unless the text brought its own start tag; as UTF-8 after a byte
// order mark where the system converts. A zero-filled block of
// htmlCapacityFor(strlen(text)) bytes, its size in *size; the caller frees it
// with platform::release.
char* buildHtmlDocument(const char* text, size_t* size);

}  // namespace vek
