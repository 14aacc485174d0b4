// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends. Names handed to the engine may
// use '\' below it: the platform layer maps them to the host's separator.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vektest {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory is atomic, so tests running side by side never share one.
    for (int i = 0;; i++) {
      std::filesystem::path candidate = base / ("vek-scratch-" + std::to_string(i));
      if (std::filesystem::create_directory(candidate)) {
        root_ = candidate;
        break;
      }
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The folder joined with a relative name, as text for the engine.
  std::string path(const std::string& relative) const { return (root_ / relative).string(); }
  // The same name with a Windows separator in front of the relative part.
  std::string windowsPath(const std::string& relative) const { return root_.string() + "\\" + relative; }

 private:
  std::filesystem::path root_;
};

inline void writeWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vektest
