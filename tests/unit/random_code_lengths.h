// Random complete prefix codes for decoder tests: code space split at
// random until `count` leaves exist, so some codes are short and many are
// long (up to 15 bits), then the lengths shuffled over the symbols.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

inline std::vector<uint8_t> randomCompleteLengths(std::mt19937& generator, size_t count) {
  std::vector<uint8_t> leaves = {1, 1};
  while (leaves.size() < count) {
    size_t pick = generator() % leaves.size();
    if (leaves[pick] >= 15) continue;
    leaves[pick]++;
    leaves.push_back(leaves[pick]);
  }
  std::shuffle(leaves.begin(), leaves.end(), generator);
  return leaves;
}
