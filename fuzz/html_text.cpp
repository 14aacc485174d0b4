// Fuzz target: the text-to-HTML conversions of the start text and the
// license. The input is a text; it goes through the HTML test, plain text to
// HTML in its documented buffer, HTML back to plain text, and the whole
// document for the browser view. What the conversions promise about sizes
// is checked.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "display/html_text.h"
#include "fuzz_support.h"
#include "platform/platform.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = vekfuzz::asText(data, size);
  const size_t length = strlen(text.c_str());
  vekfuzz::beginEngineRun();
  vekfuzz::runGuarded([&] {
    vek::looksLikeHtml(text.c_str());

    const size_t capacity = vek::htmlCapacityFor(length);
    std::vector<char> buffer(capacity);
    memcpy(buffer.data(), text.c_str(), length + 1);
    if (!vek::plainToHtml(buffer.data(), capacity)) fail("plain text did not fit its documented capacity");
    if (strnlen(buffer.data(), capacity) >= capacity) fail("the HTML text overran its buffer");

    char* plain = vek::htmlToPlain(text.c_str());
    if (plain != nullptr) {
      if (strlen(plain) > length) fail("the plain text is longer than the HTML it came from");
      vek::platform::release(plain);
    }

    size_t documentSize = 0;
    char* document = vek::buildHtmlDocument(text.c_str(), &documentSize);
    if (document != nullptr) {
      if (documentSize > capacity) fail("the document is larger than its block");
      if (strnlen(document, documentSize) >= documentSize) fail("the document is not terminated in its block");
      vek::platform::release(document);
    }
  });
  return 0;
}
