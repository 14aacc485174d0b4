// Operations on files and folders by name: existence and attributes, folders
// and chains of folders, folder times, deleting, absolute paths, the
// case-insensitive name comparison, and the scan of a folder by mask.
//
// Every operation that touches the file system takes the name pair (a narrow
// name and an optional UTF-16 name, null or empty counting as absent); the
// platform layer decides which form reaches the system. None of them reports
// to the user: callers decide what a failure means.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace vek {

struct TimeRecord;

bool pathExists(const char* name, const WideChar* wideName);
// The Win32 attribute bits, or platform::invalidAttributes when the name does not exist.
uint32_t getAttributes(const char* name, const WideChar* wideName);
bool isDirectoryAttribute(uint32_t attributes);
// The name is a symbolic link or junction: nothing is extracted through it.
bool isLinkAttribute(uint32_t attributes);
bool setAttributes(const char* name, const WideChar* wideName, uint32_t attributes);
bool clearAttributes(const char* name, const WideChar* wideName);
bool deleteFile(const char* name, const WideChar* wideName);

// makeDirectory results.
constexpr int directoryCreated = 0;
constexpr int directoryFailed = 1;         // also when the folder exists already
constexpr int directoryParentMissing = 2;  // the path leading to it does not exist

// Creates one folder and gives it the attributes (whose setting may fail silently).
int makeDirectory(const char* name, const WideChar* wideName, uint32_t attributes);
// Creates every folder along a path, splitting at backslashes only; failures,
// mostly folders that exist, are ignored. Unless parentsOnly is set, the whole
// path is created too when it does not end in a separator.
void makeDirectoryChain(const char* name, const WideChar* wideName, bool parentsOnly);
// Sets the times of a file or folder by its narrow name; absent records (null
// or year 0) leave those times alone. A read-only entry is made writable for
// the change and read-only again afterwards.
void setTimesByName(const char* name, const TimeRecord* modified, const TimeRecord* created,
                    const TimeRecord* accessed);
// The absolute form of a name into a 1024-byte output; on failure a copy of
// the name (output may be name itself).
void fullPathOf(const char* name, char* output);
// Case-insensitive comparison in the user's locale: 0 equal, -1 when a sorts
// first, 1 when b does, -2 when the comparison fails.
int compareNoCase(const char* a, const char* b);
// The same over the first n bytes of each.
int compareNoCaseN(const char* a, const char* b, int n);

struct FoundFile {
  char name[1024];  // the folder part of the search path followed by the found name
  uint64_t size;
  uint32_t attributes;
  bool isDirectory;
  char shortName[14];  // the 8.3 alternate name; empty when the system keeps none
  // Raw UTC file times as the system reported them, to put them back unchanged
  // (created is 0 where the system keeps no creation time).
  uint64_t created, accessed, modified;
};

// Looks up one entry by its exact name; false for names with wildcards (even
// when matching entries exist) and for names that do not exist.
bool queryFile(const char* name, const WideChar* wideName, FoundFile* found);

// Lists the entries that match a mask such as "dir\*", never "." or "..".
class DirScanner {
 public:
  DirScanner();
  ~DirScanner();
  DirScanner(const DirScanner&) = delete;
  DirScanner& operator=(const DirScanner&) = delete;

  // Starts over with a new mask; a search still open is closed.
  void setMask(const char* mask);
  // The next entry; false after the last one, and on every call after that.
  bool nextEntry(FoundFile* found);

 private:
  char mask_[1024];
  WideChar wideMask_[1024];
  bool firstCall_;
  platform::SearchHandle search_;
};

}  // namespace vek
