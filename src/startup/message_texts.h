// Every text the program shows comes from here, by its numeric id.
#pragma once

namespace vek {

enum MessageId : int {
  msgSelectFolder = 100,
  msgExtracting = 101,
  msgSkipping = 102,
  msgUnexpectedEnd = 103,
  msgFileHeaderCorrupt = 104,
  msgCommentHeaderCorrupt = 105,
  msgCommentCorrupt = 106,
  msgNotEnoughMemory = 107,
  msgUnknownMethod = 108,
  msgCannotOpen = 109,
  msgCannotCreate = 110,
  msgCannotCreateFolder = 111,
  msgEncryptedCrcFailed = 112,
  msgCrcFailed = 113,
  msgPackedCrcFailed = 114,
  msgWrongPassword = 115,
  msgWriteError = 116,
  msgReadError = 117,
  msgCloseError = 118,
  msgVolumeAbsent = 119,
  msgUnknownFormat = 120,
  msgExtractingFrom = 121,
  msgNextVolume = 123,
  msgArchiveHeaderCorrupt = 124,
  msgClose = 125,
  msgError = 126,
  msgErrorsEncountered = 127,
  msgBytes = 128,
  msgModifiedOn = 129,
  msgFolderNotAccessible = 130,
  msgSomeNotCreated = 131,
  msgSomeCorrupt = 132,
  msgAllFiles = 133,
  msgDefaultText1 = 150,  // the default start text: pieces 150 to 155
  msgDefaultText6 = 155,
  msgSeekError = 516,     // ids below have no text: loadText gives ""
  msgSecurityNotApplied = 996,
};

// The text of an id (at most 255 characters) in the next of eight rotating
// 256-byte buffers: valid until eight further calls. Unknown ids give "".
const char* loadText(int id);

// The English text of an id, or null: the table compiled into the programs
// that have no string-table resource (english_texts.cpp).
const char* englishText(int id);

// Copies the text of id from the program's string table into output (at most
// capacity - 1 characters, terminated); an id without text leaves output as
// it is. english_texts.cpp defines it over englishText; a program that
// carries the table as a resource (the Windows module) defines its own, and
// the linker then leaves the compiled-in table out.
void fillStringTableText(int id, char* output, int capacity);

// Hook for the language module: translates a text in place (kind "s" for
// string-table texts). Without a language block it leaves the text unchanged.
using TranslateHook = void (*)(char* text, int capacity, const char* kind, const char* context);
void setTranslateHook(TranslateHook hook);

}  // namespace vek
