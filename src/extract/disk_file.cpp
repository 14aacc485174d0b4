// DiskFile: opening, reading, writing and closing files with the program's
// error handling, and the table of open files that the fatal stop empties.
//
// Sections: the table of open files and the test seam; opening and closing;
// reading and writing; position and size; metadata; the position guard.
#include "extract/disk_file.h"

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

void DiskFile::registerOpen() {
  int freeSlot = -1;
  for (int i = 0; i < openFileSlots; i++) {
    // An object reopened without a close keeps its one slot, so that no
    // second slot can outlive it.
    if (openFileTable[i] == this) return;
    if (openFileTable[i] == nullptr && freeSlot < 0) freeSlot = i;
  }
  // With every slot taken the file simply escapes closeAllOpenFiles.
  if (freeSlot >= 0) openFileTable[freeSlot] = this;
}

void DiskFile::unregisterOpen() {
  for (int i = 0; i < openFileSlots; i++) {
    if (openFileTable[i] == this) {
      openFileTable[i] = nullptr;
      return;
    }
  }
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
  created_ = true;
  storeNames(narrow, wideName);
  if (!isOpen()) {
    // The object no longer holds a handle the fatal stop could close; left in
    // the table it would have the stop delete the name that failed here.
    unregisterOpen();
    return false;
  }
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

bool DiskFile::seekTo(int64_t offset, int origin) {
  if (!isOpen()) return true;
  if (offset < 0 && (origin == 1 || origin == 2)) {
    offset += origin == 1 ? currentPosition() : totalLength();
    origin = 0;
  }
  if (origin == 0 && offset == knownPosition_) return true;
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
  if (knownPosition_ >= 0 && isOpen()) return knownPosition_;
  int64_t position = 0;
  if (systemCalls().seekFile(handle_, 0, 1, &position)) {
    knownPosition_ = position;
    return position;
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
  int64_t position = 0;
  knownPosition_ = -1;
  if (!isOpen() || !systemCalls().seekFile(handle_, length, 0, &position)) return;
  platform::setFileEnd(handle_);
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
