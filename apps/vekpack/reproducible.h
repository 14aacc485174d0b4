// Reproducible archives: the same input gives the same bytes on any
// machine, at any time, whatever order the system lists files in.
//
// --reproducible, or the environment variable SOURCE_DATE_EPOCH (seconds
// since 1970-01-01 UTC, as reproducible-builds.org defines it), turns on:
//   - a fixed order: entries sorted by their archive path byte by byte, a
//     folder's contents before the folder's own entry (as every folder is
//     walked, so that extraction sets the folder's time last), whatever
//     order the PATHs were given in;
//   - times written in UTC rather than the machine's local time, and with
//     SOURCE_DATE_EPOCH every time after it set back to it: the creation
//     and access times that --ctime and --atime store as well as the
//     modification time, so that a fresh checkout, whose files were all
//     made and read after that moment, gives the same bytes each time;
//   - Unix modes reduced to what a checkout would give: 0755 for folders
//     and files that anyone may execute, 0644 for other files, without
//     write bits for a file its owner may not write (read-only), and
//     never set-user-id, set-group-id or sticky bits.
// Encryption draws a random salt for every file and header, so an
// encrypted archive cannot be reproduced: --reproducible refuses a
// password (cli_arguments.cpp); SOURCE_DATE_EPOCH alone keeps the rest.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "source_tree.h"

namespace vek::vekpack {

struct ReproducibleOptions {
  bool on = false;
  std::optional<uint64_t> latestTime;  // file time: later ones become it
};

// From --reproducible and the value of SOURCE_DATE_EPOCH (null or empty:
// unset). False with a message when the value is not a count of seconds.
bool reproducibleOptionsFrom(bool requested, const char* sourceDateEpoch, ReproducibleOptions* options,
                             std::string* error);

// Whether archive path a comes before b: byte order, with a folder's
// contents before the folder.
bool comesBefore(const std::string& a, const std::string& b);

// Orders the entries, sets back their times and evens out their modes.
void makeReproducible(const ReproducibleOptions& options, SourceList* sources);

}  // namespace vek::vekpack
