// Choosing the module of a self-extracting file for `vekpack a`.
#include "sfx_module.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "pack/block_writer.h"
#include "platform/platform.h"
#include "system_path.h"

namespace vek::vekpack {
namespace {

namespace fs = std::filesystem;

// Modules are far smaller; this bounds what is read to look at a file.
constexpr std::uintmax_t largestModule = 64u << 20;

bool startsLikeProgram(const std::vector<char>& bytes) {
  static const char elf[] = {0x7F, 'E', 'L', 'F'};
  if (bytes.size() >= 4 && std::equal(elf, elf + 4, bytes.begin())) return true;
  return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

std::string vekpackProgram() {
  char path[4096];
  if (!platform::moduleFilePath(path, sizeof path)) return "";
  return path;
}

}  // namespace

bool isModuleProgram(const std::string& path) {
  std::error_code failure;
  if (!fs::is_regular_file(systemPath(path), failure)) return false;
  std::uintmax_t size = fs::file_size(systemPath(path), failure);
  if (failure || size > largestModule) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!startsLikeProgram(bytes)) return false;
  const char* signature = reinterpret_cast<const char*>(pack::archiveSignature);
  return std::search(bytes.begin(), bytes.end(), signature, signature + sizeof pack::archiveSignature) ==
         bytes.end();
}

std::vector<std::string> defaultModuleCandidates(const std::string& vekpackPath, bool windows) {
  fs::path folder = systemPath(vekpackPath).parent_path();
  // vekpack is built as BUILD/apps/vekpack/vekpack.
  fs::path appsFolder = folder.parent_path();
  fs::path buildsFolder = appsFolder.parent_path().parent_path();
  std::vector<std::string> candidates;
  if (windows) {
    candidates.push_back((folder / "veksfx.exe").string());
    candidates.push_back((buildsFolder / "mingw-i686" / "apps" / "sfx-win32" / "veksfx.exe").string());
    candidates.push_back((buildsFolder / "mingw-x86_64" / "apps" / "sfx-win32" / "veksfx.exe").string());
  } else {
    candidates.push_back((folder / "veksfx").string());
    candidates.push_back((appsFolder / "sfx-console" / "veksfx").string());
  }
  return candidates;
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
    arguments->languageFile = words[++*index];
    return 1;
  }
  if (word.rfind("--sfx=", 0) == 0) {
    arguments->sfxModule = word.substr(6);
    if (arguments->sfxModule.empty()) {
      *error = "the module after --sfx= is empty";
      return -1;
    }
    arguments->sfxRequested = true;
    return 1;
  }
  if (word != "--sfx") return 0;
  arguments->sfxRequested = true;
  if (*index + 1 < words.size() && isModuleProgram(words[*index + 1])) arguments->sfxModule = words[++*index];
  return 1;
}

bool finishSfxOptions(Arguments* arguments, std::string* error) {
  if (!arguments->sfxRequested) {
    if (arguments->windowsModule || !arguments->languageFile.empty()) {
      *error = std::string(arguments->windowsModule ? "--windows" : "--lang") + " belongs to a self-extracting file: add --sfx";
      return false;
    }
    return true;
  }
  if (!arguments->sfxModule.empty()) return true;
  std::vector<std::string> candidates = defaultModuleCandidates(vekpackProgram(), arguments->windowsModule);
  for (const std::string& candidate : candidates) {
    std::error_code failure;
    if (fs::is_regular_file(systemPath(candidate), failure)) {
      arguments->sfxModule = candidate;
      return true;
    }
  }
  *error = std::string("no ") + (arguments->windowsModule ? "Windows" : "Linux") +
           " module was found (looked for " + candidates.front() + " and in the build folders); name it with --sfx=MODULE";
  return false;
}

}  // namespace vek::vekpack
