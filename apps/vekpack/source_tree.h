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
// What is left out, each with a note: symbolic links to folders (a link can
// lead back into the tree), sockets, pipes and devices, names that hold a
// backslash (the archive's separator), names that are not valid UTF-8, and
// the archive being written. Symbolic links to files are stored as the
// files they point to.
#pragma once

#include <stdint.h>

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
};

struct SourceList {
  std::vector<SourceEntry> entries;
  std::vector<std::string> notes;  // one line for every path left out
  uint64_t totalBytes = 0;
};

// baseFolder may be empty (the current folder). skipPath names a file that
// is never added (the archive being written); it may be empty.
SourceList collectSources(const std::vector<std::string>& paths, const std::string& baseFolder,
                          const std::string& skipPath);

}  // namespace vek::vekpack
