// Finding a self-extracting module by its name: "linux" (the console module
// veksfx), "win32" (the shipped i686 GUI module) or "win64" (the x86_64 GUI
// module). A name is looked for, in order:
//
//   1. beside the running vekpack (a Windows user drops the modules next to
//      vekpack.exe);
//   2. in <vekpack's folder>/../share/vekpack, where `cmake --install` and
//      the .deb put them;
//   3. in the build tree, but only when vekpack runs from the build folder it
//      was built in, so an installed copy never reaches into a developer's
//      tree.
//
// The first two places hold the installed file names (veksfx,
// veksfx-win32.exe, veksfx-win64.exe); the build tree has each module under
// the name its own build gives it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vek::vekpack {

// True for "linux", "win32" and "win64".
bool isModuleName(const std::string& word);

// The file name a module has beside vekpack and in the installed data folder.
std::string installedModuleFile(const std::string& name);

// The running program's own path; empty when the system does not say.
std::filesystem::path runningProgramPath();

// Every place the module called name is looked for by a vekpack at
// programPath, in search order.
std::vector<std::filesystem::path> moduleSearchPlaces(const std::string& name,
                                                      const std::filesystem::path& programPath);

// Looks for the modules called names, each through its search places, and
// takes the first file found: true with *path, false with *error naming
// every place looked in.
bool findModule(const std::vector<std::string>& names, std::string* path, std::string* error);

}  // namespace vek::vekpack
