// x, t and l given a later volume of a set: the set is read from its first
// volume, which is looked for beside the one named. A later volume has the
// signature at its start and a main block with the volume flag but not the
// first-volume flag; its first volume carries the number 1 (new numbering)
// or the extension vek, exe, sfx or none at all (old numbering, and the
// self-extracting first volumes).
#pragma once

#include <string>

namespace vek::vekpack {

struct VolumeStart {
  bool laterVolume = false;  // the name given is a volume after the first
  std::string first;         // the first volume found, or the name looked for
  bool found = false;
};

VolumeStart findFirstVolume(const std::string& archive);

// The archive to read for the name the user gave: the first volume when the
// name is a later one (with a line that says so); empty after an error line
// naming the first volume that is missing.
std::string archiveToRead(const std::string& archive);

}  // namespace vek::vekpack
