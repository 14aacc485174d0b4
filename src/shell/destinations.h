// The destination folder: how the script's "Path" value becomes the folder
// proposed in the start dialog, and the destinations remembered per default
// path for "SavePath" (the registry under "Software\\Vekpack SFX" of the
// current user on Windows, a small file under the XDG config folder on Linux).
//
// Uses runState.defaultPathKey (set here) and runState.savePath (set by
// the script's "SavePath").
#pragma once

#include <stddef.h>

namespace vek {

class ScriptWindow;

// What the destination box shows after "Path": its text and its list (the
// default path first, then the remembered destination when it differs).
struct DestinationChoice {
  char text[1024];
  char list[2][1024];
  int listCount;
};

// The folder a "Path" value names, before remembered destinations:
// ".\name" (or "./name") stays relative to the folder the module was started
// from, a value starting with a separator or "X:" is used as it is, and any
// other value goes below programFiles (which may be empty). One double quote
// around the value is dropped.
void resolveDefaultPath(const char* value, const char* programFiles, char* path, size_t capacity);

// The "Path" command: resolves the value against the program files folder,
// records it in runState.defaultPathKey, lets a remembered destination
// replace it and fills choice for the destination box.
void applyDefaultPath(const char* value, DestinationChoice* choice);
// The same, written into the window's destination box and its list.
void applyDefaultPath(ScriptWindow& window, const char* value);

// The name under which a default path's destination is remembered: the path
// with every '/', ':' and '\' turned into '%'.
void destinationValueName(const char* defaultPath, char* name, size_t capacity);

// Replaces path by the destination remembered for it, when "SavePath" is on
// and one was saved; otherwise path stays as it is.
void readSavedDestination(char* path, size_t capacity);

// Remembers destination for runState.defaultPathKey, when "SavePath" is on
// and a default path was given. Failures are ignored.
void saveDestination(const char* destination);

// Appends a folder separator unless path already ends with one. The
// separator follows the path's own: '/' for a path that has '/' and no '\',
// else '\'. False when it does not fit.
bool appendSeparator(char* path, size_t capacity);

}  // namespace vek
