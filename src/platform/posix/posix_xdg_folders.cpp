// Where things go for the current user on Linux, by the XDG base-directory
// and user-directory conventions: the program files folder of "Path"
// ($XDG_DATA_HOME, else ~/.local/share), and the special folders that
// shortcuts go to (menu entries in $XDG_DATA_HOME/applications, autostart
// entries in $XDG_CONFIG_HOME/autostart, the desktop from user-dirs.dirs).
#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_shell_support.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace posix {

namespace {

bool copyIfFits(const char* text, char* output, size_t capacity) {
  size_t length = strlen(text);
  if (length >= capacity) {
    if (capacity > 0) output[0] = '\0';
    return false;
  }
  memcpy(output, text, length + 1);
  return true;
}

bool joinPath(const char* folder, const char* name, char* output, size_t capacity) {
  int length = snprintf(output, capacity, "%s%s%s", folder,
                        folder[0] != '\0' && folder[strlen(folder) - 1] == '/' ? "" : "/", name);
  if (length < 0 || static_cast<size_t>(length) >= capacity) {
    if (capacity > 0) output[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

bool writeAll(int file, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(file, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

bool homeFolder(char* output, size_t capacity) {
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    struct passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') {
    if (capacity > 0) output[0] = '\0';
    return false;
  }
  return copyIfFits(home, output, capacity);
}

bool xdgBaseFolder(const char* variable, const char* homeRelative, char* output, size_t capacity) {
  // The base-directory rules ignore a relative value.
  const char* value = getenv(variable);
  if (value != nullptr && value[0] == '/') return copyIfFits(value, output, capacity);
  char home[pathCapacity];
  if (!homeFolder(home, sizeof home)) {
    if (capacity > 0) output[0] = '\0';
    return false;
  }
  return joinPath(home, homeRelative, output, capacity);
}

}  // namespace posix

namespace {

// The desktop folder as xdg-user-dir finds it: XDG_DESKTOP_DIR from
// user-dirs.dirs (a "$HOME/..." or absolute value), else the variable of
// that name, else ~/Desktop.
bool desktopFolder(char* output, size_t capacity) {
  char home[posix::pathCapacity];
  if (!posix::homeFolder(home, sizeof home)) return false;
  char config[posix::pathCapacity];
  char listName[posix::pathCapacity];
  if (posix::xdgBaseFolder("XDG_CONFIG_HOME", ".config", config, sizeof config) &&
      posix::joinPath(config, "user-dirs.dirs", listName, sizeof listName)) {
    FILE* list = fopen(listName, "re");
    if (list != nullptr) {
      char line[posix::pathCapacity];
      bool found = false;
      while (!found && fgets(line, sizeof line, list) != nullptr) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        static const char key[] = "XDG_DESKTOP_DIR=\"";
        if (strncmp(p, key, sizeof key - 1) != 0) continue;
        p += sizeof key - 1;
        char value[posix::pathCapacity];
        size_t length = 0;
        // The value is a shell word in double quotes; a backslash escapes the next character.
        while (*p != '\0' && *p != '"' && length + 1 < sizeof value) {
          if (*p == '\\' && p[1] != '\0') p++;
          value[length++] = *p++;
        }
        value[length] = '\0';
        if (strncmp(value, "$HOME", 5) == 0 && (value[5] == '/' || value[5] == '\0')) {
          found = snprintf(output, capacity, "%s%s", home, value + 5) < static_cast<int>(capacity);
        } else if (value[0] == '/') {
          found = posix::copyIfFits(value, output, capacity);
        }
      }
      fclose(list);
      if (found) return true;
    }
  }
  const char* variable = getenv("XDG_DESKTOP_DIR");
  if (variable != nullptr && variable[0] == '/') return posix::copyIfFits(variable, output, capacity);
  return posix::joinPath(home, "Desktop", output, capacity);
}

}  // namespace

bool programFilesFolder(char* output, size_t capacity) {
  return posix::xdgBaseFolder("XDG_DATA_HOME", ".local/share", output, capacity);
}

bool specialFolderPath(SpecialFolder folder, char* output, size_t capacity) {
  char base[posix::pathCapacity];
  switch (folder) {
    case SpecialFolder::programs:
    case SpecialFolder::startMenu:
      // Freedesktop menus have one root for both; subfolders of it are part of the menu.
      return posix::xdgBaseFolder("XDG_DATA_HOME", ".local/share", base, sizeof base) &&
             posix::joinPath(base, "applications", output, capacity);
    case SpecialFolder::startup:
      return posix::xdgBaseFolder("XDG_CONFIG_HOME", ".config", base, sizeof base) &&
             posix::joinPath(base, "autostart", output, capacity);
    case SpecialFolder::desktop:
      return desktopFolder(output, capacity);
  }
  return false;
}

}  // namespace platform
}  // namespace vek
