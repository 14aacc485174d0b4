// The one place where a name pair becomes a POSIX path. Archived names keep
// their Windows separators through the engine; they turn into '/' here, after
// the engine has made them safe. Names shown to the user get the same '/'.
#include <errno.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {
namespace posix {

bool systemPath(const char* name, const WideChar* wideName, char (&path)[pathCapacity]) {
  path[0] = '\0';
  if (wideName != nullptr && wideName[0] != 0) {
    if (!utf16ToUtf8(wideName, path, pathCapacity)) {
      recordErrno(ENAMETOOLONG);
      return false;
    }
  } else if (name != nullptr) {
    size_t length = strlen(name);
    if (length >= pathCapacity) {
      recordErrno(ENAMETOOLONG);
      return false;
    }
    memcpy(path, name, length + 1);
  } else {
    recordErrno(EINVAL);
    return false;
  }
  useSystemSeparators(path);
  return true;
}

}  // namespace posix

void useSystemSeparators(char* text) {
  for (char* p = text; *p != '\0'; p++) {
    if (*p == '\\') *p = '/';
  }
}

}  // namespace platform
}  // namespace vek
