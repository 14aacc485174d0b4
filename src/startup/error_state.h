// Exit codes, the fatal stop and the message lines of the engine.
//
// Codes combine by one rule (setErrorCode): a warning or a user break never
// replaces anything, a fatal error replaces only a warning, and every other
// code replaces what was there. The fatal stop closes every open file
// (deleting unfinished output files), lets the front end finish its window,
// and ends the process with the code it was given.
#pragma once

#include <stdint.h>

namespace vek {

enum ErrorCode : int32_t {
  codeSuccess = 0,
  codeWarning = 1,
  codeFatal = 2,
  codeCrc = 3,
  codeWrite = 5,
  codeOpen = 6,
  codeMemory = 8,
  codeCreate = 9,
  codeUserBreak = 255,
};

struct ErrorState {
  int32_t code;
};

void resetErrorState();
void setErrorCode(int32_t code);
int32_t storedErrorCode();
// Records the code, closes every open file, marks the run as stopped, gives
// the front end its last look (finishAfterFatal), removes the temporary folder
// in temporary mode and ends the process with this code (not the stored one).
[[noreturn]] void fatalExit(int32_t code);

// The shell's removal of the temporary folder; the fatal stop calls it when
// runState.tempMode is set. Null (the default) removes nothing.
using TempFolderRemover = void (*)();
void setTempFolderRemover(TempFolderRemover remover);

// Message lines. Formats are printf-style (see formatText); lines are cut to
// 1023 characters and go to the installed front end's showMessage.
void writeLine(const char* format, ...);
// Null format: only counts an error. Empty format: does nothing.
void writeErrorLine(const char* format, ...);
// The path of every engine error message: silent while a cancel is pending or
// when the format is empty; keeps the system's last-error value intact.
// The message is formatted into 4095 characters, then cut to a 1023-character
// line. The archive name is accepted for every message but not shown.
void reportError(const char* archiveName, const char* format, ...);

// The reporters. The messages come from loadText; the stop* family and
// reportOutOfMemory end the run through fatalExit: memory 8, read 2, write 5,
// close 2, seek 2 (the seek stop writes no line).
[[noreturn]] void reportOutOfMemory();
void reportOpenError(const char* fileName);
void reportCreateError(const char* fileName);
[[noreturn]] void stopOnReadError(const char* fileName);
[[noreturn]] void stopOnWriteError(const char* fileName);
[[noreturn]] void stopOnCloseError(const char* fileName);
[[noreturn]] void stopOnSeekError();
// Offers Retry/Cancel for a failed write ("Write error in the file ...");
// true for Retry. Keeps the system's last-error value. Without a front end
// that can ask, the answer is Cancel.
bool askWriteRetry(const char* fileName);

}  // namespace vek
