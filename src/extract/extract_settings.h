// The settings of one extraction run and the string list they use.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/growable_array.h"
#include "platform/platform.h"

namespace vek {

struct BlockEntry;

// An append-only list of terminated strings with an optional UTF-16 form per
// entry, read with a cursor.
class StringList {
 public:
  void add(const char* text, const WideChar* wideText = nullptr);
  size_t count() const { return offsets_.size(); }
  void rewind() { cursor_ = 0; }
  // Copies the next entry (and its wide form, empty when it has none); false after the last.
  bool next(char* text, size_t capacity, WideChar* wideText = nullptr, size_t wideCapacity = 0);
  // The entry at an index without moving the cursor (null past the end).
  const char* at(size_t index) const;

 private:
  static constexpr uint32_t noWideForm = 0xFFFFFFFFu;

  GrowableArray<char> chars_;  // every narrow entry with its terminator, back to back
  WideArray wideChars_;        // the wide forms that exist, likewise
  UInt32Array offsets_;        // start of each entry in chars_
  UInt32Array wideOffsets_;    // start of each entry in wideChars_, or noWideForm
  size_t cursor_ = 0;
};

struct ExtractSettings {
  // Starts with the defaults of initExtractSettings.
  ExtractSettings();

  char command[16];           // "X": extract with paths
  StringList fileMasks;       // "*" in a module run
  StringList archiveNames;
  char headerPassword[128];   // filled when encrypted headers ask for it
  bool restoreSecurity;
  int32_t mtimeMode, ctimeMode, atimeMode;  // non-zero restores that time
  char destPath[1024];        // prefix of every output name; empty: the current folder
  WideChar destWidePath[1024];
  // Decode every selected file and check its CRC, but create no file or
  // folder (the packer's test command); off in a module run.
  bool testOnly;
  // When set, called after each packed file is decoded, with the position
  // and name of its header block and the filter commands its data carried (the
  // packer's listing); null in a module run.
  void (*fileDecoded)(void* context, int64_t headerPos, const char* name, uint32_t filterCommands);
  void* fileDecodedContext;
  // When set, asked about every file block that the masks select (its
  // names already in the ANSI code page); false leaves the file out as if
  // no mask had selected it (the packer's own selection by masks). In a
  // solid archive such a file is still decoded, only not written. Null in
  // a module run.
  bool (*fileFilter)(void* context, const BlockEntry& entry);
  void* fileFilterContext;
};

// The defaults: command "X", no masks or archive names, no header password,
// security not restored, only modification times restored (mode 4), no
// destination prefix, files written (not only tested).
void initExtractSettings(ExtractSettings* settings);
// Zeroes the password fields.
void wipeExtractSettings(ExtractSettings* settings);

inline ExtractSettings::ExtractSettings() { initExtractSettings(this); }

}  // namespace vek
