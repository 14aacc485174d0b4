// Matching a typed answer against the replace question's letters and words.
#include "replace_answer.h"

#include <stddef.h>

namespace vek {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The answer (blanks around it already excluded: [begin, end)) equals word, ignoring case.
bool sameWord(const char* begin, const char* end, const char* word) {
  for (; begin < end; begin++, word++) {
    if (*word == 0 || lowerAscii(*begin) != *word) return false;
  }
  return *word == 0;
}

struct AnswerWord {
  const char* letter;
  const char* word;
  ReplaceChoice choice;
};

constexpr AnswerWord answerWords[] = {
    {"y", "yes", ReplaceChoice::replace},     {"n", "no", ReplaceChoice::keep},
    {"a", "all", ReplaceChoice::replaceAll},  {"v", "never", ReplaceChoice::keepAll},
    {"r", "rename", ReplaceChoice::rename},   {"c", "cancel", ReplaceChoice::cancel},
};

}  // namespace

ReplaceChoice parseReplaceAnswer(const char* answer) {
  if (answer == nullptr) return ReplaceChoice::invalid;
  const char* begin = answer;
  while (isBlank(*begin)) begin++;
  const char* end = begin;
  while (*end != 0) end++;
  while (end > begin && isBlank(end[-1])) end--;
  for (const AnswerWord& entry : answerWords) {
    if (sameWord(begin, end, entry.letter) || sameWord(begin, end, entry.word)) return entry.choice;
  }
  return ReplaceChoice::invalid;
}

}  // namespace vek
