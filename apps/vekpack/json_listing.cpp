// vekpack l --json: the listing as one JSON document on standard output,
// written when the walk is over (the volume count is known only then):
//
//   {"archive": {path, sfxSize, solid, encryptedHeaders, comment, volumes},
//    "entries": [{name, directory, size, packedSize, parts, modified,
//                 modifiedDos, created?, accessed?, attributes, hostOs,
//                 method, level, unpackVersion, ppmd, filter, crc32,
//                 flags: {encrypted, solid, splitBefore, splitAfter,
//                         directory, link},
//                 securityDescriptor, streams: [{name, size}]}]}
//
// method is "stored", "lz", "ppmd", or "packed" for encrypted packed data,
// whose coder cannot be told. Times are ISO 8601 in UTC; modifiedDos is the 32-bit MS-DOS date and
// time as stored. Text is UTF-8; bytes that are not are shown as U+FFFD.
#include <stdio.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/block_entry.h"
#include "listing_output.h"
#include "utc_time.h"
#include "utf8_text.h"

namespace vek::vekpack {
namespace {

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = utf8SequenceLength(text, i);
      out += length == 0 ? std::string("\xEF\xBF\xBD") : text.substr(i, length);
      i += length == 0 ? 1 : length;
      continue;
    }
    i++;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

const char* boolText(bool value) { return value ? "true" : "false"; }

const char* hostName(uint8_t host) {
  switch (host) {
    case hostMsDos: return "msdos";
    case hostOs2: return "os2";
    case hostWin32: return "win32";
    case hostUnix: return "unix";
    case hostMacOs: return "macos";
    case hostBeOs: return "beos";
    default: return "unknown";
  }
}

// A time of the header as UTC text; empty when it is unset or the
// system cannot place it.
std::string timeText(const TimeRecord& record) {
  uint64_t fileTime = 0;
  if (!isTimeSet(&record) || !timeToFileTime(record, &fileTime)) return "";
  return isoUtcText(fileTime);
}

struct JsonEntry {
  std::string members;  // every member of the object but the sub-blocks
  bool securityDescriptor = false;
  std::vector<std::string> streams;
};

class JsonListing : public ListingOutput {
 public:
  explicit JsonListing(bool filtersKnown) : filtersKnown_(filtersKnown) {}
  void archive(const ListedArchive& archive) override { archive_ = archive; }
  void comment(ArchiveReader&) override { comment_ = true; }
  void file(const ListedFile& file) override {
    const BlockEntry& entry = *file.entry;
    const bool unixHost = entry.hostOs == hostUnix;
    const bool link = unixHost ? (file.storedAttributes & 0170000) == 0120000 : (file.storedAttributes & 0x400) != 0;
    const bool stored = entry.method == methodStored;
    char crc[16];
    snprintf(crc, sizeof crc, "%08x", entry.fileCrc);
    std::string members;
    members += "\"name\": " + jsonString(file.name);
    members += ", \"directory\": " + std::string(boolText(file.directory));
    members += ", \"size\": " + std::to_string(entry.fullUnpSize);
    members += ", \"packedSize\": " + std::to_string(entry.fullPackSize);
    members += ", \"parts\": " + std::to_string(file.parts);
    const std::string modified = timeText(entry.mtime);
    members += ", \"modified\": " + (modified.empty() ? std::string("null") : jsonString(modified));
    members += ", \"modifiedDos\": " + std::to_string(entry.dosTime);
    const std::string created = timeText(entry.ctime);
    if (!created.empty()) members += ", \"created\": " + jsonString(created);
    const std::string accessed = timeText(entry.atime);
    if (!accessed.empty()) members += ", \"accessed\": " + jsonString(accessed);
    members += ", \"attributes\": " + std::to_string(file.storedAttributes);
    members += ", \"hostOs\": " + jsonString(hostName(entry.hostOs));
    // The coder shows in the first byte of the packed data, which encryption hides.
    const bool hidden = (entry.flags & fileEncrypted) != 0;
    members += ", \"method\": " + jsonString(stored ? "stored" : file.ppmd ? "ppmd" : hidden ? "packed" : "lz");
    members += ", \"level\": " + std::to_string(entry.method >= methodStored ? entry.method - methodStored : 0);
    members += ", \"unpackVersion\": " + std::to_string(entry.unpVer);
    members += ", \"ppmd\": " + std::string(boolText(file.ppmd));
    members += ", \"filter\": " + std::string(filtersKnown_ ? boolText(file.filtered) : "null");
    members += ", \"crc32\": " + jsonString(crc);
    members += ", \"flags\": {\"encrypted\": " + std::string(boolText((entry.flags & fileEncrypted) != 0)) +
               ", \"solid\": " + boolText((entry.flags & fileSolid) != 0) +
               ", \"splitBefore\": " + boolText((entry.flags & fileSplitBefore) != 0) +
               ", \"splitAfter\": " + boolText((entry.flags & fileSplitAfter) != 0) +
               ", \"directory\": " + boolText(file.directory) + ", \"link\": " + boolText(link) + "}";
    entries_.push_back({members, false, {}});
  }
  void extra(const ListedExtra& extra) override {
    if (entries_.empty()) return;
    if (!extra.stream) {
      entries_.back().securityDescriptor = true;
      return;
    }
    entries_.back().streams.push_back("{\"name\": " + jsonString(extra.streamName) +
                                      ", \"size\": " + std::to_string(extra.entry->fullUnpSize) + "}");
  }
  void finish(int volumes) override {
    std::string out = "{\n  \"archive\": {";
    out += "\"path\": " + jsonString(archive_.path);
    out += ", \"sfxSize\": " + std::to_string(archive_.sfxOffset);
    out += ", \"solid\": " + std::string(boolText(archive_.solid));
    out += ", \"encryptedHeaders\": " + std::string(boolText(archive_.headersEncrypted));
    out += ", \"comment\": " + std::string(boolText(comment_));
    out += ", \"volumes\": " + std::to_string(volumes) + "},\n  \"entries\": [";
    for (size_t i = 0; i < entries_.size(); i++) {
      const JsonEntry& entry = entries_[i];
      out += i == 0 ? "\n    {" : ",\n    {";
      out += entry.members;
      out += ", \"securityDescriptor\": " + std::string(boolText(entry.securityDescriptor));
      out += ", \"streams\": [";
      for (size_t k = 0; k < entry.streams.size(); k++) out += (k == 0 ? "" : ", ") + entry.streams[k];
      out += "]}";
    }
    out += entries_.empty() ? "]\n}\n" : "\n  ]\n}\n";
    fputs(out.c_str(), stdout);
  }

 private:
  bool filtersKnown_;
  ListedArchive archive_;
  bool comment_ = false;
  std::vector<JsonEntry> entries_;
};

}  // namespace

std::unique_ptr<ListingOutput> makeJsonListing(bool filtersKnown) {
  return std::unique_ptr<ListingOutput>(new JsonListing(filtersKnown));
}

}  // namespace vek::vekpack
