// Filling the header fields of a stored entry from what the scan found.
#include "entry_header.h"

#include "extract/file_times.h"
#include "oem_name.h"
#include "pack/wide_name_encoder.h"
#include "platform/platform.h"
#include "utc_time.h"

namespace vek::vekpack {
namespace {

// The reader keeps names of at most 1023 bytes or UTF-16 units, and reads
// at most 4095 bytes of the name field (narrow name and Unicode form).
constexpr size_t maximumName = 1023;
constexpr size_t maximumNameField = 4095;

// The Windows attributes an entry keeps: what the user set and sees, not
// what the file system derives (compression, sparse files, reparse points).
constexpr uint32_t keptAttributes = platform::attributeReadOnly | platform::attributeHidden |
                                    platform::attributeSystem | platform::attributeArchive;

// A file time as the header writes it: in UTC for a reproducible archive,
// else in the machine's local time, as extraction reads it back.
TimeRecord headerRecordOf(uint64_t fileTime, bool utcTime) {
  TimeRecord time;
  if (utcTime) {
    time = utcRecordOf(fileTime);
  } else {
    timeFromFileTime(&time, fileTime);
  }
  return time;
}

bool inDosYears(const TimeRecord& time) { return time.year >= 1980 && time.year <= 2107; }

// A creation or access time with its own MS-DOS time, exact to 100 ns; none
// outside the MS-DOS years, where it could only be stored wrong.
pack::ExtendedTime optionalTime(const std::optional<uint64_t>& fileTime, bool utcTime) {
  if (!fileTime) return pack::ExtendedTime{};
  const TimeRecord time = headerRecordOf(*fileTime, utcTime);
  if (!inDosYears(time)) return pack::ExtendedTime{};
  return pack::extendedTime(timeToDos(time), (time.second & 1) != 0, time.remainder);
}

bool isAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

uint64_t packedSizeOf(uint64_t size, bool encrypted) { return encrypted ? (size + 15) / 16 * 16 : size; }

bool makeEntryFields(const SourceEntry& source, const std::optional<pack::Salt>& salt, pack::EntryFields* fields,
                     std::string* problem, uint8_t unpackVersion) {
  std::string name = source.archiveName;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }

  pack::EntryFields out = source.isDirectory ? pack::directoryFields("") : pack::EntryFields{};
  char oemName[4 * maximumName + 4];
  if (!storedOemName(name.c_str(), oemName, sizeof oemName)) {
    *problem = "the name cannot be converted";
    return false;
  }
  out.name = oemName;
  if (!isAscii(name)) {
    // The narrow form holds '?' where the OEM code page has no character;
    // the Unicode form keeps the name as it is.
    WideChar wide[maximumName + 1];
    if (!platform::narrowToWide(name.c_str(), wide, maximumName + 1)) {
      *problem = "the name is too long";
      return false;
    }
    out.wideName = std::u16string(wide);
  }
  size_t nameField = out.name.size() + (out.wideName ? 1 + pack::encodeWideName(out.name, *out.wideName).size() : 0);
  if (out.name.size() > maximumName || nameField > maximumNameField) {
    *problem = "the name is too long";
    return false;
  }

  uint32_t attributes = source.attributes & keptAttributes;
  if (source.isDirectory) {
    out.attributes = attributes | platform::attributeDirectory;
  } else {
    out.attributes = attributes;
    out.unpSize = source.size;
    out.packSize = packedSizeOf(source.size, salt.has_value());
    out.method = methodStored;
  }
  out.hostOs = hostWin32;
  // Where the system has file modes, the entry records the whole mode (type
  // and permission bits) as a Unix host does, so extraction on such a system
  // gives the permissions back and a packed setup script stays executable.
  if ((source.attributes & platform::attributeUnixModeFlag) != 0) {
    constexpr uint32_t unixFolderType = 0040000, unixFileType = 0100000;
    uint32_t mode = (source.attributes >> platform::attributeUnixModeShift) & 07777;
    out.hostOs = hostUnix;
    out.attributes = (source.isDirectory ? unixFolderType : unixFileType) | mode;
  }
  out.unpVer = unpackVersion;

  const TimeRecord time = headerRecordOf(source.modified, source.utcTime);
  out.dosTime = timeToDos(time);
  pack::ExtendedTimes times;
  // Outside the MS-DOS years the time is clamped, and its seconds would not match.
  const bool inRange = inDosYears(time);
  times.mtime = pack::extendedTime(out.dosTime, inRange && (time.second & 1) != 0, inRange ? time.remainder : 0);
  times.ctime = optionalTime(source.created, source.utcTime);
  times.atime = optionalTime(source.accessed, source.utcTime);
  out.times = times;

  if (salt && !source.isDirectory) {
    out.flags |= fileEncrypted;
    out.salt = *salt;
  }
  *fields = std::move(out);
  return true;
}

}  // namespace vek::vekpack
