// The one record of run-wide state. Every field starts at zero, null or empty
// when the process starts; the subsystems read and write the fields named in
// their headers. Window and resource handles are opaque here: only the front
// end that created them knows their type.
#pragma once

#include <stdint.h>

#include "extract/charset.h"
#include "startup/error_state.h"

namespace vek {

// cancelState values.
constexpr int32_t cancelNone = 0;       // running
constexpr int32_t cancelRequested = 1;  // the user asked to stop
constexpr int32_t cancelFinished = 2;   // the start dialog has finished

struct RunState {
  char commandLineParameters[1024];  // text after the program name, from its first blank or slash
  int32_t silentMode;                // 0 interactive, 1 silent, other values from the script
  bool silentFromCommandLine;
  char moduleFileName[1024];         // the program's own file: also the archive to extract
  void* moduleInstance;
  void* startIcon;
  void* startBitmap;
  void* dialogWindow;                // the start dialog while it exists
  int32_t cancelState;
  int32_t errorCount;                // error lines written and failures counted by the dialog
  bool finishedWithErrors;
  bool extracting;
  bool fatalStop;
  bool logStarted;                   // the information window has replaced the start text
  ErrorState exitCode;
  char storedPassword[128];          // entered once, reused for every later request
  char* scriptText;                  // the archive comment; owned when scriptLength > 0
  int32_t scriptLength;
  bool tempMode;
  // Script settings (see shell/shell_state.h for who writes them).
  char* displayText;                 // the start text collected from "Text"; owned, may be null
  char* licenseText;                 // the license block from "License"; owned, may be null
  bool overwriteAll;                 // replace existing files without asking
  bool skipExisting;                 // keep existing files without asking
  bool tempModeDeclined;             // the temporary-folder question was answered No
  bool savePath;                     // remember the chosen destination per default path
  char defaultPathKey[1024];         // the destination "Path" resolved to, before any remembered one
  void* startView;
  void* licenseView;
  LeadByteTable leadByteTable;
};

extern RunState runState;

}  // namespace vek
