// Reading the names of a list file.
#include "list_file.h"

#include <fstream>
#include <iterator>

namespace vek::vekpack {
namespace {

// A line counts as blank when it holds only spaces, tabs and CRs; an empty line is blank too.
bool isBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

bool appendWordOrList(const std::string& word, std::vector<std::string>* names, std::string* error) {
  if (!isListFileWord(word)) {
    names->push_back(word);
    return true;
  }
  // The word has at least two characters, so the path is never empty: "@names.txt" reads the file
  // names.txt.
  const std::string path = word.substr(1);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "the list file " + path + " cannot be read";
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "the list file " + path + " cannot be read";
    return false;
  }
  // A UTF-8 byte-order mark is dropped; a text shorter than three bytes simply fails the
  // comparison.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!isBlank(line)) names->push_back(line);
    // Steps past the newline; the last piece has no newline, so end equals the size and the loop
    // stops, and a trailing newline adds no empty name.
    start = end + 1;
  }
  return true;
}

}  // namespace vek::vekpack
