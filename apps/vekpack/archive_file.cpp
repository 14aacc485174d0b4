// The output file of `vekpack a`.
#include "archive_file.h"

#include <filesystem>
#include <system_error>

#include "system_path.h"

namespace vek::vekpack {

bool ArchiveFile::create(const std::string& path) {
  path_ = path;
  position_ = 0;
  file_.open(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  good_ = file_.is_open();
  return good_;
}

bool ArchiveFile::write(const void* data, size_t count) {
  if (!good_) return false;
  file_.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
  good_ = static_cast<bool>(file_);
  position_ += count;
  return good_;
}

bool ArchiveFile::patch(uint64_t offset, const void* data, size_t count) {
  if (!good_) return false;
  file_.seekp(static_cast<std::streamoff>(offset));
  file_.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
  file_.seekp(static_cast<std::streamoff>(position_));
  good_ = static_cast<bool>(file_);
  return good_;
}

bool ArchiveFile::rewind(uint64_t offset) {
  if (!good_) return false;
  file_.seekp(static_cast<std::streamoff>(offset));
  good_ = static_cast<bool>(file_);
  position_ = offset;
  return good_;
}

bool ArchiveFile::close() {
  if (!file_.is_open()) return good_;
  file_.flush();
  good_ = good_ && static_cast<bool>(file_);
  file_.close();
  good_ = good_ && !file_.fail();
  // A dropped entry at the end may have left bytes past the last position.
  std::error_code failure;
  if (good_ && std::filesystem::file_size(systemPath(path_), failure) != position_) {
    std::filesystem::resize_file(systemPath(path_), position_, failure);
    good_ = !failure;
  }
  return good_;
}

}  // namespace vek::vekpack
