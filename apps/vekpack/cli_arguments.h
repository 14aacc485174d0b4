// The vekpack command line: a command letter, options and operands.
//
// Options may stand anywhere after the command; "--" ends them, so that a
// name beginning with '-' can follow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compression_options.h"

namespace vek::vekpack {

enum class Command { add, extract, test, list, comment, help, version };

struct Arguments {
  Command command = Command::help;
  std::string archive;
  std::vector<std::string> paths;   // a: what to add; x: at most one, the destination
  std::optional<std::string> password;
  std::string commentFile;          // a -z
  std::string sfxModule;            // a --sfx: the module's path (sfx_module.h)
  bool sfxRequested = false;        // a --sfx, with or without a module
  bool windowsModule = false;       // a --windows: the default module is the Windows one
  std::string languageFile;         // a --lang
  std::string baseFolder;           // a -C
  CompressionSettings compression;  // a -m0..-m5, -s, --comment-utf16
  bool replaceAll = false;          // x -y
  bool keepAll = false;             // x -n
};

// False with a message for the user when the line makes no sense.
bool parseArguments(const std::vector<std::string>& words, Arguments* arguments, std::string* error);

}  // namespace vek::vekpack
