// The message texts: the table by id, the eight rotating result buffers, and
// the translation hook of the language module.
#include "startup/message_texts.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

namespace {

// msgClose plus seven msgError calls should give eight distinct pointers; the ninth call,
// msgBytes, then returns the first pointer again and overwrites its "Close" with "bytes".
TEST(MessageTexts, NinthCallReusesTheFirstBuffer) {
  const char* first = vek::loadText(vek::msgClose);
  std::set<const char*> buffers = {first};
  for (int i = 0; i < 7; i++) buffers.insert(vek::loadText(vek::msgError));
  EXPECT_EQ(buffers.size(), 8u);
  // Eight further calls leave the first result intact until the ninth.
  EXPECT_STREQ(first, "Close");
  const char* ninth = vek::loadText(vek::msgBytes);
  EXPECT_EQ(ninth, first);
  EXPECT_STREQ(first, "bytes");
}

// For each of these ids, loadText gives an empty string rather than null, while englishText gives
// null.
TEST(MessageTexts, IdsWithoutTextGiveTheEmptyText) {
  for (int id : {0, 99, 122, 134, 149, 156, 516, 523, 835, 996, 1030, 1110, 1135, 1136, 1137}) {
    EXPECT_STREQ(vek::loadText(id), "") << "id " << id;
    EXPECT_EQ(vek::englishText(id), nullptr) << "id " << id;
  }
}

TEST(MessageTexts, TextsKeepQuotesAndLineFeeds) {
  EXPECT_STREQ(vek::loadText(vek::msgClose), "Close");
  EXPECT_STREQ(vek::loadText(vek::msgFileHeaderCorrupt), "The file \"%s\" header is corrupt");
  EXPECT_STREQ(vek::loadText(vek::msgErrorsEncountered),
               "Errors encountered while performing the operation\n"
               "Look at the information window for more details");
  EXPECT_STREQ(vek::loadText(vek::msgEncryptedCrcFailed), "CRC failed in the encrypted file %s (wrong password ?)");
}

// Ids 0 to 1999 are scanned; at most 255 characters leaves room for the terminator in the 256-byte
// capacity the hook test sees.
TEST(MessageTexts, EveryTextFitsItsBuffer) {
  int found = 0;
  for (int id = 0; id < 2000; id++) {
    const char* text = vek::englishText(id);
    if (text == nullptr) continue;
    found++;
    EXPECT_LE(strlen(text), 255u) << "id " << id;
    EXPECT_STREQ(vek::loadText(id), text) << "id " << id;
  }
  // 100 to 133 without 122, and the six pieces of the default text.
  EXPECT_EQ(found, 33 + 6);
}

// The hook's last arguments, kept so the test can check them after the hook is removed.
std::string hookKind;
int hookCapacity = 0;

// Upper-cases ASCII letters in place up to the text's terminator; the capacity is only recorded.
void shoutingTranslation(char* text, int capacity, const char* kind, const char* context) {
  hookKind = kind;
  hookCapacity = capacity;
  EXPECT_EQ(context, nullptr);
  for (char* c = text; *c != 0; c++) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
}

TEST(MessageTexts, TranslationHookRewritesTheResult) {
  vek::setTranslateHook(shoutingTranslation);
  // The result is copied at once, since later calls reuse the rotating buffers.
  std::string translated = vek::loadText(vek::msgClose);
  // Cleared before the checks, so the final call shows untranslated text again.
  vek::setTranslateHook(nullptr);
  EXPECT_EQ(translated, "CLOSE");
  EXPECT_EQ(hookKind, "s");
  EXPECT_EQ(hookCapacity, 256);
  EXPECT_STREQ(vek::loadText(vek::msgClose), "Close");
}

}  // namespace
