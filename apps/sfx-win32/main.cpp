// veksfx.exe, the Windows self-extracting module: the start-up and shutdown
// sequence around the start dialog.
//
// Order: harden the DLL search, read the command line and the module path,
// load the program's icon and bitmap, the rich edit libraries and the common
// controls, extract the appended archive into the current folder (the start
// dialog will take this place), then wipe and release
// everything and end with the stored exit code. A fatal stop anywhere ends
// the process on its own path (fatalExit) and skips the shutdown steps.
#include <windows.h>
#include <commctrl.h>

#include "common/text.h"
#include "extract/extractor.h"
#include "platform/platform.h"
#include "startup/command_line.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "system_libraries.h"
#include "win32_prompts.h"

namespace vek {
namespace {

constexpr WORD startIconId = 100;
constexpr WORD startBitmapId = 101;
// Every control class the comctl32 of the time knew; extra bits are harmless.
constexpr DWORD allControlClasses = 0x7FF;

Win32Prompts win32Prompts;

// The two rich edit libraries stay loaded for the whole run: the start
// dialog's text area is a control of theirs.
struct RichEditLibraries {
  HMODULE richEdit1;
  HMODULE richEdit2;
};

RichEditLibraries loadRichEditLibraries() {
  RichEditLibraries libraries;
  libraries.richEdit1 = loadSystemLibrary("riched32.dll");
  libraries.richEdit2 = loadSystemLibrary("riched20.dll");
  return libraries;
}

void releaseRichEditLibraries(RichEditLibraries& libraries) {
  if (libraries.richEdit1 != nullptr) FreeLibrary(libraries.richEdit1);
  if (libraries.richEdit2 != nullptr) FreeLibrary(libraries.richEdit2);
  libraries.richEdit1 = libraries.richEdit2 = nullptr;
}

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

[[noreturn]] void runMain() {
  restrictDllSearchToSystemFolder();
  installUiPrompts(&win32Prompts);

  readStartupState();

  HINSTANCE instance = GetModuleHandleA(nullptr);
  runState.moduleInstance = instance;
  // Both resources are optional: without them the dialog shows none.
  runState.startIcon = LoadIconA(instance, MAKEINTRESOURCEA(startIconId));
  runState.startBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(startBitmapId));

  RichEditLibraries richEdit = loadRichEditLibraries();
  initCommonControls();

  // The language block, the text views and the start dialog join here; until
  // then the module extracts its archive into the current folder at once.
  extractArchive(runState.moduleFileName);

  runState.dialogWindow = nullptr;
  runState.licenseView = nullptr;
  runState.startView = nullptr;
  releaseRichEditLibraries(richEdit);

  wipeMemory(runState.storedPassword, sizeof(runState.storedPassword));
  if (runState.scriptLength > 0) {
    platform::release(runState.scriptText);
    runState.scriptText = nullptr;
    runState.scriptLength = 0;
  }
  // An icon from LoadIcon is shared and needs no release; a bitmap does.
  runState.startIcon = nullptr;
  if (runState.startBitmap != nullptr) {
    DeleteObject(static_cast<HBITMAP>(runState.startBitmap));
    runState.startBitmap = nullptr;
  }

  // A run the user stopped before anything went wrong still reports the stop.
  if (storedErrorCode() == codeSuccess && runState.cancelState != cancelNone) setErrorCode(codeUserBreak);
  runState.cancelState = cancelFinished;
  ExitProcess(static_cast<UINT>(storedErrorCode()));
}

}  // namespace
}  // namespace vek

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)showCommand;
  vek::runMain();
}
