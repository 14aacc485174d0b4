// vekpack l: the archive's comment (when it is stored as plain text) and one
// line per file and folder: size, packed size, modification time,
// attributes, method, flags and name; under a file, one line for its
// security descriptor and one for each of its streams ("+ stream :NAME");
// then a total line.
//
// The listing runs the module's checks first (module_checks.h) and reads
// the blocks through the engine's ArchiveReader, so it sees the archive
// exactly as an extraction would, self-extracting files included. Masks
// (-i, -x) narrow it to the files they select; --json prints the same as
// one JSON document (json_listing.cpp).
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "commands.h"
#include "terminal_prompts.h"
#include "common/text.h"
#include "crypt/crc32.h"
#include "archive/volumes.h"
#include "extract/charset.h"
#include "extract/extractor.h"
#include "first_volume.h"
#include "listing_output.h"
#include "module_checks.h"
#include "password_entry.h"
#include "platform/platform.h"
#include "selection.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"

namespace vek::vekpack {
namespace {

constexpr int64_t largestShownComment = 1 << 20;

// "D.R.A": folder, read-only, hidden, system, archive.
std::string attributeLetters(uint32_t attributes, bool isDirectory) {
  std::string letters = ".....";
  if (isDirectory || (attributes & 0x10) != 0) letters[0] = 'D';
  // With a Unix mode (bits 16..27) a file the owner may not write is read-only.
  const bool unixMode = (attributes & platform::attributeUnixModeFlag) != 0;
  if (unixMode ? ((attributes >> platform::attributeUnixModeShift) & 0200) == 0 : (attributes & 0x01) != 0) {
    letters[1] = 'R';
  }
  if ((attributes & 0x02) != 0) letters[2] = 'H';
  if ((attributes & 0x04) != 0) letters[3] = 'S';
  if ((attributes & 0x20) != 0) letters[4] = 'A';
  return letters;
}

// E encrypted, S solid, < continued from the previous volume, > continued
// in the next, O an older version of a file, F packed through a filter.
std::string flagLetters(uint16_t flags, bool filtered = false) {
  std::string letters;
  if ((flags & fileEncrypted) != 0) letters += 'E';
  if ((flags & fileSolid) != 0) letters += 'S';
  if ((flags & fileSplitBefore) != 0) letters += '<';
  if ((flags & fileSplitAfter) != 0) letters += '>';
  if ((flags & fileOldVersion) != 0) letters += 'O';
  if (filtered) letters += 'F';
  return letters.empty() ? "-" : letters;
}

// Whether a file's packed data starts with a PPMd block: bit 7 of the
// first byte of a block header. Files of a solid stream carry on with the
// coder of the stream's first file, as vekpack writes them (stored files
// in between leave it alone); encrypted data cannot be told.
class PpmdSpotter {
 public:
  bool startsWithPpmd(ArchiveReader& archive, const BlockEntry& entry) {
    if (entry.method == methodStored) return false;
    if ((entry.flags & fileEncrypted) != 0) {
      streamIsPpmd_ = false;
      return false;
    }
    if ((entry.flags & fileSolid) != 0 || (entry.flags & fileSplitBefore) != 0) return streamIsPpmd_;
    streamIsPpmd_ = false;
    if (entry.fullPackSize > 0) {
      FilePositionGuard guard;
      guard.savePosition(archive);
      archive.seekTo(archive.nextBlockPos - entry.fullPackSize, 0);
      uint8_t first = 0;
      streamIsPpmd_ = archive.readBlock(&first, 1) == 1 && (first & 0x80) != 0;
      guard.restorePosition();
    }
    return streamIsPpmd_;
  }

 private:
  bool streamIsPpmd_ = false;
};

std::string methodName(const BlockEntry& entry, bool ppmd) {
  char text[32];
  if (entry.method == methodStored) {
    copyText(text, "stored", sizeof text);
  } else if (ppmd) {
    formatText(text, sizeof text, "ppmd/%d", entry.unpVer);
  } else {
    formatText(text, sizeof text, "m%d/%d", entry.method - methodStored, entry.unpVer);
  }
  return text;
}

// The name as extraction would show it: the Unicode form when there is one,
// with the system's separator.
std::string shownName(BlockEntry& entry) {
  char name[4 * nameCapacity];
  if ((entry.flags & fileUnicodeName) == 0 || !wideToNarrow(entry.wideName, name, sizeof name)) {
    oemToAnsi(entry.name, name, sizeof name);
  }
  platform::useSystemSeparators(name);
  return name;
}

// The name of a stream sub-block, ":NAME" (control characters shown as '?').
std::string streamNameOf(const BlockEntry& entry) {
  WideChar name[nameCapacity];
  const size_t count = entry.data.size() / 2 < nameCapacity - 1 ? entry.data.size() / 2 : nameCapacity - 1;
  for (size_t i = 0; i < count; i++) {
    const WideChar unit = static_cast<WideChar>(entry.data[2 * i] | entry.data[2 * i + 1] << 8);
    name[i] = unit < 32 ? u'?' : unit;
  }
  name[count] = 0;
  char shown[4 * nameCapacity];
  return wideToNarrow(name, shown, sizeof shown) ? shown : "?";
}

// Prints a comment stored as plain 8-bit text; other forms are only named.
void printComment(ArchiveReader& archive) {
  const BlockEntry& entry = archive.subHeader;
  if (entry.method != methodStored || (entry.flags & fileEncrypted) != 0 || (entry.attributes & 1) != 0 ||
      entry.fullPackSize > largestShownComment) {
    printf("Comment: %lld bytes, not shown\n\n", static_cast<long long>(entry.fullUnpSize));
    return;
  }
  std::vector<char> text(static_cast<size_t>(entry.fullPackSize) + 1, 0);
  int32_t read = entry.fullPackSize > 0 ? archive.readBlock(text.data(), static_cast<uint32_t>(entry.fullPackSize)) : 0;
  if (read != entry.fullPackSize || crc32Of(text.data(), static_cast<size_t>(read)) != entry.fileCrc) {
    printf("Comment: damaged\n\n");
    return;
  }
  printf("Comment:\n%s%s\n", text.data(), (read > 0 && text[read - 1] == '\n') ? "" : "\n");
}

// Which files' packed data carries filter commands: only decoding tells, so
// every file is decoded once without being written (as vekpack t does),
// each named by its header's position and stored name. Archives with
// encrypted files are not decoded (that would ask for a password): none is
// marked then.
class FilterSpotter {
 public:
  void decodeAll(const std::string& archiveName) {
    if (!worthDecoding(archiveName)) return;
    ExtractSettings settings;
    initExtractSettings(&settings);
    settings.fileMasks.add("*");
    settings.archiveNames.add(archiveName.c_str());
    settings.testOnly = true;
    settings.fileDecoded = [](void* context, int64_t headerPos, const char* name, uint32_t commands) {
      if (commands > 0) static_cast<FilterSpotter*>(context)->filtered_.insert(keyOf(headerPos, name));
    };
    settings.fileDecodedContext = this;
    {
      Extractor extractor;
      extractor.extractAll(&settings);
    }
    wipeExtractSettings(&settings);
  }
  bool filtered(int64_t headerPos, const char* name) const { return filtered_.count(keyOf(headerPos, name)) != 0; }

 private:
  static std::string keyOf(int64_t headerPos, const char* name) { return std::to_string(headerPos) + ":" + name; }
  // Some file is packed, and none is encrypted.
  static bool worthDecoding(const std::string& archiveName) {
    ArchiveReader archive;
    if (!archive.openOrReport(archiveName.c_str(), nullptr) || !archive.checkArchive(true) || !archive.isOpen()) {
      return false;
    }
    if (archive.headersEncrypted) return false;
    bool packed = false;
    while (archive.readBlockHeader() > 0) {
      if (archive.blockType == blockFile) {
        if ((archive.fileHeader.flags & fileEncrypted) != 0) return false;
        if (archive.fileHeader.method != methodStored) packed = true;
      } else if (archive.blockType == blockEnd) {
        if ((archive.endHeader.flags & endNextVolume) == 0 || !switchToNextVolume(&archive, nullptr, 'L')) break;
        archive.seekTo(archive.currentBlockPos, 0);
        continue;
      }
      if (!archive.isOpen()) break;
      archive.seekToNextBlock();
    }
    return packed;
  }

  std::set<std::string> filtered_;
};

// The table: a line per file and folder, the comment above it, a total below.
class TextListing : public ListingOutput {
 public:
  void archive(const ListedArchive& archive) override {
    printf("Archive: %s\n", archive.path.c_str());
    if (archive.sfxOffset != 0) printf("Self-extracting: the archive starts at offset %u\n", archive.sfxOffset);
    if (archive.solid) printf("Solid archive\n");
    printf("\n");
  }
  void comment(ArchiveReader& reader) override {
    if (!tableStarted_) printComment(reader);
  }
  void file(const ListedFile& file) override {
    startTable();
    const BlockEntry& entry = *file.entry;
    char modified[32];
    const TimeRecord& time = entry.mtime;
    formatText(modified, sizeof modified, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
               time.hour, time.minute, time.second);
    printf("%14lld %14lld  %-19s  %-5s  %-7s %-5s %s\n", static_cast<long long>(entry.fullUnpSize),
           static_cast<long long>(entry.fullPackSize), modified,
           attributeLetters(entry.attributes, file.directory).c_str(), methodName(entry, file.ppmd).c_str(),
           flagLetters(entry.flags, file.filtered).c_str(), file.name.c_str());
    if (file.directory) {
      folders_++;
    } else {
      files_++;
      size_ += static_cast<uint64_t>(entry.fullUnpSize);
      packed_ += static_cast<uint64_t>(entry.fullPackSize);
    }
  }
  void extra(const ListedExtra& extra) override {
    const BlockEntry& entry = *extra.entry;
    const std::string what = extra.stream ? "stream " + extra.streamName : std::string("security descriptor");
    printf("%14lld %14lld  %-19s  %-5s  %-7s %-5s + %s\n", static_cast<long long>(entry.fullUnpSize),
           static_cast<long long>(entry.fullPackSize), "", "", methodName(entry, false).c_str(),
           flagLetters(entry.flags).c_str(), what.c_str());
  }
  void finish(int) override {
    printf("%llu files, %llu folders, %llu bytes, %llu packed\n", static_cast<unsigned long long>(files_),
           static_cast<unsigned long long>(folders_), static_cast<unsigned long long>(size_),
           static_cast<unsigned long long>(packed_));
  }

 private:
  void startTable() {
    if (tableStarted_) return;
    printf("%14s %14s  %-19s  %-5s  %-7s %-5s %s\n", "Size", "Packed", "Modified", "Attr", "Method", "Flags", "Name");
    tableStarted_ = true;
  }

  bool tableStarted_ = false;
  uint64_t files_ = 0, folders_ = 0, size_ = 0, packed_ = 0;
};

}  // namespace

int runList(const Arguments& arguments, TerminalPrompts& prompts) {
  const std::string archiveName = archiveToRead(arguments.archive);
  if (archiveName.empty()) return codeOpen;
  presetRunPassword(arguments.password);
  const ModuleCheck check = checkAsTheModule(archiveName);
  if (!check.readable) return check.code;
  FilterSpotter filterSpotter;
  if (arguments.showFilters) {
    // Decoding takes as long as testing the archive, so only when asked.
    // The pass names no file on the terminal.
    prompts.showPlainLines(false);
    filterSpotter.decodeAll(archiveName);
    resetErrorState();
  }
  // Standard output holds the JSON document alone: no "Extracting from"
  // line of a volume change may come between.
  prompts.showPlainLines(!arguments.json);
  ArchiveReader archive;
  if (!archive.openOrReport(archiveName.c_str(), nullptr)) return codeOpen;
  // Like the driver, the listing goes on past a main block whose CRC is
  // wrong; what else it refuses, the check has reported already.
  if (!archive.checkArchive(true) || !archive.isOpen()) {
    setErrorCode(codeWarning);
    addCheckCode(check);
    return storedErrorCode();
  }

  std::unique_ptr<ListingOutput> output =
      arguments.json ? makeJsonListing(arguments.showFilters) : std::unique_ptr<ListingOutput>(new TextListing());
  ListedArchive listed;
  listed.path = archiveName;
  listed.sfxOffset = archive.sfxOffset;
  listed.solid = archive.isSolid;
  listed.headersEncrypted = archive.headersEncrypted;
  output->archive(listed);

  Selection selection(arguments.includeMasks, arguments.excludeMasks);
  bool fileSeen = false;        // a comment after a file is not the archive's
  bool lastFileWanted = false;  // the sub-blocks that follow a file belong to it
  int volumes = 1;
  PpmdSpotter ppmdSpotter;
  bool filteredFile = false;  // the file being listed (told at its first part)
  // A file split over volumes is listed once, at its last part, with the
  // packed bytes of all its parts.
  uint64_t earlierParts = 0;
  int parts = 0;
  bool commentShown = false;
  while (archive.readBlockHeader() > 0) {
    if (archive.blockType == blockSub && !commentShown && !fileSeen && strcmp(archive.subHeader.name, "CMT") == 0) {
      output->comment(archive);
      commentShown = true;
    } else if (archive.blockType == blockFile) {
      fileSeen = true;
      const uint32_t storedAttributes = archive.fileHeader.attributes;
      archive.normalizeAttributes();
      BlockEntry& entry = archive.fileHeader;
      // Told at the first part: later parts carry on with its coder.
      const bool ppmd = !archive.isDirectoryEntry() && ppmdSpotter.startsWithPpmd(archive, entry);
      if ((entry.flags & fileSplitBefore) == 0) {
        earlierParts = 0;
        parts = 0;
        filteredFile = filterSpotter.filtered(archive.currentBlockPos, entry.name);
      }
      lastFileWanted = selection.wantsEntry(entry, true);
      parts++;
      if ((entry.flags & fileSplitAfter) != 0) {
        earlierParts += static_cast<uint64_t>(entry.fullPackSize);
      } else if (lastFileWanted) {
        entry.fullPackSize += static_cast<int64_t>(earlierParts);
        earlierParts = 0;
        ListedFile file;
        file.entry = &entry;
        file.name = shownName(entry);
        file.directory = archive.isDirectoryEntry();
        file.ppmd = ppmd;
        file.filtered = filteredFile;
        file.storedAttributes = storedAttributes;
        file.parts = parts;
        output->file(file);
      }
    } else if (archive.blockType == blockSub && fileSeen && lastFileWanted &&
               (strcmp(archive.subHeader.name, "ACL") == 0 || strcmp(archive.subHeader.name, "STM") == 0)) {
      ListedExtra extra;
      extra.entry = &archive.subHeader;
      extra.stream = strcmp(archive.subHeader.name, "STM") == 0;
      if (extra.stream) extra.streamName = streamNameOf(archive.subHeader);
      output->extra(extra);
    } else if (archive.blockType == blockEnd) {
      if ((archive.endHeader.flags & endNextVolume) == 0 || !switchToNextVolume(&archive, nullptr, 'L')) break;
      volumes++;
      // The switch has read the next volume's first block: read it again.
      archive.seekTo(archive.currentBlockPos, 0);
      continue;
    }
    if (!archive.isOpen()) break;
    archive.seekToNextBlock();
  }
  output->finish(volumes);
  prompts.showPlainLines(true);
  reportUnmatched(selection, "No files to list");
  fflush(stdout);
  wipeMemory(runState.storedPassword, sizeof runState.storedPassword);
  addCheckCode(check);
  return storedErrorCode();
}

}  // namespace vek::vekpack
