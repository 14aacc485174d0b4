// The text view on real windows: the container object answering the way the
// web browser control relies on, and the view over a dialog's text control,
// which falls back to plain text in that control when no browser document
// loads.
//
// Under wine the browser control can be created but never produces a
// document, so each text would wait out the view's whole bound; the wine
// harness sources tests/wine/browser_off.sh, which keeps the control from
// being created at all. Where the control can be created the view tests
// skip: under wine because of that wait, and the plain-text tests on any
// system because the browser would show the text instead.
#include <gtest/gtest.h>
#include <windows.h>

#include <ole2.h>
#include <olectl.h>
#include <string.h>

#include <string>
#include <vector>

#include "browser_site.h"
#include "html_view.h"

namespace {

bool runsUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool browserControlCreatable() {
  static const bool creatable = [] {
    const bool initialised = SUCCEEDED(OleInitialize(nullptr));
    CLSID classId;
    IUnknown* control = nullptr;
    bool created = SUCCEEDED(CLSIDFromProgID(L"Shell.Explorer", &classId)) &&
                   SUCCEEDED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                              __uuidof(IUnknown), reinterpret_cast<void**>(&control))) &&
                   control != nullptr;
    if (control != nullptr) control->Release();
    if (initialised) OleUninitialize();
    return created;
  }();
  return creatable;
}

constexpr const char* browserOnNote =
    "the browser control can be created here; under wine source tests/wine/browser_off.sh";

// A borderless top-level window, so that its client area is its whole size.
HWND createHost(int width, int height) {
  return CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// ---- BrowserSite

// An object for the site to hold as its control, counting its releases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CountingControl : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++count; }
  STDMETHODIMP_(ULONG) Release() override {
    ++releases;
    return --count;
  }
  ULONG count = 1;
  int releases = 0;
};
#pragma GCC diagnostic pop

class BrowserSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = createHost(200, 100);
    ASSERT_NE(host_, nullptr);
    site_ = vek::BrowserSite::create(host_);
    ASSERT_NE(site_, nullptr);
  }
  void TearDown() override {
    if (site_ != nullptr) {
      EXPECT_EQ(site_->Release(), 0u);
    }
    if (host_ != nullptr) DestroyWindow(host_);
  }

  HWND host_ = nullptr;
  vek::BrowserSite* site_ = nullptr;
};

TEST_F(BrowserSiteTest, QueryInterfaceHandsOutTheTablesOfOneObject) {
  struct Case {
    const char* name;
    IID iid;
    void* expected;
  };
  const Case cases[] = {
      {"IUnknown", __uuidof(IUnknown), static_cast<IOleClientSite*>(site_)},
      {"IOleClientSite", __uuidof(IOleClientSite), static_cast<IOleClientSite*>(site_)},
      {"IOleInPlaceSite", __uuidof(IOleInPlaceSite), static_cast<IOleInPlaceSite*>(site_)},
      {"IOleInPlaceFrame", __uuidof(IOleInPlaceFrame), static_cast<IOleInPlaceFrame*>(site_)},
      {"IDispatch", __uuidof(IDispatch), static_cast<IDispatch*>(site_)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* object = nullptr;
    ASSERT_EQ(site_->QueryInterface(c.iid, &object), S_OK);
    EXPECT_EQ(object, c.expected);
    // Every table leads back to the same identity, and each answer holds a count.
    IUnknown* identity = nullptr;
    ASSERT_EQ(static_cast<IUnknown*>(object)->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity)),
              S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(static_cast<IOleClientSite*>(site_)));
    EXPECT_EQ(identity->Release(), 2u);
    EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
  }
  // The tables really are the interfaces they claim: a call through the frame
  // reaches the shared window method.
  HWND window = nullptr;
  EXPECT_EQ(static_cast<IOleInPlaceFrame*>(cases[3].expected)->GetWindow(&window), S_OK);
  EXPECT_EQ(window, host_);

  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(site_->QueryInterface(__uuidof(IOleObject), &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(site_->QueryInterface(__uuidof(IOleClientSite), nullptr), E_POINTER);
  EXPECT_EQ(site_->AddRef(), 2u);
  EXPECT_EQ(site_->Release(), 1u);
}

TEST_F(BrowserSiteTest, LastReleaseLetsGoOfTheControl) {
  CountingControl control;
  site_->holdControl(&control);
  EXPECT_EQ(site_->control(), &control);
  EXPECT_EQ(site_->AddRef(), 2u);
  EXPECT_EQ(site_->Release(), 1u);
  EXPECT_EQ(control.releases, 0);
  EXPECT_EQ(site_->Release(), 0u);
  site_ = nullptr;
  EXPECT_EQ(control.releases, 1);
  EXPECT_EQ(control.count, 0u);
}

TEST_F(BrowserSiteTest, GetWindowNamesTheHostOnlyWhileItExists) {
  HWND window = nullptr;
  EXPECT_EQ(site_->GetWindow(&window), S_OK);
  EXPECT_EQ(window, host_);
  DestroyWindow(host_);
  host_ = nullptr;
  HWND untouched = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
  EXPECT_EQ(site_->GetWindow(&untouched), S_FALSE);
  EXPECT_EQ(untouched, reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234)));
}

TEST_F(BrowserSiteTest, WindowContextMakesTheHostTheFrame) {
  IOleInPlaceFrame* frame = nullptr;
  IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
  RECT position = {9, 9, 9, 9};
  RECT clip = {9, 9, 9, 9};
  OLEINPLACEFRAMEINFO info;
  memset(&info, 0xAB, sizeof(info));
  ASSERT_EQ(site_->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
  EXPECT_EQ(frame, static_cast<IOleInPlaceFrame*>(site_));
  EXPECT_EQ(document, nullptr);
  for (const RECT& rectangle : {position, clip}) {
    EXPECT_EQ(rectangle.left, 0);
    EXPECT_EQ(rectangle.top, 0);
    EXPECT_EQ(rectangle.right, 200);
    EXPECT_EQ(rectangle.bottom, 100);
  }
  EXPECT_EQ(info.cb, sizeof(OLEINPLACEFRAMEINFO));
  EXPECT_FALSE(info.fMDIApp);
  EXPECT_EQ(info.hwndFrame, host_);
  EXPECT_EQ(info.haccel, nullptr);
  EXPECT_EQ(info.cAccelEntries, 0u);
  // The frame handed out holds a count of its own.
  EXPECT_EQ(frame->Release(), 1u);
}

TEST_F(BrowserSiteTest, OnlyActivationIsAcceptedAndEverythingElseDeclined) {
  struct Case {
    const char* method;
    HRESULT result;
    HRESULT expected;
  };
  RECT rectangle = {0, 0, 1, 1};
  IOleContainer* container = nullptr;
  IMoniker* moniker = nullptr;
  ITypeInfo* typeInfo = nullptr;
  UINT typeInfoCount = 0;
  MSG message = {};
  const SIZE extent = {1, 1};
  const Case cases[] = {
      {"ShowObject", site_->ShowObject(), S_OK},
      {"OnShowWindow", site_->OnShowWindow(TRUE), S_OK},
      {"CanInPlaceActivate", site_->CanInPlaceActivate(), S_OK},
      {"OnInPlaceActivate", site_->OnInPlaceActivate(), S_OK},
      {"OnUIActivate", site_->OnUIActivate(), S_OK},
      {"OnInPlaceDeactivate", site_->OnInPlaceDeactivate(), S_OK},
      {"OnPosRectChange", site_->OnPosRectChange(&rectangle), S_OK},
      {"SetStatusText", site_->SetStatusText(L"status"), S_OK},
      {"TranslateAccelerator", site_->TranslateAccelerator(&message, 0), S_OK},
      {"GetContainer", site_->GetContainer(&container), E_NOINTERFACE},
      {"SaveObject", site_->SaveObject(), E_NOTIMPL},
      {"GetMoniker", site_->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_CONTAINER, &moniker), E_NOTIMPL},
      {"RequestNewObjectLayout", site_->RequestNewObjectLayout(), E_NOTIMPL},
      {"ContextSensitiveHelp", site_->ContextSensitiveHelp(TRUE), E_NOTIMPL},
      {"Scroll", site_->Scroll(extent), E_NOTIMPL},
      {"OnUIDeactivate", site_->OnUIDeactivate(FALSE), E_NOTIMPL},
      {"DiscardUndoState", site_->DiscardUndoState(), E_NOTIMPL},
      {"DeactivateAndUndo", site_->DeactivateAndUndo(), E_NOTIMPL},
      {"GetBorder", site_->GetBorder(&rectangle), E_NOTIMPL},
      {"RequestBorderSpace", site_->RequestBorderSpace(nullptr), E_NOTIMPL},
      {"SetBorderSpace", site_->SetBorderSpace(nullptr), E_NOTIMPL},
      {"SetActiveObject", site_->SetActiveObject(nullptr, nullptr), E_NOTIMPL},
      {"InsertMenus", site_->InsertMenus(nullptr, nullptr), E_NOTIMPL},
      {"SetMenu", site_->SetMenu(nullptr, nullptr, nullptr), E_NOTIMPL},
      {"RemoveMenus", site_->RemoveMenus(nullptr), E_NOTIMPL},
      {"EnableModeless", site_->EnableModeless(TRUE), E_NOTIMPL},
      {"GetTypeInfoCount", site_->GetTypeInfoCount(&typeInfoCount), E_NOTIMPL},
      {"GetTypeInfo", site_->GetTypeInfo(0, 0, &typeInfo), E_NOTIMPL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.method;

  // Ambient properties: no name is known and no member found, so the browser
  // keeps its defaults.
  wchar_t name[] = L"UserMode";
  LPOLESTR names[] = {name};
  DISPID ids[] = {12345};
  EXPECT_EQ(site_->GetIDsOfNames(IID_NULL, names, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(site_->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                          nullptr),
            DISP_E_MEMBERNOTFOUND);
}

// ---- HtmlView over a dialog's text control

// Every window of the view's class created and destroyed on this thread.
struct ViewWindowLog {
  std::vector<CREATESTRUCTA> created;
  int live = 0;
  int mostLive = 0;
};
ViewWindowLog viewWindowLog;

bool isViewWindow(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof(name));
  return strcmp(name, "VekHtmlClassName") == 0;
}

LRESULT CALLBACK recordViewWindows(int code, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_CREATEWND && isViewWindow(window)) {
    viewWindowLog.created.push_back(*reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs);
    if (++viewWindowLog.live > viewWindowLog.mostLive) viewWindowLog.mostLive = viewWindowLog.live;
  } else if (code == HCBT_DESTROYWND && isViewWindow(window)) {
    --viewWindowLog.live;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class HtmlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (runsUnderWine() && browserControlCreatable()) GTEST_SKIP() << browserOnNote;
    dialog_ = createHost(400, 300);
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    control_ = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY,
                               30, 40, 200, 120, dialog_, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(control_, nullptr);
    viewWindowLog = ViewWindowLog();
    hook_ = SetWindowsHookExA(WH_CBT, recordViewWindows, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook_, nullptr);
  }
  void TearDown() override {
    vek::destroyView(&view_);
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    if (dialog_ != nullptr) DestroyWindow(dialog_);
  }

  std::string controlText() const {
    char text[1024] = "";
    GetWindowTextA(control_, text, sizeof(text));
    return text;
  }

  HWND dialog_ = nullptr;
  HWND control_ = nullptr;
  HHOOK hook_ = nullptr;
  vek::HtmlView view_;
};

TEST_F(HtmlViewTest, WithoutBrowserTheControlShowsThePlainText) {
  if (browserControlCreatable()) GTEST_SKIP() << browserOnNote;
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"<b>Hello</b><br>world</p>", "Hello\r\nworld\r\n\r\n"},
      {"<style>p{color:red}</style><p>Tom &amp; Jerry</p>", "Tom Jerry\r\n\r\n"},
      // Plain text goes the way a browser would show it: a blank line is one
      // line break, a single line break and a run of blanks are one blank.
      {"plain  text\r\n\r\nsecond", "plain text\r\nsecond"},
      {"one\r\ntwo", "one two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vek::showText(&view_, GetModuleHandleA(nullptr), control_, c.text);
    EXPECT_EQ(controlText(), c.shown);
    EXPECT_TRUE(IsWindowVisible(control_));
    EXPECT_FALSE(view_.loaded);
    EXPECT_EQ(view_.viewWindow, nullptr);
    EXPECT_EQ(FindWindowExA(dialog_, nullptr, "VekHtmlClassName", nullptr), nullptr);
  }
}

TEST_F(HtmlViewTest, EachTextGetsOneViewWindowJustInsideTheControl) {
  vek::showText(&view_, GetModuleHandleA(nullptr), control_, "<p>default text</p>");
  vek::showText(&view_, GetModuleHandleA(nullptr), control_, "the script's text");
  ASSERT_EQ(viewWindowLog.created.size(), 2u);
  EXPECT_EQ(viewWindowLog.mostLive, 1) << "an old view window must go before the next one comes";
  for (const CREATESTRUCTA& window : viewWindowLog.created) {
    EXPECT_EQ(window.hwndParent, dialog_);
    EXPECT_EQ(window.x, 31);
    EXPECT_EQ(window.y, 40);
    EXPECT_EQ(window.cx, 198);
    EXPECT_EQ(window.cy, 120);
    EXPECT_EQ(window.style & (WS_CHILD | WS_POPUP | WS_CAPTION | WS_BORDER), static_cast<LONG>(WS_CHILD));
  }
  // The information window takes over the text area: no view window is
  // left and the control shows.
  vek::closeView(&view_);
  EXPECT_EQ(view_.viewWindow, nullptr);
  EXPECT_EQ(viewWindowLog.live, 0);
  EXPECT_TRUE(IsWindowVisible(control_));
}

// Whether this thread is in a single-threaded apartment: joining the
// multithreaded one then fails.
bool threadInSingleThreadedApartment() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(result)) CoUninitialize();
  return result == RPC_E_CHANGED_MODE;
}

TEST_F(HtmlViewTest, EachViewEndsTheOleItStarted) {
  ASSERT_FALSE(threadInSingleThreadedApartment()) << "an earlier test left OLE initialised";
  vek::HtmlView licenseView;
  vek::showText(&view_, GetModuleHandleA(nullptr), control_, "start text");
  vek::showText(&licenseView, GetModuleHandleA(nullptr), control_, "license text");
  EXPECT_TRUE(view_.oleReady);
  EXPECT_TRUE(licenseView.oleReady);
  vek::destroyView(&licenseView);
  EXPECT_FALSE(licenseView.oleReady);
  EXPECT_TRUE(threadInSingleThreadedApartment()) << "the start view still needs OLE";
  vek::destroyView(&view_);
  EXPECT_FALSE(threadInSingleThreadedApartment());
  // A second destroyView finds nothing left to end.
  vek::destroyView(&view_);
  EXPECT_FALSE(threadInSingleThreadedApartment());
}

}  // namespace
