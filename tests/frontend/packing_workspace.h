// A scratch folder for the vekpack tests of selection, JSON listing and
// reproducible archives: writes source files, runs vekpack inside the
// folder, and reads back what a user would look at (files on disk, listed
// names).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "program_runner.h"

namespace vektest {

class PackingWorkspace {
 public:
  std::string at(const std::string& relative) const { return scratch_.path(relative); }

  void write(const std::string& relative, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
    writeWholeFile(at(relative), content);
  }
  std::string read(const std::string& relative) const { return readWholeFile(at(relative)); }

  ProgramResult vekpack(const std::vector<std::string>& arguments) const {
    return runProgram(VEK_VEKPACK, arguments, scratch_.root().string());
  }

  // The regular files below a folder, as paths relative to it with '/'.
  std::set<std::string> filesBelow(const std::string& relative) const {
    std::set<std::string> files;
    const std::filesystem::path folder = at(relative);
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), folder).generic_string());
    }
    return files;
  }

 private:
  ScratchFolder scratch_;
};

// The names of the files (not folders) in the table vekpack l prints.
inline std::set<std::string> listedFiles(const std::string& listing) {
  static const std::regex line(R"(^\s*\d+\s+\d+\s+\S+ \S+\s+([D.][R.][H.][S.][A.])\s+\S+\s+\S+\s+(.*)$)");
  std::set<std::string> names;
  std::istringstream lines(listing);
  std::string text;
  std::smatch match;
  while (std::getline(lines, text)) {
    if (std::regex_match(text, match, line) && match[1].str()[0] != 'D') names.insert(match[2].str());
  }
  return names;
}

// Sets an environment variable for the programs the test starts, and puts
// the old value back when it ends.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const std::string& value) : ScopedEnvironment(name) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  // Unsets the variable.
  explicit ScopedEnvironment(const std::string& name) : name_(name) {
    const char* old = getenv(name.c_str());
    if (old != nullptr) old_ = old;
    hadValue_ = old != nullptr;
    unsetenv(name.c_str());
  }
  ~ScopedEnvironment() {
    if (hadValue_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool hadValue_ = false;
};

}  // namespace vektest
