// veksfx.exe, the Windows self-extracting module: the start-up and shutdown
// sequence every module shares (shell/run_main.h) around the Win32 start
// dialog.
//
// Before anything else the DLL search is restricted to the system folder.
// Then the shared sequence reads the command line and the module path and
// calls back here to load the icon, the side picture, the rich edit
// libraries and the common controls, to create the two text views, and to
// show the start dialog; afterwards it runs "Setup", and here the views and
// resources are let go. A fatal stop anywhere ends the process on its own
// path (fatalExit) and skips the shutdown.
#include <windows.h>
#include <commctrl.h>

#include "auto_complete.h"
#include "html_view.h"
#include "resources/resource.h"
#include "shell/language.h"
#include "shell/run_main.h"
#include "shell/start_flow.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "start_dialog.h"
#include "system_libraries.h"
#include "win32_prompts.h"

namespace vek {
namespace {

// Every control class the comctl32 of the time knew; extra bits are harmless.
constexpr DWORD allControlClasses = 0x7FF;

void initCommonControls() {
  InitCommonControls();
  // The loader has already mapped comctl32 for the import above (the
  // version the manifest asks for); use that copy when it is there.
  HMODULE comctl = GetModuleHandleA("comctl32.dll");
  bool loadedHere = false;
  if (comctl == nullptr) {
    comctl = loadSystemLibrary("comctl32.dll");
    loadedHere = comctl != nullptr;
  }
  using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (auto initEx = findProcedure<InitCommonControlsExFunction>(comctl, "InitCommonControlsEx")) {
    INITCOMMONCONTROLSEX classes;
    classes.dwSize = sizeof(classes);
    classes.dwICC = allControlClasses;
    initEx(&classes);
  }
  if (loadedHere) FreeLibrary(comctl);
}

class Win32FrontEnd final : public ModuleFrontEnd {
 public:
  explicit Win32FrontEnd(Win32Prompts* prompts) : prompts_(prompts) {}

  void loadResources() override {
    instance_ = GetModuleHandleA(nullptr);
    runState.moduleInstance = instance_;
    languageModule.instance = instance_;
    // Both pictures are optional: without them the dialogs show none.
    runState.startIcon = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_START_ICON));
    runState.startBitmap = LoadBitmapA(instance_, MAKEINTRESOURCEA(IDB_START_BITMAP));
    // The start dialog's text area is a control of theirs; they stay loaded
    // for the whole run. Either may be missing.
    richEdit1_ = loadSystemLibrary("riched32.dll");
    richEdit2_ = loadSystemLibrary("riched20.dll");
    initCommonControls();
  }

  void createViews() override {
    runState.startView = &startView_;
    runState.licenseView = &licenseView_;
  }

  void runStartDialog() override {
    Win32StartWindow window(instance_);
    StartFlow flow(&window);
    window.attachFlow(&flow);
    prompts_->attachFlow(&flow);
    const bool shown = ::vek::runStartDialog(instance_, &window);
    prompts_->attachFlow(nullptr);
    runState.dialogWindow = nullptr;
    if (!shown) {
      // No dialog, so nothing was extracted: that must not end as success
      // or run the setup program.
      setErrorCode(codeFatal);
      runState.errorCount++;
    }
  }

  void destroyViews() override {
    destroyView(&licenseView_);
    destroyView(&startView_);
    releaseAutoComplete();
  }

  void releaseResources() override {
    if (richEdit1_ != nullptr) FreeLibrary(richEdit1_);
    if (richEdit2_ != nullptr) FreeLibrary(richEdit2_);
    richEdit1_ = richEdit2_ = nullptr;
    // An icon from LoadIcon is shared and needs no release; a bitmap does.
    runState.startIcon = nullptr;
    if (runState.startBitmap != nullptr) DeleteObject(static_cast<HBITMAP>(runState.startBitmap));
    runState.startBitmap = nullptr;
  }

 private:
  Win32Prompts* prompts_;
  HINSTANCE instance_ = nullptr;
  HMODULE richEdit1_ = nullptr;
  HMODULE richEdit2_ = nullptr;
  HtmlView startView_;
  HtmlView licenseView_;
};

}  // namespace
}  // namespace vek

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)showCommand;
  // First of all: no library may come from the folder the module runs in.
  vek::restrictDllSearchToSystemFolder();
  // On this frame rather than global: a global with a destructor would
  // register it with atexit, which the module's entry does not provide
  // (see entry.cpp); runMain never returns.
  vek::Win32Prompts win32Prompts;
  vek::Win32FrontEnd frontEnd(&win32Prompts);
  vek::installUiPrompts(&win32Prompts);
  vek::runMain(frontEnd);
}
