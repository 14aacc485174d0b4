// Making the collected entries independent of the machine and the moment.
#include "reproducible.h"

#include <string.h>

#include <algorithm>

#include "platform/platform.h"
#include "utc_time.h"

namespace vek::vekpack {
namespace {

// Twelve digits reach past the year 30000; the format's times end in 2107.
constexpr size_t longestEpoch = 12;

uint32_t evenedMode(uint32_t mode, bool isDirectory) {
  const bool executable = isDirectory || (mode & 0111) != 0;
  uint32_t even = executable ? 0755 : 0644;
  if ((mode & 0200) == 0) even &= ~0222u;
  return even;
}

}  // namespace

bool reproducibleOptionsFrom(bool requested, const char* sourceDateEpoch, ReproducibleOptions* options,
                             std::string* error) {
  *options = ReproducibleOptions{};
  options->on = requested;
  if (sourceDateEpoch == nullptr || sourceDateEpoch[0] == '\0') return true;
  const size_t length = strlen(sourceDateEpoch);
  if (length > longestEpoch || strspn(sourceDateEpoch, "0123456789") != length) {
    *error = "SOURCE_DATE_EPOCH=" + std::string(sourceDateEpoch) +
             " is not a number of seconds since 1970-01-01 (digits only, as date +%s prints it)";
    return false;
  }
  options->on = true;
  options->latestTime = fileTimeOfUnixSeconds(std::stoull(sourceDateEpoch));
  return true;
}

bool comesBefore(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < common && a[i] == b[i]) i++;
  if (i == a.size() && i == b.size()) return false;
  // One path is the start of the other: a folder goes after what it holds,
  // a shorter name before a longer one.
  if (i == a.size()) return b[i] != '/';
  if (i == b.size()) return a[i] == '/';
  // A separator sorts before every other byte, so "a/x" comes before "a-b".
  const unsigned char left = a[i] == '/' ? 0 : static_cast<unsigned char>(a[i]);
  const unsigned char right = b[i] == '/' ? 0 : static_cast<unsigned char>(b[i]);
  return left < right;
}

void makeReproducible(const ReproducibleOptions& options, SourceList* sources) {
  if (!options.on) return;
  std::stable_sort(sources->entries.begin(), sources->entries.end(),
                   [](const SourceEntry& a, const SourceEntry& b) { return comesBefore(a.archiveName, b.archiveName); });
  constexpr uint32_t modeBits = 07777u << platform::attributeUnixModeShift;
  for (SourceEntry& entry : sources->entries) {
    entry.utcTime = true;
    if (options.latestTime) {
      const uint64_t latest = *options.latestTime;
      entry.modified = std::min(entry.modified, latest);
      if (entry.created) entry.created = std::min(*entry.created, latest);
      if (entry.accessed) entry.accessed = std::min(*entry.accessed, latest);
    }
    if ((entry.attributes & platform::attributeUnixModeFlag) != 0) {
      const uint32_t mode = (entry.attributes & modeBits) >> platform::attributeUnixModeShift;
      entry.attributes = (entry.attributes & ~modeBits) |
                         evenedMode(mode, entry.isDirectory) << platform::attributeUnixModeShift;
    }
  }
}

}  // namespace vek::vekpack
