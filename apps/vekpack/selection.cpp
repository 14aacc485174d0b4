// Selecting entries by -i and -x masks through the engine's mask matcher.
#include "selection.h"

#include "archive/block_entry.h"
#include "extract/charset.h"
#include "extract/extract_settings.h"
#include "extract/paths.h"
#include "extract/wildcards.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "commands.h"

namespace vek::vekpack {
namespace {

// The mask as the matcher wants it: archive separators, no "./" in front
// and no separator behind ("docs/" from a shell's completion means the
// folder docs). A mask that is then empty stands for everything.
std::string normalizedMask(const std::string& given) {
  std::string mask = given;
  for (char& c : mask) {
    if (c == '/') c = '\\';
  }
  while (mask.size() >= 2 && mask[0] == '.' && mask[1] == '\\') mask.erase(0, 2);
  while (mask.size() > 1 && mask.back() == '\\') mask.pop_back();
  if (mask.empty() || mask == ".") mask = "*";
  return mask;
}

std::vector<std::string> normalizedMasks(const std::vector<std::string>& given) {
  std::vector<std::string> masks;
  for (const std::string& mask : given) masks.push_back(normalizedMask(mask));
  return masks;
}

std::string withArchiveSeparators(const std::string& path) {
  std::string result = path;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

// Whether mask selects path or one of the folders above it.
bool selectsPathOrFolder(const std::string& mask, const std::string& path) {
  std::string part = path;
  for (;;) {
    if (maskMatches(mask.c_str(), part.c_str())) return true;
    const size_t separator = part.find_last_of('\\');
    if (separator == std::string::npos || separator == 0) return false;
    part.erase(separator);
  }
}

}  // namespace

Selection::Selection(const std::vector<std::string>& includeMasks, const std::vector<std::string>& excludeMasks)
    : givenIncludes_(includeMasks),
      includes_(normalizedMasks(includeMasks)),
      excludes_(normalizedMasks(excludeMasks)),
      includeUsed_(includeMasks.size(), false) {}

bool Selection::wants(const std::string& archivePath) {
  const std::string path = withArchiveSeparators(archivePath);
  bool included = includes_.empty();
  for (size_t i = 0; i < includes_.size(); i++) {
    if (!selectsPathOrFolder(includes_[i], path)) continue;
    included = true;
    includeUsed_[i] = true;
  }
  return included && !excludes(path);
}

bool Selection::excludes(const std::string& archivePath) const {
  const std::string path = withArchiveSeparators(archivePath);
  for (const std::string& mask : excludes_) {
    if (selectsPathOrFolder(mask, path)) return true;
  }
  return false;
}

std::vector<std::string> Selection::unusedIncludes() const {
  std::vector<std::string> unused;
  for (size_t i = 0; i < givenIncludes_.size(); i++) {
    if (!includeUsed_[i]) unused.push_back(givenIncludes_[i]);
  }
  return unused;
}

void Selection::filterExtraction(ExtractSettings* settings) {
  settings->fileFilterContext = this;
  settings->fileFilter = filterEntry;
}

bool Selection::filterEntry(void* context, const BlockEntry& entry) {
  return static_cast<Selection*>(context)->wantsEntry(entry, false);
}

bool Selection::wantsEntry(const BlockEntry& entry, bool nameIsOem) {
  if (!wants(pathOf(entry, nameIsOem))) return false;
  // The later parts of a file split over volumes are the same file.
  if ((entry.flags & fileSplitBefore) == 0) wanted_++;
  return true;
}

std::string Selection::pathOf(const BlockEntry& entry, bool nameIsOem) {
  char name[4 * nameCapacity];
  if ((entry.flags & fileUnicodeName) != 0 && wideToNarrow(entry.wideName, name, sizeof name)) return name;
  if (!nameIsOem) return entry.name;
  oemToAnsi(entry.name, name, sizeof name);
  return name;
}

void reportUnmatched(const Selection& selection, const char* nothing) {
  // After an error line (a damaged or cut-off archive) the run may never
  // have reached the files the masks would select: the masks are not blamed.
  if (!selection.narrows() || runState.errorCount > 0) return;
  for (const std::string& mask : selection.unusedIncludes()) {
    errorLine("No file matches " + mask);
    setErrorCode(codeWarning);
  }
  if (selection.wantedCount() == 0) {
    errorLine(nothing);
    setErrorCode(codeWarning);
  }
}

}  // namespace vek::vekpack
