// Running one extraction through either front end that shares the engine's
// answer logic: the Linux module, whose script sets "Overwrite", or
// vekpack x, whose options stand for the same modes (none: 0, -y: 1, -n: 2).
// Both run without a terminal, with a standard input nobody writes to, so
// a question that waited would show as a time-out.
#pragma once

#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "program_runner.h"

namespace vektest {

enum class FrontEnd { module, vekpack };

// Packs the folder src/pack below the scratch folder: for the module as the
// self-extracting file "setup" with "Overwrite=mode", for vekpack as
// "pack.vek".
inline ProgramResult packForFrontEnd(const ScratchFolder& scratch, FrontEnd frontEnd, int mode) {
  std::vector<std::string> arguments = {"a"};
  if (frontEnd == FrontEnd::module) {
    writeWholeFile(scratch.path("script.txt"), "Overwrite=" + std::to_string(mode) + "\n");
    arguments.insert(arguments.end(), {"--sfx=" + std::string(VEK_SFX_CONSOLE), "-z", "script.txt", "setup"});
  } else {
    arguments.push_back("pack.vek");
  }
  arguments.push_back("src/pack");
  return runProgram(VEK_VEKPACK, arguments, scratch.root().string());
}

// Extracts what packForFrontEnd made into the folder "target".
inline ProgramResult extractWithFrontEnd(const ScratchFolder& scratch, FrontEnd frontEnd, int mode) {
  if (frontEnd == FrontEnd::module) {
    return runProgram(scratch.path("setup"), {}, scratch.path("target"), InputKind::heldOpen, 20000);
  }
  std::vector<std::string> arguments = {"x"};
  if (mode == 1) arguments.push_back("-y");
  if (mode == 2) arguments.push_back("-n");
  arguments.insert(arguments.end(), {"pack.vek", "target"});
  return runProgram(VEK_VEKPACK, arguments, scratch.root().string(), InputKind::heldOpen, 20000);
}

}  // namespace vektest
