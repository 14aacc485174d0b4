// A tree of folders and files made from a fixed seed for the round-trip
// tests: nested and empty folders, empty files, names beyond ASCII (also
// characters outside the Basic Multilingual Plane), read-only files and
// modification times with sub-second parts; and the comparison of two
// trees by what a user would check: the same names, the same bytes, the
// same times (to the archive's 100 ns), the same read-only files.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vektest {

namespace fs = std::filesystem;

struct TreeShape {
  int folders = 40;
  int files = 300;
  uint32_t seed = 20240611;
};

// A modification time at midday (never in a daylight-saving change), from
// 1995 to 2034, with a sub-second part in whole 100 ns units.
inline timespec middayTime(std::mt19937& random) {
  tm local{};
  local.tm_year = 95 + static_cast<int>(random() % 40);
  local.tm_mon = static_cast<int>(random() % 12);
  local.tm_mday = 1 + static_cast<int>(random() % 28);
  local.tm_hour = 11 + static_cast<int>(random() % 2);
  local.tm_min = static_cast<int>(random() % 60);
  local.tm_sec = static_cast<int>(random() % 60);
  local.tm_isdst = -1;
  timespec time;
  time.tv_sec = mktime(&local);
  time.tv_nsec = static_cast<long>(random() % 10000000) * 100;
  return time;
}

inline void setModified(const fs::path& path, const timespec& time) {
  timespec times[2] = {time, time};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Makes the tree below root (which must exist) and returns the relative
// paths of its entries.
inline std::vector<std::string> makeSampleTree(const fs::path& root, const TreeShape& shape = TreeShape()) {
  static const char* const nameParts[] = {
      "docs", "Café", "naïve", "Ωmega", "日本語", "данные", "space name", "emoji😀", "a.b.c", "UPPER",
      "lower", "x",    "über",  "ñandú", "مرحبا", "#hash",  "semi;colon", "dash-", "tab",   "zz"};
  std::mt19937 random(shape.seed);
  auto pick = [&]() { return std::string(nameParts[random() % (sizeof nameParts / sizeof nameParts[0])]); };

  std::vector<fs::path> folders = {root};
  std::vector<std::string> made;
  for (int i = 0; i < shape.folders; i++) {
    const fs::path& parent = folders[random() % folders.size()];
    // Depth stays moderate so that names stay far below the path limits.
    if (std::distance(parent.begin(), parent.end()) - std::distance(root.begin(), root.end()) >= 5) continue;
    fs::path folder = parent / (pick() + " " + std::to_string(i));
    fs::create_directory(folder);
    folders.push_back(folder);
    made.push_back(fs::relative(folder, root).string());
  }
  std::vector<fs::path> readOnly;
  for (int i = 0; i < shape.files; i++) {
    fs::path file = folders[random() % folders.size()] / (pick() + "-" + std::to_string(i) + ".bin");
    size_t size;
    uint32_t kind = random() % 20;
    if (kind < 2) {
      size = 0;
    } else if (kind < 17) {
      size = random() % 4096;
    } else {
      size = random() % 300000;
    }
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::ofstream(file, std::ios::binary) << bytes;
    setModified(file, middayTime(random));
    if (random() % 10 == 0) readOnly.push_back(file);
    made.push_back(fs::relative(file, root).string());
  }
  for (const fs::path& file : readOnly) chmod(file.c_str(), 0444);
  // Folder times last, deepest first, as writing into a folder changes its time.
  for (size_t i = folders.size(); i-- > 1;) setModified(folders[i], middayTime(random));
  return made;
}

struct EntryState {
  bool isFolder = false;
  bool readOnly = false;
  long long seconds = 0;
  long nanoseconds = 0;
  std::string bytes;
};

// Every entry below root by its relative path.
inline std::map<std::string, EntryState> snapshotTree(const fs::path& root) {
  std::map<std::string, EntryState> entries;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
    struct stat info;
    if (lstat(item.path().c_str(), &info) != 0) continue;
    EntryState state;
    state.isFolder = S_ISDIR(info.st_mode);
    state.readOnly = !state.isFolder && (info.st_mode & S_IWUSR) == 0;
    state.seconds = info.st_mtim.tv_sec;
    state.nanoseconds = info.st_mtim.tv_nsec;
    if (!state.isFolder) {
      std::ifstream in(item.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      state.bytes = bytes.str();
    }
    entries[fs::relative(item.path(), root).string()] = state;
  }
  return entries;
}

// The first difference between two trees, or "" when they agree.
inline std::string compareTrees(const fs::path& expected, const fs::path& actual) {
  std::map<std::string, EntryState> want = snapshotTree(expected), got = snapshotTree(actual);
  for (const auto& [name, state] : want) {
    auto found = got.find(name);
    if (found == got.end()) return "missing: " + name;
    const EntryState& other = found->second;
    if (state.isFolder != other.isFolder) return "folder or file differs: " + name;
    if (state.bytes != other.bytes) return "content differs: " + name;
    if (state.readOnly != other.readOnly) return "read-only differs: " + name;
    // Archives keep times to 100 ns: the rest is cut off, not rounded.
    if (state.seconds != other.seconds || state.nanoseconds / 100 * 100 != other.nanoseconds) {
      return "time differs: " + name + " (" + std::to_string(state.seconds) + "." + std::to_string(state.nanoseconds) +
             " vs " + std::to_string(other.seconds) + "." + std::to_string(other.nanoseconds) + ")";
    }
  }
  for (const auto& [name, state] : got) {
    if (want.count(name) == 0) return "unexpected: " + name;
  }
  return "";
}

}  // namespace vektest
