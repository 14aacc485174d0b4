// Collecting what `vekpack a` stores: the files and folders below the paths
// on the command line, with the names they get in the archive.
//
// Names. Each PATH is stored under its own last component, so "a docs" and
// "a /home/me/docs" both store "docs\...". A PATH whose last component is
// "." or ".." stands for the contents of that folder: "a x.vek ." stores what
// the current folder holds, without a folder of its own. With a base folder
// (-C DIR) the PATHs are taken relative to it.
//
// Order. Folders are listed in name order, and a folder's entry follows its
// contents: extraction creates the folder for its first file anyway, and
// the folder's own entry, met last, then sets the time that writing the
// files into it has changed.
//
// Times. Every entry carries its modification time, its creation time
// where the system keeps one, and its last access time, all as the walk
// found them, before vekpack reads the file.
//
// Symbolic links are followed, as zip-style packers do: a link to a file is
// stored as that file, a link to a folder as a folder of the link's name
// with the target's contents. A folder that is already on the path being
// walked (the same device and inode, on Windows the same volume and file
// index: a link back to a parent, or a bind mount of one) is left out with
// a warning, so a loop ends; its contents are in the archive already. A
// link whose target does not exist is left out with a warning. With links
// not followed (--no-follow) every link is left out, and one warning counts
// them.
//
// What is left out with a note (the run then ends with the warning code):
// sockets, pipes and devices, names that hold a backslash (the archive's
// separator), names that are not valid UTF-8, and paths that cannot be read.
// The archive being written is left out without a word, and so is what an
// exclude mask (-x) selects.
#pragma once

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vek::vekpack {

struct SourceEntry {
  std::string diskPath;     // where to read it
  std::string archiveName;  // its name in the archive, folders separated by '/'
  bool isDirectory = false;
  uint64_t size = 0;
  uint32_t attributes = 0;  // as the platform reports them (Win32 bits)
  uint64_t modified = 0;    // UTC file time (100 ns units since 1601)
  // The same for the creation and last access times: empty where the system
  // keeps none, and for the times the user did not ask to store.
  std::optional<uint64_t> created, accessed;
  bool utcTime = false;     // write the time in UTC, not in local time (reproducible.h)
};

struct SourceList {
  std::vector<SourceEntry> entries;
  std::vector<std::string> notes;     // a line for every path left out that the archive misses
  std::vector<std::string> warnings;  // lines that leave the archive complete: dangling links, loops
  uint64_t totalBytes = 0;
};

// baseFolder may be empty (the current folder). skipPath names a file that
// is never added (the archive being written); it may be empty. leaveOut,
// when set, is asked about every archive name before anything else is
// checked: true leaves the entry out without a word, a folder with all it
// holds (a -x MASK).
SourceList collectSources(const std::vector<std::string>& paths, const std::string& baseFolder,
                          const std::string& skipPath, bool followLinks = true,
                          const std::function<bool(const std::string& archiveName)>& leaveOut = nullptr);

}  // namespace vek::vekpack
