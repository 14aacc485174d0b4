// The file `vekpack a` writes into: written front to back, with earlier
// bytes patched in place (a header whose CRC is known only after its data)
// and a way back to an earlier position (an entry whose source could not be
// read is dropped). Closing cuts the file at the last position written to.
#pragma once

#include <stdint.h>

#include <fstream>
#include <string>
#include <vector>

namespace vek::vekpack {

class ArchiveFile {
 public:
  // Creates (or truncates) the file.
  bool create(const std::string& path);
  // Writes into memory instead (a file packed ahead of its turn); memory()
  // then holds the bytes up to position().
  void createInMemory();
  std::vector<uint8_t>& memory() { return memory_; }
  bool write(const void* data, size_t count);
  // Overwrites bytes written earlier; the writing position stays where it was.
  bool patch(uint64_t offset, const void* data, size_t count);
  // Goes back to an earlier position; what follows it is dropped.
  bool rewind(uint64_t offset);
  uint64_t position() const { return position_; }
  // Flushes, closes and cuts the file at position(); false when any write failed.
  bool close();
  bool good() const { return good_; }

 private:
  std::fstream file_;
  bool inMemory_ = false;
  std::vector<uint8_t> memory_;
  std::string path_;
  uint64_t position_ = 0;
  bool good_ = true;
};

}  // namespace vek::vekpack
