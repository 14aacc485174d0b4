// The process heap and the per-thread last error on POSIX. errno values are
// translated to the Win32 values the engine compares against, so code above
// the seam can test errorFileNotFound and friends on either system.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

thread_local uint32_t threadLastError = 0;

// Win32 error values for the errno codes that have a close counterpart.
constexpr uint32_t errorAccessDenied = 5;
constexpr uint32_t errorInvalidHandle = 6;
constexpr uint32_t errorNotEnoughMemory = 8;
constexpr uint32_t errorTooManyOpenFiles = 4;
constexpr uint32_t errorWriteProtect = 19;
constexpr uint32_t errorNotSameDevice = 17;
constexpr uint32_t errorDiskFull = 112;
constexpr uint32_t errorInvalidParameter = 87;
constexpr uint32_t errorDirNotEmpty = 145;
constexpr uint32_t errorBusy = 170;
constexpr uint32_t errorFilenameTooLong = 206;
// Codes without a counterpart keep errno in the low bits under the Win32
// "customer" bit, so they stay non-zero and distinct from system values.
constexpr uint32_t customerErrorBit = 0x20000000u;

// True when the folder part of path names something that exists. A name
// without a folder part lives in the current folder, which exists.
bool parentExists(const char* path) {
  const char* lastSlash = strrchr(path, '/');
  if (lastSlash == nullptr) return true;
  char parent[posix::pathCapacity];
  size_t length = static_cast<size_t>(lastSlash - path);
  if (length == 0) return true;  // the root
  if (length >= sizeof(parent)) return false;
  memcpy(parent, path, length);
  parent[length] = '\0';
  struct stat info;
  return stat(parent, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void* allocate(size_t size) {
  // malloc(0) may return null, which callers would take for exhaustion.
  return malloc(size == 0 ? 1 : size);
}

void* reallocate(void* block, size_t size) {
  // realloc(block, 0) frees the block and returns null; the caller would then
  // report exhaustion and free the block a second time.
  return realloc(block, size == 0 ? 1 : size);
}

void release(void* block) { free(block); }

uint32_t lastError() { return threadLastError; }

void setLastError(uint32_t value) { threadLastError = value; }

namespace posix {

void recordErrno(int error, const char* path) {
  uint32_t value;
  switch (error) {
    case 0: value = 0; break;
    case ENOENT: value = (path != nullptr && !parentExists(path)) ? errorPathNotFound : errorFileNotFound; break;
    case ENOTDIR: value = errorPathNotFound; break;
    case EEXIST: value = errorAlreadyExists; break;
    case EACCES:
    case EPERM:
    case EISDIR: value = errorAccessDenied; break;
    case EBADF: value = errorInvalidHandle; break;
    case ENOMEM: value = errorNotEnoughMemory; break;
    case EMFILE:
    case ENFILE: value = errorTooManyOpenFiles; break;
    case EROFS: value = errorWriteProtect; break;
    case EXDEV: value = errorNotSameDevice; break;
    case ENOSPC:
    case EDQUOT: value = errorDiskFull; break;
    case EINVAL: value = errorInvalidParameter; break;
    case ENOTEMPTY: value = errorDirNotEmpty; break;
    case EBUSY: value = errorBusy; break;
    case ENAMETOOLONG: value = errorFilenameTooLong; break;
    default: value = customerErrorBit | static_cast<uint32_t>(error); break;
  }
  threadLastError = value;
}

void recordLastErrno(const char* path) { recordErrno(errno, path); }

}  // namespace posix
}  // namespace platform
}  // namespace vek
