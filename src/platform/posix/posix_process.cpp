// Process and environment on POSIX: the Windows-style command line rebuilt
// from argv, the program's own path, environment variables, the exit, and a
// monotonic millisecond clock.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

char* builtCommandLine = nullptr;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool needsQuotes(const char* argument) {
  if (argument[0] == '\0') return true;
  for (const char* p = argument; *p != '\0'; p++) {
    if (isBlank(*p)) return true;
  }
  return false;
}

// Appends one argument, or measures it when output is null. Quotes inside an
// argument are escaped as the Windows command-line rules read them back
// (backslashes before a quote doubled, the quote written as \"), so the
// parameters passed on to another program keep their boundaries.
size_t appendArgument(char* output, const char* argument, bool isProgramName) {
  const bool escapeQuotes = !isProgramName;
  size_t length = 0;
  auto put = [&](char c) {
    if (output != nullptr) output[length] = c;
    length++;
  };
  // The program name is always quoted: a Linux path holds slashes, which the
  // Windows-style reading of the command line would take for switches.
  bool quoted = isProgramName || needsQuotes(argument);
  if (quoted) put('"');
  size_t backslashes = 0;
  for (const char* p = argument; *p != '\0'; p++) {
    if (*p == '\\') {
      backslashes++;
    } else {
      if (*p == '"' && escapeQuotes) {
        for (size_t i = 0; i < backslashes + 1; i++) put('\\');
      }
      backslashes = 0;
    }
    put(*p);
  }
  if (quoted) {
    // Backslashes before the closing quote would escape it.
    if (escapeQuotes) {
      for (size_t i = 0; i < backslashes; i++) put('\\');
    }
    put('"');
  }
  return length;
}

}  // namespace

const char* commandLine() { return builtCommandLine != nullptr ? builtCommandLine : ""; }

void setArguments(int argc, char** argv) {
  // The program name is quoted but never escaped: like a Windows path, it is
  // read up to the next quote.
  size_t total = 1;
  for (int i = 0; i < argc; i++) total += appendArgument(nullptr, argv[i], i == 0) + 1;
  char* text = static_cast<char*>(allocate(total));
  if (text == nullptr) return;
  size_t length = 0;
  for (int i = 0; i < argc; i++) {
    if (i > 0) text[length++] = ' ';
    length += appendArgument(text + length, argv[i], i == 0);
  }
  text[length] = '\0';
  release(builtCommandLine);
  builtCommandLine = text;
}

bool moduleFilePath(char* output, size_t capacity) {
  if (capacity == 0) return false;
  ssize_t length = readlink("/proc/self/exe", output, capacity);
  if (length < 0) {
    output[0] = '\0';
    posix::recordLastErrno();
    return false;
  }
  if (static_cast<size_t>(length) >= capacity) {
    output[0] = '\0';
    return false;
  }
  output[length] = '\0';
  return true;
}

bool getEnvironment(const char* name, char* output, size_t capacity) {
  if (capacity == 0) return false;
  output[0] = '\0';
  const char* value = getenv(name);
  if (value == nullptr) return false;
  size_t length = strlen(value);
  if (length >= capacity) return false;
  memcpy(output, value, length + 1);
  return true;
}

bool setEnvironment(const char* name, const char* value) {
  int result = value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  if (result != 0) posix::recordLastErrno();
  return result == 0;
}

void exitProcess(uint32_t code) {
  fflush(stdout);
  fflush(stderr);
  _exit(static_cast<int>(code));
}

uint32_t tickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(milliseconds);
}

}  // namespace platform
}  // namespace vek
