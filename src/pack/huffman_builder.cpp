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

#include <assert.h>

#include <algorithm>

namespace vek::pack {

namespace {

// The largest alphabet (the main one) and the longest code the format has.
constexpr int maxSymbols = 299;
constexpr int maxLevels = 15;
constexpr int symbolBits = 9;
constexpr uint64_t symbolMask = (1u << symbolBits) - 1;
static_assert(maxSymbols <= (1 << symbolBits), "a symbol fits below the frequency in a sort key");

// Unlimited Huffman lengths of leaves sorted by weight, built with two
// queues (the leaves, and the merged nodes, which come out in increasing
// weight). Most tables fit the length limit this way, and an optimal code
// within the limit needs no package-merge then. False when a code would be
// longer than maxLength; nothing is written then.
bool plainHuffmanLengths(const uint64_t* leaves, int n, int maxLength, const int* used, uint8_t* lengths) {
  uint64_t weight[2 * maxSymbols];
  int parent[2 * maxSymbols];
  uint8_t depth[2 * maxSymbols];
  int leaf = 0;
  int node = n;
  int end = n;
  auto takeLightest = [&]() {
    if (leaf < n && (node == end || leaves[leaf] <= weight[node])) {
      parent[leaf] = end;
      return leaves[leaf++];
    }
    parent[node] = end;
    return weight[node++];
  };
  for (int merges = 0; merges < n - 1; ++merges) {
    const uint64_t first = takeLightest();
    const uint64_t second = takeLightest();
    weight[end++] = first + second;
  }
  depth[end - 1] = 0;
  for (int k = end - 2; k >= 0; --k) {
    const int d = depth[parent[k]] + 1;
    if (d > maxLength) return false;
    depth[k] = static_cast<uint8_t>(d);
  }
  for (int i = 0; i < n; ++i) lengths[used[i]] = depth[i];
  return true;
}

}  // namespace

void buildCodeLengths(const uint32_t* frequencies, int count, int maxLength, uint8_t* lengths) {
  memset(lengths, 0, static_cast<size_t>(count));
  assert(count <= maxSymbols && maxLength <= maxLevels);
  // Sorted by frequency, equal ones in symbol order: the symbol in the low
  // bits of one key sorts faster than a stable sort of indices.
  uint64_t keys[maxSymbols];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (frequencies[i] != 0) keys[n++] = uint64_t{frequencies[i]} << symbolBits | static_cast<uint64_t>(i);
  }
  if (n == 0) return;
  if (n == 1) {
    lengths[keys[0] & symbolMask] = 1;
    return;
  }
  std::sort(keys, keys + n);
  int used[maxSymbols];
  for (int i = 0; i < n; ++i) used[i] = static_cast<int>(keys[i] & symbolMask);
  uint64_t leaves[maxSymbols];
  for (int i = 0; i < n; ++i) leaves[i] = frequencies[used[i]];
  if (plainHuffmanLengths(leaves, n, maxLength, used, lengths)) return;

  // isPackage[level][k]: whether item k of that level's merged list is a package.
  static_assert(2 * maxSymbols <= 1024, "a level holds at most twice the symbols");
  bool isPackage[maxLevels][2 * maxSymbols];
  int levelSize[maxLevels];
  uint64_t previous[2 * maxSymbols];
  uint64_t merged[2 * maxSymbols];
  for (int i = 0; i < n; ++i) {
    previous[i] = leaves[i];
    isPackage[0][i] = false;
  }
  int previousSize = n;
  levelSize[0] = n;
  for (int level = 1; level < maxLength; ++level) {
    const int packages = previousSize / 2;
    int size = 0;
    int leaf = 0;
    int package = 0;
    while (leaf < n || package < packages) {
      const bool takeLeaf = package == packages ||
                            (leaf < n && leaves[leaf] <= previous[2 * package] + previous[2 * package + 1]);
      if (takeLeaf) {
        merged[size] = leaves[leaf++];
        isPackage[level][size++] = false;
      } else {
        merged[size] = previous[2 * package] + previous[2 * package + 1];
        ++package;
        isPackage[level][size++] = true;
      }
    }
    memcpy(previous, merged, sizeof(uint64_t) * static_cast<size_t>(size));
    previousSize = size;
    levelSize[level] = size;
  }

  int take = 2 * n - 2;
  for (int level = maxLength - 1; level >= 0 && take > 0; --level) {
    int leavesTaken = 0;
    int packagesTaken = 0;
    for (int k = 0; k < take && k < levelSize[level]; ++k) {
      if (isPackage[level][k]) {
        ++packagesTaken;
      } else {
        ++leavesTaken;
      }
    }
    for (int i = 0; i < leavesTaken; ++i) ++lengths[used[i]];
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
