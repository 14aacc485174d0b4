// The shell's part of the run state.
//
// The fields live in RunState (startup/run_state.h) with everything else
// that lasts the whole run; this header says who writes them and keeps the
// two owned texts in one place.
//
//   silentMode        "Silent", "TempMode" (PhaseInit), the "/s" switch; values below
//   overwriteAll      "Overwrite" (empty value or "1"), "Yes to All" of the replace prompt,
//                     vekpack x -y (through setOverwriteMode)
//   skipExisting      "Overwrite=2", "No to All" of the replace prompt, vekpack x -n
//   tempMode          "TempMode" (PhaseInit)
//   tempModeDeclined  the temporary-folder question answered other than Yes
//   savePath          "SavePath" (PhaseInit)
//   defaultPathKey    "Path" (PhaseDialog), before any remembered destination replaces it
//   displayText       "Text" pieces joined by "<br>"; shown and released by the start flow
//   licenseText       the "License" block; shown and released by the license flow
//
// The start dialog's flags (dialogWindow, cancelState, errorCount,
// extracting, finishedWithErrors, fatalStop, logStarted) are written by
// the start flow (start_flow.h) and the fatal stop.
#pragma once

#include <stdint.h>

namespace vek {

// silentMode values. 3 to 9 behave as silentShown with the destination box
// left enabled.
constexpr int32_t silentNone = 0;   // interactive
constexpr int32_t silentFull = 1;   // no text, no license, extraction before the dialog is shown
constexpr int32_t silentShown = 2;  // dialog shown without its text, destination box disabled

// The overwrite policy for existing files, as "Overwrite" sets it: ask
// for each one (0), replace them all (1, or no value), keep them all (2).
// answerReplace (replace_question.h) answers by it before any front end asks.
enum class OverwriteMode { ask, replaceAll, keepAll };
void setOverwriteMode(OverwriteMode mode);

// Appends one piece to displayText, with "<br>" between pieces.
void appendDisplayText(const char* piece);
void releaseDisplayText();
// Takes ownership of a text from readTextBlock (null clears), releasing the old one.
void replaceLicenseText(char* text);
void releaseLicenseText();

}  // namespace vek
