// The start sequence shared by the module front ends: the command line, the
// module's own path and the "sfxname" variable that child programs inherit.
#include "startup/command_line.h"

#include <string.h>

#include "common/text.h"
#include "extract/charset.h"
#include "platform/platform.h"
#include "startup/run_state.h"

namespace vek {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

const char* findBlankOrSlash(const char* text) {
  for (; *text != 0; text++) {
    if (isBlank(*text) || *text == '/') return text;
  }
  return nullptr;
}

// The silent switch is "/s" anywhere or "-s" at the start or after a blank,
// followed by the end or a blank, and never inside a pair of double quotes.
// Returns false when the text holds nothing but blanks.
bool scanForSilentSwitch(const char* text, bool* silent) {
  int quotes = 0;
  bool sawNonBlank = false;
  for (size_t i = 0; text[i] != 0; i++) {
    char c = text[i];
    if (!isBlank(c)) sawNonBlank = true;
    if (c == '"') quotes++;
    if ((quotes & 1) != 0) continue;
    bool startsSwitch = c == '/' || (c == '-' && (i == 0 || isBlank(text[i - 1])));
    if (!startsSwitch) continue;
    char letter = text[i + 1];
    if (letter != 's' && letter != 'S') continue;
    char after = text[i + 2];
    if (after == 0 || isBlank(after)) {
      *silent = true;
      break;
    }
  }
  return sawNonBlank;
}

}  // namespace

void parseCommandLine(const char* commandLine, CommandLineResult* result) {
  result->parameters[0] = 0;
  result->silent = false;
  if (commandLine == nullptr) return;

  // A quoted program name may hold blanks and slashes of its own: the
  // parameters are searched for only after its closing quote.
  const char* searchFrom = commandLine;
  if (*commandLine == '"') {
    searchFrom = strchr(commandLine + 1, '"');
    if (searchFrom == nullptr) return;
  }
  const char* start = findBlankOrSlash(searchFrom);
  if (start == nullptr) return;
  copyText(result->parameters, start, sizeof(result->parameters));

  // The switch stays in the text: the setup program receives it too.
  if (!scanForSilentSwitch(result->parameters, &result->silent)) result->parameters[0] = 0;
}

void readStartupState() {
  buildLeadByteTable();

  CommandLineResult parsed;
  parseCommandLine(platform::commandLine(), &parsed);
  copyText(runState.commandLineParameters, parsed.parameters, sizeof(runState.commandLineParameters));
  if (parsed.silent) {
    runState.silentMode = 1;
    runState.silentFromCommandLine = true;
  }

  if (!platform::moduleFilePath(runState.moduleFileName, sizeof(runState.moduleFileName))) {
    runState.moduleFileName[0] = 0;
  }
  platform::setEnvironment("sfxname", runState.moduleFileName);
}

}  // namespace vek
