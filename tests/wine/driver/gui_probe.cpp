// gui_probe.exe: the program a test script names in "Setup" or "Presetup".
// It records what it was given, so that the wine GUI tests can check it:
//
//   gui_probe.exe REPORT [sleep=MS] [look=NAME] [load=LIBRARY] [ANYTHING...]
//
// After sleeping MS milliseconds it writes the text file REPORT (relative to
// its current folder) with one line per fact: every argument ("arg1=..."),
// the variable sfxname, the current folder, for look=NAME whether NAME
// existed at the moment the report was written, and for load=LIBRARY the
// file that a plain LoadLibrary of that name loaded. The report is written under
// a temporary name and renamed, so a reader never sees half of it.
//
// A GUI program: the module starts it through the shell and it must not
// bring up a console.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  std::string report = __argv[1];
  std::string text;
  for (int i = 1; i < __argc; ++i) text += "arg" + std::to_string(i) + "=" + __argv[i] + "\n";

  DWORD sleepMs = 0;
  std::string look, library;
  for (int i = 2; i < __argc; ++i) {
    std::string word = __argv[i];
    if (word.rfind("sleep=", 0) == 0) sleepMs = static_cast<DWORD>(std::atol(word.c_str() + 6));
    if (word.rfind("look=", 0) == 0) look = word.substr(5);
    if (word.rfind("load=", 0) == 0) library = word.substr(5);
  }
  Sleep(sleepMs);

  char value[2048] = "";
  DWORD length = GetEnvironmentVariableA("sfxname", value, sizeof(value));
  text += "sfxname=" + std::string(length > 0 && length < sizeof(value) ? value : "(unset)") + "\n";
  char folder[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof(folder), folder);
  text += std::string("folder=") + folder + "\n";
  if (!look.empty()) {
    bool exists = GetFileAttributesA(look.c_str()) != INVALID_FILE_ATTRIBUTES;
    text += look + (exists ? " existed\n" : " was absent\n");
  }
  if (!library.empty()) {
    char loaded[MAX_PATH] = "nothing";
    if (HMODULE module = LoadLibraryA(library.c_str())) GetModuleFileNameA(module, loaded, sizeof(loaded));
    text += library + " loaded " + loaded + "\n";
  }

  std::string partial = report + ".part";
  FILE* out = std::fopen(partial.c_str(), "wb");
  if (out == nullptr) return 3;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return MoveFileExA(partial.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
