// Creating an output file under the overwrite policy: what happens when the
// target name is taken, the user's replace / skip / rename / cancel answer,
// and the second attempt that clears old attributes and makes the folders.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace vek {

class DiskFile;

// name is a 1024-byte buffer that a rename answer rewrites; wideName (null or
// a 1024-unit buffer) is then cleared, since it no longer matches. newDosTime
// and newSize describe the archived file to the replace question.
//
// With a file: true when the file has been created in it, open for writing;
// false with *skipped set when the user chose not to replace, false with
// *skipped clear when it cannot be created. Without a file (null): clears the
// name for a folder by deleting the file that holds it; true when the delete
// succeeded. A cancel answer ends the run with code 255.
bool prepareOutputFile(DiskFile* file, char* name, WideChar* wideName, uint32_t newDosTime,
                       uint64_t newSize, bool* skipped);

// When name exists only as the 8.3 short alias of a file with another long
// name, moves that alias out of the way so that name can be created as a
// file of its own; the other file keeps its long name and content. True when
// an alias was moved. Systems without short names always give false.
bool freeShortNameAlias(const char* name, const WideChar* wideName);

}  // namespace vek
