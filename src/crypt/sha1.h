// SHA-1 (FIPS 180) for the password key derivation, with the input-rewriting
// mode that keys of older archives depend on.
//
// keepInput clear: every whole 64-byte block that sha1Update takes straight
// from the caller's data is left holding the message schedule: its sixteen
// 32-bit words become W64..W79 of that block, each stored little-endian.
// Bytes that pass through the context's own block buffer (a partial block,
// or the part that completes one) are never changed. keepInput set: blocks
// are only read and the caller's data stays as it was. The digest is the
// standard one in both modes.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

// A plain value: copying it forks the hash (the key derivation finishes
// copies to take intermediate digests).
struct Sha1Context {
  uint32_t state[5];
  uint32_t bitCount[2];  // message length in bits, low half first
  uint8_t buffer[64];    // the block being assembled
};

void sha1Init(Sha1Context* context);
// data is not const: see the keepInput rule above. length may be 0 (data may then be null).
void sha1Update(Sha1Context* context, uint8_t* data, size_t length, bool keepInput);
// Pads, stores the five state words in digest (word 0 holds the first four
// bytes of the standard digest, most significant first) and zeroes the context.
void sha1Final(Sha1Context* context, uint32_t digest[5], bool keepInput);

}  // namespace vek
