// The remembered destinations of "SavePath" on Linux, in place of the
// registry: the text file "destinations" in $XDG_CONFIG_HOME/vekpack-sfx
// (else ~/.config/vekpack-sfx), one "name=value" line per default path.
// Backslash, carriage return and line feed are written as \\, \r and \n,
// and '=' in a name as \=, so any path survives. The file is replaced as a
// whole (written beside it, then renamed), readable by its owner only.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_shell_support.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

// A store larger than this is not ours to read: it is left alone.
constexpr size_t storeLimit = 1 << 20;

bool storeFolder(char* output, size_t capacity) {
  char config[posix::pathCapacity];
  if (!posix::xdgBaseFolder("XDG_CONFIG_HOME", ".config", config, sizeof config)) return false;
  int length = snprintf(output, capacity, "%s/vekpack-sfx", config);
  return length > 0 && static_cast<size_t>(length) < capacity;
}

bool storeFile(char* output, size_t capacity) {
  char folder[posix::pathCapacity];
  if (!storeFolder(folder, sizeof folder)) return false;
  int length = snprintf(output, capacity, "%s/destinations", folder);
  return length > 0 && static_cast<size_t>(length) < capacity;
}

// The whole store, zero-terminated, or null (*size 0) when there is none.
char* readStore(size_t* size) {
  *size = 0;
  char name[posix::pathCapacity];
  if (!storeFile(name, sizeof name)) return nullptr;
  int file = open(name, O_RDONLY | O_CLOEXEC);
  if (file < 0) return nullptr;
  struct stat info;
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > storeLimit) {
    close(file);
    return nullptr;
  }
  size_t expected = static_cast<size_t>(info.st_size);
  char* text = static_cast<char*>(allocate(expected + 1));
  if (text == nullptr) {
    close(file);
    return nullptr;
  }
  size_t done = 0;
  while (done < expected) {
    ssize_t got = read(file, text + done, expected - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(file);
  text[done] = '\0';
  *size = done;
  return text;
}

// Decodes one field of a line up to an unescaped stop character (or the
// line end); returns where it stopped. output null only skips.
const char* decodeField(const char* p, char stop, char* output, size_t capacity, bool* fits) {
  size_t length = 0;
  *fits = true;
  while (*p != '\0' && *p != '\n' && *p != stop) {
    char c = *p++;
    if (c == '\\' && *p != '\0' && *p != '\n') {
      char escaped = *p++;
      c = escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
    }
    if (length + 1 < capacity) {
      output[length++] = c;
    } else {
      *fits = false;
    }
  }
  if (capacity > 0) output[length] = '\0';
  return p;
}

// The encoded form of a field: at most twice its length.
size_t encodeField(const char* text, bool isName, char* output) {
  size_t length = 0;
  for (const char* p = text; *p != '\0'; p++) {
    char c = *p;
    if (c == '\\' || c == '\n' || c == '\r' || (isName && c == '=')) {
      output[length++] = '\\';
      c = c == '\n' ? 'n' : c == '\r' ? 'r' : c;
    }
    output[length++] = c;
  }
  return length;
}

// Finds the line of a name: its start and the start of its value.
bool findEntry(const char* store, const char* name, const char** lineStart, const char** valueStart) {
  char decoded[posix::pathCapacity];
  const char* line = store;
  while (*line != '\0') {
    bool fits = false;
    const char* p = decodeField(line, '=', decoded, sizeof decoded, &fits);
    if (*p == '=' && fits && strcmp(decoded, name) == 0) {
      *lineStart = line;
      *valueStart = p + 1;
      return true;
    }
    const char* end = strchr(line, '\n');
    if (end == nullptr) break;
    line = end + 1;
  }
  return false;
}

// Creates the folder and any missing parent, owner-only.
void makeFolderChain(const char* folder) {
  char path[posix::pathCapacity];
  size_t length = strlen(folder);
  if (length >= sizeof path) return;
  memcpy(path, folder, length + 1);
  for (size_t i = 1; i <= length; i++) {
    if (path[i] == '/' || path[i] == '\0') {
      char saved = path[i];
      path[i] = '\0';
      mkdir(path, 0700);
      path[i] = saved;
    }
  }
}

}  // namespace

bool readRememberedDestination(const char* name, char* output, size_t capacity) {
  if (capacity > 0) output[0] = '\0';
  size_t size = 0;
  char* store = readStore(&size);
  if (store == nullptr) return false;
  const char* line = nullptr;
  const char* value = nullptr;
  bool fits = false;
  bool found = findEntry(store, name, &line, &value);
  if (found) decodeField(value, '\n', output, capacity, &fits);
  release(store);
  if (found && !fits && capacity > 0) output[0] = '\0';
  return found && fits;
}

bool writeRememberedDestination(const char* name, const char* value) {
  size_t oldSize = 0;
  char* store = readStore(&oldSize);
  const char* line = nullptr;
  const char* oldValue = nullptr;
  size_t keepBefore = oldSize;
  const char* after = "";
  if (store != nullptr && findEntry(store, name, &line, &oldValue)) {
    keepBefore = static_cast<size_t>(line - store);
    const char* end = strchr(oldValue, '\n');
    after = end != nullptr ? end + 1 : "";
  }
  size_t afterSize = strlen(after);
  size_t capacity = oldSize + 2 * (strlen(name) + strlen(value)) + 4;
  char* text = static_cast<char*>(allocate(capacity));
  if (text == nullptr) {
    release(store);
    return false;
  }
  size_t length = 0;
  if (keepBefore > 0) {
    memcpy(text, store, keepBefore);
    length = keepBefore;
    if (text[length - 1] != '\n') text[length++] = '\n';
  }
  length += encodeField(name, true, text + length);
  text[length++] = '=';
  length += encodeField(value, false, text + length);
  text[length++] = '\n';
  memcpy(text + length, after, afterSize);
  length += afterSize;
  release(store);

  char folder[posix::pathCapacity];
  char fileName[posix::pathCapacity];
  char temporary[posix::pathCapacity];
  bool ok = storeFolder(folder, sizeof folder) && storeFile(fileName, sizeof fileName) &&
            snprintf(temporary, sizeof temporary, "%s.%d", fileName, static_cast<int>(getpid())) <
                static_cast<int>(sizeof temporary);
  if (ok) {
    makeFolderChain(folder);
    int file = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    ok = file >= 0;
    if (ok) {
      ok = posix::writeAll(file, text, length);
      ok = close(file) == 0 && ok;
      ok = ok && rename(temporary, fileName) == 0;
      if (!ok) unlink(temporary);
    }
  }
  release(text);
  return ok;
}

}  // namespace platform
}  // namespace vek
