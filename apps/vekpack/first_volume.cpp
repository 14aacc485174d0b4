// Finding the first volume of a set from any of its volumes.
#include "first_volume.h"

#include <ctype.h>
#include <stdint.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/block_entry.h"
#include "archive/volume_names.h"
#include "commands.h"
#include "extract/paths.h"
#include "system_path.h"

namespace vek::vekpack {

namespace {

namespace fs = std::filesystem;

// The main block's flags when the file starts with the signature and a main
// block; -1 otherwise (a self-extracting file, or no archive).
int mainFlagsAtStart(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The signature plus five bytes are read. The block type is at offset +2 and the flags,
  // little-endian, at +3 and +4. A shorter file, or one without the signature or a main block
  // there, gives -1.
  uint8_t head[archiveSignatureSize + 5] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (static_cast<size_t>(in.gcount()) != sizeof head || !matchesSignature(head, archiveSignatureSize) ||
      head[archiveSignatureSize + 2] != blockMain) {
    return -1;
  }
  return head[archiveSignatureSize + 3] | head[archiveSignatureSize + 4] << 8;
}

bool isLaterVolume(int flags) {
  // The -1 of a non-archive fails flags >= 0, so such a file is never taken for a later volume.
  return flags >= 0 && (flags & mainVolume) != 0 && (flags & mainFirstVolume) == 0;
}

// With new numbering, the run from start to end (end inclusive, given substr(end + 1)) is replaced
// by "1" and by a "1" zero-padded to the same width. When the rest has an extension, each number
// is also tried with .exe, .sfx and no extension in place of it.
std::vector<std::string> firstVolumeCandidates(const std::string& archive, bool newNumbering) {
  std::vector<std::string> candidates;
  if (newNumbering) {
    size_t start = 0, end = 0;
    if (!findVolumeNumber(archive.c_str(), &start, &end)) return candidates;
    const std::string before = archive.substr(0, start);
    std::string after = archive.substr(end + 1);
    const std::string padded = std::string(end - start, '0') + "1";
    // The module is the first volume of a self-extracting set: setup.part1.exe.
    const char* dot = extensionOf(after.c_str());
    const std::string stem = dot != nullptr ? after.substr(0, static_cast<size_t>(dot - after.c_str())) : after;
    for (const std::string& number : {std::string("1"), padded}) {
      candidates.push_back(before + number + after);
      if (dot != nullptr) {
        for (const char* extension : {".exe", ".sfx", ""}) candidates.push_back(before + number + stem + extension);
      }
    }
    return candidates;
  }
  const char* dot = extensionOf(archive.c_str());
  if (dot == nullptr) return candidates;
  const std::string stem = archive.substr(0, static_cast<size_t>(dot - archive.c_str()));
  // The .vek and .exe candidates follow the case of the extension's first letter. .sfx and the
  // bare stem are tried as they are.
  const bool upper = isupper(static_cast<unsigned char>(dot[1])) != 0;
  for (const char* extension : {upper ? ".VEK" : ".vek", upper ? ".EXE" : ".exe", ".sfx", ""}) {
    candidates.push_back(stem + extension);
  }
  return candidates;
}

}  // namespace

VolumeStart findFirstVolume(const std::string& archive) {
  VolumeStart start;
  const int flags = mainFlagsAtStart(archive);
  start.laterVolume = isLaterVolume(flags);
  // A first volume, a single archive or a non-archive is read as named, and no search is made.
  if (!start.laterVolume) return start;
  const std::vector<std::string> candidates = firstVolumeCandidates(archive, (flags & mainNewNumbering) != 0);
  // The first candidate is kept as the name to report, even when none of them exists.
  if (!candidates.empty()) start.first = candidates.front();
  for (const std::string& candidate : candidates) {
    std::error_code failure;
    // The named file itself is skipped, as is any candidate that is again a later volume. A
    // candidate without a signature at its start gives -1 and is accepted. The error_code form
    // reports failure through failure instead of throwing.
    if (candidate != archive && fs::is_regular_file(systemPath(candidate), failure) && !isLaterVolume(mainFlagsAtStart(candidate))) {
      start.first = candidate;
      start.found = true;
      break;
    }
  }
  return start;
}

std::string archiveToRead(const std::string& archive) {
  const VolumeStart start = findFirstVolume(archive);
  if (!start.laterVolume) return archive;
  if (start.found) {
    sayLine(archive + " is a later volume of a set: reading the set from its first volume, " + start.first);
    return start.first;
  }
  errorLine(archive + " is a later volume of a set, and its first volume" +
            (start.first.empty() ? std::string() : " (" + start.first + ")") +
            " is not beside it: name the first volume");
  // An empty result tells the caller the error line has already been written.
  return std::string();
}

}  // namespace vek::vekpack
