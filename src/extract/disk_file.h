// DiskFile: the one object through which the program reads and writes files.
//
// It wraps an OS file handle and keeps the file's name pair for messages and
// for deleting. Failed reads, seeks and closes end the run; a failed write
// first offers Retry/Cancel. Every open DiskFile sits in a process-wide table
// so that a fatal stop can close them all and delete the output files that
// were still being written (closeAllOpenFiles).
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace vek {

struct TimeRecord;

class DiskFile {
 public:
  DiskFile();
  virtual ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // Either name may be null, not both. On failure nothing changes and nothing is reported.
  bool openExisting(const char* name, const WideChar* wideName, bool forUpdate = false,
                    bool shareWrite = false);
  // openExisting that writes "Cannot open %s" on failure (no error code).
  bool openOrReport(const char* name, const WideChar* wideName);
  // Creates or truncates. Marks the object created and stores the names whatever the result.
  bool createNew(const char* name, const WideChar* wideName);
  // createNew that records code 9 and writes "Cannot create %s" on failure.
  bool createOrReport(const char* name, const WideChar* wideName);
  bool closeFile();
  // Closes (when open) and deletes the file, unless deleteOnAbort is clear.
  bool closeAndDelete();

  // Bytes read, 0 at the end, -1 after a failure when reportErrors is clear.
  int32_t readBlock(void* buffer, uint32_t count);
  // Reads smaller than size are then served from one read of size bytes,
  // and seeks within those bytes make no system call: for a file read in
  // many small pieces front to back, such as an archive of small files.
  // Without memory for it the file simply reads directly.
  void enableReadAhead(uint32_t size);
  uint8_t readByte();
  void writeBlock(const void* data, uint32_t count);

  // origin: 0 start, 1 current, 2 end. True when no file is open.
  bool seekTo(int64_t offset, int origin);
  int64_t currentPosition();
  int64_t totalLength();
  void reserveLength(int64_t length);

  // Absent records (null or year 0) leave those times as they are.
  void applyTimes(const TimeRecord* modified, const TimeRecord* created, const TimeRecord* accessed);
  // Puts back raw UTC file times as the system reported them (FoundFile).
  bool applyRawTimes(uint64_t created, uint64_t accessed, uint64_t modified);
  bool applyAttributes(uint32_t attributes);
  bool isCharDeviceOrPipe() const;

  bool isOpen() const { return handle_ != platform::invalidFile; }
  bool created() const { return created_; }
  const char* name() const { return name_; }
  const WideChar* wideName() const { return wideName_; }
  uint32_t closeCount() const { return closeCount_; }

  bool deleteOnAbort = true;
  bool reportErrors = true;

 private:
  void storeNames(const char* name, const WideChar* wideName);
  int32_t readDirect(void* buffer, uint32_t count);
  int32_t readThroughAhead(uint8_t* buffer, uint32_t count);
  uint32_t bytesAhead() const { return aheadEnd_ - aheadCursor_; }
  // Forgets the read-ahead bytes, first moving the system's position back
  // to where the reader stands when some were not yet read.
  void dropReadAhead();
  void registerOpen();
  void unregisterOpen();
  friend bool closeAllOpenFiles();

  platform::FileHandle handle_;
  // The file position as the last read or seek left it, or -1 when unknown
  // (after opening, writing or a failure): a seek to where the file already
  // stands, and the question where that is, then need no system call. The
  // extraction asks both several times for every file it reads.
  int64_t knownPosition_ = -1;
  // The read-ahead bytes: the system's position stands at the end of them,
  // the reader at aheadCursor_ (knownPosition_ is the system's position).
  uint8_t* ahead_ = nullptr;
  uint32_t aheadCapacity_ = 0;
  uint32_t aheadCursor_ = 0;
  uint32_t aheadEnd_ = 0;
  // The object's slot in the table of open files, -1 when it has none.
  int tableSlot_ = -1;
  bool created_;
  char name_[1024];
  WideChar wideName_[1024];
  uint32_t closeCount_;
};

// Closes every registered file; created files still open are deleted.
// The fatal stop calls it before the process ends.
bool closeAllOpenFiles();

// Test seam, for tests only: replaces the read and write calls of the table
// of system calls (system_calls.h) that every DiskFile makes (null puts the
// platform's own back), so that a test can fail a chosen call without a
// full disk or a broken device.
using RawReadFunction = bool (*)(platform::FileHandle file, void* buffer, uint32_t count, uint32_t* done);
using RawWriteFunction = bool (*)(platform::FileHandle file, const void* data, uint32_t count,
                                  uint32_t* done);
void setRawFileIoForTests(RawReadFunction read, RawWriteFunction write);

// Saves a read position and puts it back, unless the file was closed meanwhile.
class FilePositionGuard {
 public:
  void savePosition(DiskFile& file);
  void restorePosition();

 private:
  DiskFile* file_ = nullptr;
  int64_t position_ = 0;
  uint32_t closeCount_ = 0;
};

}  // namespace vek
