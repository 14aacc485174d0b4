// The browser's container object. Only the few methods the browser control
// needs for in-place activation do anything: naming the host window, letting
// it activate, and describing the frame as the host window itself. The rest
// answer E_NOTIMPL, and the ambient property dispatch finds no member, which
// makes the browser fall back to its default ambient properties.
#include "browser_site.h"

#include <new>

#include "platform/platform.h"

namespace vek {

// The object is built by placement new in memory from platform::allocate, so Release must end it
// with an explicit destructor call and platform::release, never with delete.
BrowserSite* BrowserSite::create(HWND hostWindow) {
  void* memory = platform::allocate(sizeof(BrowserSite));
  if (memory == nullptr) return nullptr;
  return new (memory) BrowserSite(hostWindow);
}

BrowserSite::BrowserSite(HWND hostWindow) : hostWindow_(hostWindow) {}

BrowserSite::~BrowserSite() { dropControl(); }

void BrowserSite::holdControl(IUnknown* control) {
  // Any control held before is released first, so a second holdControl does not keep the earlier
  // reference.
  dropControl();
  control_ = control;
}

void BrowserSite::dropControl() {
  if (control_ != nullptr) control_->Release();
  // Nulled after the release, so a later dropControl or the destructor releases the same control
  // only once.
  control_ = nullptr;
}

// ---- IUnknown

STDMETHODIMP BrowserSite::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Requests for IUnknown get the IOleClientSite pointer, so every such query yields the same
  // identity pointer; a plain cast of this to IUnknown would be ambiguous across the four bases.
  if (IsEqualIID(iid, __uuidof(IOleClientSite)) || IsEqualIID(iid, __uuidof(IUnknown))) {
    *object = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(iid, __uuidof(IOleInPlaceSite))) {
    *object = static_cast<IOleInPlaceSite*>(this);
  } else if (IsEqualIID(iid, __uuidof(IOleInPlaceFrame))) {
    *object = static_cast<IOleInPlaceFrame*>(this);
  } else if (IsEqualIID(iid, __uuidof(IDispatch))) {
    *object = static_cast<IDispatch*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Every successful query adds one reference, which the caller owns and must release.
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) BrowserSite::AddRef() { return ++count_; }

STDMETHODIMP_(ULONG) BrowserSite::Release() {
  // The count starts at 1 for the creator. For example, GetWindowContext raises it to 2; the
  // control's release of the frame brings it back to 1; the creator's Release reaches 0 and ends
  // the object. No member may be touched after the destructor runs.
  if (--count_ != 0) return count_;
  this->~BrowserSite();
  platform::release(this);
  return 0;
}

// ---- IOleClientSite

STDMETHODIMP BrowserSite::SaveObject() { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::GetContainer(IOleContainer**) { return E_NOINTERFACE; }

STDMETHODIMP BrowserSite::ShowObject() { return S_OK; }

STDMETHODIMP BrowserSite::OnShowWindow(BOOL) { return S_OK; }

STDMETHODIMP BrowserSite::RequestNewObjectLayout() { return E_NOTIMPL; }

// ---- IOleWindow

STDMETHODIMP BrowserSite::GetWindow(HWND* window) {
  // A null output pointer is rejected before anything is written.
  if (window == nullptr) return E_INVALIDARG;
  // The view window may already be gone while the control shuts down.
  if (!IsWindow(hostWindow_)) return S_FALSE;
  *window = hostWindow_;
  return S_OK;
}

STDMETHODIMP BrowserSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// ---- IOleInPlaceSite

STDMETHODIMP BrowserSite::CanInPlaceActivate() { return S_OK; }

STDMETHODIMP BrowserSite::OnInPlaceActivate() { return S_OK; }

STDMETHODIMP BrowserSite::OnUIActivate() { return S_OK; }

STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                           LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  // The frame handed out is this same object, with a reference the caller must release.
  if (frame != nullptr) {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
  }
  // No separate document window exists, so the control gets null for it.
  if (document != nullptr) *document = nullptr;
  RECT client = {0, 0, 0, 0};
  // If GetClientRect fails, client stays all zeros and the control is given an empty rectangle.
  GetClientRect(hostWindow_, &client);
  // A client rectangle starts at 0, 0: it is the position and the clip as it is.
  if (position != nullptr) *position = client;
  if (clip != nullptr) *clip = client;
  if (frameInfo != nullptr) {
    // No accelerator table is offered: haccel is null and the entry count is 0.
    frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
    frameInfo->fMDIApp = FALSE;
    frameInfo->hwndFrame = hostWindow_;
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
  }
  return S_OK;
}

STDMETHODIMP BrowserSite::Scroll(SIZE) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::OnUIDeactivate(BOOL) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::OnInPlaceDeactivate() { return S_OK; }

STDMETHODIMP BrowserSite::DiscardUndoState() { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::DeactivateAndUndo() { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::OnPosRectChange(LPCRECT) { return S_OK; }

// ---- IOleInPlaceUIWindow and IOleInPlaceFrame

STDMETHODIMP BrowserSite::GetBorder(LPRECT) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::RemoveMenus(HMENU) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::SetStatusText(LPCOLESTR) { return S_OK; }

STDMETHODIMP BrowserSite::EnableModeless(BOOL) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::TranslateAccelerator(LPMSG, WORD) { return S_OK; }

// ---- IDispatch

STDMETHODIMP BrowserSite::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT nameCount, LCID, DISPID* ids) {
  // Only the first identifier is marked unknown, even when several names are asked for; an empty
  // request writes nothing.
  if (ids != nullptr && nameCount > 0) ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP BrowserSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  // Every DISPID, whatever the flags, is answered as not found.
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace vek
