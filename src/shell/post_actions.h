// The script's actions around the extraction: "Presetup" and "Setup"
// programs (startProgram), "Delete" (deleteMatching), and the temporary
// folder of "TempMode" (chooseTempFolder, removeTempFolder).
//
// They run with the destination folder as the current directory, so relative
// names in the commands are relative to the destination. None of them
// reports to the user: a program that does not start, an entry that cannot
// be deleted or a folder that cannot be removed is passed over and the
// script goes on.
#pragma once

#include <stddef.h>

namespace vek {

class ScriptWindow;

// Room for a program command: a script value (4095 characters) with the
// module's own parameter text (1023) and the blank between them.
constexpr size_t programCommandCapacity = 4096 + 1024;

// A command line cut into the program and its parameters.
struct ProgramCommand {
  char file[programCommandCapacity];          // the program, document or setup information file
  char parameters[programCommandCapacity];    // empty when there are none
  char fileAsWritten[programCommandCapacity]; // the name as it stood, a leading double quote kept
};

// The value of the command followed by the module's parameter text (with a
// blank in between unless that text begins with one).
void appendModuleParameters(const char* value, const char* moduleParameters, char* output, size_t capacity);

// Cuts a command line: the program ends at the first blank outside a quoted
// name, or on Windows also before a slash ("setup.exe/q"; on POSIX a slash
// is part of the path, as in /bin/sh); a name in double quotes may hold
// blanks and slashes. A quote without a partner makes the rest the name.
// The parameters start at their first non-blank.
void splitProgramCommand(const char* commandLine, ProgramCommand* command);

// Runs "Setup" (isPresetup false, after the start dialog has closed) or
// "Presetup" (true, before extraction). The module's parameter text
// (runState.commandLineParameters) is passed on; "sfxname" is in the
// environment of every program started. "Presetup", and "Setup" in
// temporary-folder mode, are waited for, with the start dialog hidden
// meanwhile; a "Presetup" program that does not exist (neither as written
// nor with ".exe") is skipped.
void startProgram(const char* commandLine, bool isPresetup);

// Deletes the entries of the current folder that match mask ("Delete"):
// folders with all they hold, files that cannot be deleted set aside as
// "name.N.tmp" (and deleted at the next restart where the system can). In a
// root folder a wildcard mask that meets a folder ends the command there.
void deleteMatching(const char* mask);

// The same in another folder instead of the current one (tests use it to
// play a drive root).
void deleteMatchingIn(const char* folder, const char* mask);

// Whether a wildcard "Delete" in this folder must stop at the first folder it
// meets: the folder is a root (or shorter than 4 characters) and the mask
// holds '*' or '?'.
bool isRootGuarded(const char* folder, const char* mask);

// Creates the temporary folder for "TempMode" and writes its path into
// chosen: "VekSFX0", "VekSFX1", ... under the system's temporary folder, the
// first name that nobody holds. The folder is made at the moment it is
// chosen (owner-only on Linux), so no other process can take or plant it in
// between. The caller shows the path in the destination box. False (chosen
// empty) when no folder could be made.
bool chooseTempFolder(char* chosen, size_t capacity);
// The same, with the path written into the window's destination box.
bool chooseTempFolder(ScriptWindow& window);

// Removes the temporary folder with everything in it, if this run created
// one, after leaving it when it is the current folder. Any other folder,
// whatever its name, is left alone. Called at the end of a run in
// temporary-folder mode and by the fatal stop.
void removeTempFolder();

// The temporary folder this run created and has not removed yet ("" if none).
const char* createdTempFolder();

}  // namespace vek
