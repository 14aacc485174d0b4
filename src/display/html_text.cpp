// The text conversions of the display: HTML or not, plain text to HTML,
// HTML to plain text, and the whole document for the browser view.
#include "display/html_text.h"

#include <string.h>

#include "common/growable_array.h"
#include "common/text.h"
#include "platform/platform.h"

namespace vek {

namespace {

const char defaultStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const char documentStart[] = "<html>";
const char encodingStart[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const char encodingName[] = "utf-8\"></head>";
const char documentEnd[] = "</html>";
const char lineBreak[] = "<br>";
const char nonBreakingSpace[] = "&nbsp;";
const uint8_t byteOrderMark[3] = {0xEF, 0xBB, 0xBF};

// The closing tag's '>' is looked for at these distances from the '<'.
constexpr size_t closingTagReach = 19;
// A character reference ends with ';' within this many characters of its '&'.
constexpr size_t referenceReach = 19;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text begins with word (ASCII letters in either case).
bool startsWithNoCase(const char* text, const char* word) {
  for (; *word != '\0'; text++, word++) {
    if (lowerAscii(*text) != lowerAscii(*word)) return false;
  }
  return true;
}

// The first place where word occurs, ignoring ASCII case; null if nowhere.
const char* findNoCase(const char* text, const char* word) {
  for (; *text != '\0'; text++) {
    if (startsWithNoCase(text, word)) return text;
  }
  return nullptr;
}

bool isLineBreakPair(const char* p) { return p[0] == '\r' && p[1] == '\n'; }

// The result of plainToHtml, or only its length when output is null.
size_t convertPlain(const char* text, char* output) {
  size_t length = 0;
  auto put = [&](const char* piece, size_t count) {
    if (output != nullptr) memcpy(output + length, piece, count);
    length += count;
  };
  put(defaultStyle, sizeof defaultStyle - 1);
  const char* p = text;
  while (*p != '\0') {
    if (isLineBreakPair(p) && isLineBreakPair(p + 2)) {
      size_t pairs = 0;
      while (isLineBreakPair(p)) {
        pairs++;
        p += 2;
      }
      for (size_t i = 1; i < pairs; i++) put(lineBreak, sizeof lineBreak - 1);
      continue;
    }
    if (*p == ' ' && p > text && p[-1] == ' ') {
      put(nonBreakingSpace, sizeof nonBreakingSpace - 1);
    } else {
      put(p, 1);
    }
    p++;
  }
  return length;
}

}  // namespace

bool looksLikeHtml(const char* text) {
  for (const char* p = text; *p != '\0'; p++) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (size_t k = 2; k <= closingTagReach && p[k] != '\0'; k++) {
      if (p[k] == '>') return true;
    }
  }
  return false;
}

bool plainToHtml(char* text, size_t capacity) {
  const size_t length = convertPlain(text, nullptr);
  if (length + 1 > capacity) return false;
  char* converted = static_cast<char*>(platform::allocate(length + 1));
  if (converted == nullptr) reportOutOfMemory();
  convertPlain(text, converted);
  memcpy(text, converted, length);
  text[length] = '\0';
  platform::release(converted);
  return true;
}

char* htmlToPlain(const char* text) {
  const size_t length = strlen(text);
  char* output = static_cast<char*>(platform::allocate(length + 1));
  if (output == nullptr) reportOutOfMemory();
  const bool html = looksLikeHtml(text);
  size_t written = 0;
  auto endsWithBlank = [&]() { return written > 0 && output[written - 1] == ' '; };
  const char* p = text;
  while (*p != '\0') {
    // Text outside tags.
    while (*p != '\0' && *p != '<') {
      const char c = *p;
      if (html && (c == '\r' || c == '\n')) {
        if (!endsWithBlank()) output[written++] = ' ';
        p++;
        continue;
      }
      if (html && c == '&') {
        const char* semicolon = nullptr;
        for (size_t k = 0; k <= referenceReach && p[k] != '\0'; k++) {
          if (p[k] == ';') {
            semicolon = p + k;
            break;
          }
        }
        if (semicolon != nullptr) {
          p = semicolon + 1;
          continue;
        }
      }
      if (c == ' ') {
        if (!endsWithBlank()) output[written++] = ' ';
        p++;
        continue;
      }
      output[written++] = c;
      p++;
    }
    if (*p == '\0') break;
    // A tag: paragraph ends and line breaks become line ends, the rest goes.
    if (startsWithNoCase(p, "</p>")) {
      memcpy(output + written, "\r\n\r\n", 4);
      written += 4;
    } else if (startsWithNoCase(p, "<br>")) {
      memcpy(output + written, "\r\n", 2);
      written += 2;
    }
    if (startsWithNoCase(p, "<style>")) {
      const char* styleEnd = findNoCase(p, "</style>");
      p = styleEnd != nullptr ? styleEnd + 8 : p + strlen(p);
    } else {
      const char* tagEnd = strchr(p, '>');
      p = tagEnd != nullptr ? tagEnd + 1 : p + strlen(p);
    }
  }
  output[written] = '\0';
  return output;
}

char* buildHtmlDocument(const char* text, size_t* size) {
  const size_t length = strlen(text);
  const size_t capacity = htmlCapacityFor(length);
  char* block = static_cast<char*>(platform::allocate(capacity));
  if (block == nullptr) reportOutOfMemory();
  memset(block, 0, capacity);
  *size = capacity;

  const bool isHtml = looksLikeHtml(text);
  const bool utf8 = platform::htmlDocumentsInUtf8();
  copyText(block, documentStart, capacity);
  if (utf8) {
    appendText(block, encodingStart, capacity);
    appendText(block, encodingName, capacity);
  }
  const char* start = text;
  while (*start == ' ') start++;
  if (startsWithNoCase(start, documentStart)) {
    // The text brings its own start tag and, it is expected, its end tag.
    appendText(block, start + sizeof documentStart - 1, capacity);
  } else {
    appendText(block, text, capacity);
    appendText(block, documentEnd, capacity);
  }
  if (!isHtml) plainToHtml(block, capacity);

  if (utf8) {
    const size_t documentLength = strlen(block);
    ByteArray converted(capacity);
    // The byte order mark goes first, then the document in UTF-8 if it fits.
    if (platform::narrowToUtf8(block, reinterpret_cast<char*>(converted.data()), capacity - sizeof byteOrderMark)) {
      const size_t convertedLength = strlen(reinterpret_cast<const char*>(converted.data()));
      memset(block, 0, capacity);
      memcpy(block, byteOrderMark, sizeof byteOrderMark);
      memcpy(block + sizeof byteOrderMark, converted.data(), convertedLength);
    } else {
      // The document stays in the code page; spoiling the encoding's name
      // keeps the browser from reading it as UTF-8.
      char* name = strstr(block, encodingName);
      if (name != nullptr) name[0] = '_';
      memset(block + documentLength, 0, capacity - documentLength);
    }
  }
  return block;
}

}  // namespace vek
