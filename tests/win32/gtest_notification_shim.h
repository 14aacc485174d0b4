// GoogleTest's Notification for the default mingw-w64 g++ 12, whose win32
// thread model has no std::mutex or std::condition_variable, the only things
// GoogleTest takes from them. Force-included into every file that includes
// GoogleTest, together with GTEST_HAS_NOTIFICATION_, so GoogleTest uses this
// one (a manual-reset event) instead of its own.
#pragma once

#ifdef __cplusplus
#include <windows.h>

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace internal
}  // namespace testing
#endif
