// Questions on the terminal: the controlling terminal for both the question
// and the answer, so that a redirected standard error cannot hide a question
// the program is waiting on; the echo turned off for passwords; Ctrl+C as
// Cancel.
#include "terminal_input.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "startup/run_state.h"

namespace vek {
namespace {

constexpr int notOpenedYet = -2;
constexpr int cancelCheckMilliseconds = 100;
int terminalFile = notOpenedYet;

// The echo state the signal handler puts back when a second Ctrl+C ends the
// process in the middle of a password question.
termios echoSettings;
volatile sig_atomic_t echoHidden = 0;
volatile sig_atomic_t interruptCount = 0;

// The files removeOnAbruptEnd names, a list that only grows at its head: the
// signal handler sees either the old head or a new node that is complete.
struct AbruptEndFile {
  char path[4096];
  AbruptEndFile* next;
};
AbruptEndFile* volatile abruptEndFiles = nullptr;

int openTerminal() {
  if (terminalFile == notOpenedYet) terminalFile = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return terminalFile;
}

int readSide() {
  int terminal = openTerminal();
  return terminal >= 0 ? terminal : STDIN_FILENO;
}

int writeSide() {
  int terminal = openTerminal();
  return terminal >= 0 ? terminal : STDERR_FILENO;
}

void writeAll(int file, const char* text, size_t length) {
  while (length > 0) {
    ssize_t done = write(file, text, length);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    text += done;
    length -= static_cast<size_t>(done);
  }
}

void onInterrupt(int) {
  interruptCount = interruptCount + 1;
  if (interruptCount == 1) {
    // int32_t stores are single instructions on every target this runs on.
    if (runState.cancelState == cancelNone) runState.cancelState = cancelRequested;
    return;
  }
  // The engine did not stop after the first request: stop now, as an
  // interrupted program does, but leave the terminal usable.
  if (echoHidden != 0) tcsetattr(terminalFile >= 0 ? terminalFile : STDIN_FILENO, TCSANOW, &echoSettings);
  for (AbruptEndFile* file = abruptEndFiles; file != nullptr; file = file->next) unlink(file->path);
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
}

}  // namespace

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool errorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void writeToTerminal(const char* text) {
  // Lines already written must appear before the question.
  fflush(stdout);
  fflush(stderr);
  writeAll(writeSide(), text, strlen(text));
}

bool askOnTerminal(const char* question, char* output, size_t capacity, bool hideInput) {
  if (output == nullptr || capacity == 0) return false;
  output[0] = 0;
  int file = readSide();

  bool restoreEcho = false;
  if (hideInput && tcgetattr(file, &echoSettings) == 0) {
    termios quiet = echoSettings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    echoHidden = 1;
    restoreEcho = tcsetattr(file, TCSANOW, &quiet) == 0;
    if (!restoreEcho) echoHidden = 0;
  }
  writeToTerminal(question);

  size_t length = 0;
  bool answered = true;
  for (;;) {
    // Ctrl+C is the user's Cancel. It may come between this check and the
    // wait below, so the wait is short and the check comes round again.
    if (runState.cancelState != cancelNone) {
      answered = false;
      break;
    }
    pollfd waiting = {file, POLLIN, 0};
    int ready = poll(&waiting, 1, cancelCheckMilliseconds);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    char c;
    ssize_t got = ready > 0 ? read(file, &c, 1) : -1;
    if (got == 1) {
      if (c == '\n') break;
      if (length + 1 < capacity) output[length++] = c;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // The end of input still delivers a last line without its line end.
    answered = got == 0 && length > 0;
    break;
  }
  output[length] = 0;
  while (length > 0 && output[length - 1] == '\r') output[--length] = 0;

  if (restoreEcho) {
    tcsetattr(file, TCSANOW, &echoSettings);
    echoHidden = 0;
    // The user's Enter was not echoed either.
    writeAll(writeSide(), "\n", 1);
  }
  if (!answered) {
    memset(output, 0, capacity);
    return false;
  }
  return true;
}

void cancelOnInterrupt() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question being waited on notices the interrupt at once.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void removeOnAbruptEnd(const char* path) {
  AbruptEndFile* file = new (std::nothrow) AbruptEndFile;
  // A name that does not fit would delete some other file.
  if (file == nullptr || strlen(path) >= sizeof file->path) {
    delete file;
    return;
  }
  memcpy(file->path, path, strlen(path) + 1);
  file->next = abruptEndFiles;
  // The node is complete before the handler can reach it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  abruptEndFiles = file;
}

}  // namespace vek
