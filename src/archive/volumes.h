// Following an archive across volumes: the switch from the volume that has
// ended to the next one, inside the same ArchiveReader. The names of the
// volumes are derived in volume_names.h.
#pragma once

#include "archive/volume_names.h"

namespace vek {

class ArchiveReader;
class PackedStream;

// Closes the current volume and opens the next in the same reader. stream is
// the PackedStream whose file continues into the next volume, or null when
// the driver switches at an end block or at the end of a volume. True when
// the next volume is open and its first block of the continuing kind has
// been read (for a file block, the position is at its packed data); false
// when the volume is absent and the user gave up, with the previous volume
// open again at the position it had. A next volume that is not an archive
// ends the run (code 2). commandLetter does not change the behaviour.
bool switchToNextVolume(ArchiveReader* archive, PackedStream* stream, char commandLetter);

}  // namespace vek
