// Reading the program's command line: the parameter text handed on to the
// setup programs, and the silent switch.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

struct CommandLineResult {
  char parameters[1024];  // from the first blank or slash after the program name
  bool silent;            // "/s" or "-s" (either case) outside quotes
};

// Parses a whole Windows-style command line (program name first).
void parseCommandLine(const char* commandLine, CommandLineResult* result);

// The start sequence shared by every module front end: builds the lead-byte
// table, reads the command line into runState, stores the module's path and
// publishes it as "sfxname" to every program the module starts.
void readStartupState();

}  // namespace vek
