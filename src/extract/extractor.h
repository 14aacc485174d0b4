// The extraction driver: the engine's main loop over the blocks of an
// archive. For every file block it decides whether and how to extract it,
// makes the name safe, creates folders and the output file under the
// overwrite policy, streams the data through decryption and decoding into
// the file, checks the CRC and restores time and attributes.
#pragma once

#include <stdint.h>

#include "extract/extract_settings.h"
#include "platform/platform.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_stream.h"

namespace vek {

class ArchiveReader;
class DiskFile;
struct BlockEntry;

// Extracts every file of the archive (the module's own file in a module run)
// with its stored path, below the current folder. The outcome is the stored
// exit code (storedErrorCode) and the message lines; fatal errors and a
// cancel end the process.
void extractArchive(const char* archiveName);
// The stored times a run puts back beyond the modification time, which it
// always restores. A system without settable creation times (Linux) keeps
// the one it gives the file.
struct RestoredTimes {
  bool created = false;
  bool accessed = false;
};

// extractArchive with a file filter (ExtractSettings::fileFilter) that may
// leave files out; null extracts every file, as extractArchive does.
void extractArchiveFiltered(const char* archiveName, bool (*fileFilter)(void* context, const BlockEntry& entry),
                            void* filterContext, RestoredTimes restoredTimes = RestoredTimes());

// The state of one extractArchive call.
class Extractor {
 public:
  // Prepares the stream and the decoder with its own 4 MB window.
  Extractor();
  // Frees the decoder and zeroes the password.
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  // Every archive of settings->archiveNames in turn; the warning code when
  // nothing at all was extracted.
  void extractAll(ExtractSettings* settings);
  // The archive named by archiveName.
  void extractOneArchive(ExtractSettings* settings);
  // Handles the block readBlockHeader has just read (size: its result).
  // True to go on with the next block, false to end this archive.
  bool processBlock(ExtractSettings* settings, ArchiveReader* archive, int32_t size);
  // Whether a mask selects the entry; *exact tells whether that mask is the
  // entry's whole name.
  bool selectFile(ExtractSettings* settings, const BlockEntry& entry, bool* exact);

  PackedStream stream;
  LzDecoder decoder;  // one window for the whole run: solid archives need it
  char archiveName[1025];
  WideChar archiveWideName[1024];
  char filePassword[128];  // asked once, then used for every encrypted file
  char destName[1024];     // output name of the current file
  WideChar destWideName[1024];
  int32_t extractedCount;  // folders and files of the whole run
  int32_t matchedCount;    // file blocks of this archive matched by a mask
  bool allMatchesExact;    // every match named a whole file exactly
  bool lastFileDone;       // a following "ACL" or "STM" sub-block applies to it
  bool authenticityFound;  // no file after an authenticity mark is extracted
  bool passwordPromptFailed;

 private:
  bool processFileBlock(ExtractSettings* settings, ArchiveReader* archive);
  void extractFolder(ExtractSettings* settings, const BlockEntry& entry);
  bool createOutput(DiskFile* output, const BlockEntry& entry);
  void extractData(ExtractSettings* settings, ArchiveReader* archive, DiskFile* output,
                   const char* shownName, bool discard, bool skipSolid);
};

}  // namespace vek
