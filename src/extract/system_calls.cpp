// The replaceable table of file-system calls; see system_calls.h.
#include "extract/system_calls.h"

namespace vek {

namespace {

// Constant, so the table is in force before any static constructor runs.
constexpr SystemCalls platformCalls = {
    platform::readFile,   platform::writeFile,  platform::seekFile,     platform::createFile,   platform::createFolder,
    platform::renameFile, platform::deleteFile, platform::setFileTimes, platform::setPathTimes, platform::setAttributes,
};

SystemCalls inForce = platformCalls;

}  // namespace

SystemCalls platformSystemCalls() { return platformCalls; }

const SystemCalls& systemCalls() { return inForce; }

void replaceSystemCallsForTests(const SystemCalls* calls) { inForce = calls != nullptr ? *calls : platformCalls; }

}  // namespace vek
