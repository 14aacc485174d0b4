// The "Shortcut" command: target and arguments, the shortcut's folder and
// name, then the platform's shortcut writer.
#include "shell/shortcuts.h"

#include <string.h>

#include "common/text.h"
#include "extract/charset.h"
#include "extract/file_system.h"
#include "extract/paths.h"
#include "shell/destinations.h"

namespace vek {

namespace {

// A null field reads as empty text, so the code below never has to test for null.
const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }
// Null and empty both become null, so optional values reach the shortcut writer as absent instead
// of as "".
const char* orNull(const char* text) { return text != nullptr && text[0] != '\0' ? text : nullptr; }

// Keeps at most capacity - 1 bytes; a zero capacity writes nothing at all.
void copyRange(char* output, size_t capacity, const char* start, size_t length) {
  if (capacity == 0) return;
  if (length >= capacity) length = capacity - 1;
  memcpy(output, start, length);
  output[length] = '\0';
}

}  // namespace

// Only the first letter counts, in either case: "p…" programs, "s…" start menu, "t…" startup;
// anything else, an empty or null field too, means the desktop.
platform::SpecialFolder shortcutFolderKind(const char* field) {
  char kind = orEmpty(field)[0];
  if (kind >= 'a' && kind <= 'z') kind = static_cast<char>(kind - 'a' + 'A');
  switch (kind) {
    case 'P': return platform::SpecialFolder::programs;
    case 'S': return platform::SpecialFolder::startMenu;
    case 'T': return platform::SpecialFolder::startup;
    default: return platform::SpecialFolder::desktop;
  }
}

void splitShortcutTarget(const char* field, char* target, size_t targetCapacity, char* arguments,
                         size_t argumentsCapacity) {
  field = orEmpty(field);
  if (argumentsCapacity > 0) arguments[0] = '\0';
  if (field[0] == '"') {
    const char* name = field + 1;
    const char* closing = findCharDbcs(name, '"');
    // Without a closing quote the whole rest is the target and there are no arguments.
    if (closing == nullptr) {
      copyText(target, name, targetCapacity);
      return;
    }
    copyRange(target, targetCapacity, name, static_cast<size_t>(closing - name));
    // Arguments start right after the closing quote, so leading blanks are kept.
    copyText(arguments, closing + 1, argumentsCapacity);
    return;
  }
  copyText(target, field, targetCapacity);
  if (pathExists(target, nullptr)) return;
  // The longest prefix that names an existing file is the target.
  char prefix[shortcutFieldCapacity];
  size_t split = 0;
  // Each blank or slash is a possible cut, and the last one whose prefix exists wins: for
  // "C:\app\run.exe /q" the prefix "C:\app\run.exe" gives target "C:\app\run.exe" and arguments
  // "/q".
  for (const char* p = target; *p != '\0'; p = nextChar(p)) {
    if (*p != ' ' && *p != '/') continue;
    copyRange(prefix, sizeof prefix, target, static_cast<size_t>(p - target));
    if (pathExists(prefix, nullptr)) split = static_cast<size_t>(p - target);
  }
  // No existing prefix: the whole field stays the target, with no arguments.
  if (split == 0) return;
  const char* rest = target + split;
  if (*rest == ' ') {
    while (*rest == ' ') rest++;
  }
  copyText(arguments, rest, argumentsCapacity);
  // rest points into target, so the arguments are copied before target is cut.
  target[split] = '\0';
}

void shortcutFilePath(const char* folder, const char* targetField, const char* nameField, char* path,
                      size_t capacity) {
  // A non-empty name field names the shortcut, otherwise the last part of the raw target field
  // does, with ".lnk" added unless already there: "run.exe" becomes "run.exe.lnk".
  const char* source = orNull(nameField) != nullptr ? nameField : orEmpty(targetField);
  copyText(path, folder, capacity);
  appendText(path, nameOfPath(source), capacity);
  if (!hasExtension(path, "lnk")) appendText(path, ".lnk", capacity);
}

void createShortcutFromFields(const char* folderKind, const char* target, const char* subfolder,
                              const char* description, const char* name, const char* iconFile) {
  static char targetPath[shortcutFieldCapacity];
  static char arguments[shortcutFieldCapacity];
  splitShortcutTarget(target, targetPath, sizeof targetPath, arguments, sizeof arguments);
  // A target too long for a name buffer creates no shortcut.
  if (strlen(targetPath) >= nameCapacity) return;
  fullPathOf(targetPath, targetPath);

  char folder[nameCapacity];
  // Without a special-folder path the command does nothing.
  if (!platform::specialFolderPath(shortcutFolderKind(folderKind), folder, sizeof folder)) return;
  appendSeparator(folder, sizeof folder);
  if (orNull(subfolder) != nullptr) {
    appendText(folder, subfolder, sizeof folder);
    appendSeparator(folder, sizeof folder);
  }
  char shortcut[nameCapacity];
  shortcutFilePath(folder, target, name, shortcut, sizeof shortcut);
  // The chain is cut at backslashes only; the platform maps them back.
  char chain[nameCapacity];
  slashesToBackslashes(shortcut, chain, sizeof chain);
  // Creates the folders leading to the shortcut before it is written.
  makeDirectoryChain(chain, nullptr, true);
  platform::createShortcut(targetPath, shortcut, orNull(description), orNull(arguments), orNull(iconFile));
  if (folder[0] != '\0') platform::notifyFolderChanged(folder);
}

}  // namespace vek
