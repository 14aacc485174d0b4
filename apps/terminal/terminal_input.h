// The terminal as a place to ask questions: where a question is written and
// its answer read, reading one line with or without echo, and Ctrl+C as the
// user's Cancel.
#pragma once

#include <stddef.h>

namespace vek {

// Standard input and standard error, each either a terminal or not.
bool inputIsTerminal();
bool errorIsTerminal();

// Writes text to the terminal: the controlling terminal (/dev/tty) when it
// can be opened, else standard error.
void writeToTerminal(const char* text);

// Writes the question and reads one answer line from the controlling
// terminal (standard input when there is none) without its line end; the
// rest of a line longer than the buffer is dropped. hideInput turns the echo
// off before the question appears, so that nothing typed after it is shown.
// False at the end of input, on failure and when Ctrl+C interrupted the
// reading; the output is empty then.
bool askOnTerminal(const char* question, char* output, size_t capacity, bool hideInput);

// From now on Ctrl+C (SIGINT) requests a cancel: runState.cancelState
// becomes 1 and the engine ends the run at its next check. A second Ctrl+C
// while the first is pending ends the process at once, the terminal's echo
// restored.
void cancelOnInterrupt();

// A file to delete should a second Ctrl+C end the process at once: an
// unfinished file the program writes under a temporary name (the first
// Ctrl+C lets the program remove it itself). Register the name before the
// file is created. A name that no longer exists then (renamed into place,
// or removed) is simply not found. Windows keeps a file that is still open
// from being deleted, so there the one being written survives.
void removeOnAbruptEnd(const char* path);

}  // namespace vek
