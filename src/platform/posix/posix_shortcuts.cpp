// Shortcuts on Linux: freedesktop launchers (Desktop Entry files). The
// shortcut path the shell computes ends in ".lnk"; the launcher takes
// ".desktop" in its place. An executable target is started by its Exec line
// with the arguments (given as a Windows-style parameter text), anything
// else is opened with xdg-open. Launchers are made executable, which desktops
// ask of launchers on the desktop.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_shell_support.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

constexpr size_t entryCapacity = 32768;

// Text collected within a fixed capacity; overflowing marks it failed.
struct EntryText {
  char text[entryCapacity];
  size_t length = 0;
  bool overflow = false;

  void put(char c) {
    if (length + 1 < entryCapacity) {
      text[length++] = c;
    } else {
      overflow = true;
    }
  }
  void put(const char* s) {
    while (*s != '\0') put(*s++);
  }
  // A value of string type: backslash and control characters escaped, a
  // leading blank as \s.
  void putValue(const char* s) {
    for (const char* p = s; *p != '\0'; p++) {
      switch (*p) {
        case '\\': put("\\\\"); break;
        case '\n': put("\\n"); break;
        case '\r': put("\\r"); break;
        case '\t': put("\\t"); break;
        case ' ':
          if (p == s) {
            put("\\s");
            break;
          }
          put(' ');
          break;
        default: put(*p);
      }
    }
  }
  // One argument of the Exec line: quoted, with ", `, $ and \ escaped by a
  // backslash inside the quotes and % doubled (field codes); as the value is
  // read as a string first, each of those backslashes is written doubled.
  void putExecArgument(const char* argument) {
    put('"');
    for (const char* p = argument; *p != '\0'; p++) {
      switch (*p) {
        case '"': put("\\\\\""); break;
        case '`': put("\\\\`"); break;
        case '$': put("\\\\$"); break;
        case '\\': put("\\\\\\\\"); break;
        case '%': put("%%"); break;
        case '\n': put("\\n"); break;
        case '\r': put("\\r"); break;
        case '\t': put("\\t"); break;
        default: put(*p);
      }
    }
    put('"');
  }
};

// An absolute form of a system path.
bool absolutePath(const char* path, char* output, size_t capacity) {
  if (path[0] == '/') {
    size_t length = strlen(path);
    if (length >= capacity) return false;
    memcpy(output, path, length + 1);
    return true;
  }
  char folder[posix::pathCapacity];
  if (getcwd(folder, sizeof folder) == nullptr) return false;
  size_t folderLength = strlen(folder);
  size_t length = strlen(path);
  if (folderLength + 1 + length >= capacity) return false;
  memcpy(output, folder, folderLength);
  output[folderLength] = '/';
  memcpy(output + folderLength + 1, path, length + 1);
  return true;
}

}  // namespace

bool createShortcut(const char* target, const char* shortcutPath, const char* description,
                    const char* arguments, const char* iconFile) {
  char launcher[posix::pathCapacity];
  char targetPath[posix::pathCapacity];
  char relativeTarget[posix::pathCapacity];
  if (!posix::systemPath(shortcutPath, nullptr, launcher) ||
      !posix::systemPath(target, nullptr, relativeTarget) ||
      !absolutePath(relativeTarget, targetPath, sizeof targetPath)) {
    return false;
  }
  // "name.lnk" becomes "name.desktop".
  size_t length = strlen(launcher);
  if (length >= 4 && strcasecmp(launcher + length - 4, ".lnk") == 0) launcher[length -= 4] = '\0';
  if (length < 8 || strcmp(launcher + length - 8, ".desktop") != 0) {
    if (length + 8 >= sizeof launcher) return false;
    memcpy(launcher + length, ".desktop", 9);
  }
  // The menu shows the file's name without its extension.
  const char* fileName = strrchr(launcher, '/');
  fileName = fileName != nullptr ? fileName + 1 : launcher;
  char shownName[posix::pathCapacity];
  size_t nameLength = strlen(fileName) - 8;
  memcpy(shownName, fileName, nameLength);
  shownName[nameLength] = '\0';

  static EntryText entry;
  entry = EntryText();
  entry.put("[Desktop Entry]\nType=Application\nName=");
  entry.putValue(shownName);
  entry.put('\n');
  if (description != nullptr && description[0] != '\0') {
    entry.put("Comment=");
    entry.putValue(description);
    entry.put('\n');
  }
  entry.put("Exec=");
  struct stat info;
  bool executable = stat(targetPath, &info) == 0 && S_ISREG(info.st_mode) && access(targetPath, X_OK) == 0;
  if (executable) {
    entry.putExecArgument(targetPath);
    posix::ArgumentList list;
    if (!posix::splitWindowsArguments(arguments != nullptr ? arguments : "", &list)) return false;
    for (size_t i = 0; i < list.count; i++) {
      entry.put(' ');
      entry.putExecArgument(list.items[i]);
    }
    posix::freeArguments(&list);
  } else {
    entry.put("xdg-open ");
    entry.putExecArgument(targetPath);
  }
  entry.put('\n');
  // The working folder is the target's own.
  char folder[posix::pathCapacity];
  memcpy(folder, targetPath, strlen(targetPath) + 1);
  char* slash = strrchr(folder, '/');
  if (slash != nullptr && slash != folder) {
    *slash = '\0';
    entry.put("Path=");
    entry.putValue(folder);
    entry.put('\n');
  }
  if (iconFile != nullptr && iconFile[0] != '\0') {
    char icon[posix::pathCapacity];
    char iconPath[posix::pathCapacity];
    if (posix::systemPath(iconFile, nullptr, icon) && absolutePath(icon, iconPath, sizeof iconPath)) {
      entry.put("Icon=");
      entry.putValue(iconPath);
      entry.put('\n');
    }
  }
  entry.put("Terminal=false\n");
  if (entry.overflow) return false;

  int file = open(launcher, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
  if (file < 0) {
    posix::recordLastErrno(launcher);
    return false;
  }
  bool written = posix::writeAll(file, entry.text, entry.length);
  written = fchmod(file, 0755) == 0 && written;
  written = close(file) == 0 && written;
  return written;
}

void notifyFolderChanged(const char* folder) {
  // Desktops watch their folders themselves.
  (void)folder;
}

}  // namespace platform
}  // namespace vek
