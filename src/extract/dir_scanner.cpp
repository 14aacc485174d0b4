// The directory scan: DirScanner walks the entries that match a mask, and
// queryFile looks up one entry by name. Both share one search step that gives
// every found name its folder part back, so callers can use it as a path.
#include <string.h>

#include "common/text.h"
#include "extract/charset.h"
#include "extract/file_system.h"
#include "extract/paths.h"

namespace vek {

namespace {

enum class SearchStep {
  found,     // the record holds an entry
  unusable,  // an entry was found but its full path does not fit a name buffer
  end,       // nothing (more) found; the search handle is closed
};

// Joins the folder part of a search path with a found name. False when the
// result does not fit: a cut path would name some other entry.
bool joinFound(char* output, const char* searchPath, const char* foundName) {
  size_t folderLength = static_cast<size_t>(nameOfPath(searchPath) - searchPath);
  size_t nameLength = strlen(foundName);
  if (folderLength + nameLength >= nameCapacity) return false;
  memcpy(output, searchPath, folderLength);
  memcpy(output + folderLength, foundName, nameLength + 1);
  return true;
}

bool joinFoundWide(WideChar* output, const WideChar* searchPath, const WideChar* foundName) {
  size_t folderLength = static_cast<size_t>(nameOfPathW(searchPath) - searchPath);
  size_t nameLength = wideLength(foundName);
  if (folderLength + nameLength >= nameCapacity) return false;
  memcpy(output, searchPath, folderLength * sizeof(WideChar));
  memcpy(output + folderLength, foundName, (nameLength + 1) * sizeof(WideChar));
  return true;
}

// The full narrow name of a found entry. On an NT-class system the path is
// put together in UTF-16 and converted once, so that a name the narrow code
// page cannot hold still gets its folder part right.
bool fullFoundName(const char* name, const WideChar* wideName, const platform::SearchEntry& entry,
                   char* output) {
  if (ntVersion() != 0) {
    WideChar searchPath[nameCapacity];
    if (wideName != nullptr && wideName[0] != 0) {
      copyWide(searchPath, wideName, nameCapacity);
    } else if (!narrowToWide(name != nullptr ? name : "", searchPath, nameCapacity)) {
      return false;
    }
    WideChar foundWide[nameCapacity];
    if (entry.wideName[0] != 0) {
      copyWide(foundWide, entry.wideName, nameCapacity);
    } else if (!narrowToWide(entry.name, foundWide, nameCapacity)) {
      return false;
    }
    WideChar fullWide[nameCapacity];
    return joinFoundWide(fullWide, searchPath, foundWide) && wideToNarrow(fullWide, output, nameCapacity);
  }
  char searchPath[nameCapacity];
  if (name != nullptr && name[0] != 0) {
    copyText(searchPath, name, nameCapacity);
  } else if (wideName == nullptr || !wideToNarrow(wideName, searchPath, nameCapacity)) {
    return false;
  }
  return joinFound(output, searchPath, entry.name);
}

// One step of a search for the name pair: a first call opens the search into
// *search, a next call continues it. A failed next call ends the search.
SearchStep searchStep(platform::SearchHandle* search, bool firstCall, const char* name,
                      const WideChar* wideName, FoundFile* found) {
  platform::SearchEntry entry;
  if (firstCall) {
    if (*search != platform::invalidSearch) platform::findClose(*search);
    *search = platform::findFirst(name != nullptr ? name : "", wideName, &entry);
    if (*search == platform::invalidSearch) return SearchStep::end;
  } else {
    if (*search == platform::invalidSearch) return SearchStep::end;
    if (!platform::findNext(*search, &entry)) {
      platform::findClose(*search);
      *search = platform::invalidSearch;
      return SearchStep::end;
    }
  }
  if (!fullFoundName(name, wideName, entry, found->name)) return SearchStep::unusable;
  copyText(found->shortName, entry.shortName, sizeof(found->shortName));
  found->size = entry.size;
  found->attributes = entry.attributes;
  found->isDirectory = isDirectoryAttribute(entry.attributes);
  found->created = entry.created;
  found->accessed = entry.accessed;
  found->modified = entry.modified;
  return SearchStep::found;
}

}  // namespace

bool queryFile(const char* name, const WideChar* wideName, FoundFile* found) {
  if (hasWildcards(name, wideName)) return false;
  platform::SearchHandle search = platform::invalidSearch;
  SearchStep step = searchStep(&search, true, name, wideName, found);
  if (search != platform::invalidSearch) platform::findClose(search);
  return step == SearchStep::found;
}

DirScanner::DirScanner() : firstCall_(true), search_(platform::invalidSearch) {
  mask_[0] = 0;
  wideMask_[0] = 0;
}

DirScanner::~DirScanner() {
  if (search_ != platform::invalidSearch) platform::findClose(search_);
}

void DirScanner::setMask(const char* mask) {
  copyText(mask_, mask, sizeof(mask_));
  if (!narrowToWide(mask_, wideMask_, nameCapacity)) wideMask_[0] = 0;
  if (search_ != platform::invalidSearch) platform::findClose(search_);
  search_ = platform::invalidSearch;
  firstCall_ = true;
}

bool DirScanner::nextEntry(FoundFile* found) {
  if (mask_[0] == 0) return false;
  for (;;) {
    SearchStep step = searchStep(&search_, firstCall_, mask_, wideMask_, found);
    if (step == SearchStep::end) return false;
    firstCall_ = false;
    if (step == SearchStep::unusable) continue;
    const char* part = nameOfPath(found->name);
    if (strcmp(part, ".") != 0 && strcmp(part, "..") != 0) return true;
  }
}

}  // namespace vek
