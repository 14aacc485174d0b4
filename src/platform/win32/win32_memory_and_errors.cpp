// The process heap and the thread's last error on Win32.
#include <windows.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

void* allocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void* reallocate(void* block, size_t size) {
  if (block == nullptr) return HeapAlloc(GetProcessHeap(), 0, size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}

void release(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

uint32_t lastError() { return GetLastError(); }

void setLastError(uint32_t value) { SetLastError(value); }

}  // namespace platform
}  // namespace vek
