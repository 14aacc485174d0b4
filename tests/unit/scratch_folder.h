// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends. Names handed to the engine may
// use '\' below it: the platform layer maps them to the host's separator.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace vektest {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory is atomic, so tests running side by side never share
    // one. It reports "exists" as an error when another process removes the
    // name between its mkdir and its check, so any error means: next name.
    for (int i = 0;; i++) {
      std::filesystem::path candidate = base / ("vek-scratch-" + std::to_string(i));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        root_ = candidate;
        break;
      }
      if (i > 1000000) throw std::runtime_error("no scratch folder can be made in " + base.string());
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
