// The language module: a translated module carries, before its archive, a
// plain-text block that starts with "***messages***" and maps checksums of
// the English texts to their translations:
//
//   ***messages***
//   28968711="Schliessen"
//   3478d231="120*110"
//
// A key is the CRC-32 of a kind character ('s' string-table texts, '$'
// dialog texts), a context (the dialog's resource name, or none) and the
// English text, written as eight lowercase hexadecimal digits. Translations
// use the escapes \n \r \t \" and \\.
//
// This file holds the block search, the unescaping, the keys, translate,
// the direction test and the arithmetic that resizes a dialog by its size
// factors; the window calls that apply them belong to the front end.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

struct LanguageModule {
  char* blockText;    // the unescaped block, zero-terminated; null without a block
  int32_t blockSize;  // its length
  bool rightToLeft;   // dialogs are laid out right to left
  void* instance;     // the program's module handle (set by the front end)
};

extern LanguageModule languageModule;

// The block of a language module is read for at most this many bytes.
constexpr size_t languageBlockLimit = 65536;

// Where the language block of a module file starts, or -1: the marker is
// looked for in at most 64 overlapping reads of 8192 bytes, and the search
// ends without a block at the archive's signature.
int64_t findLanguageBlock(const char* fileName);

// Unescapes a raw block in place: \n \" \\ \r \t become their characters,
// every carriage return and line feed becomes the separator 0x0C, the first
// zero byte ends it. Returns the new length.
size_t unescapeLanguageBlock(char* block);

// Loads the block of the module file (a name without a backslash or slash is
// taken from the folder of the running program), decides the direction and
// installs translate as the hook of loadText. Without a block every text
// stays English. True when a block was found.
bool loadLanguage(const char* moduleFileName);
// Releases the block and removes the hook.
void freeLanguage();
// Uses an unescaped block held by the caller (tests, and front ends that
// already read their block); the text must stay alive while it is used.
void useLanguageBlock(char* block, size_t size);

// The key of a text: CRC-32 over kind, context (null for none) and text.
uint32_t languageKey(char kind, const char* context, const char* text);

// Writes the translation of text to output (cut to capacity), or text itself
// when the block has none. output may be text.
void translate(const char* text, char* output, size_t capacity, const char* context, char kind);

// Whether dialogs are mirrored: the front end has a dialog resource "RTL",
// or the block translates "LTR" (kind '$', context "LTR") to exactly "RTL".
bool isRightToLeft(bool hasRtlResource);

// ---- Resizing a dialog by its size factors (translate of the empty text
// with kind '$' and the dialog's name as context, "x*y" in percent).
struct SizeFactors {
  int32_t x, y;
  bool scaled;  // x or y differs from 100
};
SizeFactors parseSizeFactors(const char* text);
// The factors of a dialog from the loaded block.
SizeFactors dialogSizeFactors(const char* dialogName);

struct ScreenRect {
  int32_t left, top, right, bottom;
};

// A dialog measured before resizing: its window rectangle, client size and
// the system's fixed-frame height.
struct DialogMeasure {
  ScreenRect window;
  int32_t clientWidth, clientHeight;
  int32_t fixedFrameHeight;
};

struct Placement {
  int32_t left, top, width, height;
};

// The new outer size of the dialog (left and top unused).
Placement scaledDialogSize(const DialogMeasure& dialog, const SizeFactors& factors);
// The new place of a child window, relative to the dialog's client area,
// from its screen rectangle.
Placement scaledChildPlacement(const DialogMeasure& dialog, const ScreenRect& child, const SizeFactors& factors);

}  // namespace vek
