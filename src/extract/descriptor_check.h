// A first look at a security descriptor from an "ACL" sub-block before the
// system is given it. SetFileSecurity takes the descriptor without its
// length and follows the offsets inside it, so an archive's descriptor must
// keep every part it points to within its own bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

// Whether bytes hold a self-relative security descriptor (revision 1, control
// bit 0x8000) whose owner, group, system and discretionary access lists all
// lie inside the size bytes. What the parts mean is the system's to judge.
bool isDescriptorWithin(const uint8_t* bytes, size_t size);

}  // namespace vek
