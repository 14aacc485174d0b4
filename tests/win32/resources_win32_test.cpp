// The Windows module's resources as the system reads them from veksfx.exe:
// the string table through LoadStringA against the English table that the
// engine compiles in, every dialog built by the dialog manager with its
// controls in order, the icon sizes with their alpha channel, the side
// picture decoded from its RLE8 data, and the common controls 6.0 that the
// manifest selects. Built by the x86_64 cross build and run under wine64
// with the null graphics driver (windows work without a display).
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <ctype.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "resources/resource.h"
#include "startup/message_texts.h"

namespace {

// Builds the path of the archive module from the test executable's own path. It keeps everything
// up to and including the last backslash or slash, then appends VEK_SFX_WIN32_RELATIVE with each
// forward slash turned into a backslash. For example, "dir\t.exe" plus "x/y.exe" gives
// "dir\x\y.exe".
std::string sfxModulePath() {
  char self[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, length);
  // If the path holds no separator, find_last_of returns npos and npos + 1 wraps to 0. The whole
  // path is then erased, and only the relative part is returned.
  path.erase(path.find_last_of("\\/") + 1);
  std::string relative = VEK_SFX_WIN32_RELATIVE;
  for (char& c : relative) {
    if (c == '/') c = '\\';
  }
  return path + relative;
}

// veksfx.exe mapped as a data file: its resources without running it.
class SfxResources : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so every test shares one mapping. LOAD_LIBRARY_AS_DATAFILE maps
  // the file for resource lookups only, without running its code. On failure module_ stays null.
  static void SetUpTestSuite() { module_ = LoadLibraryExA(sfxModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE); }
  static void TearDownTestSuite() {
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
  }
  // Stops each test before it uses a null module, reporting the path and the last error.
  void SetUp() override { ASSERT_NE(module_, nullptr) << sfxModulePath() << ": error " << GetLastError(); }

  // Shared by all tests of the suite and of the derived suites. Loaded in SetUpTestSuite and freed
  // in TearDownTestSuite.
  static HMODULE module_;
};
HMODULE SfxResources::module_ = nullptr;

// ---- String table

TEST_F(SfxResources, StringTableHoldsExactlyTheEnglishTexts) {
  // Counts the ids that do have an English text, so the total below catches a text missing from
  // the engine table.
  int found = 0;
  // Ids from 0 to 4095 are checked both ways. Any resource text without an English counterpart
  // fails, and so does any English text the resource lacks or holds differently. Ids of 4096 and
  // above are not looked at.
  for (int id = 0; id < 4096; id++) {
    char loaded[512] = {};
    // LoadStringA returns the copied length without the terminator, or 0 when the id has no
    // string. The 512-byte buffer truncates longer texts, and the comparison below would then
    // fail.
    int length = LoadStringA(module_, static_cast<UINT>(id), loaded, sizeof loaded);
    const char* english = vek::englishText(id);
    if (english == nullptr) {
      EXPECT_EQ(length, 0) << "id " << id << " has a resource text but no English text: " << loaded;
      continue;
    }
    found++;
    EXPECT_STREQ(loaded, english) << "id " << id;
    EXPECT_EQ(length, static_cast<int>(strlen(english))) << "id " << id;
  }
  // The English table must hold exactly 39 texts in this range.
  EXPECT_EQ(found, 33 + 6);
}

// ---- Dialogs

struct ExpectedControl {
  // Compared against the control id read back as a signed 16-bit value, so a template id of 0xFFFF
  // appears here as -1.
  int id;  // -1 for controls without one
  const char* className;
  const char* text;
  LONG styleMask;  // the style bits that must equal styleValue
  LONG styleValue;
};

struct ExpectedDialog {
  const char* name;
  const char* caption;
  int width, height;  // client size in dialog units
  int defaultId;
  std::vector<ExpectedControl> controls;  // in tab and creation order
};

// The masks keep only a style field, so a check like mask SS_TYPEMASK with value SS_BITMAP tests
// the static's type and ignores its other bits.
constexpr LONG staticType = SS_TYPEMASK;
constexpr LONG buttonType = BS_TYPEMASK;
// The low two combo-box style bits select simple, drop-down or drop-down list, so this mask keeps
// just that choice.
constexpr LONG comboType = 0x3;
// Used as both mask and value, so all four bits must be set.
constexpr LONG textArea = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP;

// Lets googletest print a parameter as its template name rather than as raw bytes.
void PrintTo(const ExpectedDialog& want, std::ostream* out) { *out << want.name; }

// Each control entry lists id, class, text, style mask and expected masked style. A bit in the
// mask but not in the value must be clear. For example, the ASKNEXTVOL volume edit has mask
// ES_AUTOHSCROLL | ES_READONLY and value ES_AUTOHSCROLL, so it must scroll but must not be
// read-only. A mask of 0, as for the progress bar, checks no style.
const ExpectedDialog expectedDialogs[] = {
    {"STARTDLG", "Vekpack self-extracting archive", 347, 224, IDOK,
     {{IDC_START_PICTURE, "Static", "", staticType, SS_BITMAP},
      {-1, "Static", "&Destination folder", staticType, SS_LEFT},
      {IDC_START_DESTINATION, "ComboBox", "", comboType, CBS_DROPDOWN},
      {IDC_START_BROWSE, "Button", "Bro&wse...", buttonType, BS_PUSHBUTTON},
      {IDC_START_TEXT, "Edit", "", textArea, textArea},
      {-1, "Static", "Installation progress", staticType, SS_LEFT},
      {IDC_START_PROGRESS, "msctls_progress32", "", 0, 0},
      {-1, "Static", "", staticType, SS_ETCHEDHORZ},
      {IDOK, "Button", "Install", buttonType, BS_DEFPUSHBUTTON},
      {IDCANCEL, "Button", "Cancel", buttonType, BS_PUSHBUTTON}}},
    {"LICENSEDLG", "License", 347, 224, IDOK,
     {{IDC_LICENSE_PICTURE, "Static", "", staticType, SS_BITMAP},
      {IDC_LICENSE_TEXT, "Edit", "", textArea, textArea},
      {-1, "Static", "", staticType, SS_ETCHEDHORZ},
      {IDOK, "Button", "Accept", buttonType, BS_DEFPUSHBUTTON},
      {IDCANCEL, "Button", "Decline", buttonType, BS_PUSHBUTTON}}},
    {"GETPASSWORD1", "Enter password", 183, 67, IDOK,
     {{-1, "Static", "&Enter password for the encrypted file:", staticType, SS_LEFT},
      {IDC_PASSWORD_FILE_NAME, "Static", "", SS_ELLIPSISMASK | SS_NOPREFIX, SS_PATHELLIPSIS | SS_NOPREFIX},
      {IDC_PASSWORD_EDIT, "Edit", "", ES_PASSWORD | ES_AUTOHSCROLL, ES_PASSWORD | ES_AUTOHSCROLL},
      {IDOK, "Button", "OK", buttonType, BS_DEFPUSHBUTTON},
      {IDCANCEL, "Button", "Cancel", buttonType, BS_PUSHBUTTON}}},
    {"ASKNEXTVOL", "Next volume is required", 194, 139, IDOK,
     {{-1, "Button", "", buttonType, BS_GROUPBOX},
      {-1, "Static", "You need to have the following volume to continue extraction:", staticType, SS_LEFT},
      {IDC_VOLUME_NAME, "Edit", "", ES_AUTOHSCROLL | ES_READONLY, ES_AUTOHSCROLL},
      {IDC_VOLUME_BROWSE, "Button", "&Browse...", buttonType, BS_PUSHBUTTON},
      {-1, "Static",
       "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break extraction",
       staticType, SS_LEFT},
      {IDOK, "Button", "OK", buttonType, BS_DEFPUSHBUTTON},
      {IDCANCEL, "Button", "Cancel", buttonType, BS_PUSHBUTTON}}},
    {"REPLACEFILEDLG", "Confirm file replace", 168, 145, IDC_REPLACE_YES,
     {{-1, "Static", "The following file already exists", staticType, SS_CENTER},
      {IDC_REPLACE_FILE_NAME, "Static", "", staticType | SS_ELLIPSISMASK | SS_NOPREFIX,
       SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS | SS_NOPREFIX},
      {-1, "Static", "Would you like to replace the existing file", staticType, SS_LEFT},
      {IDC_REPLACE_EXISTING_ICON, "Static", "", staticType, SS_ICON},
      {IDC_REPLACE_EXISTING_SIZE, "Static", "", staticType, SS_LEFT},
      {IDC_REPLACE_EXISTING_TIME, "Static", "", staticType, SS_LEFT},
      {-1, "Static", "with this one ?", staticType, SS_LEFT},
      {IDC_REPLACE_ARCHIVED_ICON, "Static", "", staticType, SS_ICON},
      {IDC_REPLACE_ARCHIVED_SIZE, "Static", "", staticType, SS_LEFT},
      {IDC_REPLACE_ARCHIVED_TIME, "Static", "", staticType, SS_LEFT},
      {-1, "Button", "", buttonType, BS_GROUPBOX},
      {IDC_REPLACE_YES, "Button", "&Yes", buttonType, BS_DEFPUSHBUTTON},
      {IDC_REPLACE_YES_TO_ALL, "Button", "Yes to &All", buttonType, BS_PUSHBUTTON},
      {IDC_REPLACE_RENAME, "Button", "&Rename", buttonType, BS_PUSHBUTTON},
      {IDC_REPLACE_NO, "Button", "&No", buttonType, BS_PUSHBUTTON},
      {IDC_REPLACE_NO_TO_ALL, "Button", "No to A&ll", buttonType, BS_PUSHBUTTON},
      {IDC_REPLACE_CANCEL, "Button", "&Cancel", buttonType, BS_PUSHBUTTON}}},
    {"RENAMEDLG", "Rename", 158, 93, IDOK,
     {{-1, "Button", "", buttonType, BS_GROUPBOX},
      {-1, "Static", "Rename file", staticType, SS_LEFT},
      {IDC_RENAME_CURRENT, "Edit", "", ES_READONLY | ES_AUTOHSCROLL, ES_READONLY | ES_AUTOHSCROLL},
      {-1, "Static", "to", staticType, SS_LEFT},
      {IDC_RENAME_NEW, "Edit", "", ES_READONLY | ES_AUTOHSCROLL, ES_AUTOHSCROLL},
      {IDOK, "Button", "OK", buttonType, BS_DEFPUSHBUTTON},
      {IDCANCEL, "Button", "Cancel", buttonType, BS_PUSHBUTTON}}},
};

// Returns TRUE only for WM_INITDIALOG, which lets the dialog manager set the initial focus. Every
// other message returns FALSE for default handling. Nothing is filled in, so the texts read back
// are the template's own.
INT_PTR CALLBACK silentDialogProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The zeroed buffer yields an empty string if the message copies nothing. Texts past 1023
// characters are cut.
std::string windowText(HWND window) {
  char text[1024] = {};
  SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

std::string className(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// A dialog of the module, created hidden from its template (the module is
// mapped as data, so the template is handed over directly).
class DialogWindow {
 public:
  // Numeric type 5 is the dialog resource type. Each step runs only if the previous one succeeded.
  // On any failure window_ stays null, which the callers assert on. The template is passed
  // straight to CreateDialogIndirectParamA, with the test executable as the instance.
  DialogWindow(HMODULE module, const char* name) {
    HRSRC resource = FindResourceA(module, name, MAKEINTRESOURCEA(5));  // RT_DIALOG
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    auto* dialogTemplate = loaded != nullptr ? static_cast<LPCDLGTEMPLATEA>(LockResource(loaded)) : nullptr;
    if (dialogTemplate != nullptr) {
      window_ = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), dialogTemplate, nullptr,
                                           silentDialogProcedure, 0);
    }
  }
  // Copying is deleted below, so each window is destroyed exactly once.
  ~DialogWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

class SfxDialogs : public SfxResources, public ::testing::WithParamInterface<ExpectedDialog> {
 protected:
  // Hides the base version, so it must call it to map the module. It then registers the
  // progress-bar and standard control classes. Without them, the STARTDLG template, which names
  // msctls_progress32, could not create that control.
  static void SetUpTestSuite() {
    SfxResources::SetUpTestSuite();
    INITCOMMONCONTROLSEX classes = {sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
  }
};

TEST_P(SfxDialogs, BuildsWithItsCaptionSizeFontAndControls) {
  const ExpectedDialog& want = GetParam();
  DialogWindow dialog(module_, want.name);
  ASSERT_NE(dialog.get(), nullptr) << "error " << GetLastError();

  EXPECT_EQ(windowText(dialog.get()), want.caption);
  // MapDialogRect turns the template's dialog units into pixels using the dialog's own font. The
  // client area must then match exactly.
  RECT templateSize = {0, 0, want.width, want.height};
  MapDialogRect(dialog.get(), &templateSize);
  RECT client;
  GetClientRect(dialog.get(), &client);
  EXPECT_EQ(client.right, templateSize.right);
  EXPECT_EQ(client.bottom, templateSize.bottom);
  LONG style = GetWindowLongA(dialog.get(), GWL_STYLE);
  // All three bits must be set; other style bits are ignored.
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), WS_POPUP | WS_CAPTION | WS_SYSMENU);

  LOGFONTA font = {};
  auto fontHandle = reinterpret_cast<HFONT>(SendMessageA(dialog.get(), WM_GETFONT, 0, 0));
  ASSERT_NE(fontHandle, nullptr);
  ASSERT_NE(GetObjectA(fontHandle, sizeof font, &font), 0);
  EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
  HDC screen = GetDC(nullptr);
  // The expected height is 8 points at the screen's vertical DPI, negative to mean character
  // height. At 96 DPI, MulDiv(8, 96, 72) rounds 10.67 to 11, so lfHeight must be -11.
  EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
  ReleaseDC(nullptr, screen);

  // DM_GETDEFID puts DC_HASDEFID in the high word only when a default push button exists. Its id
  // is in the low word.
  LRESULT defaultId = SendMessageA(dialog.get(), DM_GETDEFID, 0, 0);
  EXPECT_EQ(HIWORD(defaultId), DC_HASDEFID);
  EXPECT_EQ(LOWORD(defaultId), want.defaultId);

  size_t index = 0;
  // Walks the children in z-order, which for a dialog follows template order. This is why the
  // expected controls are listed in that order.
  for (HWND child = GetWindow(dialog.get(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    // Asserts, rather than expects, so an extra child never indexes past the vector.
    ASSERT_LT(index, want.controls.size())
        << "extra control " << className(child) << " \"" << windowText(child) << "\"";
    const ExpectedControl& control = want.controls[index++];
    SCOPED_TRACE(::testing::Message() << "control " << index << " (id " << control.id << ")");
    // In a plain dialog template the id is 16 bits, so -1 reads back as 65535. The short cast
    // turns it back into -1.
    EXPECT_EQ(static_cast<int>(static_cast<short>(GetDlgCtrlID(child))), control.id);
    // Compares class names ignoring case, so a class reported in different letter case still
    // matches.
    EXPECT_EQ(_stricmp(className(child).c_str(), control.className), 0) << className(child);
    EXPECT_EQ(windowText(child), control.text);
    EXPECT_EQ(GetWindowLongA(child, GWL_STYLE) & control.styleMask, control.styleValue);
  }
  // Catches dialogs with fewer children than listed, which the loop alone would not notice.
  EXPECT_EQ(index, want.controls.size());
}

// Names each instance after its template, e.g. ".../STARTDLG".
INSTANTIATE_TEST_SUITE_P(AllDialogs, SfxDialogs, ::testing::ValuesIn(expectedDialogs),
                         [](const ::testing::TestParamInfo<ExpectedDialog>& info) {
                           return std::string(info.param.name);
                         });

// ---- Icon and side picture

// Pixels of a bitmap as 32-bit BGRA rows, top row first.
std::vector<RGBQUAD> readPixels(HBITMAP bitmap, int width, int height) {
  // Sized up front, because GetDIBits writes straight into the vector's storage.
  std::vector<RGBQUAD> pixels(static_cast<size_t>(width) * height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height requests top-down rows, so index y * width + x is row y counted from the
  // top.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  // At 32 bits per pixel, rgbReserved carries each pixel's alpha byte.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  // Returns the number of rows copied. Anything short of the full height leaves an empty vector,
  // which callers assert against.
  int rows = GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != height) pixels.clear();
  return pixels;
}

TEST_F(SfxResources, IconHasThreeSizesWithAlpha) {
  for (int size : {16, 32, 48}) {
    SCOPED_TRACE(::testing::Message() << size << " pixels");
    // Asking for an explicit size makes LoadImageA pick, or scale to, that size from the icon
    // group. The colour bitmap's size is then checked as well.
    HANDLE loaded = LoadImageA(module_, MAKEINTRESOURCEA(IDI_START_ICON), IMAGE_ICON, size, size, 0);
    ASSERT_NE(loaded, nullptr);
    auto icon = static_cast<HICON>(loaded);
    ICONINFO info = {};
    // GetIconInfo creates the colour and mask bitmaps, which are deleted at the end of each pass.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    ASSERT_NE(GetObjectA(info.hbmColor, sizeof colour, &colour), 0);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    std::vector<RGBQUAD> pixels = readPixels(info.hbmColor, size, size);
    ASSERT_FALSE(pixels.empty());
    // The top corners are clear; the middle of the carton's front is opaque
    // and warm (more red than blue).
    EXPECT_EQ(pixels[0].rgbReserved, 0);
    // Index size - 1 is the last pixel of the top row, the top-right corner.
    EXPECT_EQ(pixels[size - 1].rgbReserved, 0);
    // Row size * 7 / 8, column size / 4. For 16 pixels that is row 14, column 4, index 228; for 48
    // it is row 42, column 12.
    const RGBQUAD& front = pixels[static_cast<size_t>(size * 7 / 8) * size + size / 4];
    EXPECT_EQ(front.rgbReserved, 255);
    EXPECT_GT(front.rgbRed, front.rgbBlue + 60);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST_F(SfxResources, SidePictureDecodesFromItsPalette) {
  // Loaded as a device-dependent bitmap, then read back through readPixels as 32-bit pixels.
  HBITMAP bitmap = LoadBitmapA(module_, MAKEINTRESOURCEA(IDB_START_BITMAP));
  ASSERT_NE(bitmap, nullptr);
  BITMAP header = {};
  ASSERT_NE(GetObjectA(bitmap, sizeof header, &header), 0);
  EXPECT_EQ(header.bmWidth, 132);
  EXPECT_EQ(header.bmHeight, 312);
  std::vector<RGBQUAD> pixels = readPixels(bitmap, header.bmWidth, header.bmHeight);
  // Deleted before the assertion, so a failed read does not leak the bitmap.
  DeleteObject(bitmap);
  ASSERT_FALSE(pixels.empty());
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * header.bmWidth + x]; };
  // The background runs from dark blue at the top to a lighter blue-green at
  // the bottom; the arrow above the carton is blue, the carton amber.
  RGBQUAD top = at(0, 0), bottom = at(0, header.bmHeight - 1), arrow = at(66, 68), carton = at(40, 143);
  // Packs each channel into a COLORREF, so the corner colours must match exactly.
  EXPECT_EQ(RGB(top.rgbRed, top.rgbGreen, top.rgbBlue), RGB(24, 52, 98));
  EXPECT_EQ(RGB(bottom.rgbRed, bottom.rgbGreen, bottom.rgbBlue), RGB(54, 132, 168));
  EXPECT_GT(arrow.rgbBlue, arrow.rgbRed + 80);
  EXPECT_GT(carton.rgbRed, carton.rgbBlue + 60);
}

// The picture stretches to its control instead of resizing the control to
// the bitmap, so it fills the side panel whatever the font's dialog units
// and the screen's resolution make of the panel.
TEST_F(SfxResources, SidePictureKeepsTheSizeOfItsPanel) {
  HBITMAP bitmap = LoadBitmapA(module_, MAKEINTRESOURCEA(IDB_START_BITMAP));
  ASSERT_NE(bitmap, nullptr);
  // The same bitmap is set into each dialog's picture control in turn.
  for (auto [dialogName, pictureId] : {std::pair<const char*, int>{"STARTDLG", IDC_START_PICTURE},
                                       std::pair<const char*, int>{"LICENSEDLG", IDC_LICENSE_PICTURE}}) {
    SCOPED_TRACE(dialogName);
    DialogWindow dialog(module_, dialogName);
    ASSERT_NE(dialog.get(), nullptr);
    HWND picture = GetDlgItem(dialog.get(), pictureId);
    ASSERT_NE(picture, nullptr);
    // The panel's size in dialog units, converted to pixels by this dialog's font.
    RECT panel = {0, 0, 88, 192};
    MapDialogRect(dialog.get(), &panel);
    SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    RECT shown;
    // Read after STM_SETIMAGE, so a control that resized itself to the bitmap would fail here.
    GetClientRect(picture, &shown);
    EXPECT_EQ(shown.right, panel.right);
    EXPECT_EQ(shown.bottom, panel.bottom);
    // Detaches the bitmap before the next pass, and before DeleteObject below, so no control still
    // holds it.
    SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, 0);
  }
  DeleteObject(bitmap);
}

// ---- Manifest

// The manifest parsed by the side-by-side loader: it makes comctl32.dll
// resolve to the common controls assembly version 6 and asks for no
// elevation.
TEST_F(SfxResources, ManifestSelectsCommonControlsSixAsInvoker) {
  // Numeric type 24 is the manifest resource type.
  ASSERT_NE(FindResourceA(module_, MAKEINTRESOURCEA(IDR_APPLICATION_MANIFEST), MAKEINTRESOURCEA(24)), nullptr);
  std::string path = sfxModulePath();
  ACTCTXA context = {};
  context.cbSize = sizeof context;
  // With this flag, CreateActCtxA reads the manifest from the resource named in lpResourceName
  // inside the module at lpSource.
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = path.c_str();
  context.lpResourceName = MAKEINTRESOURCEA(IDR_APPLICATION_MANIFEST);
  HANDLE activation = CreateActCtxA(&context);
  ASSERT_NE(activation, INVALID_HANDLE_VALUE) << "error " << GetLastError();

  ULONG_PTR cookie = 0;
  // A null section GUID searches the active context, so this context must be activated first.
  ASSERT_TRUE(ActivateActCtx(activation, &cookie));
  ACTCTX_SECTION_KEYED_DATA redirection = {};
  redirection.cbSize = sizeof redirection;
  bool redirected = FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, "comctl32.dll",
                                             &redirection) != 0;
  // Deactivated before the assertion, so a failed lookup does not leave the context active.
  DeactivateActCtx(0, cookie);
  ASSERT_TRUE(redirected) << "error " << GetLastError();

  // The assembly that provides the redirected comctl32.dll.
  std::vector<unsigned char> buffer(4096);
  // The roster index of the assembly that supplied the comctl32.dll redirection. QueryActCtxW
  // takes its address to choose that assembly.
  DWORD index = redirection.ulAssemblyRosterIndex;
  SIZE_T needed = 0;
  // The 4096-byte buffer must hold the structure and its data, or the query fails.
  ASSERT_TRUE(QueryActCtxW(0, activation, &index, AssemblyDetailedInformationInActivationContext, buffer.data(),
                           buffer.size(), &needed))
      << "error " << GetLastError();
  const auto* assembly = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.data());
  ASSERT_NE(assembly->lpAssemblyEncodedAssemblyIdentity, nullptr);
  std::string identity;
  // Lowercases the encoded identity character by character, so the searches below ignore case.
  for (const wchar_t* c = assembly->lpAssemblyEncodedAssemblyIdentity; *c != 0; c++) {
    identity += static_cast<char>(tolower(static_cast<int>(*c)));
  }
  EXPECT_NE(identity.find("microsoft.windows.common-controls"), std::string::npos) << identity;
  // Accepts any 6.0.x version of the assembly.
  EXPECT_NE(identity.find("version=\"6.0."), std::string::npos) << identity;

  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel = {};
  // With no subinstance, this asks for the context's requested execution level.
  ASSERT_TRUE(QueryActCtxW(0, activation, nullptr, RunlevelInformationInActivationContext, &runLevel,
                           sizeof runLevel, &needed))
      << "error " << GetLastError();
  // The manifest must request the caller's own level, with UI access off.
  EXPECT_EQ(runLevel.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(runLevel.UiAccess, 0u);
  // Released only when every assertion above has passed.
  ReleaseActCtx(activation);
}

}  // namespace
