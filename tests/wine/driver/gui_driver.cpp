// gui_driver.exe: plays the user of the Windows module inside wine. It starts
// the module, waits for its windows, reads and types into their controls,
// clicks buttons and reports what a user would see, one line per fact, on
// standard output. tests/wine/gui_tests.sh runs it and checks those lines.
//
//   gui_driver.exe COMMAND [ARGUMENT...] [COMMAND [ARGUMENT...]]...
//
// The commands, each with a fixed number of arguments:
//   start EXE PARAMETERS     start EXE with the parameter text (may be "")
//   timeout MS               the limit of every later wait (20000 at first)
//   wait-window TITLE        a visible window of the module with this caption;
//                            the following commands address it
//   wait-gone                the addressed window closes
//   wait-exit                the module ends: "seen-window CLASS| TITLE" for
//                            each window it showed meanwhile, then "exit N"
//   wait-text ID TEXT        control ID's text comes to contain TEXT
//   wait-file NAME           file NAME exists and holds data: "file NAME has N bytes"
//   caption                  "caption| TITLE" of the addressed window
//   text ID                  "ID| LINE" for each line of control ID's text
//   set-text ID VALUE        types VALUE into control ID
//   click ID|TEXT            clicks a button by id or by its text ("Bro&wse...")
//   enum                     one line per child: class, id, place, size, text
//   rect                     "rect window WxH client WxH"
//   list ID                  "item ID| TEXT" for each entry of combo box ID
//   richedit-format ID       "format ID| bold=B color=RRGGBB|auto| LINE" per line
//   screenshot FILE          the addressed window as the screen shows it (BMP)
//   pixels ID RRGGBB         "pixels ID RRGGBB| N": pixels of that colour in ID
//   link FILE                what a shortcut file points to
//   registry HKCU|HKLM KEY NAME   "registry NAME| VALUE" or "(none)"
//   read-file NAME           "read NAME| TEXT": the file's bytes (up to 4 KB)
//                            read through CreateFileW, "(missing)" when it
//                            cannot be opened; NAME may name a stream
//   attributes NAME          "attributes NAME| read-only" or "| writable"
// The commands run in order; the first one that fails prints a line starting
// with "FAIL", ends the started module and makes the driver exit with 1.
// Waits poll every 10 ms up to the limit, so a slow machine only makes a run
// longer, never a check wrong. Screenshots and pixel counts need a real
// screen (Xvfb): wine's null display driver draws nothing that can be read.
//
// The module is another process: texts cross through WM_GETTEXT, which the
// system copies between processes; the rich edit's character formats do not,
// so their structures are placed in the module's own memory.
#include <windows.h>
#include <richedit.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Driver {
  PROCESS_INFORMATION child{};  // the started module, if any
  bool started = false;
  HWND window = nullptr;  // the window the control commands address
  DWORD limitMs = 20000;
};

Driver driver;

[[noreturn]] void fail(const std::string& why) {
  std::printf("FAIL %s\n", why.c_str());
  std::fflush(stdout);
  if (driver.started && WaitForSingleObject(driver.child.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(driver.child.hProcess, 254);
    WaitForSingleObject(driver.child.hProcess, 5000);
  }
  std::exit(1);
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool belongsToChild(HWND window) {
  if (!driver.started) return true;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process == driver.child.dwProcessId;
}

std::string windowText(HWND window) {
  // WM_GETTEXT rather than GetWindowText: the latter does not ask another
  // process's controls for their text. A module that stops answering ends
  // the run instead of holding the driver.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, driver.limitMs, &length)) return "";
  std::vector<char> text(length + 1, '\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                      driver.limitMs, &copied);
  return std::string(text.data());
}

std::string className(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// Every line of a text, prefixed with a label, so that the shell can compare
// whole lines; a trailing line break adds no empty line.
void sayLines(const std::string& label, const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      say(label + "| " + line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) say(label + "| " + line);
}

BOOL CALLBACK collectVisible(HWND window, LPARAM found) {
  if (IsWindowVisible(window) && belongsToChild(window)) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  }
  return TRUE;
}

std::vector<HWND> visibleTopWindows() {
  std::vector<HWND> found;
  EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND control(const std::string& id) {
  if (driver.window == nullptr || !IsWindow(driver.window)) fail("no window to address (wait-window first)");
  HWND item = GetDlgItem(driver.window, std::atoi(id.c_str()));
  if (item == nullptr) fail("no control " + id + " in \"" + windowText(driver.window) + "\"");
  return item;
}

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A button by id or by its text as the template writes it ("Bro&wse...").
HWND button(const std::string& which) {
  if (allDigits(which)) return control(which);
  if (driver.window == nullptr || !IsWindow(driver.window)) fail("no window to address (wait-window first)");
  for (HWND item = GetWindow(driver.window, GW_CHILD); item != nullptr; item = GetWindow(item, GW_HWNDNEXT)) {
    if (className(item) == "Button" && windowText(item) == which) return item;
  }
  fail("no button \"" + which + "\" in \"" + windowText(driver.window) + "\"");
}

// Polls a condition until it holds or the limit passes.
template <typename Condition>
bool waitFor(Condition condition) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start > driver.limitMs) return false;
    Sleep(10);
  }
}

// ---- Commands

void startModule(const std::string& program, const std::string& parameters) {
  std::string commandLine = "\"" + program + "\"";
  if (!parameters.empty()) commandLine += " " + parameters;
  // The module's own output (it writes its message lines to a console
  // when it has one) would mix with the driver's lines: it gets none, and
  // nothing it starts keeps the driver's output open.
  SetHandleInformation(GetStdHandle(STD_OUTPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(GetStdHandle(STD_ERROR_HANDLE), HANDLE_FLAG_INHERIT, 0);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nothing = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
  std::vector<char> writable(commandLine.begin(), commandLine.end());
  writable.push_back('\0');
  BOOL started =
      CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &driver.child);
  DWORD error = GetLastError();
  CloseHandle(nothing);
  if (!started) fail("cannot start " + commandLine + ", error " + std::to_string(error));
  driver.started = true;
}

void waitWindow(const std::string& title) {
  HWND found = nullptr;
  bool ok = waitFor([&] {
    for (HWND window : visibleTopWindows()) {
      if (windowText(window) == title) {
        found = window;
        return true;
      }
    }
    return false;
  });
  if (!ok) {
    std::string shown;
    for (HWND window : visibleTopWindows()) shown += " " + className(window) + " \"" + windowText(window) + "\"";
    fail("no window \"" + title + "\"; visible:" + (shown.empty() ? " none" : shown));
  }
  driver.window = found;
  say("window " + title);
}

void waitGone() {
  HWND window = driver.window;
  if (!waitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); })) {
    fail("window \"" + windowText(window) + "\" still open");
  }
  driver.window = nullptr;
  say("gone");
}

// Waits for the module to end and reports its exit code and every visible
// window it showed meanwhile (a silent run shows none).
void waitExit() {
  if (!driver.started) fail("nothing started");
  std::vector<std::string> seen;
  bool ended = waitFor([&] {
    for (HWND window : visibleTopWindows()) {
      std::string title = className(window) + "| " + windowText(window);
      // A window that closed while it was being looked at says nothing.
      if (!IsWindow(window)) continue;
      bool known = false;
      for (const std::string& s : seen) known = known || s == title;
      if (!known) seen.push_back(title);
    }
    return WaitForSingleObject(driver.child.hProcess, 0) == WAIT_OBJECT_0;
  });
  for (const std::string& title : seen) say("seen-window " + title);
  if (!ended) fail("the module is still running");
  DWORD code = 0;
  GetExitCodeProcess(driver.child.hProcess, &code);
  CloseHandle(driver.child.hProcess);
  CloseHandle(driver.child.hThread);
  driver.started = false;
  say("exit " + std::to_string(code));
}

void click(const std::string& which) {
  HWND item = button(which);
  std::string text = windowText(item);
  if (!IsWindowEnabled(item)) fail("button \"" + text + "\" is disabled");
  // Posted, as a real click arrives: the handler may run a whole extraction.
  PostMessageA(item, BM_CLICK, 0, 0);
  say("clicked " + text);
}

void enumerate() {
  if (driver.window == nullptr) fail("no window to address (wait-window first)");
  RECT frame;
  GetWindowRect(driver.window, &frame);
  for (HWND item = GetWindow(driver.window, GW_CHILD); item != nullptr; item = GetWindow(item, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(item, &r);
    char line[512];
    std::snprintf(line, sizeof(line), "child %s id=%d at %ld,%ld size %ldx%ld%s%s: ", className(item).c_str(),
                  GetDlgCtrlID(item), r.left - frame.left, r.top - frame.top, r.right - r.left, r.bottom - r.top,
                  IsWindowVisible(item) ? "" : " hidden", IsWindowEnabled(item) ? "" : " disabled");
    std::string text = windowText(item);
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    say(line + text.substr(0, 120));
  }
}

void sayRect() {
  if (driver.window == nullptr) fail("no window to address (wait-window first)");
  RECT frame, client;
  GetWindowRect(driver.window, &frame);
  GetClientRect(driver.window, &client);
  char line[128];
  std::snprintf(line, sizeof(line), "rect window %ldx%ld client %ldx%ld", frame.right - frame.left,
                frame.bottom - frame.top, client.right, client.bottom);
  say(line);
}

void sayList(const std::string& id) {
  HWND combo = control(id);
  LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  // The wide form: wine does not convert this one for an ANSI caller in
  // another process.
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t wide[1100] = L"";
    char item[2200] = "";
    if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 1100) {
      SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide));
      WideCharToMultiByte(CP_ACP, 0, wide, -1, item, sizeof(item), nullptr, nullptr);
    }
    say("item " + id + "| " + item);
  }
}

// Memory inside the module's process for a message whose structure the
// system does not copy across.
class RemoteBlock {
 public:
  explicit RemoteBlock(size_t size) : size_(size) {
    address_ = VirtualAllocEx(driver.child.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (address_ == nullptr) fail("cannot place memory in the module's process");
  }
  ~RemoteBlock() { VirtualFreeEx(driver.child.hProcess, address_, 0, MEM_RELEASE); }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;
  LPARAM address() const { return reinterpret_cast<LPARAM>(address_); }
  void put(const void* data, size_t size) { WriteProcessMemory(driver.child.hProcess, address_, data, size, nullptr); }
  void get(void* data, size_t size) { ReadProcessMemory(driver.child.hProcess, address_, data, size, nullptr); }
  size_t size() const { return size_; }

 private:
  void* address_;
  size_t size_;
};

// One line per non-empty line of a rich edit: bold or not, the colour
// (or "auto" for the default colour) and the text.
void sayRichEditFormat(const std::string& id) {
  if (!driver.started) fail("richedit-format needs a started module");
  HWND edit = control(id);
  RemoteBlock format(sizeof(CHARFORMAT2A));
  RemoteBlock text(4096);
  LRESULT lines = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
  for (LRESULT i = 0; i < lines; ++i) {
    LRESULT start = SendMessageA(edit, EM_LINEINDEX, i, 0);
    LRESULT length = SendMessageA(edit, EM_LINELENGTH, start, 0);
    if (start < 0 || length <= 0) continue;
    SendMessageA(edit, EM_SETSEL, start, start + length);
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof(cf);
    format.put(&cf, sizeof(cf));
    SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, format.address());
    format.get(&cf, sizeof(cf));
    std::vector<char> chars(text.size(), '\0');
    text.put(chars.data(), chars.size());
    SendMessageA(edit, EM_GETSELTEXT, 0, text.address());
    text.get(chars.data(), chars.size() - 1);
    char line[64];
    if (cf.dwEffects & CFE_AUTOCOLOR) {
      std::snprintf(line, sizeof(line), "format %s| bold=%d color=auto| ", id.c_str(),
                    (cf.dwEffects & CFE_BOLD) ? 1 : 0);
    } else {
      std::snprintf(line, sizeof(line), "format %s| bold=%d color=%02x%02x%02x| ", id.c_str(),
                    (cf.dwEffects & CFE_BOLD) ? 1 : 0, GetRValue(cf.crTextColor), GetGValue(cf.crTextColor),
                    GetBValue(cf.crTextColor));
    }
    say(line + std::string(chars.data()));
  }
  SendMessageA(edit, EM_SETSEL, 0, 0);
}

// The pixels of a screen rectangle, bottom-up 24-bit rows as in a BMP file.
struct Capture {
  LONG width = 0, height = 0, stride = 0;
  std::vector<unsigned char> bits;
};

Capture captureScreen(const RECT& r) {
  Capture capture;
  capture.width = r.right - r.left;
  capture.height = r.bottom - r.top;
  capture.stride = (capture.width * 3 + 3) & ~3;
  capture.bits.assign(static_cast<size_t>(capture.stride) * capture.height, 0);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, capture.width, capture.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, capture.width, capture.height, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = capture.width;
  info.bmiHeader.biHeight = capture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(memory, bitmap, 0, capture.height, capture.bits.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return capture;
}

RECT screenRectOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return r;
}

void screenshot(const std::string& file) {
  if (driver.window == nullptr) fail("no window to address (wait-window first)");
  // Let the module finish painting what the last command changed.
  Sleep(300);
  Capture capture = captureScreen(screenRectOf(driver.window));
  BITMAPFILEHEADER head{};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = capture.width;
  info.biHeight = capture.height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  head.bfType = 0x4D42;
  head.bfOffBits = sizeof(head) + sizeof(info);
  head.bfSize = head.bfOffBits + static_cast<DWORD>(capture.bits.size());
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) fail("cannot write " + file);
  std::fwrite(&head, sizeof(head), 1, out);
  std::fwrite(&info, sizeof(info), 1, out);
  std::fwrite(capture.bits.data(), 1, capture.bits.size(), out);
  std::fclose(out);
  say("screenshot " + file);
}

// Counts the pixels of one colour (RRGGBB) inside a control, as the screen
// shows them.
void countPixels(const std::string& id, const std::string& colour) {
  HWND item = control(id);
  unsigned long rgb = std::strtoul(colour.c_str(), nullptr, 16);
  unsigned char r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  Sleep(300);
  Capture capture = captureScreen(screenRectOf(item));
  long count = 0;
  for (LONG y = 0; y < capture.height; ++y) {
    const unsigned char* row = capture.bits.data() + static_cast<size_t>(y) * capture.stride;
    for (LONG x = 0; x < capture.width; ++x) {
      if (row[3 * x] == b && row[3 * x + 1] == g && row[3 * x + 2] == r) ++count;
    }
  }
  say("pixels " + id + " " + colour + "| " + std::to_string(count));
}

// What a shortcut file points to, read back through the shell link object.
void sayLink(const std::string& file) {
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    fail("no shell link object");
  }
  IPersistFile* persist = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  wchar_t wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
  if (persist == nullptr || FAILED(persist->Load(wide, STGM_READ))) fail("cannot read the shortcut " + file);
  char text[MAX_PATH + 1];
  text[0] = '\0';
  link->GetPath(text, sizeof(text), nullptr, SLGP_RAWPATH);
  say(std::string("link target| ") + text);
  text[0] = '\0';
  link->GetArguments(text, sizeof(text));
  say(std::string("link arguments| ") + text);
  text[0] = '\0';
  link->GetWorkingDirectory(text, sizeof(text));
  say(std::string("link folder| ") + text);
  text[0] = '\0';
  link->GetDescription(text, sizeof(text));
  say(std::string("link description| ") + text);
  persist->Release();
  link->Release();
  CoUninitialize();
}

// A text value from the registry (ROOT is HKCU or HKLM), or "(none)".
void sayRegistryValue(const std::string& root, const std::string& key, const std::string& name) {
  HKEY base = root == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  char data[2048] = "";
  DWORD size = sizeof(data) - 1;
  DWORD type = 0;
  HKEY opened;
  bool found = false;
  if (RegOpenKeyExA(base, key.c_str(), 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
    found = RegQueryValueExA(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ;
    RegCloseKey(opened);
  }
  say("registry " + name + "| " + (found ? std::string(data) : std::string("(none)")));
}

// A file's bytes read through the W functions, as a program on Windows reads a stream.
void sayFileBytes(const std::string& name) {
  wchar_t wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, MAX_PATH);
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    say("read " + name + "| (missing)");
    return;
  }
  char buffer[4096];
  DWORD read = 0;
  ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
  CloseHandle(file);
  say("read " + name + "| " + std::string(buffer, read));
}

void sayAttributes(const std::string& name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  std::string state = attributes == INVALID_FILE_ATTRIBUTES             ? "(missing)"
                      : (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? "read-only"
                                                                      : "writable";
  say("attributes " + name + "| " + state);
}

}  // namespace

int main(int argc, char** argv) {
  // Plain line feeds: the shell compares whole lines.
  _setmode(_fileno(stdout), _O_BINARY);
  for (int i = 1; i < argc;) {
    std::string command = argv[i];
    auto argument = [&](int n) -> std::string {
      if (i + n >= argc) fail(command + " needs " + std::to_string(n) + " argument(s)");
      return argv[i + n];
    };
    int used = 0;
    if (command == "start") {
      startModule(argument(1), argument(2));
      used = 2;
    } else if (command == "timeout") {
      driver.limitMs = static_cast<DWORD>(std::atol(argument(1).c_str()));
      used = 1;
    } else if (command == "wait-window") {
      waitWindow(argument(1));
      used = 1;
    } else if (command == "wait-gone") {
      waitGone();
    } else if (command == "wait-exit") {
      waitExit();
    } else if (command == "wait-text") {
      std::string id = argument(1), part = argument(2);
      if (!waitFor([&] { return windowText(control(id)).find(part) != std::string::npos; })) {
        fail("control " + id + " never showed \"" + part + "\"");
      }
      say("text " + id + " shows " + part);
      used = 2;
    } else if (command == "wait-file") {
      // Relative to the driver's folder, where the module extracts.
      std::string name = argument(1);
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (!waitFor([&] {
            return GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data) &&
                   (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
          })) {
        fail("no file " + name + " with data");
      }
      unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      say("file " + name + " has " + std::to_string(size) + " bytes");
      used = 1;
    } else if (command == "caption") {
      if (driver.window == nullptr) fail("no window to address (wait-window first)");
      say("caption| " + windowText(driver.window));
    } else if (command == "text") {
      sayLines(argument(1), windowText(control(argument(1))));
      used = 1;
    } else if (command == "set-text") {
      std::string id = argument(1), value = argument(2);
      SendMessageA(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
      say("set " + id);
      used = 2;
    } else if (command == "click") {
      click(argument(1));
      used = 1;
    } else if (command == "enum") {
      enumerate();
    } else if (command == "rect") {
      sayRect();
    } else if (command == "list") {
      sayList(argument(1));
      used = 1;
    } else if (command == "richedit-format") {
      sayRichEditFormat(argument(1));
      used = 1;
    } else if (command == "screenshot") {
      screenshot(argument(1));
      used = 1;
    } else if (command == "pixels") {
      countPixels(argument(1), argument(2));
      used = 2;
    } else if (command == "link") {
      sayLink(argument(1));
      used = 1;
    } else if (command == "read-file") {
      sayFileBytes(argument(1));
      used = 1;
    } else if (command == "attributes") {
      sayAttributes(argument(1));
      used = 1;
    } else if (command == "registry") {
      sayRegistryValue(argument(1), argument(2), argument(3));
      used = 3;
    } else {
      fail("unknown command " + command);
    }
    i += 1 + used;
  }
  if (driver.started && WaitForSingleObject(driver.child.hProcess, 0) == WAIT_TIMEOUT) {
    fail("the module was left running (the commands end with wait-exit)");
  }
  return 0;
}
