// The Windows side of walking the paths of `vekpack a`. The user may write
// '\' or '/'; the walk writes '/', which every Win32 call takes too. Names
// reach the system through the wide functions. Folders are told apart by
// volume serial number and file index. The directory search describes a
// symbolic link or junction itself, so a followed link is described again
// through a handle opened on what it leads to.
#include <windows.h>

#include <string>

#include "source_system.h"

namespace vek::vekpack {
namespace {

std::wstring wideOf(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
  return wide;
}

uint64_t joined(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

uint64_t fileTimeOf(const FILETIME& time) { return joined(time.dwHighDateTime, time.dwLowDateTime); }

// A handle on what the path leads to, links followed; folders open too.
HANDLE openFollowed(const std::string& path) {
  return CreateFileW(wideOf(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string portablePath(const std::string& given) {
  std::string path = given;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

size_t rootLength(const std::string& path) {
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') return path.size() >= 3 && path[2] == '/' ? 3 : 2;
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    // "//server/share/": the share is part of the root.
    size_t server = path.find('/', 2);
    if (server == std::string::npos) return path.size();
    size_t share = path.find('/', server + 1);
    return share == std::string::npos ? path.size() : share + 1;
  }
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

bool identifyFolder(const std::string& path, FolderIdentity* identity) {
  HANDLE handle = openFollowed(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = joined(info.nFileIndexHigh, info.nFileIndexLow);
  return true;
}

bool isSymbolicLink(const std::string& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(wideOf(path).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // Other reparse points (placeholders of cloud folders, deduplicated
  // files) are ordinary files to the user.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

bool describeLinkTarget(const std::string& path, platform::SearchEntry* entry, std::string* target) {
  target->clear();
  HANDLE handle = openFollowed(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  entry->attributes = info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
  entry->size = joined(info.nFileSizeHigh, info.nFileSizeLow);
  entry->created = fileTimeOf(info.ftCreationTime);
  entry->accessed = fileTimeOf(info.ftLastAccessTime);
  entry->modified = fileTimeOf(info.ftLastWriteTime);
  return true;
}

bool isRegularFile(const platform::SearchEntry& entry) {
  return (entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace vek::vekpack
