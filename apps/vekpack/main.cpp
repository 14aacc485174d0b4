// vekpack: the command-line packer and extractor. Reads the command line,
// installs the terminal's UiPrompts (the same ones the Linux module uses)
// and runs one command.
#include <stdio.h>

#include <string>
#include <vector>

#include "cli_arguments.h"
#include "commands.h"
#include "crypt/crc32.h"
#include "extract/charset.h"
#include "platform/platform.h"
#include "startup/error_state.h"
#include "startup/ui_prompts.h"
#include "terminal_input.h"
#include "terminal_prompts.h"

int main(int argc, char** argv) {
  using namespace vek;
  using namespace vek::vekpack;
  platform::setArguments(argc, argv);
  std::vector<std::string> words(argv + 1, argv + argc);
  Arguments arguments;
  std::string error;
  if (!parseArguments(words, &arguments, &error)) {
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
      code = runAdd(arguments);
      break;
    case Command::extract:
      code = runExtract(arguments, prompts);
      break;
    case Command::test:
      code = runTest(arguments, prompts);
      break;
    case Command::list:
      code = runList(arguments);
      break;
    case Command::comment:
      code = runComment(arguments);
      break;
    default:
      break;
  }
  prompts.finishRun();
  fflush(stdout);
  return code;
}
