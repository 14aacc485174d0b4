// The script language of the archive comment and its interpreter.
//
// The comment is cut into lines; a line is a command name, an equals sign
// and a value (environment references expanded), and the value may be cut
// into six comma-separated fields. runScript reads the whole script once per
// phase and carries out the commands that act in that phase; everything else
// (comments, braces, free text, unknown words) is skipped without a word.
//
// All text is single-byte, in the system code page. Lines, names, values and
// fields hold at most 4095 characters (longer ones are cut); a text block
// holds at most 65535 bytes.
#pragma once

#include <stddef.h>

namespace vek {

class ScriptWindow;

// The moments at which the script is interpreted. The values are fixed:
// other code stores and compares them.
enum ScriptPhase : int {
  PhaseDialog = 0,         // start dialog set-up: "Text", "Title", "Path"
  PhaseTempFolder = 1,     // after the license: "TempMode" chooses the folder and may ask
  PhaseBeforeExtract = 2,  // after "Presetup": "Delete"
  PhaseLicense = 3,        // license dialog set-up: "License"
  PhaseSetup = 4,          // after the start dialog has closed: "Setup"
  PhasePresetup = 5,       // "Install" accepted, destination entered: "Presetup"
  PhaseAfterExtract = 6,   // the extraction has returned: "Shortcut"
  PhaseInit = 7,           // right after the script was read: "TempMode", "SavePath"
};

constexpr size_t scriptLineCapacity = 4096;   // name, value and field buffers
constexpr size_t textBlockCapacity = 65536;   // a text block and its terminator
constexpr int scriptFieldCount = 6;

// Reads the line at position. name receives the part before the first
// equals sign (or the whole line when there is none, or when value is null);
// value, when given, receives the part after it with environment references
// expanded, and *hadEquals tells whether there was an equals sign. Nothing is
// trimmed. name and value must hold scriptLineCapacity bytes. Returns the
// first character of the next line, or null when position is already at the
// end of the text (no line was read then).
const char* readScriptLine(const char* position, char* name, char* value, bool* hadEquals);

// Cuts one field off a value (quotes and commas as the script language has
// them) into field (scriptLineCapacity bytes). Returns where the next field
// starts, or null when the value was empty; a null position gives an empty
// field and null again.
const char* splitScriptField(const char* position, char* field);

// Collects the block of lines starting at position (the line after the
// command line): an opening "{" line skipped, up to a "}" line or the end of
// the script, each line with its trailing blanks removed and ended by CR LF.
// Returns a new zero-terminated text the caller frees with platform::release.
char* readTextBlock(const char* position);

// In place: a backslash pair becomes one backslash and backslash-n a line
// feed; every other character is kept.
void unescapeMessageText(char* text);

// Interprets every line of the script for one phase. window is the dialog
// the phase's commands address (the start dialog, the license dialog, or
// null in PhaseSetup). A null script does nothing.
void runScript(ScriptWindow* window, const char* script, ScriptPhase phase);

}  // namespace vek
