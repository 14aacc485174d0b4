// The header of one stored file or folder entry as `vekpack a` writes it:
// the narrow name in the OEM code page with a Unicode form (flag 0x0200)
// for names beyond ASCII, the modification time with its odd second and
// 100 ns remainder in the extended-time field (and so the creation and last
// access times where the entry carries them), the Unix mode (host system
// Unix) where the scan found one, else Windows attributes (host system
// Win32), and sizes past 4 GiB in the high size fields.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "pack/block_writer.h"
#include "source_tree.h"

namespace vek::vekpack {

// Stored data is written as it is; encrypted data fills its last 16-byte block.
uint64_t packedSizeOf(uint64_t size, bool encrypted);

// The entry's header with the file CRC 0 (the caller fills it in once the
// data has been read). With a salt the data is marked encrypted.
// unpackVersion (29 or 36) also tells the reader how the key was derived.
// False with a reason when the name cannot be stored.
bool makeEntryFields(const SourceEntry& source, const std::optional<pack::Salt>& salt, pack::EntryFields* fields,
                     std::string* problem, uint8_t unpackVersion = 36);

}  // namespace vek::vekpack
