// "Presetup", "Setup", "Delete" and the temporary folder of "TempMode".
//
// Sections: the command line of a program; starting it and waiting;
// deleting by mask; the temporary folder.
#include "shell/post_actions.h"

#include <string.h>

#include "common/text.h"
#include "extract/file_system.h"
#include "extract/paths.h"
#include "platform/platform.h"
#include "shell/destinations.h"
#include "shell/start_window.h"
#include "startup/run_state.h"

namespace vek {

namespace {

// On Windows a slash after an unquoted program name starts its switches
// ("setup.exe/q"). On POSIX the slash is the path separator, so an unquoted
// name such as /bin/sh or bin/setup.sh ends only at a blank.
#ifdef _WIN32
constexpr bool slashStartsParameters = true;
#else
constexpr bool slashStartsParameters = false;
#endif

// Waits and pauses of startProgram, in milliseconds.
constexpr uint32_t idleWait = 2000;
constexpr uint32_t waitStep = 100;
constexpr uint32_t pauseAfterPresetup = 200;
constexpr uint32_t pauseAfterSetup = 1000;
constexpr uint32_t pauseAfterSetupInTempMode = 7000;

// Numbers tried for set-aside names and temporary folders before giving up:
// far more than a real folder holds, few enough that a folder where every
// attempt fails cannot hold the run.
constexpr int nameAttempts = 100000;

const char tempFolderPrefix[] = "VekSFX";

// The temporary folder made by this run and not removed yet.
char madeTempFolder[nameCapacity];

void copyRange(char* output, size_t capacity, const char* start, size_t length) {
  if (capacity == 0) return;
  if (length >= capacity) length = capacity - 1;
  memcpy(output, start, length);
  output[length] = '\0';
}

}  // namespace

// ---- The command line of a program

void appendModuleParameters(const char* value, const char* moduleParameters, char* output, size_t capacity) {
  copyText(output, value, capacity);
  if (moduleParameters == nullptr || moduleParameters[0] == '\0') return;
  if (moduleParameters[0] != ' ') appendText(output, " ", capacity);
  appendText(output, moduleParameters, capacity);
}

void splitProgramCommand(const char* commandLine, ProgramCommand* command) {
  char line[programCommandCapacity];
  copyText(line, commandLine, sizeof line);
  const size_t fileStart = line[0] == '"' ? 1 : 0;
  size_t fileEnd = strlen(line);
  const char* parameters = "";
  for (size_t i = 0; line[i] != '\0'; i++) {
    if (line[i] == '"') {
      char* partner = strchr(line + i + 1, '"');
      if (partner == nullptr) break;  // the rest is the name
      // The closing quote becomes the blank that ends the name.
      *partner = ' ';
      i = static_cast<size_t>(partner - line);
    }
    if (line[i] == ' ') {
      fileEnd = i;
      parameters = line + i + 1;
      break;
    }
    if (slashStartsParameters && line[i + 1] == '/') {
      fileEnd = i + 1;
      parameters = line + i + 1;
      break;
    }
  }
  // Blanks before the parameters separate nothing more.
  while (*parameters == ' ') parameters++;
  if (fileEnd < fileStart) fileEnd = fileStart;
  copyRange(command->file, sizeof command->file, line + fileStart, fileEnd - fileStart);
  copyRange(command->fileAsWritten, sizeof command->fileAsWritten, line, fileEnd);
  copyText(command->parameters, parameters, sizeof command->parameters);
}

// ---- Starting a program and waiting for it

namespace {

// Replaces name by its full path when that fits a name buffer.
void useFullPath(char* name, size_t capacity) {
  char full[nameCapacity];
  fullPathOf(name, full);
  if (strlen(full) < capacity) copyText(name, full, capacity);
}

// Waits for the program to end with the start dialog out of the way. Window
// messages that arrive meanwhile are dropped, not handled: a click on the
// hidden dialog must not start anything while its program runs.
void waitForProgram(platform::ProcessHandle process) {
  void* dialog = runState.dialogWindow;
  const bool hide = dialog != nullptr && platform::isWindowVisible(dialog);
  if (hide) platform::showWindow(dialog, false);
  platform::waitForInputIdle(process, idleWait);
  while (!platform::waitForProcess(process, waitStep)) platform::discardPendingMessage();
  if (hide) platform::showWindow(dialog, true);
}

}  // namespace

void startProgram(const char* commandLine, bool isPresetup) {
  static char line[programCommandCapacity];
  static ProgramCommand command;
  appendModuleParameters(commandLine, runState.commandLineParameters, line, sizeof line);
  splitProgramCommand(line, &command);
  if (command.file[0] == '\0') return;

  const char* verb = hasExtension(command.file, "inf") ? "Install" : nullptr;
  const bool isProgramFile = hasExtension(command.file, "exe");
  char* file = command.file;
  if (pathExists(file, nullptr)) {
    useFullPath(file, sizeof command.file);
  } else {
    // The shell would find "name.exe" for "name" here as well; naming it
    // gives the same program on every system.
    char withExtension[nameCapacity];
    const bool fits = strlen(file) + 4 < sizeof withExtension;
    copyText(withExtension, file, sizeof withExtension);
    appendText(withExtension, ".exe", sizeof withExtension);
    if (fits && pathExists(withExtension, nullptr)) {
      copyText(file, withExtension, sizeof command.file);
      useFullPath(file, sizeof command.file);
    } else if (isPresetup) {
      return;
    }
  }

  const char* parameters = command.parameters;
  platform::ProcessHandle process = platform::noProcess;
  if (!platform::shellExecute(verb, file, parameters, false, &process) &&
      !platform::shellExecute(verb, command.fileAsWritten, parameters, true, &process)) {
    return;
  }
  if (isPresetup || runState.tempMode) waitForProgram(process);
  platform::closeProcess(process);

  // A document or a batch file may hand over to another program that the
  // wait above cannot see; give it time to take the file.
  if (isProgramFile) return;
  if (isPresetup) {
    platform::sleepMilliseconds(pauseAfterPresetup);
  } else {
    platform::sleepMilliseconds(runState.tempMode ? pauseAfterSetupInTempMode : pauseAfterSetup);
  }
}

// ---- Deleting by mask

bool isRootGuarded(const char* folder, const char* mask) {
  if (!hasWildcards(mask, nullptr)) return false;
  const size_t length = strlen(folder);
  if (length < 4) return true;
  char root[nameCapacity];
  rootOfPath(folder, root, sizeof root);
  return strlen(root) >= length;
}

namespace {

// Moves an entry that cannot be deleted to the first free "name.N.tmp",
// to be deleted at the next restart where the system offers that.
void setAside(const char* name) {
  char aside[nameCapacity];
  for (int n = 0; n < nameAttempts; n++) {
    if (formatText(aside, sizeof aside, "%s.%d.tmp", name, n) + 1 >= sizeof aside) return;
    if (pathExists(aside, nullptr)) continue;
    if (platform::renameFile(name, nullptr, aside, nullptr) && platform::ntVersion() != 0) {
      platform::deleteAtRestart(aside);
    }
    return;
  }
}

}  // namespace

void deleteMatchingIn(const char* folder, const char* mask) {
  char pattern[nameCapacity];
  copyText(pattern, folder, sizeof pattern);
  // A pattern cut at the buffer's end would name other entries.
  if (!appendSeparator(pattern, sizeof pattern) || strlen(pattern) + strlen(mask) + 1 > sizeof pattern) return;
  appendText(pattern, mask, sizeof pattern);

  DirScanner scanner;
  scanner.setMask(pattern);
  FoundFile found;
  while (scanner.nextEntry(&found)) {
    clearAttributes(found.name, nullptr);
    if (found.isDirectory && platform::ntVersion() != 4) {
      // A wildcard in a root folder would take whole trees of the system
      // with it: the command ends at the first folder it meets there.
      if (isRootGuarded(folder, mask)) return;
      platform::removeFolderTree(found.name);
    }
    if (!pathExists(found.name, nullptr)) continue;
    if (deleteFile(found.name, nullptr)) continue;
    setAside(found.name);
  }
}

void deleteMatching(const char* mask) {
  char folder[nameCapacity];
  if (!platform::currentFolder(folder, sizeof folder)) return;
  deleteMatchingIn(folder, mask);
}

// ---- The temporary folder

bool chooseTempFolder(char* chosen, size_t capacity) {
  if (capacity == 0) return false;
  chosen[0] = '\0';
  // A second "TempMode" in the script names the folder the first one made.
  if (madeTempFolder[0] != '\0') {
    if (strlen(madeTempFolder) >= capacity) return false;
    copyText(chosen, madeTempFolder, capacity);
    return true;
  }
  char base[nameCapacity];
  if (!platform::tempFolder(base, sizeof base) || !appendSeparator(base, sizeof base)) return false;
  char name[nameCapacity];
  for (int n = 0; n < nameAttempts; n++) {
    if (formatText(name, sizeof name, "%s%s%d", base, tempFolderPrefix, n) + 1 >= sizeof name) return false;
    // Made here and now, never checked first: a name anybody else holds,
    // file, folder or link, fails with "already exists" and the next number
    // follows.
    if (platform::createPrivateFolder(name)) {
      if (strlen(name) >= capacity) {
        platform::removeFolder(name, nullptr);
        return false;
      }
      copyText(madeTempFolder, name, sizeof madeTempFolder);
      copyText(chosen, name, capacity);
      return true;
    }
    if (platform::lastError() != platform::errorAlreadyExists) return false;
  }
  return false;
}

bool chooseTempFolder(ScriptWindow& window) {
  char folder[nameCapacity];
  // Without a folder of its own the box stays empty, so "Install" fails
  // with "folder not accessible" instead of extracting somewhere else.
  bool chosen = chooseTempFolder(folder, sizeof folder);
  window.setDestination(folder);
  return chosen;
}

void removeTempFolder() {
  if (madeTempFolder[0] == '\0') return;
  // The folder is usually the current one, which cannot be removed while
  // it is: its parent, the system's temporary folder, takes its place.
  char parent[nameCapacity];
  copyText(parent, madeTempFolder, sizeof parent);
  removeNamePart(parent);
  if (parent[0] != '\0') platform::setCurrentFolder(parent);
  platform::removeFolderTree(madeTempFolder);
  madeTempFolder[0] = '\0';
}

const char* createdTempFolder() { return madeTempFolder; }

}  // namespace vek
