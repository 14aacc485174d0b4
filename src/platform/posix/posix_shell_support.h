// Helpers shared by the POSIX files of the shell services: the XDG base
// folders and the Windows rules for cutting a parameter text into
// arguments (the module's parameters and the script's commands are written
// for a Windows command line, and the module rebuilds its own argv that way).
//
// Private to src/platform/posix/; nothing outside it includes this header.
#pragma once

#include <stddef.h>

namespace vek {
namespace platform {
namespace posix {

// The XDG base folder named by variable when it holds an absolute path,
// else the home folder joined with homeRelative (".local/share",
// ".config"). False when there is no home folder or the path does not fit.
bool xdgBaseFolder(const char* variable, const char* homeRelative, char* output, size_t capacity);

// The home folder: $HOME when it is absolute, else the password database's.
bool homeFolder(char* output, size_t capacity);

// Arguments cut from one text by the Windows command-line rules: blanks
// separate arguments outside double quotes; 2n backslashes before a quote
// give n backslashes and the quote opens or closes a quoted stretch, 2n+1
// give n and a literal quote; "" inside a quoted stretch is a literal quote;
// other backslashes are literal.
struct ArgumentList {
  char** items;   // count pointers and a null
  size_t count;
  char* storage;  // the arguments' characters
};
// False when memory runs out (the list is then empty).
// Writes every byte, retrying after interruptions; false on any failure.
bool writeAll(int file, const char* data, size_t size);

bool splitWindowsArguments(const char* text, ArgumentList* list);
void freeArguments(ArgumentList* list);

}  // namespace posix
}  // namespace platform
}  // namespace vek
