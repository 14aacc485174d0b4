// The vekpack program: reads the command line, installs the terminal's
// UiPrompts (the same ones the Linux module uses) and runs one command.
// main only calls it, so that a test can run the whole program inside a
// child process of its own, with the engine's test seams in place.
//
// A password given on the command line is wiped from the process's own copy
// of its arguments once read: the process list shows the arguments as they
// are in memory, so it no longer shows the password after that moment.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli_arguments.h"
#include "commands.h"
#include "common/text.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "extract/charset.h"
#include "password_entry.h"
#include "platform/platform.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"
#include "terminal_input.h"
#include "terminal_prompts.h"

namespace {

// Every copy of the command line that may hold a password.
void wipePasswordWords(int argc, char** argv, std::vector<std::string>* words) {
  for (int i = 1; i < argc; i++) {
    const size_t offset = vek::vekpack::passwordOffset(argv[i]);
    if (offset > 0) vek::vekpack::wipeText(argv[i] + offset, strlen(argv[i] + offset));
  }
  for (std::string& word : *words) {
    if (vek::vekpack::passwordOffset(word.c_str()) > 0) vek::vekpack::wipeText(&word[0], word.size());
  }
}

}  // namespace

namespace vek::vekpack {

int runVekpack(int argc, char** argv) {
  platform::setArguments(argc, argv);
  std::vector<std::string> words(argv + 1, argv + argc);
  Arguments arguments;
  std::string error;
  const bool parsed = parseArguments(words, &arguments, &error);
  wipePasswordWords(argc, argv, &words);
  if (!parsed) {
    fprintf(stderr, "vekpack: %s\n", error.c_str());
    return codeFatal;
  }
  if (arguments.command == Command::help) {
    fputs(usageText(), stdout);
    return codeSuccess;
  }
  if (arguments.command == Command::version) {
    fputs(versionText(), stdout);
    return codeSuccess;
  }

  TerminalPrompts prompts;
  installUiPrompts(&prompts);
  cancelOnInterrupt();
  buildLeadByteTable();
  crc32BuildTable();

  int code = codeFatal;
  switch (arguments.command) {
    case Command::add:
      if (arguments.askPassword) {
        code = enterNewPassword(arguments.archive, &arguments.password);
        if (code != codeSuccess) break;
      }
      code = runAdd(arguments);
      break;
    case Command::extract:
      code = runExtract(arguments, prompts);
      break;
    case Command::test:
      code = runTest(arguments, prompts);
      break;
    case Command::list:
      code = runList(arguments, prompts);
      break;
    case Command::comment:
      code = runComment(arguments);
      break;
    default:
      break;
  }
  prompts.finishRun();
  arguments.password.wipe();
  wipeMemory(runState.storedPassword, sizeof runState.storedPassword);
  wipeKeyCache();
  fflush(stdout);
  return code;
}

}  // namespace vek::vekpack
