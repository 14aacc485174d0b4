// The view window's life is the browser's life: WM_CREATE hosts the web
// browser control in it and loads the view's text, WM_SIZE keeps the control
// covering the window, WM_DESTROY shuts the control down and lets go of the
// container. The view travels as the creation parameter and is kept in the
// window's user data.
//
// Any step that fails simply stops; the view then finds `loaded` false and
// shows its text as plain text instead.
#include "html_view_window.h"

#include <ole2.h>
#include <exdisp.h>

#include "browser_document.h"
#include "browser_site.h"
#include "com_ref.h"
#include "html_view.h"
#include "platform/platform.h"

namespace vek {

const char htmlViewClassName[] = "VekHtmlClassName";

namespace {

// NT 4 and older carry no embeddable browser worth hosting.
bool systemHasNoBrowser() {
  const int32_t major = platform::ntVersion();
  return major >= 1 && major <= 4;
}

// Creates "Shell.Explorer" and hands it to site, which keeps the reference;
// gives it the site as its client site and starts it empty.
void createControl(BrowserSite* site) {
  CLSID classId;
  if (FAILED(CLSIDFromProgID(L"Shell.Explorer", &classId))) return;
  IUnknown* control = nullptr;
  if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, __uuidof(IUnknown),
                              reinterpret_cast<void**>(&control))) ||
      control == nullptr) {
    return;
  }
  site->holdControl(control);
  ComRef<IOleObject> object;
  if (!queryInterface(control, &object)) return;
  object->SetClientSite(site->clientSite());
  ComRef<IPersistStreamInit> persist;
  if (queryInterface(control, &persist)) persist->InitNew();
}

void activateControl(BrowserSite* site, HWND window) {
  ComRef<IOleObject> object;
  if (!queryInterface(site->control(), &object)) return;
  object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site->clientSite(), 0, window, site->position());
  object->DoVerb(OLEIVERB_SHOW, nullptr, site->clientSite(), 0, window, site->position());
  object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site->clientSite(), 0, window, site->position());
}

void createBrowser(HtmlView* view, HWND window) {
  if (systemHasNoBrowser()) return;
  view->viewWindow = window;
  BrowserSite* site = BrowserSite::create(window);
  if (site == nullptr) return;
  view->site = site;
  createControl(site);
  activateControl(site, window);

  // A reference of our own: the wait for the document handles messages, and
  // one of them may close the view (and release the view's reference) first.
  ComRef<IWebBrowser2> browser;
  if (!queryInterface(site->control(), &browser)) return;
  browser->AddRef();
  view->browser = browser.get();
  browser->put_Offline(VARIANT_TRUE);

  const bool loaded = loadBrowserDocument(browser.get(), view->text);
  // Counts only while this window is still the view's window.
  view->loaded = loaded && view->viewWindow == window && view->browser == browser.get();
}

void resizeBrowser(HtmlView* view, int width, int height) {
  if (view->site == nullptr) return;
  RECT* position = view->site->position();
  *position = RECT{0, 0, width, height};
  ComRef<IOleInPlaceObject> inPlace;
  if (queryInterface(view->site->control(), &inPlace)) {
    inPlace->SetObjectRects(position, position);
  }
}

void releaseBrowser(HtmlView* view) {
  if (view->browser != nullptr) view->browser->Release();
  view->browser = nullptr;
  BrowserSite* site = view->site;
  if (site == nullptr) return;
  IUnknown* control = site->control();
  ComRef<IOleObject> object;
  if (queryInterface(control, &object)) {
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
  }
  ComRef<IOleInPlaceObject> inPlace;
  if (queryInterface(control, &inPlace)) {
    inPlace->UIDeactivate();
    inPlace->InPlaceDeactivate();
  }
  object.reset();
  inPlace.reset();
  site->dropControl();
  view->site = nullptr;
  site->Release();
}

LRESULT CALLBACK htmlViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const CREATESTRUCTA* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  // Messages before WM_NCCREATE find no view yet.
  HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_CREATE:
        createBrowser(view, window);
        break;
      case WM_SIZE:
        resizeBrowser(view, LOWORD(lParam), HIWORD(lParam));
        break;
      case WM_DESTROY:
        releaseBrowser(view);
        break;
      default:
        break;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void registerHtmlViewClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass;
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = htmlViewProcedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = nullptr;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = htmlViewClassName;
  windowClass.hIconSm = nullptr;
  RegisterClassExA(&windowClass);
}

}  // namespace vek
