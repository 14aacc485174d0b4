// The start dialog ("STARTDLG") on Windows: the window the start flow
// drives (shell/start_flow.h) and the dialog procedure that turns its
// buttons into calls on that flow.
#pragma once

#include <windows.h>

#include "shell/start_window.h"

namespace vek {

class StartFlow;

class Win32StartWindow final : public StartWindow {
 public:
  explicit Win32StartWindow(HINSTANCE instance) : instance_(instance) {}
  Win32StartWindow(const Win32StartWindow&) = delete;
  Win32StartWindow& operator=(const Win32StartWindow&) = delete;

  // The flow whose decisions this window carries out.
  void attachFlow(StartFlow* flow) { flow_ = flow; }
  StartFlow* flow() const { return flow_; }
  // The dialog's initialisation: the window mechanics (icon, side picture,
  // rich-text area, completion in the destination box), then the flow's.
  void initialise(HWND dialog);
  // Whether the flow ever got to initialise (the dialog was created).
  bool initialised() const { return dialog_ != nullptr; }

  // ---- ScriptWindow
  void setCaption(const char* text) override;
  void setDestination(const char* path) override;
  void addDestinationChoice(const char* path) override;
  BoxAnswer showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) override;
  void endDialog(int result) override;

  // ---- StartWindow
  void* nativeHandle() override { return dialog_; }
  void getDestination(char* output, size_t capacity) override;
  void enableDestination(bool enabled) override;
  void enableBrowse(bool enabled) override;
  void enableInstall(bool enabled) override;
  void setInstallText(const char* text) override;
  void showText(const char* text) override;
  void clearText() override;
  void focusText() override;
  void startLog() override;
  void appendLine(const char* text, bool isError) override;
  void setProgress(int percent) override;
  void postInstall() override;
  void show() override;
  bool handleNextEvent() override;
  bool browseForFolder(const char* title, char* output, size_t capacity) override;
  int openLicenseDialog() override;

 private:
  HWND control(int id) const { return GetDlgItem(dialog_, id); }

  HINSTANCE instance_;
  HWND dialog_ = nullptr;
  StartFlow* flow_ = nullptr;
  HWND textArea_ = nullptr;
  bool richText_ = false;
};

// Shows the start dialog modally, with no owner, and returns once it has
// ended. The window must have its flow attached. False when the dialog
// could not be created at all.
bool runStartDialog(HINSTANCE instance, Win32StartWindow* window);

}  // namespace vek
