// Choosing the module of a self-extracting file for `vekpack a`.
#include "sfx_module.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "module_lookup.h"
#include "pack/block_writer.h"
#include "platform/platform.h"
#include "system_path.h"

namespace vek::vekpack {
namespace {

namespace fs = std::filesystem;

// Modules are far smaller; this bounds what is read to look at a file.
constexpr std::uintmax_t largestModule = 64u << 20;

// True for an ELF header (0x7F then "ELF" in the first four bytes) or a PE/DOS header ("MZ" in the
// first two); anything shorter than two bytes is never a program.
bool startsLikeProgram(const std::vector<char>& bytes) {
  static const char elf[] = {0x7F, 'E', 'L', 'F'};
  if (bytes.size() >= 4 && std::equal(elf, elf + 4, bytes.begin())) return true;
  return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

// A --sfx value that is a module name and not a path: no slash, and no file
// of that name here.
bool namesModule(const std::string& value) {
  std::error_code failure;
  // With the error_code overload, a path whose existence cannot be checked reads as absent, so the
  // value is then treated as a module name.
  return isModuleName(value) && value.find_first_of("/\\") == std::string::npos && !fs::exists(value, failure);
}

}  // namespace

bool isModuleProgram(const std::string& path) {
  std::error_code failure;
  // A missing or non-regular path is rejected before any size check or read.
  if (!fs::is_regular_file(systemPath(path), failure)) return false;
  std::uintmax_t size = fs::file_size(systemPath(path), failure);
  // Files above the bound are rejected unread, which caps the whole-file read below at 64 MiB.
  if (failure || size > largestModule) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!startsLikeProgram(bytes)) return false;
  // Finding the archive signature anywhere means the file already carries an archive, so an
  // earlier self-extracting output is never taken as a module.
  const char* signature = reinterpret_cast<const char*>(pack::archiveSignature);
  return std::search(bytes.begin(), bytes.end(), signature, signature + sizeof pack::archiveSignature) ==
         bytes.end();
}

int takeSfxOption(const std::vector<std::string>& words, size_t* index, Arguments* arguments, std::string* error) {
  const std::string& word = words[*index];
  if (word == "--windows") {
    arguments->windowsModule = true;
    return 1;
  }
  if (word == "--lang") {
    if (*index + 1 >= words.size()) {
      *error = "the option --lang needs a value";
      return -1;
    }
    // The value word is consumed, leaving *index on it as the return contract requires.
    arguments->languageFile = words[++*index];
    return 1;
  }
  if (word.rfind("--sfx=", 0) == 0) {
    const std::string value = word.substr(6);
    if (value.empty()) {
      *error = "the module after --sfx= is empty";
      return -1;
    }
    arguments->sfxRequested = true;
    // A value that is not a bare module name is kept as a path without being checked here.
    if (!namesModule(value)) {
      arguments->sfxModule = value;
      return 1;
    }
    return findModule({value}, &arguments->sfxModule, error) ? 1 : -1;
  }
  if (word != "--sfx") return 0;
  arguments->sfxRequested = true;
  // A trailing --sfx leaves sfxModule empty for finishSfxOptions to fill with the default.
  if (*index + 1 >= words.size()) return 1;
  const std::string& next = words[*index + 1];
  if (isModuleProgram(next)) {
    arguments->sfxModule = words[++*index];
    return 1;
  }
  // Only a module program or a bare module name is consumed; any other next word stays for the
  // caller as an operand.
  if (!namesModule(next)) return 1;
  ++*index;
  return findModule({next}, &arguments->sfxModule, error) ? 1 : -1;
}

bool finishSfxOptions(Arguments* arguments, std::string* error) {
  if (!arguments->sfxRequested) {
    if (arguments->windowsModule || !arguments->languageFile.empty()) {
      *error = std::string(arguments->windowsModule ? "--windows" : "--lang") + " belongs to a self-extracting file: add --sfx";
      return false;
    }
    return true;
  }
  // A module already set by takeSfxOption wins over the defaults.
  if (!arguments->sfxModule.empty()) return true;
  // The shipped Windows module first, then the one the wine tests run.
  const std::vector<std::string> names =
      arguments->windowsModule ? std::vector<std::string>{"win32", "win64"} : std::vector<std::string>{"linux"};
  return findModule(names, &arguments->sfxModule, error);
}

}  // namespace vek::vekpack
