// The archive comment as `vekpack a -z` stores it: a "CMT" sub-block in
// front of the first file, its text packed when that makes it smaller, as
// 8-bit text or (bit 0 of the sub-block flags) as UTF-16, and encrypted in
// an archive whose headers are encrypted (the engine reads an encrypted
// comment only with the header password). The same packing and encryption
// serve every sub-block with data (dataSubBlock).
#pragma once

#include <stdint.h>

#include <vector>

#include "archive_encryption.h"
#include "compression_options.h"
#include "pack/block_writer.h"

namespace vek::vekpack {

// text: the comment file's bytes. For UTF-16 they are read as UTF-8 (bytes
// that are not become U+FFFD). unpackVersion: 29 or 36. salt: encrypt the
// data under plan's password with this salt (null: plain).
pack::Block commentBlock(const std::vector<uint8_t>& text, const CompressionSettings& settings,
                         uint8_t unpackVersion, const EncryptionPlan& plan, const pack::Salt* salt);

// A sub-block whose data is fields.data (stored form, as
// storedSubBlockFields gives it): the data packed when the settings pack
// and that makes it smaller, and encrypted under plan's password with salt
// (null: plain). The comment, the descriptors and the streams all take this
// form; the reader decrypts them with the header password.
pack::Block dataSubBlock(pack::EntryFields fields, const CompressionSettings& settings, uint8_t unpackVersion,
                         const EncryptionPlan& plan, const pack::Salt* salt);

// UTF-8 to UTF-16 little-endian bytes.
std::vector<uint8_t> utf8ToUtf16Bytes(const std::vector<uint8_t>& text);

}  // namespace vek::vekpack
