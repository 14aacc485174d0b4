// Fuzz target: the comment reader. The input is an archive image whose
// comment (a "CMT" sub-block, stored or packed, 8-bit or UTF-16, or the old
// comment of the main block) is read as the module reads its script.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <stdio.h>
#include <stdlib.h>

#include "archive/comments.h"
#include "fuzz_support.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = vekfuzz::Sandbox::instance().writeInput(data, size);
  vekfuzz::beginEngineRun();
  vekfuzz::runGuarded([&] {
    char* text = nullptr;
    int32_t length = 0;
    if (!vek::readArchiveComment(path.c_str(), &text, &length)) return;
    // A comment handed out is non-empty and ends where its length says.
    if (length <= 0 || text[length] != 0) {
      fprintf(stderr, "comment of length %d is not terminated there\n", static_cast<int>(length));
      abort();
    }
    vek::platform::release(text);
  });
  return 0;
}
