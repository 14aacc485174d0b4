// What vekpack l reports, apart from how it is shown: the archive walk in
// cmd_list.cpp hands every listed item to a ListingOutput, which prints
// the table (cmd_list.cpp) or one JSON document (json_listing.h).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

namespace vek {
class ArchiveReader;
struct BlockEntry;
}  // namespace vek

namespace vek::vekpack {

struct ListedArchive {
  std::string path;
  uint32_t sfxOffset = 0;  // the module's size in front of the archive; 0 for a plain archive
  bool solid = false;
  bool headersEncrypted = false;
};

// A file or folder, told once: a file split over volumes at its last part.
struct ListedFile {
  const BlockEntry* entry = nullptr;  // its fullPackSize counts the packed bytes of every part
  std::string name;                   // as extraction shows it, with the system's separator
  bool directory = false;
  bool ppmd = false;      // the packed data starts with a PPMd block
  bool filtered = false;  // the packed data carried filter commands
  uint32_t storedAttributes = 0;  // as the header holds them, before the reader adapts them to this system
  int parts = 1;                  // the volumes the file's data lies in
};

// A security descriptor or stream sub-block of the file listed before it.
struct ListedExtra {
  const BlockEntry* entry = nullptr;
  bool stream = false;     // else a security descriptor
  std::string streamName;  // ":NAME", control characters shown as '?'
};

class ListingOutput {
 public:
  virtual ~ListingOutput() = default;
  virtual void archive(const ListedArchive& archive) = 0;
  // The comment sub-block, which the reader has just read the header of.
  virtual void comment(ArchiveReader& reader) = 0;
  virtual void file(const ListedFile& file) = 0;
  virtual void extra(const ListedExtra& extra) = 0;
  // After the last block; volumes: how many the archive was read from.
  virtual void finish(int volumes) = 0;
};

// The one JSON document of vekpack l --json. Whether a file went through a
// filter is known only when the files were decoded (l --filters); otherwise
// "filter" is null.
std::unique_ptr<ListingOutput> makeJsonListing(bool filtersKnown);

}  // namespace vek::vekpack
