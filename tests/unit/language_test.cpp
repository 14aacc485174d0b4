// The language module: keys of the texts (those translators already use), the
// escapes of a translation, which block a module file offers (before the
// archive only, within the 64 reads of the search), what loadText and the
// dialogs get from it, the direction switch and the resizing arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/block_writer.h"
#include "scratch_folder.h"
#include "shell/language.h"
#include "startup/message_texts.h"

namespace {

using vektest::ScratchFolder;
using vektest::writeWholeFile;

// The expected values are fixed numbers, so any change to the key hash fails here rather than
// silently breaking the lines in existing translation blocks, which are keyed by these numbers.
TEST(LanguageKeyTest, KnownKeys) {
  EXPECT_EQ(vek::languageKey('s', nullptr, "Close"), 0x28968711u);
  EXPECT_EQ(vek::languageKey('$', "STARTDLG", ""), 0x3478d231u);
  EXPECT_EQ(vek::languageKey('$', "LTR", "LTR"), 0x50a17ae8u);
  // The context is part of the key, and an empty context is no context.
  EXPECT_NE(vek::languageKey('$', "STARTDLG", "Close"), vek::languageKey('$', "LICENSEDLG", "Close"));
  EXPECT_EQ(vek::languageKey('s', "", "Close"), 0x28968711u);
}

// Each case is unescaped in place. A backslash before an unknown character and a lone trailing
// backslash are both kept as they are. Each CR and each LF becomes one 0x0C, so CR LF gives two.
TEST(LanguageBlockTest, Unescaping) {
  struct {
    std::string raw;
    std::string unescaped;
  } cases[] = {
      {"a\\nb", "a\nb"},
      {"a\\\\b", "a\\b"},
      {"a\\xb", "a\\xb"},
      {"\\\"q\\\"", "\"q\""},
      {"a\\rb\\tc", "a\rb\tc"},
      {"a\\\\nb", "a\\nb"},
      {"a\\", "a\\"},
      {"\\\\\\n", "\\\n"},
      // Real line ends of either kind separate lines.
      {"l1\r\nl2\nl3\rl4", "l1\x0C\x0Cl2\x0Cl3\x0Cl4"},
  };
  for (const auto& c : cases) {
    std::vector<char> text(c.raw.begin(), c.raw.end());
    text.push_back('\0');
    size_t length = vek::unescapeLanguageBlock(text.data());
    EXPECT_EQ(std::string(text.data(), length), c.unescaped) << c.raw;
    // The text shrinks while it is unescaped, so the returned length must land on a zero written
    // at the new end.
    EXPECT_EQ(text[length], '\0') << c.raw;
  }
  // The first zero byte ends the block.
  char stopped[] = "ab\0\\n";
  // The zero after "ab" stops the work, so the escape behind it is never reached.
  EXPECT_EQ(vek::unescapeLanguageBlock(stopped), 2u);
}

// use() keeps the block bytes in block_ until the next use() or the end of the fixture. TearDown
// calls freeLanguage, so no block leaks into the next test.
class TranslateTest : public ::testing::Test {
 protected:
  void TearDown() override { vek::freeLanguage(); }
  void use(const std::string& raw) {
    block_.assign(raw.begin(), raw.end());
    block_.push_back('\0');
    size_t size = vek::unescapeLanguageBlock(block_.data());
    vek::useLanguageBlock(block_.data(), size);
  }
  // The 1024-byte output is larger than every translation used here, including the 300-byte one.
  static std::string translated(const char* text, const char* context, char kind) {
    char output[1024];
    vek::translate(text, output, sizeof output, context, kind);
    return output;
  }

 private:
  std::vector<char> block_;
};

TEST_F(TranslateTest, WithoutBlockTextsStayEnglish) {
  // No block is active, so texts stay English, the direction is left to right and the dialog is
  // not scaled.
  vek::freeLanguage();
  EXPECT_STREQ(vek::loadText(vek::msgClose), "Close");
  EXPECT_EQ(translated("Close", nullptr, 's'), "Close");
  EXPECT_FALSE(vek::isRightToLeft(false));
  EXPECT_FALSE(vek::dialogSizeFactors("STARTDLG").scaled);
}

TEST_F(TranslateTest, LoadTextAndDialogTexts) {
  // This block has a comment line, blank lines, a line with words after its closing quote, and a
  // last line with no line end. The Install key is formatted with %08x, in lowercase.
  use("***messages***\r\n"
      "; a comment line\r\n"
      "28968711=\"Schlie\\\"ssen\\\\\"\r\n"
      "\r\n\r\n" +
      std::string(8, '0') + "=\"never\"\r\n" +
      [] {
        char key[16];
        snprintf(key, sizeof key, "%08x", vek::languageKey('$', "STARTDLG", "Install"));
        return std::string(key);
      }() +
      "=\"Installieren\" trailing words\n"
      "3478d231=\"120*110\"");
  EXPECT_STREQ(vek::loadText(vek::msgClose), "Schlie\"ssen\\");
  EXPECT_EQ(translated("Install", "STARTDLG", '$'), "Installieren");
  // Only the dialog it belongs to.
  EXPECT_EQ(translated("Install", "LICENSEDLG", '$'), "Install");
  // Error has no line in the block, so the English text comes back.
  EXPECT_EQ(translated("Error", nullptr, 's'), "Error");
  vek::SizeFactors factors = vek::dialogSizeFactors("STARTDLG");
  EXPECT_EQ(factors.x, 120);
  EXPECT_EQ(factors.y, 110);
  EXPECT_TRUE(factors.scaled);
  // In place, as loadText does it.
  char text[64] = "Close";
  // The input and the output may be the same buffer.
  vek::translate(text, text, sizeof text, nullptr, 's');
  EXPECT_STREQ(text, "Schlie\"ssen\\");
  // Cut to the caller's buffer.
  char small[5];
  // A 5-byte buffer holds four characters and the terminator.
  vek::translate("Close", small, sizeof small, nullptr, 's');
  EXPECT_STREQ(small, "Schl");
}

TEST_F(TranslateTest, KeysAreLowercaseAndExact) {
  // None of these lines match: one has X instead of =, one has a space before =, and one has a
  // value without quotes. Close stays English.
  use("***messages***\n28968711X\"wrong\"\n28968711 =\"wrong\"\n28968711=wrong\n");
  EXPECT_STREQ(vek::loadText(vek::msgClose), "Close");
  use("***messages***\n28968711=\"ok\"");
  EXPECT_STREQ(vek::loadText(vek::msgClose), "ok");
  char upper[16];
  snprintf(upper, sizeof upper, "%08X", vek::languageKey('s', nullptr, "Not enough memory"));
  // The key is written in uppercase hex, which does not match, so the English text stays.
  use(std::string("***messages***\n") + upper + "=\"upper\"\n");
  EXPECT_STREQ(vek::loadText(vek::msgNotEnoughMemory), "Not enough memory");
}

TEST_F(TranslateTest, TranslationWithoutClosingQuoteEndsAtItsLine) {
  // The translation ends at its own line end, so the next line is not pulled into it.
  use("***messages***\n28968711=\"open ended\nnext=\"x\"\n");
  EXPECT_STREQ(vek::loadText(vek::msgClose), "open ended");
}

TEST_F(TranslateTest, LastLineIsReadForAtMost255Bytes) {
  std::string longText(300, 'w');
  use("***messages***\n28968711=\"" + longText + "\"");
  // A last line with no line end gives only 255 of its 300 bytes. With a trailing line end the
  // whole text comes through.
  EXPECT_EQ(translated("Close", nullptr, 's'), std::string(255, 'w'));
  use("***messages***\n28968711=\"" + longText + "\"\n");
  EXPECT_EQ(translated("Close", nullptr, 's'), longText);
}

TEST_F(TranslateTest, DirectionFromTheBlockOrAResource) {
  use("***messages***\n50a17ae8=\"RTL\"\n");
  EXPECT_TRUE(vek::isRightToLeft(false));
  use("***messages***\n50a17ae8=\"RTL \"\n");
  EXPECT_FALSE(vek::isRightToLeft(false));
  // A true argument gives right to left even when the block does not say so.
  EXPECT_TRUE(vek::isRightToLeft(true));
}

// ---- Module files: an image, maybe a block, an archive.

class ModuleFileTest : public ::testing::Test {
 protected:
  void TearDown() override { vek::freeLanguage(); }
  std::string write(const std::string& bytes) {
    std::string path = scratch.path("module.bin");
    writeWholeFile(path, bytes);
    return path;
  }
  static std::string signature() {
    // The first 7 bytes of archiveSignature, padded with 13 zero bytes.
    return std::string(reinterpret_cast<const char*>(vek::pack::archiveSignature), 7) + std::string(13, '\0');
  }
  static std::string block() { return "***messages***\r\n28968711=\"Fermer\"\r\n"; }

  ScratchFolder scratch;
};

TEST_F(ModuleFileTest, BlockBeforeTheArchiveIsUsed) {
  std::string path = write(std::string(5000, 'x') + block() + signature());
  // The block starts at offset 5000, before the signature. After freeLanguage, loadText is back to
  // English.
  EXPECT_EQ(vek::findLanguageBlock(path.c_str()), 5000);
  ASSERT_TRUE(vek::loadLanguage(path.c_str()));
  EXPECT_STREQ(vek::loadText(vek::msgClose), "Fermer");
  vek::freeLanguage();
  EXPECT_STREQ(vek::loadText(vek::msgClose), "Close");
}

TEST_F(ModuleFileTest, BlockAfterTheSignatureIsIgnored) {
  std::string path = write(std::string(5000, 'x') + signature() + block());
  // The signature comes first, so the search stops at the archive and never sees the block behind
  // it.
  EXPECT_EQ(vek::findLanguageBlock(path.c_str()), -1);
  EXPECT_FALSE(vek::loadLanguage(path.c_str()));
  EXPECT_STREQ(vek::loadText(vek::msgClose), "Close");
}

TEST_F(ModuleFileTest, MarkerAcrossTwoReadsIsFound) {
  // The marker starts at 8186, after offset 8176. The first read does not test that offset, so the
  // second read, which starts at 8176, must find it.
  std::string path = write(std::string(8186, 'x') + block() + signature());
  EXPECT_EQ(vek::findLanguageBlock(path.c_str()), 8186);
}

TEST_F(ModuleFileTest, BlockAtTheEndOfTheFileEndsThere) {
  // There is no signature, so the block runs to the end of the file.
  std::string path = write(std::string(100, 'x') + block());
  ASSERT_TRUE(vek::loadLanguage(path.c_str()));
  EXPECT_STREQ(vek::loadText(vek::msgClose), "Fermer");
}

TEST_F(ModuleFileTest, SearchCoversSixtyFourReads) {
  // Read k starts at k * 8176 and tests offsets up to 8176 beyond it; the
  // last offset reached is 64 * 8176.
  const size_t lastReached = 64 * 8176;
  // 64 * 8176 = 523264 is the last offset tested, so a marker there is found. One byte later it is
  // not, and loadLanguage fails.
  std::string path = write(std::string(lastReached, 'x') + block() + signature());
  EXPECT_EQ(vek::findLanguageBlock(path.c_str()), static_cast<int64_t>(lastReached));
  path = write(std::string(lastReached + 1, 'x') + block() + signature());
  EXPECT_EQ(vek::findLanguageBlock(path.c_str()), -1);
  EXPECT_FALSE(vek::loadLanguage(path.c_str()));
}

TEST_F(ModuleFileTest, MissingFileHasNoBlock) {
  // A missing file gives -1 and false, the same as a file with no block.
  EXPECT_EQ(vek::findLanguageBlock(scratch.path("absent.bin").c_str()), -1);
  EXPECT_FALSE(vek::loadLanguage(scratch.path("absent.bin").c_str()));
}

// ---- Resizing

TEST(DialogScaleTest, SizeFactors) {
  // "100*100" is not scaled because both factors are 100. Text without a star keeps the defaults.
  // An empty number before the star gives 0. Letters after a number are ignored.
  struct {
    const char* text;
    int32_t x, y;
    bool scaled;
  } cases[] = {
      {"120*110", 120, 110, true}, {"100*100", 100, 100, false}, {"", 100, 100, false},
      {"120", 100, 100, false},    {"*50", 0, 50, true},         {"90x*80y", 90, 80, true},
  };
  for (const auto& c : cases) {
    vek::SizeFactors factors = vek::parseSizeFactors(c.text);
    EXPECT_EQ(factors.x, c.x) << c.text;
    EXPECT_EQ(factors.y, c.y) << c.text;
    EXPECT_EQ(factors.scaled, c.scaled) << c.text;
  }
}

TEST(DialogScaleTest, DialogAndControlsGrowByTheFactors) {
  // A dialog of 400 x 300 pixels outside, 394 x 272 inside: a frame 6 wide
  // and 28 high, of which 3 are the fixed frame.
  const vek::DialogMeasure dialog = {{100, 50, 499, 349}, 394, 272, 3};
  const vek::SizeFactors factors = vek::parseSizeFactors("120*110");
  vek::Placement size = vek::scaledDialogSize(dialog, factors);
  EXPECT_EQ(size.width, 472 + 6);   // 394 * 1.2 = 472.8
  EXPECT_EQ(size.height, 299 + 28);  // 272 * 1.1 = 299.2

  // A button 100 x 25 at 7, 15 in the client area.
  vek::Placement button = vek::scaledChildPlacement(dialog, {110, 90, 209, 114}, factors);
  EXPECT_EQ(button.left, 8);     // 7 * 1.2 = 8.4
  EXPECT_EQ(button.top, 16);     // 15 * 1.1 = 16.5
  EXPECT_EQ(button.width, 120);  // 100 * 1.2
  EXPECT_EQ(button.height, 27);  // 25 * 1.1 = 27.5

  // Left of the client area: the division truncates toward zero.
  vek::Placement edge = vek::scaledChildPlacement(dialog, {100, 50, 109, 59}, factors);
  EXPECT_EQ(edge.left, -3);  // -3 * 1.2 = -3.6
  EXPECT_EQ(edge.top, -27);  // -25 * 1.1 = -27.5
}

}  // namespace
