// One counted reference to a COM interface, released when the holder goes out
// of scope, so that every early return of the browser code lets go of what it
// took. Move-free and copy-free on purpose: a reference has exactly one owner.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace vek {

template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // The output slot of a QueryInterface or creation call; the holder must be
  // empty, so nothing is overwritten without its release.
  void** slot() {
    reset();
    return reinterpret_cast<void**>(&pointer_);
  }

  void reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  Interface* pointer_ = nullptr;
};

// Asks object for the interface into target; false (target empty) when there
// is no object or it does not have the interface. The interface identifier
// comes from the compiler's __uuidof, which keeps only the identifiers in use
// in the module instead of linking a library of them.
template <typename Interface>
bool queryInterface(IUnknown* object, ComRef<Interface>* target) {
  void** slot = target->slot();
  if (object == nullptr) return false;
  return SUCCEEDED(object->QueryInterface(__uuidof(Interface), slot)) && target->get() != nullptr;
}

}  // namespace vek
