// The few threading pieces the pack-ahead pool needs. The C++ library's
// threads are used where it has them; mingw-w64's default (win32) thread
// model leaves std::thread, std::mutex and std::condition_variable out, so
// the Windows build gets the same three from the Win32 API.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS)
#include <windows.h>
#else
#include <condition_variable>
#include <thread>
#endif

namespace vek::vekpack {

#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS)

class WorkerMutex {
 public:
  WorkerMutex() { InitializeCriticalSection(&section_); }
  ~WorkerMutex() { DeleteCriticalSection(&section_); }
  WorkerMutex(const WorkerMutex&) = delete;
  WorkerMutex& operator=(const WorkerMutex&) = delete;
  void lock() { EnterCriticalSection(&section_); }
  void unlock() { LeaveCriticalSection(&section_); }
  CRITICAL_SECTION* native() { return &section_; }

 private:
  CRITICAL_SECTION section_;
};

class WorkerCondition {
 public:
  WorkerCondition() { InitializeConditionVariable(&condition_); }
  void notify_all() { WakeAllConditionVariable(&condition_); }
  void wait(std::unique_lock<WorkerMutex>& guard) {
    SleepConditionVariableCS(&condition_, guard.mutex()->native(), INFINITE);
  }
  template <class Ready>
  void wait(std::unique_lock<WorkerMutex>& guard, Ready ready) {
    while (!ready()) wait(guard);
  }

 private:
  CONDITION_VARIABLE condition_;
};

class WorkerThread {
 public:
  explicit WorkerThread(std::function<void()> body) : body_(new std::function<void()>(std::move(body))) {
    // A thread that cannot start leaves its share to the others, and in the
    // end to the caller, which packs what no worker has begun.
    handle_ = CreateThread(nullptr, 0, &WorkerThread::start, body_, 0, nullptr);
  }
  WorkerThread(WorkerThread&& other) noexcept : handle_(other.handle_), body_(other.body_) {
    other.handle_ = nullptr;
    other.body_ = nullptr;
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { delete body_; }
  void join() {
    if (handle_ == nullptr) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  static DWORD WINAPI start(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
  }
  HANDLE handle_ = nullptr;
  std::function<void()>* body_;
};

inline unsigned processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

#else

using WorkerMutex = std::mutex;
using WorkerCondition = std::condition_variable;
using WorkerThread = std::thread;
inline unsigned processorCount() { return std::thread::hardware_concurrency(); }

#endif

}  // namespace vek::vekpack
