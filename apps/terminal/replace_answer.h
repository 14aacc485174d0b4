// The answers a user can type at the terminal's replace question.
#pragma once

namespace vek {

enum class ReplaceChoice {
  invalid,     // not an answer: ask again
  replace,     // "y", "yes"
  keep,        // "n", "no"
  replaceAll,  // "a", "all": replace this and every later file without asking
  keepAll,     // "v", "never": keep this and every later file without asking
  rename,      // "r", "rename"
  cancel,      // "c", "cancel"
};

// Reads an answer: the letter or the whole word, in either case, with
// blanks around it ignored. Anything else, the empty answer included, is
// invalid, so that a stray Enter never replaces a file.
ReplaceChoice parseReplaceAnswer(const char* answer);

}  // namespace vek
