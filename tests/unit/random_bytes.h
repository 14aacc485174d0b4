// Bytes drawn from a seeded generator: data that does not pack, the same
// on every run.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <random>
#include <vector>

inline std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}
