// What `vekpack a` can store after a file besides its data: its Windows
// security descriptor (an "ACL" sub-block) and alternate data streams (one
// "STM" sub-block each). Linux files have neither, so they come from the
// command line, for tests and for archives meant for Windows:
//
//   --acl-from FILE=DESCRIPTORFILE   DESCRIPTORFILE holds a self-relative
//                                    security descriptor, as Windows hands
//                                    it out (GetFileSecurity)
//   --stream FILE:NAME=DATAFILE      the stream FILE:NAME with the bytes of
//                                    DATAFILE
//
// FILE is the name the file gets in the archive, as `vekpack l` lists it
// ('/' or '\' between folders). The first '=' ends FILE:NAME, and the last
// ':' before it ends FILE.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace vek::vekpack {

struct FileExtra {
  enum class Kind { descriptor, stream };
  Kind kind = Kind::descriptor;
  std::string file;           // the archived name, folders separated by '/'
  std::u16string streamName;  // streams: ":NAME", as Windows lists a stream
  std::string dataPath;       // where to read the descriptor or the stream's bytes
};

// The value of --acl-from and of --stream; false with a message for the user.
bool parseDescriptorOption(const std::string& value, FileExtra* extra, std::string* error);
bool parseStreamOption(const std::string& value, FileExtra* extra, std::string* error);

// The archived name in the form the scan gives it: '/' between folders.
std::string archivedNameForm(const std::string& name);

}  // namespace vek::vekpack
