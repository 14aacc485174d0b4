// The script interpreter: lines, names and values, fields, text blocks, and
// the command table that runScript dispatches through.
//
// Sections: reading lines, fields, text blocks, the commands, runScript.
#include "shell/script.h"

#include <string.h>

#include "common/growable_array.h"
#include "common/text.h"
#include "platform/platform.h"
#include "shell/destinations.h"
#include "shell/post_actions.h"
#include "shell/shortcuts.h"
#include "shell/shell_state.h"
#include "shell/start_window.h"
#include "startup/run_state.h"

namespace vek {

namespace {

bool endsLine(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Copies count bytes into a scriptLineCapacity buffer, cutting what does not fit.
void copyPart(char* output, const char* source, size_t count) {
  if (count > scriptLineCapacity - 1) count = scriptLineCapacity - 1;
  memcpy(output, source, count);
  output[count] = '\0';
}

}  // namespace

// ---- Reading lines

const char* readScriptLine(const char* position, char* name, char* value, bool* hadEquals) {
  name[0] = '\0';
  if (value != nullptr) value[0] = '\0';
  if (hadEquals != nullptr) *hadEquals = false;
  if (position == nullptr || *position == '\0') return nullptr;

  const char* end = position;
  while (!endsLine(*end)) end++;
  const char* next = end;
  if (*next == '\r') {
    next++;
    // CR LF is one line end. A lone CR ends the line by itself: the
    // character after it already belongs to the next line.
    if (*next == '\n') next++;
  } else if (*next == '\n') {
    next++;
  }

  const char* equals = nullptr;
  if (value != nullptr) {
    for (const char* p = position; p < end; p++) {
      if (*p == '=') {
        equals = p;
        break;
      }
    }
  }
  if (equals == nullptr) {
    copyPart(name, position, static_cast<size_t>(end - position));
    return next;
  }
  copyPart(name, position, static_cast<size_t>(equals - position));
  if (hadEquals != nullptr) *hadEquals = true;
  char raw[scriptLineCapacity];
  copyPart(raw, equals + 1, static_cast<size_t>(end - (equals + 1)));
  // A value too long after expansion is kept cut; the rest is lost.
  platform::expandEnvironment(raw, value, scriptLineCapacity);
  return next;
}

// ---- Fields

const char* splitScriptField(const char* position, char* field) {
  field[0] = '\0';
  if (position == nullptr || *position == '\0') return nullptr;

  size_t length = 0;
  auto put = [&](char c) {
    if (length < scriptLineCapacity - 1) field[length++] = c;
  };
  const char* start = position;
  const char* p = position;
  bool quoted = false;
  while (*p != '\0') {
    char c = *p;
    if (c == ',' && !quoted) {
      p++;
      while (*p == ' ' || *p == '\t') p++;
      field[length] = '\0';
      return p;
    }
    if (c == '"') {
      if (p[1] == '"') {
        // "" at the very start of a field, standing alone, is an empty
        // quoted string; anywhere else it is one literal quote.
        bool emptyString = p == start && (p[2] == ',' || p[2] == '\0');
        if (!emptyString) put('"');
        p += 2;
        continue;
      }
      if (quoted) {
        quoted = false;
        p++;
        continue;
      }
      if (strchr(p + 1, '"') != nullptr) {
        quoted = true;
        p++;
        continue;
      }
      // A quote with no partner later on is an ordinary character.
    }
    put(c);
    p++;
  }
  field[length] = '\0';
  return p;
}

// ---- Text blocks

char* readTextBlock(const char* position) {
  char* block = static_cast<char*>(platform::allocate(textBlockCapacity));
  if (block == nullptr) reportOutOfMemory();
  size_t length = 0;
  block[0] = '\0';

  char line[scriptLineCapacity];
  while ((position = readScriptLine(position, line, nullptr, nullptr)) != nullptr) {
    if (length == 0 && line[0] == '{') continue;
    if (line[0] == '}') break;
    size_t lineLength = strlen(line);
    size_t room = textBlockCapacity - 1 - length;
    if (lineLength > room) lineLength = room;
    memcpy(block + length, line, lineLength);
    length += lineLength;
    while (length > 0 && block[length - 1] == ' ') length--;
    // The line end goes in only whole; a block cut at its capacity ends there.
    if (textBlockCapacity - 1 - length >= 2) {
      block[length++] = '\r';
      block[length++] = '\n';
    }
    block[length] = '\0';
  }
  block[length] = '\0';
  return block;
}

void unescapeMessageText(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; in++) {
    if (in[0] == '\\' && in[1] == '\\') {
      *out++ = '\\';
      in++;
    } else if (in[0] == '\\' && in[1] == 'n') {
      *out++ = '\n';
      in++;
    } else {
      *out++ = *in;
    }
  }
  *out = '\0';
}

// ---- The commands

namespace {

// One script line as the commands see it.
struct ScriptLine {
  char name[scriptLineCapacity];
  char value[scriptLineCapacity];
  bool hadEquals;
  char fields[scriptFieldCount][scriptLineCapacity];
  const char* nextLine;  // where the block of "Text" and "License" starts
};

struct CommandContext {
  ScriptWindow* window;
  ScriptPhase phase;
  ScriptLine* line;
};

constexpr unsigned phaseBit(ScriptPhase phase) { return 1u << static_cast<unsigned>(phase); }
constexpr unsigned everyPhase = 0xFFu;

void runDelete(CommandContext& context) { deleteMatching(context.line->value); }

void runText(CommandContext& context) {
  ScriptLine& line = *context.line;
  if (line.hadEquals) {
    appendDisplayText(line.value);
    return;
  }
  char* block = readTextBlock(line.nextLine);
  appendDisplayText(block);
  platform::release(block);
}

void runTitle(CommandContext& context) {
  if (context.window != nullptr) context.window->setCaption(context.line->value);
}

void runPath(CommandContext& context) {
  if (context.window != nullptr) {
    applyDefaultPath(*context.window, context.line->value);
    return;
  }
  DestinationChoice choice;
  applyDefaultPath(context.line->value, &choice);
}

void runSilent(CommandContext& context) {
  // The command-line switch has already made the run silent, and wins.
  if (runState.silentMode == silentFull) return;
  char first = context.line->value[0];
  runState.silentMode = first >= '0' && first <= '9' ? first - '0' : silentShown;
}

void runOverwrite(CommandContext& context) {
  switch (context.line->value[0]) {
    case '\0':
    case '1':
      setOverwriteMode(OverwriteMode::replaceAll);
      break;
    case '0':
      setOverwriteMode(OverwriteMode::ask);
      break;
    case '2':
      setOverwriteMode(OverwriteMode::keepAll);
      break;
    default:
      // A value the command cannot use leaves the policy as it was.
      break;
  }
}

void runSetup(CommandContext& context) { startProgram(context.line->value, false); }

void runPresetup(CommandContext& context) { startProgram(context.line->value, true); }

void askTempModeQuestion(CommandContext& context) {
  ScriptLine& line = *context.line;
  char question[scriptLineCapacity];
  char caption[scriptLineCapacity];
  copyText(question, line.value, sizeof(question));
  caption[0] = '\0';
  if (strchr(question, ',') == nullptr) {
    if (char* at = strchr(question, '@')) {
      *at = '\0';
      copyText(caption, at + 1, sizeof(caption));
    }
  }
  if (caption[0] == '\0') {
    copyText(question, line.fields[0], sizeof(question));
    copyText(caption, line.fields[1], sizeof(caption));
  }
  unescapeMessageText(question);
  BoxAnswer answer = context.window != nullptr
                         ? context.window->showMessageBox(question, caption, boxYesNo, boxIconQuestion)
                         : boxNoAnswer;
  if (answer != boxAnswerYes) {
    runState.tempModeDeclined = true;
    runState.cancelState = cancelRequested;
    if (context.window != nullptr) context.window->endDialog(1);
  }
}

void runTempMode(CommandContext& context) {
  if (context.phase == PhaseInit) {
    if (runState.silentMode == silentNone) runState.silentMode = silentShown;
    runState.tempMode = true;
    return;
  }
  // The folder is made at the moment it is chosen and goes into the
  // destination box (left empty should that fail, so "Install" stops at an
  // inaccessible folder instead of extracting somewhere else).
  if (context.window != nullptr) {
    chooseTempFolder(*context.window);
  } else {
    char folder[nameCapacity];
    chooseTempFolder(folder, sizeof(folder));
  }
  if (context.line->value[0] != '\0' && !runState.silentFromCommandLine) askTempModeQuestion(context);
}

void runLicense(CommandContext& context) {
  ScriptLine& line = *context.line;
  if (line.value[0] != '\0' && context.window != nullptr) context.window->setCaption(line.value);
  replaceLicenseText(readTextBlock(line.nextLine));
}

void runShortcut(CommandContext& context) {
  char(*f)[scriptLineCapacity] = context.line->fields;
  createShortcutFromFields(f[0], f[1], f[2], f[3], f[4], f[5]);
}

void runSavePath(CommandContext&) { runState.savePath = true; }

struct Command {
  const char* name;
  unsigned phases;  // the phases it acts in, one bit each
  void (*run)(CommandContext& context);
};

// In this order: a name is looked up from the top.
const Command commands[] = {
    {"Delete", phaseBit(PhaseBeforeExtract), runDelete},
    {"Text", phaseBit(PhaseDialog), runText},
    {"Title", phaseBit(PhaseDialog), runTitle},
    {"Path", phaseBit(PhaseDialog), runPath},
    {"Silent", everyPhase, runSilent},
    {"Overwrite", everyPhase, runOverwrite},
    {"Setup", phaseBit(PhaseSetup), runSetup},
    {"TempMode", phaseBit(PhaseInit) | phaseBit(PhaseTempFolder), runTempMode},
    {"License", phaseBit(PhaseLicense), runLicense},
    {"Presetup", phaseBit(PhasePresetup), runPresetup},
    {"ExtSign", 0, nullptr},  // recognised, never acts
    {"Shortcut", phaseBit(PhaseAfterExtract), runShortcut},
    {"SavePath", phaseBit(PhaseInit), runSavePath},
};

const Command* findCommand(const char* name) {
  for (const Command& command : commands) {
    if (platform::compareNoCase(name, command.name, -1) == 0) return &command;
  }
  return nullptr;
}

}  // namespace

// ---- runScript

void runScript(ScriptWindow* window, const char* script, ScriptPhase phase) {
  if (script == nullptr) return;
  // About 28 KB of line buffers: on the heap, so a nested dialog's stack
  // stays small.
  ScriptLine* line = static_cast<ScriptLine*>(platform::allocate(sizeof(ScriptLine)));
  if (line == nullptr) reportOutOfMemory();
  CommandContext context = {window, phase, line};

  const char* position = script;
  while ((position = readScriptLine(position, line->name, line->value, &line->hadEquals)) != nullptr) {
    line->nextLine = position;
    const char* field = line->value;
    for (int i = 0; i < scriptFieldCount; i++) field = splitScriptField(field, line->fields[i]);

    const Command* command = findCommand(line->name);
    if (command == nullptr || (command->phases & phaseBit(phase)) == 0) continue;
    command->run(context);
  }
  platform::release(line);
}

}  // namespace vek
