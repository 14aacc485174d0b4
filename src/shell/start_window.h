// The windows the shell's platform-free logic drives.
//
// ScriptWindow is what a script command may address: the start dialog in
// the early phases and around the extraction, the license dialog in its own
// phase. StartWindow adds what the start-dialog flow needs. The Win32 module,
// the console module and the tests' recording fake implement them; the flow
// (start_flow.h) decides, the window only carries the decision out.
//
// Pure window mechanics stay with the implementation and are not asked for
// here: translating and resizing the dialog, the program's icon and bitmap,
// the rich-text control that replaces the text area, auto-completion in the
// destination box.
#pragma once

#include <stddef.h>

namespace vek {

// Buttons of a message box.
enum BoxButtons : int {
  boxOk = 0,
  boxYesNo = 1,
};

// Icon of a message box.
enum BoxIcon : int {
  boxIconNone = 0,
  boxIconExclamation = 1,  // warnings and error summaries
  boxIconQuestion = 2,     // the temporary-folder question
  boxIconInformation = 3,
};

// What a message box answered. Closing a yes/no box without choosing counts
// as neither Yes nor No (boxNoAnswer).
enum BoxAnswer : int {
  boxNoAnswer = 0,
  boxAnswerOk = 1,
  boxAnswerYes = 6,
  boxAnswerNo = 7,
};

class ScriptWindow {
 public:
  virtual ~ScriptWindow() = default;

  // The window's caption (title bar).
  virtual void setCaption(const char* text) = 0;
  // The destination box: its edit text, and the entries of its drop-down list
  // (appended in call order, never sorted). A window without a destination
  // box ignores both.
  virtual void setDestination(const char* path) = 0;
  virtual void addDestinationChoice(const char* path) = 0;
  // A modal message box owned by this window; returns the answer.
  virtual BoxAnswer showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) = 0;
  // Ends the modal dialog with a result. The dialog goes away once control
  // is back in its own message loop, so the caller's handler runs to its end.
  virtual void endDialog(int result) = 0;
};

class StartWindow : public ScriptWindow {
 public:
  // The native handle published as runState.dialogWindow (the owner of
  // prompts and message boxes); any non-null value for a window without one.
  virtual void* nativeHandle() = 0;

  // The destination box text, cut to capacity-1 characters.
  virtual void getDestination(char* output, size_t capacity) = 0;

  // Enabling of the controls the flow switches.
  virtual void enableDestination(bool enabled) = 0;
  virtual void enableBrowse(bool enabled) = 0;
  virtual void enableInstall(bool enabled) = 0;
  // The text of the "Install" button ("Close" after errors).
  virtual void setInstallText(const char* text) = 0;

  // Shows a start or display text in the text area: HTML when it looks like
  // HTML, plain text otherwise (the window's view decides how it renders).
  virtual void showText(const char* text) = 0;
  // Empties the text area.
  virtual void clearText() = 0;
  // Gives the text area the keyboard focus.
  virtual void focusText() = 0;
  // Turns the text area into the information window: the view goes, the
  // area is shown empty, and appendLine adds message lines to it from now on.
  virtual void startLog() = 0;
  // One line of the information window; error lines stand out (dark red and
  // bold in the dialog).
  virtual void appendLine(const char* text, bool isError) = 0;

  // The progress bar, 0 to 100.
  virtual void setProgress(int percent) = 0;

  // Delivers "Install" from the window's own loop once the window is up:
  // the silent start of every mode but 1.
  virtual void postInstall() = 0;
  // Makes the window visible (the fatal stop shows it even in silent mode 1).
  virtual void show() = 0;
  // Waits for the next user event and handles it (a button press reaches the
  // flow from here). False when no event can come any more: the window is
  // gone or there is nobody to ask; the caller stops waiting then.
  virtual bool handleNextEvent() = 0;

  // The folder browser with a title; true with the chosen folder's path.
  virtual bool browseForFolder(const char* title, char* output, size_t capacity) = 0;

  // The license dialog, modal over this window, run through the license
  // flow (display/license_flow.h): licenseAccepted (also when there is no
  // license to show) or licenseDeclined.
  virtual int openLicenseDialog() = 0;
};

}  // namespace vek
