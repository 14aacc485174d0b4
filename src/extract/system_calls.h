// The calls through which the engine changes the file system and moves
// through files, gathered in one table that a test can replace: a test
// fault layer forwards to the platform's own calls and makes the Nth call
// of one kind fail, to show how a full disk, a refused folder or a lost
// device ends a run without patching the code that makes the calls.
//
// DiskFile, the file-system operations and the overwrite policy call
// through systemCalls(); nothing else needs to.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace vek {

struct SystemCalls {
  bool (*readFile)(platform::FileHandle file, void* buffer, uint32_t count, uint32_t* done);
  bool (*writeFile)(platform::FileHandle file, const void* data, uint32_t count, uint32_t* done);
  bool (*seekFile)(platform::FileHandle file, int64_t offset, int origin, int64_t* newPosition);
  platform::FileHandle (*createFile)(const char* name, const WideChar* wideName);
  bool (*createFolder)(const char* name, const WideChar* wideName);
  bool (*renameFile)(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo);
  bool (*deleteFile)(const char* name, const WideChar* wideName);
  bool (*setFileTimes)(platform::FileHandle file, const uint64_t* created, const uint64_t* accessed,
                       const uint64_t* modified);
  bool (*setPathTimes)(const char* name, const WideChar* wideName, const uint64_t* created, const uint64_t* accessed,
                       const uint64_t* modified);
  bool (*setAttributes)(const char* name, const WideChar* wideName, uint32_t attributes);
};

// The table in force: the platform's own calls unless a test replaced them.
const SystemCalls& systemCalls();
// The platform's own calls, for a replacement to forward to.
SystemCalls platformSystemCalls();
// Test seam, for tests only: installs a copy of calls (null puts the
// platform's own back).
void replaceSystemCallsForTests(const SystemCalls* calls);

}  // namespace vek
