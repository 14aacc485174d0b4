// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), the one checksum of
// the system. crc32Update neither inverts on entry nor on exit: start with
// 0xFFFFFFFF and invert the final register for the standard value.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

void crc32BuildTable();
uint32_t crc32Update(uint32_t crc, const void* data, size_t count);
// The standard CRC-32 of a buffer (start all ones, inverted result).
inline uint32_t crc32Of(const void* data, size_t count) { return ~crc32Update(0xFFFFFFFFu, data, count); }

}  // namespace vek
