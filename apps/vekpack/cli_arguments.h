// The vekpack command line: a command letter, options and operands.
//
// Options may stand anywhere after the command; "--" ends them, so that a
// name beginning with '-' can follow. A password is joined to its option
// (-pSECRET, -hpSECRET); -p or -hp alone means "ask me on the terminal".
// "@FILE" after the archive (before "--") reads names from FILE: paths to
// add for a, masks to select for x, t and l (list_file.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "compression_options.h"
#include "file_extras.h"
#include "password_text.h"

namespace vek::vekpack {

enum class Command { add, extract, test, list, comment, help, version };

// The unpack version written into every header, which also selects how keys
// are derived from the password: 36 hashes the password data as it is, 29
// with the older hash mode that rewrites it (it tells only for passwords of
// 33 characters or more).
constexpr int defaultFormatVersion = 36;

// The smallest volume -v takes: room for a volume's own blocks (signature,
// main and end block) and the header of an ordinary file with some of its
// data. A header or sub-block too large for the size given is refused when
// the volumes are cut, before any of them is written.
constexpr uint64_t smallestVolumeSize = 1024;

// "-v SIZE": a number of bytes, or of KiB, MiB, GiB with k, m, g behind it.
// False with a message when it is not a size or below smallestVolumeSize.
bool parseVolumeSize(const std::string& text, uint64_t* size, std::string* error);

struct Arguments {
  Command command = Command::help;
  std::string archive;
  std::vector<std::string> paths;   // a: what to add; x: at most one, the destination
  PasswordText password;            // -pPASSWORD, -hpPASSWORD
  bool askPassword = false;         // -p or -hp alone: a asks (twice) on the terminal
  bool encryptHeaders = false;      // a -hp: headers (names, sizes) and the comment too
  int formatVersion = defaultFormatVersion;  // a --format-version 29|36
  std::string commentFile;          // a -z
  std::string sfxModule;            // a --sfx: the module's path (sfx_module.h)
  bool sfxRequested = false;        // a --sfx, with or without a module
  bool windowsModule = false;       // a --windows: the default module is the Windows one
  std::string languageFile;         // a --lang
  std::string baseFolder;           // a -C
  bool followLinks = true;          // a: false with --no-follow, which leaves symbolic links out
  CompressionSettings compression;  // a -m0..-m5, -s, --comment-utf16, --method, --ppmd-order, --ppmd-mem
  std::vector<FileExtra> extras;    // a --acl-from, --stream
  uint64_t volumeSize = 0;          // a -v SIZE: split into volumes of at most this many bytes (0: one file)
  unsigned threads = 0;             // a -T N: threads packing separate files ahead (0: one per core)
  bool oldVolumeNames = false;      // a --old-volume-names: name.vek, name.v00 ... instead of name.partN.vek
  bool replaceAll = false;          // x -y
  bool keepAll = false;             // x -n
  std::vector<std::string> includeMasks;  // x, t, l -i MASK, -i @FILE, @FILE: only what they select
  std::vector<std::string> excludeMasks;  // a, x, t, l -x MASK, -x @FILE: what they select is left out
  bool json = false;                      // l --json
  bool reproducible = false;              // a --reproducible: the same bytes for the same input
  bool creationTimes = false;             // a --ctime: store creation times; x --ctime: restore them
  bool accessTimes = false;               // a --atime: store last access times; x --atime: restore them
  bool showFilters = false;         // l --filters: decode every file to flag those packed through a filter
};

// False with a message for the user when the line makes no sense. The
// message never holds a password.
bool parseArguments(const std::vector<std::string>& words, Arguments* arguments, std::string* error);

// Where the password starts in a command-line word that carries one
// (-pSECRET: 2, -hpSECRET: 3), so that the caller can wipe it once parsed;
// 0 for every other word.
size_t passwordOffset(const char* word);

}  // namespace vek::vekpack
