// The Windows module's string table (the STRINGTABLE of veksfx.rc, read by
// LoadStringA) and the English table compiled into every build
// (englishText) hold the same texts under the same ids, so neither can drift
// from the other. The .rc is read with the resource compiler's rules: ""
// stands for a double quote, \n for a line feed, \t for a tab, \\ for a
// backslash; any other escape is refused rather than guessed at.
#include <gtest/gtest.h>

#include <ctype.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "startup/message_texts.h"

namespace {

const char* const resourceScript = VEK_SOURCE_DIR "/apps/sfx-win32/resources/veksfx.rc";

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// One table line: id, an optional comma, a quoted text, an optional
// comment. Returns false with a reason when the line is anything else.
bool parseEntry(const std::string& line, int* id, std::string* text, std::string* error) {
  size_t at = 0;
  if (at >= line.size() || !isdigit(static_cast<unsigned char>(line[at]))) {
    *error = "no id";
    return false;
  }
  *id = 0;
  while (at < line.size() && isdigit(static_cast<unsigned char>(line[at]))) *id = *id * 10 + (line[at++] - '0');
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == ',')) at++;
  if (at >= line.size() || line[at] != '"') {
    *error = "no opening quote";
    return false;
  }
  text->clear();
  for (at++;; at++) {
    if (at >= line.size()) {
      *error = "no closing quote";
      return false;
    }
    char c = line[at];
    if (c == '"') {
      if (at + 1 < line.size() && line[at + 1] == '"') {
        *text += '"';
        at++;
        continue;
      }
      break;
    }
    if (c == '\\') {
      char next = at + 1 < line.size() ? line[at + 1] : '\0';
      switch (next) {
        case 'n': *text += '\n'; break;
        case 't': *text += '\t'; break;
        case '\\': *text += '\\'; break;
        default:
          *error = std::string("escape \\") + next + " (a quote is written \"\")";
          return false;
      }
      at++;
      continue;
    }
    *text += c;
  }
  std::string rest = trim(line.substr(at + 1));
  if (!rest.empty() && rest.compare(0, 2, "//") != 0) {
    *error = "text after the closing quote: " + rest;
    return false;
  }
  return true;
}

// Every entry of the script's STRINGTABLE blocks, by id.
::testing::AssertionResult readStringTable(std::map<int, std::string>* table) {
  std::ifstream file(resourceScript);
  if (!file) return ::testing::AssertionFailure() << "cannot read " << resourceScript;
  enum { outside, header, inside } state = outside;
  int blocks = 0;
  std::string line;
  for (int number = 1; std::getline(file, line); number++) {
    std::string content = trim(line);
    if (content.empty() || content.compare(0, 2, "//") == 0) continue;
    if (state == outside) {
      if (content == "STRINGTABLE") state = header;
    } else if (state == header) {
      if (content != "BEGIN" && content != "{")
        return ::testing::AssertionFailure() << "line " << number << ": expected BEGIN, found " << content;
      state = inside;
      blocks++;
    } else if (content == "END" || content == "}") {
      state = outside;
    } else {
      int id = 0;
      std::string text, error;
      if (!parseEntry(content, &id, &text, &error))
        return ::testing::AssertionFailure() << "line " << number << ": " << error << ": " << content;
      if (!table->emplace(id, text).second)
        return ::testing::AssertionFailure() << "line " << number << ": id " << id << " appears twice";
    }
  }
  if (state != outside) return ::testing::AssertionFailure() << "the last STRINGTABLE has no END";
  if (blocks == 0) return ::testing::AssertionFailure() << "no STRINGTABLE in " << resourceScript;
  return ::testing::AssertionSuccess();
}

TEST(ResourceTexts, StringTableMatchesTheEnglishTableTextForText) {
  std::map<int, std::string> table;
  ASSERT_TRUE(readStringTable(&table));
  int english = 0;
  for (int id = 0; id < 65536; id++) {
    const char* expected = vek::englishText(id);
    auto entry = table.find(id);
    if (expected == nullptr) {
      EXPECT_EQ(entry, table.end()) << "id " << id << " is only in the .rc: " << entry->second;
      continue;
    }
    english++;
    if (entry == table.end()) {
      ADD_FAILURE() << "id " << id << " is missing from the .rc: " << expected;
      continue;
    }
    EXPECT_EQ(entry->second, expected) << "id " << id;
  }
  EXPECT_EQ(static_cast<size_t>(english), table.size());
  // LoadStringA fills a 256-byte buffer: longer texts would be cut.
  for (const auto& [id, text] : table) EXPECT_LE(text.size(), 255u) << "id " << id;
}

}  // namespace
