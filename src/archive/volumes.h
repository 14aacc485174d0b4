// Following an archive across volumes: the switch from the volume that has
// ended to the next one, inside the same ArchiveReader.
#pragma once

namespace vek {

class ArchiveReader;
class PackedStream;

// Closes the current volume and opens the next in the same reader. stream is
// the PackedStream whose file continues into the next volume, or null when
// the driver switches at an end block or at the end of a volume. True when
// the next volume is open and its first block of the continuing kind has
// been read; false when the volume is absent, with the previous volume still
// open at the position it had.
//
// Volumes cannot be followed yet: every switch reports "The required volume
// is absent" and returns false, so a run over a split archive ends where the
// first volume ends.
bool switchToNextVolume(ArchiveReader* archive, PackedStream* stream, char commandLetter);

}  // namespace vek
