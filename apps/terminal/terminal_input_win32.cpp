// Questions on the Windows console: the console itself (CONIN$ and CONOUT$)
// for both the question and the answer, so that redirected standard streams
// cannot hide a question the program is waiting on; the echo turned off for
// passwords through the console mode; Ctrl+C as Cancel through a console
// control handler. Text crosses the console as UTF-16 and is UTF-8 inside
// the program. Without a console the question goes to standard error and
// the answer comes from standard input.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <new>

#include "startup/run_state.h"
#include "terminal_input.h"

namespace vek {
namespace {

constexpr int cancelCheckMilliseconds = 100;
// A UTF-16 unit becomes at most three UTF-8 bytes.
constexpr size_t bytesPerUnit = 3;

HANDLE consoleInput = nullptr;   // nullptr: not opened yet
HANDLE consoleOutput = nullptr;

// The mode the control handler puts back when a second Ctrl+C ends the
// process in the middle of a password question.
DWORD echoSettings = 0;
volatile LONG echoHidden = 0;
volatile LONG interruptCount = 0;

// The files removeOnAbruptEnd names, as UTF-16 paths. The list only grows
// at its head, and a node is complete before it becomes the head, so the
// control handler's thread sees either the old head or a whole new node.
struct AbruptEndFile {
  wchar_t path[MAX_PATH * 4];
  AbruptEndFile* next;
};
AbruptEndFile* volatile abruptEndFiles = nullptr;

HANDLE openConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

HANDLE readSide() {
  if (consoleInput == nullptr) consoleInput = openConsole(L"CONIN$");
  return consoleInput != INVALID_HANDLE_VALUE ? consoleInput : GetStdHandle(STD_INPUT_HANDLE);
}

HANDLE writeSide() {
  if (consoleOutput == nullptr) consoleOutput = openConsole(L"CONOUT$");
  return consoleOutput;
}

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Writes UTF-8 text to the console in pieces that end on whole characters.
void writeConsoleText(HANDLE console, const char* text, size_t length) {
  constexpr size_t pieceBytes = 512;
  wchar_t wide[pieceBytes];
  while (length > 0) {
    size_t piece = length < pieceBytes ? length : pieceBytes;
    // Never cut a character: back off over continuation bytes.
    while (piece < length && piece > 0 && (static_cast<unsigned char>(text[piece]) & 0xC0) == 0x80) piece--;
    if (piece == 0) piece = length < pieceBytes ? length : pieceBytes;
    int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(piece), wide, static_cast<int>(pieceBytes));
    DWORD written;
    if (units <= 0 || !WriteConsoleW(console, wide, static_cast<DWORD>(units), &written, nullptr)) return;
    text += piece;
    length -= piece;
  }
}

void writeText(const char* text) {
  HANDLE console = writeSide();
  if (isConsole(console)) {
    writeConsoleText(console, text, strlen(text));
    return;
  }
  fputs(text, stderr);
  fflush(stderr);
}

// Ctrl+C ends a console read at once, but the control handler runs on a
// thread of its own and may mark the cancel a moment later; waiting for it
// lets the caller tell a cancel from a failure.
void awaitInterruptHandler() {
  for (int wait = 0; wait < 10 && runState.cancelState == cancelNone; wait++) Sleep(cancelCheckMilliseconds / 10);
}

// One line typed at the console, as UTF-8 without its line end. Returns
// false when Ctrl+C interrupted it or the console failed; *ended is set for
// Ctrl+Z, the console's end of input.
bool readConsoleLine(HANDLE console, char* output, size_t capacity, bool* ended) {
  size_t length = 0;
  bool first = true;
  for (;;) {
    if (runState.cancelState != cancelNone) return false;
    // The console is signalled for every input event, not only for a whole
    // line, so the read that follows may still wait for Enter; Ctrl+C
    // during it ends the read with nothing.
    if (WaitForSingleObject(console, cancelCheckMilliseconds) == WAIT_TIMEOUT) continue;
    wchar_t wide[256];
    DWORD got = 0;
    if (!ReadConsoleW(console, wide, sizeof wide / sizeof wide[0], &got, nullptr) || got == 0) {
      awaitInterruptHandler();
      return false;
    }
    if (first && wide[0] == 0x1A) {
      *ended = true;
      return false;
    }
    first = false;
    DWORD end = 0;
    bool lineEnd = false;
    while (end < got && !lineEnd) {
      if (wide[end] == L'\n') lineEnd = true;
      else end++;
    }
    char bytes[sizeof wide / sizeof wide[0] * bytesPerUnit];
    int count = end == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(end), bytes, sizeof bytes, nullptr, nullptr);
    for (int i = 0; i < count; i++) {
      if (length + 1 < capacity) output[length++] = bytes[i];
    }
    SecureZeroMemory(wide, sizeof wide);
    SecureZeroMemory(bytes, sizeof bytes);
    if (lineEnd) break;
  }
  output[length] = 0;
  return true;
}

// One line from a redirected standard input, byte by byte so that nothing
// after the line is consumed.
bool readPlainLine(HANDLE input, char* output, size_t capacity) {
  size_t length = 0;
  for (;;) {
    if (runState.cancelState != cancelNone) return false;
    char c;
    DWORD got = 0;
    if (!ReadFile(input, &c, 1, &got, nullptr) || got == 0) {
      // The end of input still delivers a last line without its line end.
      output[length] = 0;
      return length > 0;
    }
    if (c == '\n') break;
    if (length + 1 < capacity) output[length++] = c;
  }
  output[length] = 0;
  return true;
}

BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (InterlockedIncrement(&interruptCount) == 1) {
    if (runState.cancelState == cancelNone) runState.cancelState = cancelRequested;
    return TRUE;
  }
  // The engine did not stop after the first request: let the system end the
  // process, as an interrupted program ends, but leave the console usable.
  if (echoHidden != 0 && consoleInput != nullptr && consoleInput != INVALID_HANDLE_VALUE) {
    SetConsoleMode(consoleInput, echoSettings);
  }
  // Windows refuses to delete a file that is still open, so the one being
  // written at this moment survives; those already closed (finished
  // volumes not yet renamed into place) go.
  for (AbruptEndFile* file = abruptEndFiles; file != nullptr; file = file->next) DeleteFileW(file->path);
  return FALSE;
}

}  // namespace

bool inputIsTerminal() { return isConsole(GetStdHandle(STD_INPUT_HANDLE)); }

bool errorIsTerminal() { return isConsole(GetStdHandle(STD_ERROR_HANDLE)); }

void writeToTerminal(const char* text) {
  // Lines already written must appear before the question.
  fflush(stdout);
  fflush(stderr);
  writeText(text);
}

bool askOnTerminal(const char* question, char* output, size_t capacity, bool hideInput) {
  if (output == nullptr || capacity == 0) return false;
  output[0] = 0;
  HANDLE input = readSide();
  const bool console = isConsole(input);

  bool restoreEcho = false;
  if (console && hideInput && GetConsoleMode(input, &echoSettings)) {
    echoHidden = 1;
    restoreEcho = SetConsoleMode(input, echoSettings & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    if (!restoreEcho) echoHidden = 0;
  }
  writeToTerminal(question);

  bool ended = false;
  bool answered = console ? readConsoleLine(input, output, capacity, &ended) : readPlainLine(input, output, capacity);
  size_t length = strlen(output);
  while (length > 0 && output[length - 1] == '\r') output[--length] = 0;

  if (restoreEcho) {
    SetConsoleMode(input, echoSettings);
    echoHidden = 0;
    // The user's Enter was not echoed either.
    writeText("\n");
  }
  if (!answered) {
    SecureZeroMemory(output, capacity);
    return false;
  }
  return true;
}

void cancelOnInterrupt() { SetConsoleCtrlHandler(onControl, TRUE); }

void removeOnAbruptEnd(const char* path) {
  AbruptEndFile* file = new (std::nothrow) AbruptEndFile;
  if (file == nullptr) return;
  // A name that does not fit would delete some other file.
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, file->path,
                          static_cast<int>(sizeof file->path / sizeof file->path[0])) == 0) {
    delete file;
    return;
  }
  file->next = abruptEndFiles;
  MemoryBarrier();
  abruptEndFiles = file;
}

}  // namespace vek
