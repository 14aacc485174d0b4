// File handles on POSIX: descriptors behind the Win32-shaped file calls.
// Share modes have no counterpart and are ignored.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

int descriptorOf(FileHandle file) { return static_cast<int>(file); }

bool fail(const char* path = nullptr) {
  posix::recordLastErrno(path);
  return false;
}

int openAt(int folder, const char* name, int flags) {
  int descriptor;
  do {
    descriptor = openat(folder, name, flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

FileHandle openExistingFile(const char* name, const WideChar* wideName, bool forUpdate, bool shareWrite) {
  (void)shareWrite;
  // Reading may follow links; writing goes only where a created file would.
  posix::ChangeTarget target;
  char readPath[posix::pathCapacity];
  int descriptor;
  if (forUpdate) {
    if (!target.open(name, wideName)) return invalidFile;
    descriptor = openAt(target.folder(), target.leaf(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  } else {
    if (!posix::systemPath(name, wideName, readPath)) return invalidFile;
    descriptor = openAt(AT_FDCWD, readPath, O_RDONLY | O_CLOEXEC);
  }
  if (descriptor < 0) {
    fail(forUpdate ? target.path() : readPath);
    return invalidFile;
  }
  // A folder opens on POSIX but not as a Win32 file; refuse it the same way.
  struct stat info;
  if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(descriptor);
    posix::recordErrno(EISDIR);
    return invalidFile;
  }
  return descriptor;
}

FileHandle createFile(const char* name, const WideChar* wideName) {
  posix::ChangeTarget target;
  if (!target.open(name, wideName)) return invalidFile;
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  int descriptor = openAt(target.folder(), target.leaf(), flags | O_TRUNC);
  if (descriptor < 0 && errno == ELOOP) {
    // A symbolic link holds the name. Replacing the file replaces the link;
    // writing through it would change whatever it points to.
    if (unlinkat(target.folder(), target.leaf(), 0) == 0) {
      descriptor = openAt(target.folder(), target.leaf(), flags | O_EXCL);
    }
  }
  if (descriptor < 0) {
    fail(target.path());
    return invalidFile;
  }
  return descriptor;
}

bool readFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  ssize_t result;
  do {
    result = read(descriptorOf(file), buffer, count);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return fail();
  *done = static_cast<uint32_t>(result);
  return true;
}

bool writeFile(FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  // write() may stop short (a full disk, a signal); WriteFile writes all or
  // fails, telling how much got through. Loop until one of the two happens.
  const char* bytes = static_cast<const char*>(data);
  uint32_t written = 0;
  while (written < count) {
    ssize_t result = write(descriptorOf(file), bytes + written, count - written);
    if (result < 0) {
      if (errno == EINTR) continue;
      *done = written;
      return fail();
    }
    if (result == 0) {
      *done = written;
      posix::recordErrno(ENOSPC);
      return false;
    }
    written += static_cast<uint32_t>(result);
  }
  *done = written;
  return true;
}

bool seekFile(FileHandle file, int64_t offset, int origin, int64_t* newPosition) {
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: posix::recordErrno(EINVAL); return false;
  }
  off_t position = lseek(descriptorOf(file), static_cast<off_t>(offset), whence);
  if (position < 0) return fail();
  if (newPosition != nullptr) *newPosition = static_cast<int64_t>(position);
  return true;
}

bool setFileEnd(FileHandle file) {
  off_t position = lseek(descriptorOf(file), 0, SEEK_CUR);
  if (position < 0) return fail();
  int result;
  do {
    result = ftruncate(descriptorOf(file), position);
  } while (result != 0 && errno == EINTR);
  return result == 0 || fail();
}

bool setFileLength(FileHandle file, int64_t length) {
  int result;
  do {
    result = ftruncate(descriptorOf(file), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0 || fail();
}

bool closeFile(FileHandle file) {
  // On Linux the descriptor is released even when close reports EINTR;
  // closing again could hit a descriptor another open has reused.
  if (close(descriptorOf(file)) == 0 || errno == EINTR) return true;
  return fail();
}

bool isCharDeviceOrPipe(FileHandle file) {
  struct stat info;
  if (fstat(descriptorOf(file), &info) != 0) return fail();
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

namespace {

// The two-entry array of futimens/utimensat: access, then modification.
void fillTimes(const uint64_t* accessed, const uint64_t* modified, timespec (&times)[2]) {
  const uint64_t* sources[2] = {accessed, modified};
  for (int i = 0; i < 2; i++) {
    if (sources[i] != nullptr) {
      times[i] = posix::fileTimeToTimespec(*sources[i]);
    } else {
      times[i].tv_sec = 0;
      times[i].tv_nsec = UTIME_OMIT;
    }
  }
}

}  // namespace

// The creation time has no settable counterpart on Linux and is ignored.
bool setFileTimes(FileHandle file, const uint64_t* created, const uint64_t* accessed, const uint64_t* modified) {
  (void)created;
  timespec times[2];
  fillTimes(accessed, modified, times);
  return futimens(descriptorOf(file), times) == 0 || fail();
}

bool setPathTimes(const char* name, const WideChar* wideName, const uint64_t* created, const uint64_t* accessed,
                  const uint64_t* modified) {
  (void)created;
  posix::ChangeTarget target;
  if (!target.open(name, wideName)) return false;
  timespec times[2];
  fillTimes(accessed, modified, times);
  // A link in the name's place gets the times itself; what it points to keeps its own.
  return utimensat(target.folder(), target.leaf(), times, AT_SYMLINK_NOFOLLOW) == 0 || fail(target.path());
}

}  // namespace platform
}  // namespace vek
