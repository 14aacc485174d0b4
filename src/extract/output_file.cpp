// The overwrite policy of output files and the short-name alias repair.
#include "extract/output_file.h"

#include <string.h>

#include "common/text.h"
#include "extract/disk_file.h"
#include "extract/file_system.h"
#include "extract/paths.h"
#include "extract/system_calls.h"
#include "startup/error_state.h"
#include "startup/ui_prompts.h"

namespace vek {

namespace {

// The folder part of path (as nameOfPath splits it) followed by namePart.
void replaceNamePart(const char* path, const char* namePart, char* output) {
  char joined[nameCapacity];
  size_t folderLength = static_cast<size_t>(nameOfPath(path) - path);
  if (folderLength >= sizeof joined) folderLength = sizeof joined - 1;
  memcpy(joined, path, folderLength);
  joined[folderLength] = 0;
  appendText(joined, namePart, sizeof joined);
  copyText(output, joined, nameCapacity);
}

}  // namespace

bool prepareOutputFile(DiskFile* file, char* name, WideChar* wideName, uint32_t newDosTime,
                       uint64_t newSize, bool* skipped) {
  *skipped = false;
  bool aliasTried = false;
  while (pathExists(name, wideName)) {
    if (!aliasTried) {
      aliasTried = true;
      if (freeShortNameAlias(name, wideName)) continue;
    }

    char reply[nameCapacity];
    copyText(reply, name, sizeof reply);
    char answer = askReplace(reply, newSize, newDosTime);
    if (answer == replaceYes) break;
    if (answer == replaceRename) {
      // A bare name stays in the target's folder; a name with a folder part
      // stands for itself.
      if (nameOfPath(reply) == reply) {
        replaceNamePart(name, reply, name);
      } else {
        copyText(name, reply, nameCapacity);
      }
      if (wideName != nullptr) wideName[0] = 0;
      continue;
    }
    if (answer == replaceCancel) fatalExit(codeUserBreak);
    // 'N', and a prompt that could give no answer: keep the existing file.
    *skipped = true;
    return false;
  }

  if (file != nullptr && file->createNew(name, wideName)) return true;
  // Only now: a read-only file in the way, or a folder that does not exist yet.
  clearAttributes(name, wideName);
  makeDirectoryChain(name, wideName, true);
  if (file != nullptr) return file->createNew(name, wideName);
  return deleteFile(name, wideName);
}

bool freeShortNameAlias(const char* name, const WideChar* wideName) {
  FoundFile found;
  if (!queryFile(name, wideName, &found)) return false;
  if (found.name[0] == 0 || found.shortName[0] == 0) return false;
  // A file whose long name is its short name has no separate alias.
  if (compareNoCase(nameOfPath(found.name), found.shortName) == 0) return false;
  // The wanted name is the file's own long name, not its alias.
  if (compareNoCase(nameOfPath(name), found.shortName) != 0) return false;

  char temporary[nameCapacity];
  bool temporaryFree = false;
  for (int number = 0; number < 10000; number += 123) {
    char candidate[32];
    formatText(candidate, sizeof candidate, "rtmp%d", number);
    replaceNamePart(name, candidate, temporary);
    if (!pathExists(temporary, nullptr)) {
      temporaryFree = true;
      break;
    }
  }
  if (!temporaryFree) return false;

  char longPath[nameCapacity];
  replaceNamePart(name, nameOfPath(found.name), longPath);
  if (!systemCalls().renameFile(longPath, nullptr, temporary, nullptr)) return false;

  // While the placeholder holds the old alias, the file moving back gets a new one.
  DiskFile placeholder;
  bool placeholderCreated = false;
  if (!pathExists(name, nullptr)) placeholderCreated = placeholder.createNew(name, nullptr);
  systemCalls().renameFile(temporary, nullptr, longPath, nullptr);
  if (placeholderCreated) {
    placeholder.closeFile();
    placeholder.closeAndDelete();
  }
  return true;
}

}  // namespace vek
