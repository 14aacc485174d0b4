// The self-extracting options of `vekpack a`: which module program goes in
// front of the archive, and the language block that may follow it.
//
//   --sfx            the module called linux (module_lookup.h)
//   --sfx --windows  the module called win32, else the one called win64
//   --sfx=MODULE     the module program MODULE, or the module of that name
//                    (linux, win32, win64) when MODULE has no slash and no
//                    file of that name exists
//   --sfx MODULE     the same, when MODULE is a module program (an ELF or
//                    PE program file without an archive inside) or such a
//                    name; any other word after --sfx is the next operand,
//                    so "vekpack a --sfx setup app" rebuilds ./setup even
//                    when an older self-extracting ./setup exists
//   --lang FILE      the language block (it begins with "***messages***")
#pragma once

#include <string>
#include <vector>

#include "cli_arguments.h"

namespace vek::vekpack {

// Reads one of the options above at words[*index]: 1 when it was one (with
// *index on its last word), 0 when it was not, -1 with *error when it is
// wrong (a module name that is found nowhere, for one). Sets
// arguments->sfxModule to the module's path.
int takeSfxOption(const std::vector<std::string>& words, size_t* index, Arguments* arguments, std::string* error);

// After the whole line was read: --windows or --lang without --sfx is an
// error, and a plain --sfx is resolved to the default module. False with
// *error when there is no module to use.
bool finishSfxOptions(Arguments* arguments, std::string* error);

// A program file that can head a self-extracting file: it starts as an ELF
// or a PE program does and holds no archive signature.
bool isModuleProgram(const std::string& path);

}  // namespace vek::vekpack
