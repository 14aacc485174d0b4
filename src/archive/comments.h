// The archive comment and the data of sub-blocks.
//
// The comment is a "CMT" sub-block in front of the first file block. Its
// data is stored or packed, may be encrypted, and may be UTF-16 text (bit 0
// of the sub-block flags); the reader unpacks it into memory, checks its CRC
// and hands out a narrow text. readSubBlockData also serves the "ACL" and
// "STM" sub-blocks, whose data goes to a file instead.
//
// Nothing here writes a message line about the comment itself: a damaged
// header or damaged data records code 3 and yields no comment.
#pragma once

#include <stdint.h>

#include "common/growable_array.h"

namespace vek {

class ArchiveReader;
class DiskFile;

// Opens the named archive with default settings and reads its comment. Only
// a non-empty comment is handed out: *text becomes a new zero-terminated
// block from platform::allocate (the caller frees it with platform::release)
// and *length its size without the terminator; otherwise both stay untouched
// and the result is false. Resets the error state first.
bool readArchiveComment(const char* archiveName, char** text, int32_t* length);

// The comment of an archive that has passed checkArchive, into comment.
// True when comment ends up non-empty. The file position is kept.
bool readComment(ArchiveReader* archive, ByteArray* comment);

// The data of the "CMT" sub-block just read (archive->subHeader) as narrow
// text in comment: 8-bit text unchanged, UTF-16 text converted up to its
// first zero unit. Returns the text's length, 0 on failure.
int32_t readCommentData(ArchiveReader* archive, ByteArray* comment);

// Unpacks the data of the sub-block just read (archive->subHeader): into
// data, sized to the unpacked size, when output is null, else into that open
// file. False when the header or data CRC fails (code 3), the method is not
// supported, or the data is encrypted and no header password is known.
bool readSubBlockData(ArchiveReader* archive, ByteArray* data, DiskFile* output);

}  // namespace vek
