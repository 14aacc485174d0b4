// DiskFile: opening, reading, writing and closing files with the program's
// error handling, and the table of open files that the fatal stop empties.
//
// Sections: the table of open files and the test seam; opening and closing;
// reading and writing; position and size; metadata; the position guard.
#include "extract/disk_file.h"

#include <string.h>

#include "common/text.h"
#include "extract/charset.h"
#include "extract/file_system.h"
#include "extract/file_times.h"
#include "extract/system_calls.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"

namespace vek {

namespace {

constexpr int openFileSlots = 256;
// Some character devices and pipes refuse large reads; one retry uses this size.
constexpr uint32_t deviceReadSize = 20000;

DiskFile* openFileTable[openFileSlots];
// Above 0 while closeAllOpenFiles runs: a close that fails then keeps its slot.
int32_t closeAllDepth = 0;

// The narrow form to hand to the system: the narrow name, or the wide one
// converted into the buffer when the narrow one is absent.
const char* narrowFormOf(const char* name, const WideChar* wideName, char* buffer) {
  if (name != nullptr && name[0] != 0) return name;
  buffer[0] = 0;
  if (wideName != nullptr && wideName[0] != 0 && !wideToNarrow(wideName, buffer, nameCapacity)) {
    buffer[0] = 0;
  }
  return buffer;
}

}  // namespace

void setRawFileIoForTests(RawReadFunction read, RawWriteFunction write) {
  SystemCalls calls = systemCalls();
  calls.readFile = read != nullptr ? read : platform::readFile;
  calls.writeFile = write != nullptr ? write : platform::writeFile;
  replaceSystemCallsForTests(&calls);
}

// ---- Table of open files

// Each object remembers its slot, so that creating and destroying the
// output object of every small file costs no walk over the table.
void DiskFile::registerOpen() {
  // An object reopened without a close keeps its one slot, so that no
  // second slot can outlive it.
  if (tableSlot_ >= 0) return;
  for (int i = 0; i < openFileSlots; i++) {
    if (openFileTable[i] == nullptr) {
      openFileTable[i] = this;
      tableSlot_ = i;
      return;
    }
  }
  // With every slot taken the file simply escapes closeAllOpenFiles.
}

void DiskFile::unregisterOpen() {
  if (tableSlot_ < 0) return;
  if (openFileTable[tableSlot_] == this) openFileTable[tableSlot_] = nullptr;
  tableSlot_ = -1;
}

bool closeAllOpenFiles() {
  closeAllDepth++;
  bool result = true;
  for (int i = 0; i < openFileSlots; i++) {
    DiskFile* file = openFileTable[i];
    if (file == nullptr) continue;
    // The stop may come from inside one of these files' own operations: a
    // failed close here must not start a second stop.
    file->reportErrors = false;
    bool closed = file->created_ ? file->closeAndDelete() : file->closeFile();
    if (closed) {
      openFileTable[i] = nullptr;
      file->tableSlot_ = -1;
    } else {
      result = false;
    }
  }
  closeAllDepth--;
  return result;
}

// ---- Opening and closing

DiskFile::DiskFile() : handle_(platform::invalidFile), created_(false), closeCount_(0) {
  name_[0] = 0;
  wideName_[0] = 0;
}

DiskFile::~DiskFile() {
  if (isOpen()) {
    if (created_) {
      closeAndDelete();
    } else {
      closeFile();
    }
  }
  // A created file kept by a clear deleteOnAbort stays open until the process
  // ends, but the table must never refer to an object that no longer exists.
  unregisterOpen();
  platform::release(ahead_);
}

void DiskFile::enableReadAhead(uint32_t size) {
  if (ahead_ != nullptr) return;
  ahead_ = static_cast<uint8_t*>(platform::allocate(size));
  aheadCapacity_ = ahead_ != nullptr ? size : 0;
}

void DiskFile::storeNames(const char* name, const WideChar* wideName) {
  if (wideName != nullptr && wideName[0] != 0) {
    copyWide(wideName_, wideName, nameCapacity);
  } else {
    wideName_[0] = 0;
  }
  char converted[nameCapacity];
  copyText(name_, narrowFormOf(name, wideName_, converted), nameCapacity);
}

bool DiskFile::openExisting(const char* name, const WideChar* wideName, bool forUpdate, bool shareWrite) {
  created_ = false;
  char converted[nameCapacity];
  const char* narrow = narrowFormOf(name, wideName, converted);
  platform::FileHandle opened = platform::openExistingFile(narrow, wideName, forUpdate, shareWrite);
  if (opened == platform::invalidFile) return false;
  handle_ = opened;
  knownPosition_ = -1;
  aheadCursor_ = aheadEnd_ = 0;
  storeNames(narrow, wideName);
  registerOpen();
  return true;
}

bool DiskFile::openOrReport(const char* name, const WideChar* wideName) {
  if (openExisting(name, wideName, false, false)) return true;
  char converted[nameCapacity];
  reportOpenError(narrowFormOf(name, wideName, converted));
  return false;
}

bool DiskFile::createNew(const char* name, const WideChar* wideName) {
  char converted[nameCapacity];
  const char* narrow = narrowFormOf(name, wideName, converted);
  handle_ = systemCalls().createFile(narrow, wideName);
  knownPosition_ = -1;
  aheadCursor_ = aheadEnd_ = 0;
  created_ = true;
  storeNames(narrow, wideName);
  if (!isOpen()) {
    // The object no longer holds a handle the fatal stop could close; left in
    // the table it would have the stop delete the name that failed here.
    unregisterOpen();
    return false;
  }
  // A created (or truncated) file stands at its start.
  knownPosition_ = 0;
  registerOpen();
  return true;
}

bool DiskFile::createOrReport(const char* name, const WideChar* wideName) {
  if (createNew(name, wideName)) return true;
  setErrorCode(codeCreate);
  reportCreateError(name_);
  return false;
}

bool DiskFile::closeFile() {
  bool result = true;
  if (isOpen()) {
    result = platform::closeFile(handle_);
    if (result || closeAllDepth == 0) unregisterOpen();
    handle_ = platform::invalidFile;
    knownPosition_ = -1;
    aheadCursor_ = aheadEnd_ = 0;
    if (!result && reportErrors) stopOnCloseError(name_);
  }
  closeCount_++;
  return result;
}

bool DiskFile::closeAndDelete() {
  if (!deleteOnAbort) return false;
  if (isOpen()) closeFile();
  return deleteFile(name_, wideName_);
}

// ---- Reading and writing

int32_t DiskFile::readBlock(void* buffer, uint32_t count) {
  if (ahead_ == nullptr) return readDirect(buffer, count);
  return readThroughAhead(static_cast<uint8_t*>(buffer), count);
}

// What the read-ahead holds goes first; a rest smaller than the buffer
// refills it with one read, a larger rest is read directly.
int32_t DiskFile::readThroughAhead(uint8_t* buffer, uint32_t count) {
  const uint32_t served = bytesAhead() < count ? bytesAhead() : count;
  if (served > 0) memcpy(buffer, ahead_ + aheadCursor_, served);
  aheadCursor_ += served;
  if (served == count) return static_cast<int32_t>(count);
  const uint32_t rest = count - served;
  aheadCursor_ = aheadEnd_ = 0;
  if (rest >= aheadCapacity_) {
    const int32_t done = readDirect(buffer + served, rest);
    return done < 0 ? -1 : static_cast<int32_t>(served) + done;
  }
  const int32_t filled = readDirect(ahead_, aheadCapacity_);
  if (filled < 0) return -1;
  aheadEnd_ = static_cast<uint32_t>(filled);
  const uint32_t taken = rest < aheadEnd_ ? rest : aheadEnd_;
  memcpy(buffer + served, ahead_, taken);
  aheadCursor_ = taken;
  return static_cast<int32_t>(served + taken);
}

int32_t DiskFile::readDirect(void* buffer, uint32_t count) {
  uint32_t done = 0;
  int32_t result = -1;
  if (systemCalls().readFile(handle_, buffer, count, &done)) {
    result = static_cast<int32_t>(done);
  } else if (count > deviceReadSize && isCharDeviceOrPipe()) {
    done = 0;
    if (systemCalls().readFile(handle_, buffer, deviceReadSize, &done)) result = static_cast<int32_t>(done);
  }
  if (result == -1) {
    knownPosition_ = -1;
    if (reportErrors) stopOnReadError(name_);
  } else if (knownPosition_ >= 0) {
    knownPosition_ += result;
  }
  return result;
}

uint8_t DiskFile::readByte() {
  uint8_t byte = 0;
  return readBlock(&byte, 1) == 1 ? byte : 0;
}

void DiskFile::writeBlock(const void* data, uint32_t count) {
  if (count == 0) return;
  dropReadAhead();
  knownPosition_ = -1;
  for (;;) {
    uint32_t done = 0;
    if (systemCalls().writeFile(handle_, data, count, &done)) return;
    if (!reportErrors) return;
    if (!askWriteRetry(name_)) stopOnWriteError(name_);
    // The block is written again whole, so a partial write is undone first.
    if (done > 0 && done < count) seekTo(currentPosition() - done, 0);
  }
}

// ---- Position and size

void DiskFile::dropReadAhead() {
  const uint32_t unread = bytesAhead();
  aheadCursor_ = aheadEnd_ = 0;
  if (unread == 0) return;
  int64_t position = 0;
  if (systemCalls().seekFile(handle_, -static_cast<int64_t>(unread), 1, &position)) {
    knownPosition_ = position;
    return;
  }
  knownPosition_ = -1;
  if (reportErrors) stopOnSeekError();
}

bool DiskFile::seekTo(int64_t offset, int origin) {
  if (!isOpen()) return true;
  // The system's position lies ahead of the reader's by the read-ahead bytes.
  if ((offset < 0 && (origin == 1 || origin == 2)) || (origin == 1 && bytesAhead() > 0)) {
    offset += origin == 1 ? currentPosition() : totalLength();
    origin = 0;
  }
  if (origin == 0 && aheadEnd_ > 0 && knownPosition_ >= 0) {
    const int64_t aheadStart = knownPosition_ - aheadEnd_;
    if (offset >= aheadStart && offset <= knownPosition_) {
      aheadCursor_ = static_cast<uint32_t>(offset - aheadStart);
      return true;
    }
  }
  if (origin == 0 && offset == knownPosition_ && bytesAhead() == 0) return true;
  aheadCursor_ = aheadEnd_ = 0;
  int64_t position = 0;
  if (systemCalls().seekFile(handle_, offset, origin, &position)) {
    knownPosition_ = position;
    return true;
  }
  knownPosition_ = -1;
  if (reportErrors) stopOnSeekError();
  return false;
}

int64_t DiskFile::currentPosition() {
  if (knownPosition_ >= 0 && isOpen()) return knownPosition_ - bytesAhead();
  int64_t position = 0;
  if (systemCalls().seekFile(handle_, 0, 1, &position)) {
    knownPosition_ = position;
    return position - bytesAhead();
  }
  knownPosition_ = -1;
  if (reportErrors) stopOnSeekError();
  return -1;
}

int64_t DiskFile::totalLength() {
  FilePositionGuard guard;
  guard.savePosition(*this);
  seekTo(0, 2);
  int64_t length = currentPosition();
  guard.restorePosition();
  return length;
}

void DiskFile::reserveLength(int64_t length) {
  aheadCursor_ = aheadEnd_ = 0;
  // The length is set without moving: a new file then still stands at 0
  // and the seek to its start costs nothing.
  if (!isOpen() || !platform::setFileLength(handle_, length)) return;
  seekTo(0, 0);
}

// ---- Metadata

void DiskFile::applyTimes(const TimeRecord* modified, const TimeRecord* created,
                          const TimeRecord* accessed) {
  // A record the system cannot convert (a damaged date) counts as absent.
  uint64_t modifiedTime = 0, createdTime = 0, accessedTime = 0;
  bool hasModified = isTimeSet(modified) && timeToFileTime(*modified, &modifiedTime);
  bool hasCreated = isTimeSet(created) && timeToFileTime(*created, &createdTime);
  bool hasAccessed = isTimeSet(accessed) && timeToFileTime(*accessed, &accessedTime);
  systemCalls().setFileTimes(handle_, hasCreated ? &createdTime : nullptr, hasAccessed ? &accessedTime : nullptr,
                         hasModified ? &modifiedTime : nullptr);
}

bool DiskFile::applyRawTimes(uint64_t created, uint64_t accessed, uint64_t modified) {
  return systemCalls().setFileTimes(handle_, &created, &accessed, &modified);
}

bool DiskFile::applyAttributes(uint32_t attributes) { return setAttributes(name_, wideName_, attributes); }

bool DiskFile::isCharDeviceOrPipe() const { return isOpen() && platform::isCharDeviceOrPipe(handle_); }

// ---- FilePositionGuard

void FilePositionGuard::savePosition(DiskFile& file) {
  file_ = &file;
  position_ = file.currentPosition();
  closeCount_ = file.closeCount();
}

void FilePositionGuard::restorePosition() {
  if (file_ != nullptr && file_->closeCount() == closeCount_) file_->seekTo(position_, 0);
}

}  // namespace vek
