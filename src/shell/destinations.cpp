// The destination folder of "Path" and the destinations remembered for
// "SavePath".
#include "shell/destinations.h"

#include <string.h>

#include "common/text.h"
#include "extract/paths.h"
#include "platform/platform.h"
#include "shell/start_window.h"
#include "startup/run_state.h"

namespace vek {

bool appendSeparator(char* path, size_t capacity) {
  size_t length = strlen(path);
  if (length > 0 && isPathSeparator(static_cast<unsigned char>(*lastCharOf(path)))) return true;
  // The separator and the terminator need two more bytes: with capacity 10, a path of length 8
  // gets them at indexes 8 and 9, while length 9 fails.
  if (length + 2 > capacity) return false;
  // A Linux path keeps its own separator; the platform layer would map a
  // backslash too, but the user sees this path in the destination box.
  const bool slashes = strchr(path, '/') != nullptr && strchr(path, '\\') == nullptr;
  path[length] = slashes ? '/' : '\\';
  path[length + 1] = '\0';
  return true;
}

void resolveDefaultPath(const char* value, const char* programFiles, char* path, size_t capacity) {
  if (capacity == 0) return;
  // Only the opening quote is skipped here; the closing one is stripped after the path is built,
  // even when there was no opening quote.
  const char* v = value[0] == '"' ? value + 1 : value;
  // '/' counts as '\' here, so a script written for Linux names the same
  // kinds of path ("./MyApp", "/opt/MyApp").
  if (v[0] == '.' && isPathSeparator(static_cast<unsigned char>(v[1]))) {
    // ".\MyApp" becomes "MyApp", so the result stays relative to the current folder.
    copyText(path, v + 2, capacity);
  } else if (isPathSeparator(static_cast<unsigned char>(v[0])) || (v[0] != '\0' && v[1] == ':')) {
    // Testing v[0] first keeps v[1] inside the string for an empty value.
    copyText(path, v, capacity);
  } else {
    copyText(path, programFiles, capacity);
    // With no program files folder, no separator is added and the value stays relative.
    if (path[0] != '\0') appendSeparator(path, capacity);
    appendText(path, v, capacity);
  }
  size_t length = strlen(path);
  if (length > 0 && path[length - 1] == '"') path[length - 1] = '\0';
}

void destinationValueName(const char* defaultPath, char* name, size_t capacity) {
  copyText(name, defaultPath, capacity);
  for (char* p = name; *p != '\0'; p++) {
    // For example "C:\Program Files\App" becomes "C%%Program Files%App".
    if (*p == '/' || *p == ':' || *p == '\\') *p = '%';
  }
}

void readSavedDestination(char* path, size_t capacity) {
  // Without "SavePath", path keeps the resolved default.
  if (!runState.savePath) return;
  char name[nameCapacity];
  // The lookup name comes from path before it is replaced, that is, from the default path.
  destinationValueName(path, name, sizeof name);
  char saved[nameCapacity];
  if (!platform::readRememberedDestination(name, saved, sizeof saved)) return;
  copyText(path, saved, capacity);
}

void saveDestination(const char* destination) {
  // defaultPathKey is filled only by applyDefaultPath, so nothing is saved before a "Path"
  // command.
  if (!runState.savePath || runState.defaultPathKey[0] == '\0') return;
  char name[nameCapacity];
  destinationValueName(runState.defaultPathKey, name, sizeof name);
  platform::writeRememberedDestination(name, destination);
}

void applyDefaultPath(const char* value, DestinationChoice* choice) {
  char programFiles[nameCapacity];
  // On failure programFiles is empty, so resolveDefaultPath keeps a plain name relative.
  if (!platform::programFilesFolder(programFiles, sizeof programFiles)) programFiles[0] = '\0';
  char path[nameCapacity];
  resolveDefaultPath(value, programFiles, path, sizeof path);
  // The key is recorded before readSavedDestination can replace path, so saveDestination later
  // uses the same name as this read.
  copyText(runState.defaultPathKey, path, sizeof runState.defaultPathKey);
  readSavedDestination(path, sizeof path);

  copyText(choice->text, path, sizeof choice->text);
  copyText(choice->list[0], runState.defaultPathKey, sizeof choice->list[0]);
  choice->listCount = 1;
  // A second list entry appears only when the remembered destination differs from the default.
  if (strcmp(path, runState.defaultPathKey) != 0) {
    copyText(choice->list[1], path, sizeof choice->list[1]);
    choice->listCount = 2;
  }
}

void applyDefaultPath(ScriptWindow& window, const char* value) {
  // Being static, its three 1024-byte buffers are not on the stack; each call overwrites it.
  static DestinationChoice choice;
  applyDefaultPath(value, &choice);
  window.setDestination(choice.text);
  for (int i = 0; i < choice.listCount; i++) window.addDestinationChoice(choice.list[i]);
}

}  // namespace vek
