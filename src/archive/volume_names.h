// The names of the volumes of a split archive: each volume's name is
// derived from the one before it, so the module finds the rest of a set
// beside its first file.
#pragma once

#include <stddef.h>

namespace vek {

// The capacity of a volume name, its terminating zero included.
constexpr size_t volumeNameCapacity = 1024;

// Rewrites name (a buffer of volumeNameCapacity bytes) in place into the name
// of the following volume. The extension first becomes "vek" when there is
// none, it is empty, or it is "exe" or "sfx". Old numbering counts in the
// extension (vek, v00, v01 ... v99, w00); new numbering counts the volume
// number inside the name (name.part1.vek, name.part2.vek ...), which is the
// first of two numbers in a name such as name.part05of10.vek. A new-scheme
// name without any digit has no number and keeps its name part unchanged.
void nextVolumeName(char* name, bool oldNumbering);

// Where the new scheme's volume number stands in name: its first digit at
// *start, its last at *end. False when the name has no digit.
bool findVolumeNumber(const char* name, size_t* start, size_t* end);

}  // namespace vek
