// The "Shortcut" command: its six fields turned into a shortcut in one of
// the user's special folders (a shell link on Windows, a freedesktop
// launcher on Linux, see platform.h createShortcut).
//
// Fields: 1 folder kind ("P" programs menu, "S" start menu, "T" startup,
// anything else the desktop), 2 target with optional arguments (relative to
// the destination, the current folder), 3 subfolder, 4 description,
// 5 shortcut name, 6 icon file.
#pragma once

#include <stddef.h>

#include "platform/platform.h"

namespace vek {

constexpr size_t shortcutFieldCapacity = 4096;

// The folder kind of field 1, by its first character in either case.
platform::SpecialFolder shortcutFolderKind(const char* field);

// Field 2 cut into target and arguments. A target in double quotes ends at
// the closing quote and everything after it (its leading blank included) is
// the arguments. Otherwise, when no file of the whole name exists, the last
// blank or slash before which the text names an existing file splits it: a
// slash starts the arguments, blanks after the split are skipped.
void splitShortcutTarget(const char* field, char* target, size_t targetCapacity, char* arguments,
                         size_t argumentsCapacity);

// The shortcut file for fields 2 and 5 inside folder (which ends with a
// separator): the name part of field 5, or of field 2 as written, with ".lnk"
// appended unless it already has that extension (in any case).
void shortcutFilePath(const char* folder, const char* targetField, const char* nameField, char* path,
                      size_t capacity);

// The whole command. Fields may be null or empty. Nothing is reported: a
// shortcut that cannot be made is passed over.
void createShortcutFromFields(const char* folderKind, const char* target, const char* subfolder,
                              const char* description, const char* name, const char* iconFile);

}  // namespace vek
