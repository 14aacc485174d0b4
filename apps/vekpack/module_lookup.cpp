// Finding a self-extracting module by name, beside vekpack, in the installed
// data folder, then in vekpack's own build tree.
#include "module_lookup.h"
#include "system_path.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vek::vekpack {
namespace {

namespace fs = std::filesystem;

// What the build tree holds, from the build files; empty where unknown.
#ifndef VEK_BUILD_PROGRAM_DIR
#define VEK_BUILD_PROGRAM_DIR ""
#endif
#ifndef VEK_BUILD_LINUX_MODULE
// An empty built file means no build-tree place for that module.
#define VEK_BUILD_LINUX_MODULE ""
#endif
#ifndef VEK_BUILD_WIN32_MODULE
#define VEK_BUILD_WIN32_MODULE ""
#endif
#ifndef VEK_BUILD_WIN64_MODULE
#define VEK_BUILD_WIN64_MODULE ""
#endif

struct KnownModule {
  const char* name;
  const char* installedFile;
  const char* builtFile;
};

constexpr KnownModule knownModules[] = {
    {"linux", "veksfx", VEK_BUILD_LINUX_MODULE},
    {"win32", "veksfx-win32.exe", VEK_BUILD_WIN32_MODULE},
    {"win64", "veksfx-win64.exe", VEK_BUILD_WIN64_MODULE},
};

// Names match exactly; an unknown name gives nullptr.
const KnownModule* knownModule(const std::string& name) {
  for (const KnownModule& module : knownModules) {
    if (name == module.name) return &module;
  }
  return nullptr;
}

// True when vekpack runs from the folder it was built in.
bool runsFromBuildTree(const fs::path& programFolder) {
  const fs::path buildFolder = VEK_BUILD_PROGRAM_DIR;
  // An unknown program folder or build folder never matches.
  if (buildFolder.empty() || programFolder.empty()) return false;
  std::error_code failure;
  // Compares the folders on disk, so two spellings of one folder match; any error counts as no
  // match.
  return fs::equivalent(programFolder, buildFolder, failure);
}

}  // namespace

bool isModuleName(const std::string& word) { return knownModule(word) != nullptr; }

std::string installedModuleFile(const std::string& name) {
  const KnownModule* module = knownModule(name);
  return module ? module->installedFile : "";
}

fs::path runningProgramPath() {
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, sizeof buffer / sizeof buffer[0]);
  // A length equal to the buffer size means the path was cut, so it is treated as unknown.
  if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return {};
  return fs::path(std::wstring(buffer, length));
#else
  std::error_code failure;
  fs::path path = fs::read_symlink("/proc/self/exe", failure);
  return failure ? fs::path() : path;
#endif
}

std::vector<fs::path> moduleSearchPlaces(const std::string& name, const fs::path& programPath) {
  std::vector<fs::path> places;
  const KnownModule* module = knownModule(name);
  if (module == nullptr) return places;
  // For /usr/bin/vekpack and "linux" this gives /usr/bin/veksfx, then /usr/share/vekpack/veksfx
  // once lexically_normal drops bin/...
  const fs::path folder = programPath.parent_path();
  if (!folder.empty()) {
    places.push_back(folder / module->installedFile);
    places.push_back((folder / ".." / "share" / "vekpack" / module->installedFile).lexically_normal());
  }
  // An empty folder makes runsFromBuildTree false, so an unknown program path adds no build-tree
  // place.
  if (*module->builtFile != '\0' && runsFromBuildTree(folder)) places.push_back(module->builtFile);
  return places;
}

bool findModule(const std::vector<std::string>& names, std::string* path, std::string* error) {
  const fs::path program = runningProgramPath();
  std::string looked;
  for (const std::string& name : names) {
    // Every place of the first name is tried before the next name; the first regular file found
    // wins.
    for (const fs::path& place : moduleSearchPlaces(name, program)) {
      std::error_code failure;
      // An error while checking counts as not found.
      if (fs::is_regular_file(place, failure)) {
        *path = pathText(place);
        return true;
      }
      looked += "\n  " + pathText(place);
    }
  }
  std::string wanted;
  // Joins the names, e.g. win32 and win64 become "win32 or win64".
  for (const std::string& name : names) wanted += (wanted.empty() ? "" : " or ") + name;
  // Nothing was looked at when every name is unknown, or when the program path is unknown and no
  // build-tree place applies.
  if (looked.empty()) {
    *error = "no module " + wanted + " was found: vekpack cannot tell where it runs from; give the module's path with --sfx=PATH";
  } else {
    *error = "no module " + wanted + " was found (give the module's path with --sfx=PATH); looked for" + looked;
  }
  return false;
}

}  // namespace vek::vekpack
