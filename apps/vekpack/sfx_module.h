// The self-extracting options of `vekpack a`: which module program goes in
// front of the archive, and the language block that may follow it.
//
//   --sfx            the module built alongside vekpack: the Linux veksfx
//   --sfx --windows  the Windows veksfx.exe of the mingw build folders
//   --sfx=MODULE     the module program MODULE
//   --sfx MODULE     the same, when MODULE is a module program (an ELF or
//                    PE program file without an archive inside); any other
//                    word after --sfx is the next operand, so
//                    "vekpack a --sfx setup app" rebuilds ./setup even
//                    when an older self-extracting ./setup exists
//   --lang FILE      the language block (it begins with "***messages***")
#pragma once

#include <string>
#include <vector>

#include "cli_arguments.h"

namespace vek::vekpack {

// Reads one of the options above at words[*index]: 1 when it was one (with
// *index on its last word), 0 when it was not, -1 with *error when it is
// wrong. Sets arguments->sfxModule to the module's path.
int takeSfxOption(const std::vector<std::string>& words, size_t* index, Arguments* arguments, std::string* error);

// After the whole line was read: --windows or --lang without --sfx is an
// error, and a plain --sfx is resolved to the default module. False with
// *error when there is no module to use.
bool finishSfxOptions(Arguments* arguments, std::string* error);

// A program file that can head a self-extracting file: it starts as an ELF
// or a PE program does and holds no archive signature.
bool isModuleProgram(const std::string& path);

// Where the default module is looked for, in order: beside vekpack, then the
// build tree's module folder (apps/sfx-console for Linux; for Windows the
// mingw-i686 and then the mingw-x86_64 build folders beside vekpack's own
// build folder).
std::vector<std::string> defaultModuleCandidates(const std::string& vekpackPath, bool windows);

}  // namespace vek::vekpack
