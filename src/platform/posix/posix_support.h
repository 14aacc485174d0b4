// Helpers shared by the POSIX files of the platform seam: turning a name pair
// into the path the kernel sees, recording errno as a Win32 error value, the
// UTF-8/UTF-16 conversions, and the FILETIME <-> timespec arithmetic.
//
// Private to src/platform/posix/; nothing outside it includes this header.
#pragma once

#include <stddef.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include "platform/platform.h"

namespace vek {
namespace platform {
namespace posix {

// Room for any name the engine can hand over: 1023 UTF-16 units grow to at
// most 3 bytes each in UTF-8 (a surrogate pair, 2 units, becomes 4 bytes).
constexpr size_t pathCapacity = 4096;

// The wide name converted to UTF-8 when it is present and non-empty, else the
// narrow name, with every '\' turned into '/'. False (and lastError set) when
// both are absent or the result does not fit.
bool systemPath(const char* name, const WideChar* wideName, char (&path)[pathCapacity]);

// A name about to be changed (created, opened for writing, deleted, renamed,
// given times or a mode): the folder that holds its last part, and that part.
// A relative name lies below the current folder, which an extraction has made
// its destination, so each of its folders is entered with O_NOFOLLOW: a
// symbolic link planted on the way cannot lead the change anywhere else. An
// absolute name was chosen by the user and is handed over whole from
// AT_FDCWD. Callers pass the last part with their own no-follow flag.
// Forgets the remembered walk (see rememberWalkedFolders); every call that
// deletes or renames a name, or changes the current folder, calls it.
void forgetWalkedFolder();

class ChangeTarget {
 public:
  ChangeTarget() = default;
  ~ChangeTarget();
  ChangeTarget(const ChangeTarget&) = delete;
  ChangeTarget& operator=(const ChangeTarget&) = delete;

  // False (lastError set) when the name does not convert or fit, or a folder
  // on the way is missing, is no folder or is a symbolic link.
  bool open(const char* name, const WideChar* wideName);
  int folder() const { return folder_; }
  const char* leaf() const { return leaf_; }
  // The whole path, for the error value's "path not found" test.
  const char* path() const { return path_; }
  // The same for a call whose folder the walk has reached: null for a
  // relative name, since that folder is there and "path not found" cannot
  // be, which spares the check a second look at the folder.
  const char* errorPath() const { return path_[0] == '/' ? path_ : nullptr; }

 private:
  bool enter(const char* part);

  int folder_ = AT_FDCWD;
  bool borrowed_ = false;  // folder_ belongs to the remembered walk, not to this object
  char path_[pathCapacity] = {};
  const char* leaf_ = path_;
};

// Records errno as the Win32 error value that the engine tests. path, when
// given, is the name the failing call used: ENOENT becomes "path not found"
// when the folder that should hold the name does not exist either.
void recordErrno(int error, const char* path = nullptr);
// The same for the current errno.
void recordLastErrno(const char* path = nullptr);

// UTF-16 to UTF-8 and back. Unpaired surrogates and malformed UTF-8 become
// U+FFFD; *lossless (optional) tells whether that happened. The output is
// always terminated when capacity > 0; false when it did not fit (the output
// then holds the characters that did, never half of one).
bool utf16ToUtf8(const WideChar* source, char* output, size_t capacity, bool* lossless = nullptr);
bool utf8ToUtf16(const char* source, WideChar* output, size_t capacity, bool* lossless = nullptr);

// The Win32-style attributes of a file of the given mode (see posix_folders.cpp).
uint32_t attributesFromMode(mode_t mode);

// FILETIME (100 ns since 1601, UTC) to a timespec since 1970 and back.
timespec fileTimeToTimespec(uint64_t fileTime);
uint64_t timespecToFileTime(const timespec& time);

}  // namespace posix
}  // namespace platform
}  // namespace vek
