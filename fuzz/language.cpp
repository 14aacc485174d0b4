// Fuzz target: the language block. The input is a module file: the block
// is searched for, read and unescaped as the module loads it, and then every
// message text, the direction and the dialogs' size factors are looked up
// through it and applied to a dialog of fixed measures.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "shell/language.h"
#include "startup/message_texts.h"

namespace {

// Past the highest message id, so that every text is looked up.
constexpr int highestMessageId = 1024;
const char* const dialogNames[] = {"STARTDLG", "LICENSEDLG", "RTL"};

void lookUpEverything() {
  for (int id = 0; id <= highestMessageId; id++) {
    const char* text = vek::loadText(id);
    if (strnlen(text, 256) >= 256) {
      fprintf(stderr, "text %d is longer than its buffer\n", id);
      abort();
    }
  }
  vek::isRightToLeft(false);
  const vek::DialogMeasure dialog = {{100, 80, 460, 380}, 354, 272, 3};
  const vek::ScreenRect child = {120, 150, 440, 170};
  for (const char* name : dialogNames) {
    const vek::SizeFactors factors = vek::dialogSizeFactors(name);
    vek::scaledDialogSize(dialog, factors);
    vek::scaledChildPlacement(dialog, child, factors);
  }
  char translated[64];
  vek::translate("Install", translated, sizeof translated, "STARTDLG", '$');
  vek::translate("", translated, 1, nullptr, 's');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = vekfuzz::Sandbox::instance().writeInput(data, size);
  vekfuzz::beginEngineRun();
  const bool finished = vekfuzz::runGuarded([&] {
    if (vek::loadLanguage(path.c_str())) lookUpEverything();
  });
  if (!finished) {
    // A stopped run's blocks are freed with it, the language block among them.
    vek::languageModule.blockText = nullptr;
    vek::useLanguageBlock(nullptr, 0);
  }
  vek::freeLanguage();
  return 0;
}
