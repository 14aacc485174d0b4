// Resetting a decoded block entry between blocks.
#include "archive/block_entry.h"

#include <string.h>

namespace vek {

// Called first by decodeEntry, so no field from an earlier block survives into the next one; names
// become empty strings and all four times are cleared.
void clearBlockEntry(BlockEntry* entry) {
  entry->crc = 0;
  entry->type = 0;
  entry->flags = 0;
  entry->headSize = 0;
  entry->packSize = 0;
  entry->unpSize = 0;
  entry->hostOs = 0;
  entry->fileCrc = 0;
  entry->dosTime = 0;
  entry->unpVer = 0;
  entry->method = 0;
  entry->nameSize = 0;
  entry->attributes = 0;
  entry->highPackSize = 0;
  entry->highUnpSize = 0;
  memset(entry->name, 0, sizeof(entry->name));
  memset(entry->wideName, 0, sizeof(entry->wideName));
  entry->data.clear();
  memset(entry->salt, 0, sizeof(entry->salt));
  clearTime(&entry->mtime);
  clearTime(&entry->ctime);
  clearTime(&entry->atime);
  clearTime(&entry->arctime);
  entry->fullPackSize = 0;
  entry->fullUnpSize = 0;
}

bool belowExpansionLimit(int64_t unpacked, int64_t packed) {
  constexpr int64_t ratio = 2048;
  // A packed size this large would overflow the multiplication, so it is accepted outright;
  // negative sizes below the opposite bound are rejected.
  if (packed > INT64_MAX / ratio) return true;
  if (packed < INT64_MIN / ratio) return false;
  // Example: packed 10 allows unpacked up to 20479; 20480 fails.
  return unpacked < packed * ratio;
}

}  // namespace vek
