// The license an archive can demand before anything is extracted: the text
// block of the script's "License" command, shown with "Accept" and
// "Decline". This is the dialog's logic; the Win32 dialog and the terminal
// each implement LicenseDialog.
//
// The start dialog opens it when the archive has a comment and the run is
// not fully silent. Its result is licenseAccepted when the user accepted or
// the script has no license, licenseDeclined otherwise; the start dialog
// then cancels the run (exit code 255, nothing extracted).
#pragma once

namespace vek {

constexpr int licenseDeclined = 0;
constexpr int licenseAccepted = 1;

// Commands of the dialog's buttons (Escape and closing the window decline).
constexpr int licenseCommandAccept = 1;
constexpr int licenseCommandDecline = 2;

class LicenseDialog {
 public:
  virtual ~LicenseDialog() = default;
  // Runs the script's license phase with this dialog as its window: "License"
  // may set the caption and fills runState.licenseText.
  virtual void runLicensePhase() = 0;
  // Shows the license text (HTML or plain) in the text area.
  virtual void showLicenseText(const char* text) = 0;
  // Ends the dialog with a result.
  virtual void endDialog(int result) = 0;
  // Blocks until the user presses a button; used by runLicenseDialog only.
  // Returns licenseCommandAccept or licenseCommandDecline.
  virtual int waitForCommand() { return licenseCommandDecline; }
};

// The dialog's initialisation: runs the license phase; with a license text
// shows it, releases it and returns true (the dialog waits for the user);
// without one ends the dialog with licenseAccepted and returns false.
bool initLicenseDialog(LicenseDialog& dialog);

// A button: Accept ends the dialog with licenseAccepted, Decline with
// licenseDeclined; other commands are ignored. True when the dialog ended.
bool licenseCommand(LicenseDialog& dialog, int command);

// The whole dialog for a front end that can block (the terminal):
// initialisation, then commands until one ends it. Returns the result.
int runLicenseDialog(LicenseDialog& dialog);

}  // namespace vek
