// The vekpack commands. Each returns the process exit code: the module's
// codes (0 success, 1 warning, 2 fatal, 3 CRC, 5 write, 6 open, 8 memory,
// 9 create, 255 user break).
#pragma once

#include <string>

#include "cli_arguments.h"

namespace vek {
class TerminalPrompts;
}

namespace vek::vekpack {

// The whole program, as main runs it: the command line, then one command.
// Returns the exit code; a fatal stop ends the process from inside.
int runVekpack(int argc, char** argv);

int runAdd(const Arguments& arguments);
// x: extracts with the engine's own driver, exactly as the module would.
int runExtract(const Arguments& arguments, TerminalPrompts& prompts);
// t: decodes every file and checks its CRC without writing anything.
int runTest(const Arguments& arguments, TerminalPrompts& prompts);
int runList(const Arguments& arguments, TerminalPrompts& prompts);
// c: prints the archive comment as the module reads it.
int runComment(const Arguments& arguments);

const char* usageText();
const char* versionText();

// One line through the installed UiPrompts, so that it shares the terminal
// with the progress bar.
void sayLine(const std::string& text);
void errorLine(const std::string& text);
// A warning that does not change the exit code, on standard error after
// "warning: ". Written before any progress bar is drawn.
void warningLine(const std::string& text);

}  // namespace vek::vekpack
