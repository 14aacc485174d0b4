// List files: "@FILE" in place of names on the command line reads the names
// (paths for a, masks for x, t and l) from FILE, one a line. The file is
// UTF-8 (a byte-order mark in front is skipped); lines may end in CR LF;
// blank lines are skipped; everything else on a line, spaces included,
// is the name.
#pragma once

#include <string>
#include <vector>

namespace vek::vekpack {

// Whether a command-line word names a list file.
inline bool isListFileWord(const std::string& word) { return word.size() > 1 && word[0] == '@'; }

// Appends the word itself, or the names of the list file it names, to
// names. False with a message when the list file cannot be read.
bool appendWordOrList(const std::string& word, std::vector<std::string>* names, std::string* error);

}  // namespace vek::vekpack
