// Paths inside vekpack are UTF-8 text: on Linux that is what names are, and
// the Windows build runs with UTF-8 as its code page, so the C library and
// the narrow system calls read the same bytes. std::filesystem alone reads
// a narrow string in the C library's own locale on Windows, so every path
// handed to it goes through systemPath.
#pragma once

#include <filesystem>
#include <string>

namespace vek::vekpack {

inline std::filesystem::path systemPath(const std::string& utf8) { return std::filesystem::u8path(utf8); }

// The path back as UTF-8 text.
inline std::string pathText(const std::filesystem::path& path) { return path.u8string(); }

}  // namespace vek::vekpack
