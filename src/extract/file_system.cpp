// File-system operations by name: attributes, deleting, folders and folder
// chains, times set by name, absolute paths and the name comparison. The
// directory scan lives in dir_scanner.cpp.
#include "extract/file_system.h"

#include <string.h>

#include "common/text.h"
#include "extract/charset.h"
#include "extract/file_times.h"
#include "extract/paths.h"
#include "extract/system_calls.h"

namespace vek {

namespace {

// Copies the first length bytes of text, cut to the capacity of a name buffer.
void copyPrefix(char* output, const char* text, size_t length) {
  if (length > nameCapacity - 1) length = nameCapacity - 1;
  memcpy(output, text, length);
  output[length] = 0;
}

void copyWidePrefix(WideChar* output, const WideChar* text, size_t length) {
  if (length > nameCapacity - 1) length = nameCapacity - 1;
  memcpy(output, text, length * sizeof(WideChar));
  output[length] = 0;
}

// Wide mode of makeDirectoryChain: the narrow form of each prefix is the same
// number of characters of the narrow name, or the converted wide prefix once
// the narrow name is shorter than that.
void makeWideChain(const char* name, const WideChar* wideName) {
  WideChar widePrefix[nameCapacity];
  char narrowPrefix[nameCapacity];
  const char* narrowEnd = name;
  bool narrowRanOut = false;
  for (size_t i = 0; i < nameCapacity && wideName[i] != 0; i++) {
    if (wideName[i] == '\\') {
      copyWidePrefix(widePrefix, wideName, i);
      if (!narrowRanOut) {
        copyPrefix(narrowPrefix, name, static_cast<size_t>(narrowEnd - name));
      } else if (!wideToNarrow(widePrefix, narrowPrefix, nameCapacity)) {
        narrowPrefix[0] = 0;
      }
      makeDirectory(narrowPrefix, widePrefix, 0);
    }
    if (!narrowRanOut) {
      if (*narrowEnd == 0) {
        narrowRanOut = true;
      } else {
        narrowEnd = nextChar(narrowEnd);
      }
    }
  }
}

void makeNarrowChain(const char* name) {
  char prefix[nameCapacity];
  for (const char* p = name; *p != 0 && p - name < static_cast<ptrdiff_t>(nameCapacity); p = nextChar(p)) {
    if (*p == '\\') {
      copyPrefix(prefix, name, static_cast<size_t>(p - name));
      makeDirectory(prefix, nullptr, 0);
    }
  }
}

}  // namespace

bool pathExists(const char* name, const WideChar* wideName) {
  return platform::getAttributes(name, wideName) != platform::invalidAttributes;
}

uint32_t getAttributes(const char* name, const WideChar* wideName) {
  return platform::getAttributes(name, wideName);
}

bool isDirectoryAttribute(uint32_t attributes) {
  return attributes != platform::invalidAttributes && (attributes & platform::attributeDirectory) != 0;
}

bool isLinkAttribute(uint32_t attributes) {
  return attributes != platform::invalidAttributes && (attributes & platform::attributeReparsePoint) != 0;
}

bool setAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
  return systemCalls().setAttributes(name, wideName, attributes);
}

bool clearAttributes(const char* name, const WideChar* wideName) { return setAttributes(name, wideName, 0); }

bool deleteFile(const char* name, const WideChar* wideName) { return systemCalls().deleteFile(name, wideName); }

int makeDirectory(const char* name, const WideChar* wideName, uint32_t attributes) {
  if (systemCalls().createFolder(name, wideName)) {
    setAttributes(name, wideName, attributes);
    return directoryCreated;
  }
  uint32_t error = platform::lastError();
  if (error == platform::errorFileNotFound || error == platform::errorPathNotFound) {
    return directoryParentMissing;
  }
  return directoryFailed;
}

void makeDirectoryChain(const char* name, const WideChar* wideName, bool parentsOnly) {
  bool wideMode = wideName != nullptr && wideName[0] != 0;
  char converted[nameCapacity];
  if (name == nullptr) {
    if (!wideMode) return;
    if (!wideToNarrow(wideName, converted, sizeof(converted))) converted[0] = 0;
    name = converted;
  }
  if (wideMode) {
    makeWideChain(name, wideName);
  } else {
    makeNarrowChain(name);
  }
  // A path ending in a separator has had its last folder made by the walk.
  if (!parentsOnly && !isPathSeparator(static_cast<uint8_t>(*lastCharOf(name)))) {
    makeDirectory(name, wideName, 0);
  }
}

void setTimesByName(const char* name, const TimeRecord* modified, const TimeRecord* created,
                    const TimeRecord* accessed) {
  if (ntVersion() == 0) return;
  uint32_t attributes = platform::getAttributes(name, nullptr);
  // Windows refuses to open a read-only entry for writing its times.
  bool clearedReadOnly = attributes != platform::invalidAttributes &&
                         (attributes & platform::attributeReadOnly) != 0;
  if (clearedReadOnly) systemCalls().setAttributes(name, nullptr, 0);

  uint64_t modifiedTime = 0, createdTime = 0, accessedTime = 0;
  bool hasModified = isTimeSet(modified) && timeToFileTime(*modified, &modifiedTime);
  bool hasCreated = isTimeSet(created) && timeToFileTime(*created, &createdTime);
  bool hasAccessed = isTimeSet(accessed) && timeToFileTime(*accessed, &accessedTime);
  if (!systemCalls().setPathTimes(name, nullptr, hasCreated ? &createdTime : nullptr,
                              hasAccessed ? &accessedTime : nullptr, hasModified ? &modifiedTime : nullptr)) {
    return;
  }
  if (clearedReadOnly) systemCalls().setAttributes(name, nullptr, attributes);
}

void fullPathOf(const char* name, char* output) {
  char full[nameCapacity];
  if (platform::fullPathOf(name, full, sizeof(full))) {
    copyText(output, full, nameCapacity);
  } else if (output != name) {
    copyText(output, name, nameCapacity);
  }
}

int compareNoCase(const char* a, const char* b) { return platform::compareNoCase(a, b, -1); }

int compareNoCaseN(const char* a, const char* b, int n) { return platform::compareNoCase(a, b, n); }

}  // namespace vek
