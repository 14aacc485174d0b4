// The text goes into the browser as a stream rather than as a file or a URL:
// nothing is written to disk and nothing is fetched. The browser first
// navigates to a blank page so that it creates an (empty) HTML document, and
// the stream replaces that document's contents.
//
// The browser builds its document asynchronously through messages of this
// thread, so the wait for it handles them; it is bounded because a browser
// without a working HTML engine never produces one and never says so.
#include "browser_document.h"

#include <ole2.h>
#include <ocidl.h>
#include <exdisp.h>
#include <string.h>

#include "com_ref.h"
#include "display/html_text.h"
#include "platform/platform.h"

namespace vek {
namespace {

// While no message is pending the wait sleeps in steps this long, so that it
// neither spins the processor nor misses a document that arrives without one.
constexpr DWORD idleStepMilliseconds = 20;

void navigateToBlank(IWebBrowser2* browser) {
  BSTR address = SysAllocString(L"about:blank");
  if (address == nullptr) return;
  VARIANT none;
  memset(&none, 0, sizeof(none));  // VT_EMPTY: no flags, frame, post data or headers
  browser->Navigate(address, &none, &none, &none, &none);
  SysFreeString(address);
}

// The document of buildHtmlDocument in a stream that holds memory of its
// own, positioned at its start. Empty when an allocation or the copy fails.
void writeDocumentStream(const char* text, ComRef<IStream>* stream) {
  size_t size = 0;
  char* document = buildHtmlDocument(text, &size);
  if (document == nullptr) return;
  LARGE_INTEGER start;
  start.QuadPart = 0;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, reinterpret_cast<IStream**>(stream->slot()))) || !*stream ||
      FAILED((*stream)->Write(document, static_cast<ULONG>(size), nullptr)) ||
      FAILED((*stream)->Seek(start, STREAM_SEEK_SET, nullptr))) {
    stream->reset();
  }
  platform::release(document);
}

// The browser's document, once it has one; empty after the time bound.
void waitForDocument(IWebBrowser2* browser, ComRef<IDispatch>* document) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (SUCCEEDED(browser->get_Document(reinterpret_cast<IDispatch**>(document->slot()))) && *document) return;
    document->reset();
    // Unsigned difference: correct across the tick counter's wrap.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed > documentWaitMilliseconds) return;
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    } else {
      DWORD step = documentWaitMilliseconds - elapsed + 1;
      if (step > idleStepMilliseconds) step = idleStepMilliseconds;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, step, QS_ALLINPUT);
    }
  }
}

bool loadStream(IWebBrowser2* browser, IStream* stream) {
  ComRef<IDispatch> document;
  waitForDocument(browser, &document);
  ComRef<IPersistStreamInit> persist;
  if (!queryInterface(document.get(), &persist)) return false;
  if (FAILED(persist->InitNew())) return false;
  return SUCCEEDED(persist->Load(stream));
}

}  // namespace

bool loadBrowserDocument(IWebBrowser2* browser, const char* text) {
  if (browser == nullptr) return false;
  navigateToBlank(browser);
  ComRef<IStream> stream;
  writeDocumentStream(text, &stream);
  return stream && loadStream(browser, stream.get());
}

}  // namespace vek
