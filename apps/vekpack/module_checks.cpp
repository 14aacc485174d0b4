// The module's checks before extraction, for the vekpack commands.
#include "module_checks.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/comments.h"
#include "crypt/crc32.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"

namespace vek::vekpack {
namespace {

constexpr uint8_t lastCommentMethod = 0x35;
constexpr uint8_t lastCommentVersion = 36;

bool standsAtComment(const ArchiveReader& archive) {
  return archive.blockType == blockSub && strcmp(archive.subHeader.name, "CMT") == 0;
}

// Says why a comment that the reader found was not read, where the reader
// itself wrote nothing. codeBefore is the stored code before the reading.
void explainUnreadComment(const ArchiveReader& archive, int32_t codeBefore) {
  if (!standsAtComment(archive)) return;
  const BlockEntry& comment = archive.subHeader;
  if (storedErrorCode() == codeCrc && codeBefore != codeCrc) {
    reportError(archive.name(), loadText(msgCommentCorrupt));
    return;
  }
  if (comment.method < methodStored || comment.method > lastCommentMethod || comment.unpVer > lastCommentVersion) {
    const std::string what = std::string("the comment of ") + archive.name();
    reportError(archive.name(), loadText(msgUnknownMethod), what.c_str());
    setErrorCode(codeWarning);
  }
}

}  // namespace

ModuleCheck checkAsTheModule(const std::string& archiveName) {
  ModuleCheck check;
  crc32BuildTable();
  resetErrorState();
  const int32_t errorsBefore = runState.errorCount;
  bool opened = false;
  {
    // readArchiveComment's steps, with openAndCheck taken apart so that a
    // file that cannot be opened (the command then ends) is told apart
    // from one that is no archive (the driver refuses it in turn).
    ArchiveReader archive;
    opened = archive.openOrReport(archiveName.c_str(), nullptr);
    if (opened) {
      if (!archive.checkArchive(false)) {
        reportError(archive.name(), loadText(msgUnknownFormat));
      } else {
        const int32_t codeBefore = storedErrorCode();
        ByteArray comment;
        if (readComment(&archive, &comment)) {
          check.comment.assign(reinterpret_cast<const char*>(comment.data()), comment.size());
        } else {
          explainUnreadComment(archive, codeBefore);
        }
      }
      check.readable = archive.isOpen();
    }
  }
  check.code = opened ? storedErrorCode() : codeOpen;
  if (check.code == codeSuccess && runState.errorCount > errorsBefore) check.code = codeWarning;
  return check;
}

void addCheckCode(const ModuleCheck& check) {
  const int32_t commandCode = storedErrorCode();
  resetErrorState();
  if (check.code != codeSuccess) setErrorCode(check.code);
  if (commandCode != codeSuccess) setErrorCode(commandCode);
}

}  // namespace vek::vekpack
