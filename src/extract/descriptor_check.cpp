// Bounds of a self-relative security descriptor: a 20-byte header (revision,
// padding, control, then the offsets of owner, group, SACL and DACL, each 0
// when absent) followed by the parts it points to.
#include "extract/descriptor_check.h"

namespace vek {

namespace {

constexpr size_t headerSize = 20;
constexpr uint16_t controlSaclPresent = 0x0010;
constexpr uint16_t controlDaclPresent = 0x0004;
constexpr uint16_t controlSelfRelative = 0x8000;
constexpr size_t sidFixedSize = 8;  // revision, count, 6-byte authority
constexpr uint8_t largestSubAuthorityCount = 15;
constexpr size_t aclHeaderSize = 8;

uint16_t read16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t read32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool sidWithin(const uint8_t* bytes, size_t size, uint32_t offset) {
  if (offset == 0) return true;
  if (offset < headerSize || offset > size || size - offset < sidFixedSize) return false;
  const uint8_t count = bytes[offset + 1];
  return count <= largestSubAuthorityCount && size - offset >= sidFixedSize + 4u * count;
}

bool aclWithin(const uint8_t* bytes, size_t size, uint32_t offset, bool present) {
  if (!present || offset == 0) return true;
  if (offset < headerSize || offset > size || size - offset < aclHeaderSize) return false;
  const uint16_t aclSize = read16(bytes + offset + 2);
  return aclSize >= aclHeaderSize && size - offset >= aclSize;
}

}  // namespace

bool isDescriptorWithin(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < headerSize || bytes[0] != 1) return false;
  const uint16_t control = read16(bytes + 2);
  if ((control & controlSelfRelative) == 0) return false;
  return sidWithin(bytes, size, read32(bytes + 4)) && sidWithin(bytes, size, read32(bytes + 8)) &&
         aclWithin(bytes, size, read32(bytes + 12), (control & controlSaclPresent) != 0) &&
         aclWithin(bytes, size, read32(bytes + 16), (control & controlDaclPresent) != 0);
}

}  // namespace vek
