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
[[noreturn]] void fatalExit(int32_t code);

// Message lines. Formats are printf-style; lines are cut to 1023 characters.
void writeLine(const char* format, ...);
// Null format: only counts an error. Empty format: does nothing.
void writeErrorLine(const char* format, ...);
// The path of every engine error message: silent while a cancel is pending or
// when the format is empty; keeps the system's last-error value intact.
// The archive name is accepted for every message but not shown.
void reportError(const char* archiveName, const char* format, ...);

[[noreturn]] void reportOutOfMemory();
void reportOpenError(const char* fileName);
void reportCreateError(const char* fileName);
[[noreturn]] void stopOnReadError(const char* fileName);
[[noreturn]] void stopOnWriteError(const char* fileName);
[[noreturn]] void stopOnCloseError(const char* fileName);
[[noreturn]] void stopOnSeekError();
// Offers Retry/Cancel for a failed write; true for Retry.
bool askWriteRetry(const char* fileName);

}  // namespace vek
