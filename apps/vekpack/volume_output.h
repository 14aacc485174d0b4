// `vekpack a -v`: the finished archive, written whole under a temporary
// name first, is split into volumes beside the target. New numbering names
// them name.part1.vek, name.part2.vek ... (a self-extracting first volume
// setup.part1.exe, then setup.part2.vek ...); the old scheme keeps the
// target's name for the first and counts in the extension after it
// (name.vek, name.v00, name.v01 ...). Every following name is derived
// exactly as the module derives it when it looks for the next volume.
#pragma once

#include <string>
#include <vector>

#include "pack/volume_splitter.h"

namespace vek::vekpack {

// The name of the first volume for the archive the user named.
std::string firstVolumeName(const std::string& target, bool oldNumbering);

// Splits the blocks of the archive at archivePath into volumes named from
// target; the first is made executable when it carries a module. On failure
// no volume is left behind. *names: the volumes written.
bool writeVolumes(const std::string& archivePath, const std::vector<pack::SplitBlock>& blocks,
                  const pack::VolumeOptions& options, const std::string& target, std::vector<std::string>* names,
                  std::string* error);

}  // namespace vek::vekpack
