// Directory search on POSIX with FindFirstFile's shape: the search path is a
// folder part and a name part. A name part with '*' or '?' is matched against
// every entry of the folder, case-insensitively as Windows does (ASCII case
// folding), and "." and ".." are returned like any other match. A name part
// without wildcards is looked up directly, case-sensitively like every other
// POSIX call of the seam, so a search for a name agrees with getAttributes.
//
// Entries are described by stat(), which follows symbolic links: a link to a
// folder is reported as a folder. A dangling link falls back to lstat().
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

constexpr uint32_t errorNoMoreFiles = 18;

struct SearchState {
  DIR* folder;  // null for a search without wildcards, which has one entry
  char folderPath[posix::pathCapacity];  // "" for the current folder, else with a trailing '/'
  char pattern[posix::pathCapacity];
};

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Steps over one UTF-8 character, so that '?' takes a whole one.
const char* nextUtf8(const char* text) {
  text++;
  while ((static_cast<unsigned char>(*text) & 0xC0) == 0x80) text++;
  return text;
}

bool matchPlain(const char* pattern, const char* name) {
  // Classic greedy matcher: on a mismatch, retry from the last '*' with the
  // name advanced by one character.
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?') {
      pattern++;
      name = nextUtf8(name);
    } else if (*pattern != '\0' && foldAscii(*pattern) == foldAscii(*name)) {
      pattern++;
      name++;
    } else if (starPattern != nullptr) {
      pattern = starPattern;
      name = starName = nextUtf8(starName);
    } else {
      return false;
    }
  }
  while (*pattern == '*') pattern++;
  return *pattern == '\0';
}

// Windows lets a trailing ".*" also match names without any dot, which makes
// "*.*" match everything.
bool matchesMask(const char* pattern, const char* name) {
  if (matchPlain(pattern, name)) return true;
  size_t length = strlen(pattern);
  if (length < 2 || pattern[length - 2] != '.' || pattern[length - 1] != '*') return false;
  char shortened[posix::pathCapacity];
  memcpy(shortened, pattern, length - 2);
  shortened[length - 2] = '\0';
  return strchr(name, '.') == nullptr && matchPlain(shortened, name);
}

bool hasWildcards(const char* text) { return strpbrk(text, "*?") != nullptr; }

// Describes folderPath + name; false when the entry has vanished meanwhile.
bool describe(const SearchState& state, const char* name, SearchEntry* entry) {
  char path[posix::pathCapacity];
  size_t folderLength = strlen(state.folderPath), nameLength = strlen(name);
  if (folderLength + nameLength >= sizeof(path) || nameLength >= sizeof(entry->name)) return false;
  memcpy(path, state.folderPath, folderLength);
  memcpy(path + folderLength, name, nameLength + 1);

  struct statx info;
  unsigned int wanted = STATX_BASIC_STATS | STATX_BTIME;
  if (statx(AT_FDCWD, path, 0, wanted, &info) != 0 &&
      statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, wanted, &info) != 0) {
    return false;
  }
  memcpy(entry->name, name, nameLength + 1);
  bool lossless;
  if (!posix::utf8ToUtf16(name, entry->wideName, sizeof(entry->wideName) / sizeof(WideChar), &lossless) ||
      !lossless) {
    // A name that is not valid UTF-8 has no faithful UTF-16 form; the
    // narrow one is the only name that reaches the file again.
    entry->wideName[0] = 0;
  }
  entry->shortName[0] = '\0';
  entry->attributes = posix::attributesFromMode(info.stx_mode);
  entry->size = S_ISDIR(info.stx_mode) ? 0 : info.stx_size;
  auto toFileTime = [](const statx_timestamp& stamp) {
    timespec time;
    time.tv_sec = stamp.tv_sec;
    time.tv_nsec = stamp.tv_nsec;
    return posix::timespecToFileTime(time);
  };
  entry->accessed = toFileTime(info.stx_atime);
  entry->modified = toFileTime(info.stx_mtime);
  // Only a birth time is a creation time; the inode change time is not one.
  // Where the file system keeps none, the creation time stays unknown (0).
  entry->created = (info.stx_mask & STATX_BTIME) != 0 ? toFileTime(info.stx_btime) : 0;
  return true;
}

bool readNextMatch(SearchState* state, SearchEntry* entry) {
  if (state->folder == nullptr) return false;
  for (;;) {
    errno = 0;
    dirent* found = readdir(state->folder);
    if (found == nullptr) return false;
    if (matchesMask(state->pattern, found->d_name) && describe(*state, found->d_name, entry)) return true;
  }
}

void closeState(SearchState* state) {
  if (state->folder != nullptr) closedir(state->folder);
  release(state);
}

}  // namespace

SearchHandle findFirst(const char* searchPath, const WideChar* wideSearchPath, SearchEntry* entry) {
  char path[posix::pathCapacity];
  if (!posix::systemPath(searchPath, wideSearchPath, path)) return invalidSearch;
  SearchState* state = static_cast<SearchState*>(allocate(sizeof(SearchState)));
  if (state == nullptr) {
    posix::recordErrno(ENOMEM);
    return invalidSearch;
  }
  state->folder = nullptr;
  char* lastSlash = strrchr(path, '/');
  const char* namePart = lastSlash != nullptr ? lastSlash + 1 : path;
  size_t folderLength = lastSlash != nullptr ? static_cast<size_t>(lastSlash - path) + 1 : 0;
  memcpy(state->folderPath, path, folderLength);
  state->folderPath[folderLength] = '\0';
  memcpy(state->pattern, namePart, strlen(namePart) + 1);

  bool found = false;
  if (state->pattern[0] == '\0') {
    setLastError(errorFileNotFound);
  } else if (!hasWildcards(state->pattern)) {
    found = describe(*state, state->pattern, entry);
    if (!found) posix::recordLastErrno(path);
  } else {
    state->folder = opendir(folderLength == 0 ? "." : state->folderPath);
    if (state->folder == nullptr) {
      // A missing folder is "path not found" for a search, as on Windows.
      if (errno == ENOENT || errno == ENOTDIR) {
        setLastError(errorPathNotFound);
      } else {
        posix::recordLastErrno();
      }
    } else {
      found = readNextMatch(state, entry);
      if (!found) setLastError(errorFileNotFound);
    }
  }
  if (!found) {
    closeState(state);
    return invalidSearch;
  }
  return reinterpret_cast<SearchHandle>(state);
}

bool findNext(SearchHandle search, SearchEntry* entry) {
  if (search == invalidSearch) {
    posix::recordErrno(EBADF);
    return false;
  }
  if (readNextMatch(reinterpret_cast<SearchState*>(search), entry)) return true;
  setLastError(errorNoMoreFiles);
  return false;
}

void findClose(SearchHandle search) {
  if (search != invalidSearch) closeState(reinterpret_cast<SearchState*>(search));
}

}  // namespace platform
}  // namespace vek
