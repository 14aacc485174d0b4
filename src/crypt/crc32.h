// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), the one checksum of
// the system. crc32Update neither inverts on entry nor on exit: start with
// 0xFFFFFFFF and invert the final register for the standard value.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

// Builds the shared tables once; later calls return at once. crc32Update
// builds them itself when entry 1 of the byte table is still zero.
void crc32BuildTable();
uint32_t crc32Update(uint32_t crc, const void* data, size_t count);
// The standard CRC-32 of a buffer (start all ones, inverted result).
inline uint32_t crc32Of(const void* data, size_t count) { return ~crc32Update(0xFFFFFFFFu, data, count); }

// The implementation behind crc32Update. Every path gives the byte-wise
// result; automatic picks the fastest this CPU supports (carry-less
// multiplication on x86_64 when present, else eight-table slicing). Tests and
// benchmarks pin a path; the engine never needs to.
enum class Crc32Path : uint8_t { automatic, portable, carryless };
// False, and nothing changes, when the path is not available here.
bool crc32UsePath(Crc32Path path);
// The path crc32Update is using now (never automatic).
Crc32Path crc32ActivePath();

}  // namespace vek
