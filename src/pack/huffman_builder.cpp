// Length-limited Huffman code lengths by package-merge, and canonical codes.
//
// Package-merge works on the used symbols sorted by frequency. Level 1 is
// the list of leaves; each further level merges the leaves with the
// pairwise "packages" of the level below it. Taking the 2n - 2 cheapest
// items of the top level, every leaf inside them adds one to its code
// length. Leaves and packages each appear in increasing order within a
// merged list, so the items taken at one level are always the lightest c
// leaves plus the first p packages, and those p packages are exactly the
// first 2p items of the level below. Counting c and p per level is enough;
// no package needs to remember what it holds.
#include "pack/huffman_builder.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace vek::pack {

void buildCodeLengths(const uint32_t* frequencies, int count, int maxLength, uint8_t* lengths) {
  memset(lengths, 0, static_cast<size_t>(count));
  std::vector<int> used;
  for (int i = 0; i < count; ++i) {
    if (frequencies[i] != 0) used.push_back(i);
  }
  const size_t n = used.size();
  if (n == 0) return;
  if (n == 1) {
    lengths[used[0]] = 1;
    return;
  }
  std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return frequencies[a] < frequencies[b]; });
  std::vector<uint64_t> leaves(n);
  for (size_t i = 0; i < n; ++i) leaves[i] = frequencies[used[i]];

  // packageFlags[level][k]: whether item k of that level's merged list is a package.
  std::vector<std::vector<uint8_t>> packageFlags(static_cast<size_t>(maxLength));
  std::vector<uint64_t> previous = leaves;
  packageFlags[0].assign(n, 0);
  std::vector<uint64_t> merged;
  for (int level = 1; level < maxLength; ++level) {
    const size_t packages = previous.size() / 2;
    merged.clear();
    std::vector<uint8_t>& flags = packageFlags[static_cast<size_t>(level)];
    flags.clear();
    size_t leaf = 0;
    size_t package = 0;
    while (leaf < n || package < packages) {
      const bool takeLeaf = package == packages ||
                            (leaf < n && leaves[leaf] <= previous[2 * package] + previous[2 * package + 1]);
      if (takeLeaf) {
        merged.push_back(leaves[leaf++]);
        flags.push_back(0);
      } else {
        merged.push_back(previous[2 * package] + previous[2 * package + 1]);
        ++package;
        flags.push_back(1);
      }
    }
    previous.swap(merged);
  }

  size_t take = 2 * n - 2;
  for (int level = maxLength - 1; level >= 0 && take > 0; --level) {
    const std::vector<uint8_t>& flags = packageFlags[static_cast<size_t>(level)];
    size_t leavesTaken = 0;
    size_t packagesTaken = 0;
    for (size_t k = 0; k < take && k < flags.size(); ++k) {
      if (flags[k] != 0) {
        ++packagesTaken;
      } else {
        ++leavesTaken;
      }
    }
    for (size_t i = 0; i < leavesTaken; ++i) ++lengths[used[i]];
    take = 2 * packagesTaken;
  }
}

void buildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  uint32_t lengthCount[17] = {};
  for (int i = 0; i < count; ++i) ++lengthCount[lengths[i] & 15];
  lengthCount[0] = 0;
  uint32_t nextCode[17] = {};
  uint32_t code = 0;
  for (int length = 1; length <= 16; ++length) {
    code = (code + lengthCount[length - 1]) << 1;
    nextCode[length] = code;
  }
  for (int i = 0; i < count; ++i) {
    const int length = lengths[i] & 15;
    codes[i] = length == 0 ? 0 : static_cast<uint16_t>(nextCode[length]++);
  }
}

}  // namespace vek::pack
