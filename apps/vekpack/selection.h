// Choosing archive entries by wildcard masks: -i MASK keeps only the
// entries a mask selects, -x MASK leaves out those it selects.
//
// A mask is matched by the engine's own rules (extract/wildcards.h), the
// same the module uses: letters match in either case, '*' any run of
// characters, '?' one character, either slash separates folders. A mask
// without a folder part ("*.txt", "readme.txt" with a wildcard) is tried
// against the name part in every folder; "docs/*" selects everything below
// docs; a mask naming a folder ("docs", "docs/") selects the folder and
// everything below it. Beyond that, an entry also counts as selected when
// a mask selects one of the folders above it, so "*.o" leaves out a folder
// "x.o" with its contents, not only the folder's own entry.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace vek {
struct BlockEntry;
struct ExtractSettings;
}  // namespace vek

namespace vek::vekpack {

class Selection {
 public:
  Selection(const std::vector<std::string>& includeMasks, const std::vector<std::string>& excludeMasks);

  // Whether any mask was given at all.
  bool narrows() const { return !includes_.empty() || !excludes_.empty(); }
  // Whether the entry stored under archivePath (either separator) is
  // wanted: selected by some include mask (every entry when there is
  // none) and by no exclude mask. Counts the include masks that matched.
  bool wants(const std::string& archivePath);
  // wants() for an entry of the archive; counts the files and folders
  // wanted (a file split over volumes once).
  bool wantsEntry(const BlockEntry& entry, bool nameIsOem);
  // Whether an exclude mask selects archivePath (or a folder above it).
  bool excludes(const std::string& archivePath) const;
  // The include masks that selected nothing so far, as the user gave them.
  std::vector<std::string> unusedIncludes() const;

  // Makes the extraction ask this selection about every file it meets
  // (the driver's file filter); counts the files and folders it wanted.
  void filterExtraction(ExtractSettings* settings);
  // The driver's file filter itself, for a context that is a Selection.
  static bool filterEntry(void* context, const BlockEntry& entry);
  size_t wantedCount() const { return wanted_; }

  // The archive path of an entry as a mask sees it: its Unicode name when
  // it has one (as UTF-8), else the narrow name.
  // nameIsOem: the narrow name is still in the OEM code page, as the
  // archive stores it (the driver converts it before it asks).
  static std::string pathOf(const BlockEntry& entry, bool nameIsOem);

 private:
  std::vector<std::string> givenIncludes_;
  std::vector<std::string> includes_;  // with '\' separators, as the archive stores names
  std::vector<std::string> excludes_;
  std::vector<bool> includeUsed_;
  size_t wanted_ = 0;
};

// Reports what a selection that narrowed a run found nothing for: one
// error line for every include mask that matched nothing, and `nothing`
// ("No files to extract") when no entry at all was wanted. Either sets the
// warning exit code. Nothing is said after another error line, whose
// cause may have kept the run from the files.
void reportUnmatched(const Selection& selection, const char* nothing);

}  // namespace vek::vekpack
