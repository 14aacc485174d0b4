// The module's dialog mechanics on real windows: a language block
// translating and scaling a dialog, left to right and mirrored, and the
// information window's lines with their formats. Run under wine64 with the
// null graphics driver; each test builds its dialog from a template in
// memory, so nothing depends on the module's own resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <richedit.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "dialog_language.h"
#include "info_window.h"
#include "shell/language.h"

namespace {

// ---- A dialog template in memory (DLGTEMPLATE and DLGITEMTEMPLATE words)

class TemplateWriter {
 public:
  // Builds dialogs from templates in memory and opens them under vek::dialogHook, to check what a
  // loaded language block does to what the user sees and how the information window's text area
  // and its lines turn out. TemplateWriter assembles the DLGTEMPLATE words that openProbeDialog
  // and openTextDialog hand to CreateDialogIndirectParamA, and probeProcedure passes every message
  // to the hook under the name PROBEDLG. Each language case first opens the dialog with no block
  // as the reference. It then installs its block and direction, opens the dialog again and
  // compares caption, button text, mirroring and each control's measures scaled by the case's
  // percentages. The information window tests append the same three lines, one of them an error,
  // and read them back either as plain text or line by line with their bold and colour.
  TemplateWriter(const char* caption, short width, short height) {
    addLong(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    addLong(0);
    // The item count word starts at zero; addControl raises it once per control.
    countAt_ = words_.size();
    words_.push_back(0);
    addShort(0);
    addShort(0);
    addShort(width);
    addShort(height);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard class
    addText(caption);
    // DS_SETFONT requires a point size and a typeface after the caption; 8 is the point size of
    // the face that follows.
    words_.push_back(8);
    addText("MS Shell Dlg");
  }

  // Appends one DLGITEMTEMPLATE: style, extended style, position and size in dialog units, the id
  // as a WORD, the class as 0xFFFF plus a predefined atom, the text, and an empty creation data
  // word.
  void addControl(unsigned short classAtom, const char* text, short id, short x, short y, short cx, short cy,
                  DWORD style) {
    while (words_.size() % 2 != 0) words_.push_back(0);  // items start on a DWORD
    addLong(WS_CHILD | WS_VISIBLE | style);
    addLong(0);
    addShort(x);
    addShort(y);
    addShort(cx);
    addShort(cy);
    words_.push_back(static_cast<WORD>(id));
    words_.push_back(0xFFFF);
    words_.push_back(classAtom);
    addText(text);
    words_.push_back(0);  // no creation data
    // The header's count must match the items written, or the dialog manager reads the wrong
    // number of them.
    words_[countAt_]++;
  }

  // The pointer stays valid only while the writer lives and no words are added, since the vector
  // may reallocate.
  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void addLong(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void addShort(short value) { words_.push_back(static_cast<WORD>(value)); }
  void addText(const char* text) {
    // Each char is widened to one UTF-16 unit through unsigned char, so only single-byte text such
    // as the ASCII used here comes out right.
    for (; *text != 0; ++text) words_.push_back(static_cast<WORD>(static_cast<unsigned char>(*text)));
    words_.push_back(0);
  }

  std::vector<WORD> words_;
  size_t countAt_ = 0;
};

// Ordinals of the predefined button, edit and static classes, written after the 0xFFFF marker in
// place of a class name.
constexpr unsigned short buttonAtom = 0x0080;
constexpr unsigned short editAtom = 0x0081;
constexpr unsigned short staticAtom = 0x0082;

INT_PTR CALLBACK probeProcedure(HWND dialog, UINT message, WPARAM, LPARAM) {
  vek::dialogHook(dialog, message, "PROBEDLG");
  // Returning TRUE from WM_INITDIALOG lets the dialog manager set the default focus; other
  // messages get default handling.
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// A control as the user sees it: its distance from the dialog's leading
// edge (left, or right when mirrored), from the client top, and its size.
struct Seen {
  long lead, top, width, height;
};

struct SeenDialog {
  std::string caption;
  std::string button;
  bool mirrored = false;
  long clientWidth = 0, clientHeight = 0;
  std::vector<Seen> controls;
};

std::string textOf(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The picture on the leading side, a static in the middle and "Install"
// near the trailing edge.
SeenDialog openProbeDialog() {
  TemplateWriter writer("Probe dialog", 200, 100);
  writer.addControl(staticAtom, "Side", 105, 0, 0, 40, 90, SS_LEFT);
  writer.addControl(staticAtom, "Middle", 106, 60, 20, 60, 10, SS_LEFT);
  writer.addControl(buttonAtom, "Install", IDOK, 140, 80, 50, 14, BS_DEFPUSHBUTTON);
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), writer.data(), nullptr, probeProcedure, 0);
  SeenDialog seen;
  // A result with no controls is how callers learn that the dialog was not created.
  if (dialog == nullptr) return seen;
  const bool mirrored = (GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  seen.mirrored = mirrored;
  RECT client;
  GetClientRect(dialog, &client);
  // GetClientRect gives left and top as 0, so right and bottom are the client size.
  seen.clientWidth = client.right;
  seen.clientHeight = client.bottom;
  // The client rectangle goes to screen coordinates so that it can be compared with the screen
  // rectangles from GetWindowRect.
  MapWindowPoints(dialog, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  seen.caption = textOf(dialog);
  seen.button = textOf(GetDlgItem(dialog, IDOK));
  for (int id : {105, 106, IDOK}) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // When mirrored, the lead is taken from the client's right edge. A control 10 pixels in from
    // that edge therefore has lead 10, the same as a control 10 pixels from the left in the
    // English dialog.
    const long lead = mirrored ? client.right - r.right : r.left - client.left;
    seen.controls.push_back({lead, r.top - client.top, r.right - r.left, r.bottom - r.top});
  }
  DestroyWindow(dialog);
  return seen;
}

struct LanguageCase {
  const char* name;
  const char* block;  // the language block as a translator writes it, or null
  bool rightToLeft;
  const char* caption;
  const char* button;
  int xPercent, yPercent;
};

// Keys: CRC-32 of "$PROBEDLG" (the size factors), "$PROBEDLGProbe dialog"
// and "$PROBEDLGInstall".
const LanguageCase languageCases[] = {
    {"NoBlock", nullptr, false, "Probe dialog", "Install", 100, 100},
    {"Translated", "***messages***\r\n2a36728d=\"Probedialog\"\r\n77478857=\"Installieren\"\r\n", false,
     "Probedialog", "Installieren", 100, 100},
    {"Scaled", "***messages***\r\n6b6826e0=\"120*110\"\r\n77478857=\"Installieren\"\r\n", false, "Probe dialog",
     "Installieren", 120, 110},
    {"Mirrored", "***messages***\r\n77478857=\"Installieren\"\r\n", true, "Probe dialog", "Installieren", 100, 100},
    {"MirroredAndScaled", "***messages***\r\n6b6826e0=\"150*80\"\r\n", true, "Probe dialog", "Install", 150, 80},
};

// Lets gtest name a case in failure output by its name instead of by its bytes.
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

class DialogLanguage : public ::testing::TestWithParam<LanguageCase> {
 protected:
  // Drops the block and the direction, so that each case, and the reference dialog it opens first,
  // starts from no language, left to right.
  void TearDown() override {
    vek::freeLanguage();
    vek::languageModule.rightToLeft = false;
  }
  // Holds the block of the language in use; kept in the fixture so that it lives until TearDown
  // frees the language.
  std::vector<char> block_;
};

TEST_P(DialogLanguage, TranslatesAndScalesWhatTheUserSees) {
  const LanguageCase& c = GetParam();
  // The dialog with no block installed is the reference that every measure is scaled from.
  const SeenDialog english = openProbeDialog();
  ASSERT_EQ(english.controls.size(), 3u) << "the dialog could not be created";

  if (c.block != nullptr) {
    // The terminating zero is copied too; unescapeLanguageBlock rewrites the buffer in place and
    // returns the size handed to useLanguageBlock.
    block_.assign(c.block, c.block + strlen(c.block) + 1);
    const size_t size = vek::unescapeLanguageBlock(block_.data());
    vek::useLanguageBlock(block_.data(), size);
  }
  vek::languageModule.rightToLeft = c.rightToLeft;
  const SeenDialog shown = openProbeDialog();
  ASSERT_EQ(shown.controls.size(), 3u);

  EXPECT_EQ(shown.mirrored, c.rightToLeft);
  EXPECT_EQ(shown.caption, c.caption);
  EXPECT_EQ(shown.button, c.button);
  // One pixel of slack per measure: the factors work on whole pixels.
  EXPECT_NEAR(shown.clientWidth, english.clientWidth * c.xPercent / 100, 2);
  EXPECT_NEAR(shown.clientHeight, english.clientHeight * c.yPercent / 100, 2);
  for (size_t i = 0; i < shown.controls.size(); ++i) {
    const Seen& before = english.controls[i];
    const Seen& after = shown.controls[i];
    SCOPED_TRACE("control " + std::to_string(i));
    // Integer scaling: a lead of 50 pixels in the Scaled case is expected at 50*120/100 = 60, give
    // or take 2.
    EXPECT_NEAR(after.lead, before.lead * c.xPercent / 100, 2);
    EXPECT_NEAR(after.top, before.top * c.yPercent / 100, 2);
    EXPECT_NEAR(after.width, before.width * c.xPercent / 100, 2);
    EXPECT_NEAR(after.height, before.height * c.yPercent / 100, 2);
    // Whatever the direction, every control stays inside the dialog.
    EXPECT_GE(after.lead, -1);
    EXPECT_LE(after.lead + after.width, shown.clientWidth + 1);
  }
}

// Each case's name becomes the suffix of its test name, as in
// Blocks/DialogLanguage.TranslatesAndScalesWhatTheUserSees/Mirrored.
INSTANTIATE_TEST_SUITE_P(Blocks, DialogLanguage, ::testing::ValuesIn(languageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

// ---- The information window

struct LineSeen {
  std::string text;
  bool bold;
  bool autoColour;
  COLORREF colour;
};

// Reads each nonempty line's text together with the character format the control reports for a
// selection of that whole line.
std::vector<LineSeen> linesOf(HWND edit) {
  std::vector<LineSeen> lines;
  const LRESULT count = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT start = SendMessageA(edit, EM_LINEINDEX, i, 0);
    const LRESULT length = SendMessageA(edit, EM_LINELENGTH, start, 0);
    // An empty line after the last CRLF has no length and is skipped, so only written lines are
    // returned.
    if (start < 0 || length <= 0) continue;
    char text[1100] = "";
    *reinterpret_cast<WORD*>(text) = sizeof(text) - 1;
    // EM_GETLINE reads the buffer size from the buffer's first WORD and copies no terminator, so
    // the count it returns places the zero; one byte is kept free for it.
    text[SendMessageA(edit, EM_GETLINE, i, reinterpret_cast<LPARAM>(text))] = 0;
    std::string line = text;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Selecting the line makes SCF_SELECTION report that line's format.
    SendMessageA(edit, EM_SETSEL, start, start + length);
    CHARFORMATA format{};
    format.cbSize = sizeof(format);
    SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    lines.push_back({line, (format.dwEffects & CFE_BOLD) != 0, (format.dwEffects & CFE_AUTOCOLOR) != 0,
                     format.crTextColor});
  }
  return lines;
}

HWND openTextDialog() {
  TemplateWriter writer("Text area", 200, 100);
  writer.addControl(editAtom, "", 103, 10, 10, 180, 60, WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL);
  return CreateDialogIndirectParamA(GetModuleHandleA(nullptr), writer.data(), nullptr, probeProcedure, 0);
}

const char* const messageLines[][2] = {{"Extracting app\\a.txt", "plain"},
                                       {"CRC failed in app\\a.txt", "error"},
                                       {"Extracting app\\b.txt", "plain"}};

void appendMessages(HWND area, bool rich) {
  // Only lines tagged error are sent with the error flag set.
  for (const auto& line : messageLines) vek::appendInfoLine(area, rich, line[0], strcmp(line[1], "error") == 0);
}

std::string expectedLog() {
  std::string log;
  // The plain edit shows each line followed by CRLF, the last line included.
  for (const auto& line : messageLines) log += std::string(line[0]) + "\r\n";
  return log;
}

TEST(InfoWindow, PlainEditServesWithoutTheRichEditLibraries) {
  // With neither library present, the replacement is expected to keep the plain edit. A library
  // loaded earlier in the process would change that outcome, so the test skips.
  if (GetModuleHandleA("riched20.dll") != nullptr || GetModuleHandleA("riched32.dll") != nullptr) {
    GTEST_SKIP() << "a rich edit library is already loaded in this process";
  }
  HWND dialog = openTextDialog();
  ASSERT_NE(dialog, nullptr);
  bool rich = true;
  // rich starts true, so the check shows that the call set it to false.
  HWND area = vek::replaceWithRichText(dialog, 103, &rich);
  EXPECT_FALSE(rich);
  // The returned area is still the control with id 103, so the appends go to the dialog's own
  // edit.
  ASSERT_EQ(area, GetDlgItem(dialog, 103));
  appendMessages(area, rich);
  EXPECT_EQ(textOf(area), expectedLog());
  DestroyWindow(dialog);
}

TEST(InfoWindow, ErrorLinesAreBoldDarkRedBetweenPlainLines) {
  // Loading a rich edit library first is what lets the replacement create a rich edit.
  HMODULE library = LoadLibraryA("riched32.dll");
  if (library == nullptr) library = LoadLibraryA("riched20.dll");
  ASSERT_NE(library, nullptr);
  HWND dialog = openTextDialog();
  ASSERT_NE(dialog, nullptr);
  RECT plainRect;
  GetWindowRect(GetDlgItem(dialog, 103), &plainRect);

  bool rich = false;
  HWND area = vek::replaceWithRichText(dialog, 103, &rich);
  ASSERT_TRUE(rich);
  ASSERT_EQ(area, GetDlgItem(dialog, 103));
  char className[64] = "";
  GetClassNameA(area, className, sizeof className);
  EXPECT_NE(lstrcmpiA(className, "Edit"), 0) << className;
  RECT richRect;
  GetWindowRect(area, &richRect);
  EXPECT_EQ(richRect.left, plainRect.left);
  EXPECT_EQ(richRect.top, plainRect.top);
  // The rich edit takes the plain edit's place and is one pixel larger in each direction.
  EXPECT_EQ(richRect.right - richRect.left, plainRect.right - plainRect.left + 1);
  EXPECT_EQ(richRect.bottom - richRect.top, plainRect.bottom - plainRect.top + 1);

  appendMessages(area, rich);
  const std::vector<LineSeen> lines = linesOf(area);
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(messageLines[i][0]);
    EXPECT_EQ(lines[i].text, messageLines[i][0]);
    const bool error = strcmp(messageLines[i][1], "error") == 0;
    EXPECT_EQ(lines[i].bold, error);
    EXPECT_EQ(lines[i].autoColour, !error);
    if (error) {
      // Error lines carry an explicit dark red; plain lines use the automatic colour.
      EXPECT_EQ(lines[i].colour, RGB(160, 0, 0));
    }
  }
  DestroyWindow(dialog);
  // Freed only after the dialog is destroyed, so the rich edit's window is gone before its
  // library.
  FreeLibrary(library);
}

}  // namespace
