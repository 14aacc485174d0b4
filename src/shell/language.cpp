// The language module: finding and reading the language block of the
// module file, the keys of the texts, translate, the direction, and the
// arithmetic that resizes a dialog by its size factors.
//
// Sections: the block in the module file; keys and lookup; direction;
// dialog scaling.
#include "shell/language.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "common/text.h"
#include "crypt/crc32.h"
#include "extract/paths.h"
#include "platform/platform.h"
#include "startup/message_texts.h"

namespace vek {

LanguageModule languageModule;

namespace {

// The marker is "***messages***"; only its first 13 characters are tested.
// The program must not hold those 13 bytes in one piece, or the search
// would find its own constant in front of any real block; so the marker is
// kept with its first byte changed and compared with that byte apart.
const char blockMarkerTail[] = "x**messages**";
constexpr size_t markerLength = sizeof blockMarkerTail - 1;

bool matchesMarker(const uint8_t* bytes) {
  return bytes[0] == '*' && memcmp(bytes + 1, blockMarkerTail + 1, markerLength - 1) == 0;
}

constexpr size_t searchWindow = 8192;
constexpr size_t windowOverlap = 16;
constexpr int searchReads = 64;

// Lines of the unescaped block are separated by this byte.
constexpr char lineSeparator = 0x0C;

// A value on the last line of the block is copied for at most this many bytes.
constexpr size_t lastLineLimit = 255;

// Whether the block came from loadLanguage (and is ours to free).
bool blockOwned = false;

bool readAt(platform::FileHandle file, int64_t position, uint8_t* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  int64_t reached = 0;
  return platform::seekFile(file, position, 0, &reached) && reached == position &&
         platform::readFile(file, buffer, count, done);
}

void translateHook(char* text, int capacity, const char* kind, const char* context) {
  if (capacity <= 0 || kind == nullptr) return;
  translate(text, text, static_cast<size_t>(capacity), context, kind[0]);
}

}  // namespace

// ---- The block in the module file

int64_t findLanguageBlock(const char* fileName) {
  platform::FileHandle file = platform::openExistingFile(fileName, nullptr, false, true);
  if (file == platform::invalidFile) return -1;
  static uint8_t window[searchWindow];
  int64_t found = -1;
  int64_t position = 0;
  for (int read = 0; read < searchReads && found < 0; read++) {
    uint32_t done = 0;
    if (!readAt(file, position, window, searchWindow, &done) || done < windowOverlap) break;
    bool stop = false;
    for (size_t j = 0; j <= done - windowOverlap; j++) {
      if (matchesMarker(window + j)) {
        found = position + static_cast<int64_t>(j);
        break;
      }
      // The block must come before the archive.
      if (matchesSignature(window + j, 6)) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    position += static_cast<int64_t>(done - windowOverlap);
  }
  platform::closeFile(file);
  return found;
}

size_t unescapeLanguageBlock(char* block) {
  const char* in = block;
  char* out = block;
  while (*in != '\0') {
    char c = *in++;
    if (c == '\\') {
      char escaped = '\0';
      switch (*in) {
        case 'n': escaped = '\n'; break;
        case 'r': escaped = '\r'; break;
        case 't': escaped = '\t'; break;
        case '"': escaped = '"'; break;
        case '\\': escaped = '\\'; break;
        default: break;
      }
      if (escaped != '\0') {
        *out++ = escaped;
        in++;
        continue;
      }
      *out++ = '\\';
      continue;
    }
    *out++ = c == '\r' || c == '\n' ? lineSeparator : c;
  }
  *out = '\0';
  return static_cast<size_t>(out - block);
}

void useLanguageBlock(char* block, size_t size) {
  if (blockOwned) platform::release(languageModule.blockText);
  blockOwned = false;
  languageModule.blockText = block;
  languageModule.blockSize = static_cast<int32_t>(size);
  languageModule.rightToLeft = block != nullptr && isRightToLeft(false);
  setTranslateHook(block != nullptr ? translateHook : nullptr);
}

bool loadLanguage(const char* moduleFileName) {
  freeLanguage();
  // A bare name is a file beside the running program.
  char fileName[nameCapacity];
  if (strchr(moduleFileName, '\\') == nullptr && strchr(moduleFileName, '/') == nullptr) {
    char program[nameCapacity];
    if (!platform::moduleFilePath(program, sizeof program)) return false;
    directoryOf(program, fileName, sizeof fileName);
    appendText(fileName, moduleFileName, sizeof fileName);
  } else {
    copyText(fileName, moduleFileName, sizeof fileName);
  }

  int64_t start = findLanguageBlock(fileName);
  if (start < 0) return false;
  platform::FileHandle file = platform::openExistingFile(fileName, nullptr, false, true);
  if (file == platform::invalidFile) return false;
  char* block = static_cast<char*>(platform::allocate(languageBlockLimit + 1024));
  if (block == nullptr) {
    platform::closeFile(file);
    return false;
  }
  uint32_t done = 0;
  if (!readAt(file, start, reinterpret_cast<uint8_t*>(block), languageBlockLimit, &done)) done = 0;
  platform::closeFile(file);
  // A block at the very end of the file has no zero byte of the archive's
  // signature behind it: the read length ends it then.
  block[done] = '\0';
  block[languageBlockLimit] = '\0';
  size_t size = unescapeLanguageBlock(block);
  useLanguageBlock(block, size);
  blockOwned = true;
  languageModule.rightToLeft = isRightToLeft(platform::hasDialogResource("RTL"));
  return true;
}

void freeLanguage() {
  if (blockOwned) platform::release(languageModule.blockText);
  blockOwned = false;
  languageModule.blockText = nullptr;
  languageModule.blockSize = 0;
  languageModule.rightToLeft = false;
  setTranslateHook(nullptr);
}

// ---- Keys and lookup

uint32_t languageKey(char kind, const char* context, const char* text) {
  uint32_t crc = crc32Update(0xFFFFFFFFu, &kind, 1);
  if (context != nullptr) crc = crc32Update(crc, context, strlen(context));
  crc = crc32Update(crc, text, strlen(text));
  return ~crc;
}

void translate(const char* text, char* output, size_t capacity, const char* context, char kind) {
  if (capacity == 0) return;
  const char* block = languageModule.blockText;
  if (block != nullptr) {
    char key[16];
    formatText(key, sizeof key, "%08x", languageKey(kind, context, text));
    const char* end = block + languageModule.blockSize;
    const char* line = block;
    while (line < end) {
      while (line < end && *line == lineSeparator) line++;
      const char* lineEnd = static_cast<const char*>(memchr(line, lineSeparator, static_cast<size_t>(end - line)));
      if (lineEnd == nullptr) lineEnd = end;
      if (lineEnd - line >= 10 && memcmp(line, key, 8) == 0 && line[8] == '=' && line[9] == '"') {
        const char* value = line + 10;
        size_t length = static_cast<size_t>(lineEnd - value);
        if (lineEnd == end && length > lastLineLimit) length = lastLineLimit;
        // The translation ends at the line's last double quote.
        const char* quote = nullptr;
        for (const char* p = value; p < value + length; p++) {
          if (*p == '"') quote = p;
        }
        if (quote != nullptr) length = static_cast<size_t>(quote - value);
        if (length >= capacity) length = capacity - 1;
        memmove(output, value, length);
        output[length] = '\0';
        return;
      }
      line = lineEnd;
    }
  }
  if (output != text) copyText(output, text, capacity);
}

// ---- Direction

bool isRightToLeft(bool hasRtlResource) {
  if (hasRtlResource) return true;
  char direction[16];
  translate("LTR", direction, sizeof direction, "LTR", '$');
  return strcmp(direction, "RTL") == 0;
}

// ---- Dialog scaling

SizeFactors parseSizeFactors(const char* text) {
  // Field by field: as an aggregate the compiler may copy the initial value
  // from a constant it places among the module's initialised data.
  SizeFactors factors;
  factors.x = 100;
  factors.y = 100;
  const char* star = strchr(text, '*');
  if (star != nullptr) {
    auto leadingNumber = [](const char* p) {
      int32_t value = 0;
      // Wraps like the 32-bit arithmetic it feeds instead of overflowing.
      while (*p >= '0' && *p <= '9') value = static_cast<int32_t>(static_cast<uint32_t>(value) * 10u + static_cast<uint32_t>(*p++ - '0'));
      return value;
    };
    factors.x = leadingNumber(text);
    factors.y = leadingNumber(star + 1);
  }
  factors.scaled = factors.x != 100 || factors.y != 100;
  return factors;
}

SizeFactors dialogSizeFactors(const char* dialogName) {
  char text[512];
  translate("", text, sizeof text, dialogName, '$');
  return parseSizeFactors(text);
}

namespace {

// 32-bit signed arithmetic as the dialog code does it; a product that would
// overflow wraps instead of being undefined.
int32_t scale(int32_t value, int32_t factor) {
  int64_t product = static_cast<int64_t>(value) * factor;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product))) / 100;
}

int32_t frameWidth(const DialogMeasure& dialog) {
  return (dialog.window.right - dialog.window.left + 1) - dialog.clientWidth;
}

int32_t frameHeight(const DialogMeasure& dialog) {
  return (dialog.window.bottom - dialog.window.top + 1) - dialog.clientHeight;
}

}  // namespace

Placement scaledDialogSize(const DialogMeasure& dialog, const SizeFactors& factors) {
  Placement size = {0, 0, 0, 0};
  size.width = scale(dialog.clientWidth, factors.x) + frameWidth(dialog);
  size.height = scale(dialog.clientHeight, factors.y) + frameHeight(dialog);
  return size;
}

Placement scaledChildPlacement(const DialogMeasure& dialog, const ScreenRect& child, const SizeFactors& factors) {
  const int32_t fw = frameWidth(dialog);
  // The children are placed below the caption: the frame height less the
  // fixed frame's own height.
  const int32_t fh = frameHeight(dialog) - dialog.fixedFrameHeight;
  Placement placement;
  placement.left = scale(child.left - dialog.window.left - fw / 2, factors.x);
  placement.top = scale(child.top - dialog.window.top - fh, factors.y);
  placement.width = scale(child.right - child.left + 1, factors.x);
  placement.height = scale(child.bottom - child.top + 1, factors.y);
  return placement;
}

}  // namespace vek
