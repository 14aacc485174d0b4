// The replaceable table of file-system calls; see system_calls.h.
#include "extract/system_calls.h"

namespace vek {

namespace {

// Constant, so the table is in force before any static constructor runs.
constexpr SystemCalls platformCalls = {
    platform::readFile,   platform::writeFile,  platform::seekFile,     platform::createFile,   platform::createFolder,
    platform::renameFile, platform::deleteFile, platform::setFileTimes, platform::setPathTimes, platform::setAttributes,
};

// A test's replacement, used while replaced is set. Both start as zero, so
// the table takes no initialised data in the module.
SystemCalls replacement;
bool replaced;

}  // namespace

SystemCalls platformSystemCalls() { return platformCalls; }

const SystemCalls& systemCalls() { return replaced ? replacement : platformCalls; }

void replaceSystemCallsForTests(const SystemCalls* calls) {
  replaced = calls != nullptr;
  if (replaced) replacement = *calls;
}

}  // namespace vek
