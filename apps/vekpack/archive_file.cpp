// The output file of `vekpack a`.
#include "archive_file.h"

#include <string.h>

#include <filesystem>
#include <system_error>

#include "system_path.h"

namespace vek::vekpack {

// Keeps the path for the size check in close and resets the position; the stream opens for reading
// and writing with truncation, and good_ records whether it opened.
bool ArchiveFile::create(const std::string& path) {
  path_ = path;
  position_ = 0;
  file_.open(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  good_ = file_.is_open();
  return good_;
}

void ArchiveFile::createInMemory() {
  inMemory_ = true;
  memory_.clear();
  position_ = 0;
  good_ = true;
}

bool ArchiveFile::write(const void* data, size_t count) {
  if (!good_) return false;
  if (inMemory_) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Cuts memory back to the writing position before appending, so memory always ends where
    // position does; a rewind past the end leaves zeros up to the position here, e.g. 10 bytes
    // held and rewind(12) give 12 bytes, two of them zero, before the new ones.
    memory_.resize(position_);
    memory_.insert(memory_.end(), bytes, bytes + count);
    position_ += count;
    return true;
  }
  file_.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
  // The position advances even when the stream failed; good_ then turns false and every later call
  // returns false.
  good_ = static_cast<bool>(file_);
  position_ += count;
  return good_;
}

bool ArchiveFile::patch(uint64_t offset, const void* data, size_t count) {
  if (!good_) return false;
  if (inMemory_) {
    // A range past the bytes written is refused: with 10 bytes held, offset 8 and count 4 reach 12
    // and fail.
    if (offset + count > memory_.size()) return false;
    memcpy(memory_.data() + offset, data, count);
    return true;
  }
  file_.seekp(static_cast<std::streamoff>(offset));
  file_.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
  // Returns the put position to the end, so the next write continues after the last byte written
  // rather than after the patch.
  file_.seekp(static_cast<std::streamoff>(position_));
  good_ = static_cast<bool>(file_);
  return good_;
}

bool ArchiveFile::rewind(uint64_t offset) {
  if (!good_) return false;
  if (inMemory_) {
    // In memory the tail is dropped at once; a file keeps its bytes past the offset until close
    // cuts them.
    if (offset < memory_.size()) memory_.resize(offset);
    position_ = offset;
    return true;
  }
  file_.seekp(static_cast<std::streamoff>(offset));
  good_ = static_cast<bool>(file_);
  position_ = offset;
  return good_;
}

bool ArchiveFile::close() {
  if (inMemory_) return good_;
  if (!file_.is_open()) return good_;
  file_.flush();
  good_ = good_ && static_cast<bool>(file_);
  file_.close();
  good_ = good_ && !file_.fail();
  // A dropped entry at the end may have left bytes past the last position.
  std::error_code failure;
  // Only a file whose size differs from the position is cut; with a failed size query the result
  // differs too, and the outcome of resize_file then decides good_.
  if (good_ && std::filesystem::file_size(systemPath(path_), failure) != position_) {
    std::filesystem::resize_file(systemPath(path_), position_, failure);
    good_ = !failure;
  }
  return good_;
}

}  // namespace vek::vekpack
