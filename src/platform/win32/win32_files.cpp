// File handles on Win32: CreateFile with the access, sharing and flags the
// archive reader and the output files need, and the calls on the handle.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/win32_support.h"

namespace vek {
namespace platform {

namespace {

// INVALID_HANDLE_VALUE is the handle -1, so it arrives as invalidFile.
HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle openChosen(const win32::ChosenName& chosen, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  HANDLE handle = chosen.wide != nullptr
                      ? CreateFileW(chosen.wide, access, share, nullptr, disposition, flags, nullptr)
                      : CreateFileA(chosen.narrow, access, share, nullptr, disposition, flags, nullptr);
  return reinterpret_cast<FileHandle>(handle);
}

}  // namespace

FileHandle openExistingFile(const char* name, const WideChar* wideName, bool forUpdate, bool shareWrite) {
  DWORD access = forUpdate ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  DWORD share = shareWrite ? (FILE_SHARE_READ | FILE_SHARE_WRITE) : FILE_SHARE_READ;
  win32::ChosenName chosen;
  // Reading may follow links (an archive can be one); updating never goes through one.
  const bool named = forUpdate ? win32::chooseNameBelow(name, wideName, &chosen) && !win32::isLink(chosen)
                               : win32::chooseName(name, wideName, &chosen);
  if (!named) return invalidFile;
  return openChosen(chosen, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
}

FileHandle createFile(const char* name, const WideChar* wideName) {
  win32::ChosenName chosen;
  if (!win32::chooseNameBelow(name, wideName, &chosen)) return invalidFile;
  // A link in the file's own place is replaced by the file, never written
  // through; should another appear meanwhile, CREATE_NEW refuses it.
  DWORD disposition = CREATE_ALWAYS;
  if (win32::isLink(chosen)) {
    if (!win32::removeLink(chosen)) return invalidFile;
    disposition = CREATE_NEW;
  }
  return openChosen(chosen, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, disposition, FILE_FLAG_OPEN_REPARSE_POINT);
}

bool readFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  DWORD read = 0;
  BOOL ok = ReadFile(handleOf(file), buffer, count, &read, nullptr);
  *done = read;
  return ok != 0;
}

bool writeFile(FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  DWORD written = 0;
  BOOL ok = WriteFile(handleOf(file), data, count, &written, nullptr);
  *done = written;
  return ok != 0;
}

bool seekFile(FileHandle file, int64_t offset, int origin, int64_t* newPosition) {
  // FILE_BEGIN, FILE_CURRENT and FILE_END are 0, 1 and 2.
  if (origin < 0 || origin > 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(handleOf(file), distance, &position, static_cast<DWORD>(origin))) return false;
  if (newPosition != nullptr) *newPosition = position.QuadPart;
  return true;
}

bool setFileEnd(FileHandle file) { return SetEndOfFile(handleOf(file)) != 0; }

bool setFileLength(FileHandle file, int64_t length) {
  LARGE_INTEGER zero, position, end;
  zero.QuadPart = 0;
  end.QuadPart = length;
  if (!SetFilePointerEx(handleOf(file), zero, &position, FILE_CURRENT)) return false;
  if (!SetFilePointerEx(handleOf(file), end, nullptr, FILE_BEGIN)) return false;
  const bool done = SetEndOfFile(handleOf(file)) != 0;
  SetFilePointerEx(handleOf(file), position, nullptr, FILE_BEGIN);
  return done;
}

// Win32 calls take whole paths: there is no walk to keep.
void rememberWalkedFolders(bool) {}

bool closeFile(FileHandle file) { return CloseHandle(handleOf(file)) != 0; }

bool isCharDeviceOrPipe(FileHandle file) {
  DWORD type = GetFileType(handleOf(file));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

namespace {

// SetFileTime with null for each absent time, which leaves it as it is.
bool applyTimes(HANDLE handle, const uint64_t* created, const uint64_t* accessed, const uint64_t* modified) {
  FILETIME times[3];
  const uint64_t* sources[3] = {created, accessed, modified};
  const FILETIME* arguments[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; i++) {
    if (sources[i] != nullptr) {
      times[i] = win32::toFileTime(*sources[i]);
      arguments[i] = &times[i];
    }
  }
  return SetFileTime(handle, arguments[0], arguments[1], arguments[2]) != 0;
}

}  // namespace

bool setFileTimes(FileHandle file, const uint64_t* created, const uint64_t* accessed, const uint64_t* modified) {
  return applyTimes(handleOf(file), created, accessed, modified);
}

bool setPathTimes(const char* name, const WideChar* wideName, const uint64_t* created, const uint64_t* accessed,
                  const uint64_t* modified) {
  // Backup semantics open folders too; write access is enough for the
  // times. A link gets its own times, never those of what it points to.
  win32::ChosenName chosen;
  if (!win32::chooseNameBelow(name, wideName, &chosen)) return false;
  FileHandle file = openChosen(chosen, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == invalidFile) return false;
  bool ok = applyTimes(handleOf(file), created, accessed, modified);
  DWORD error = GetLastError();
  CloseHandle(handleOf(file));
  if (!ok) SetLastError(error);
  return ok;
}

}  // namespace platform
}  // namespace vek
