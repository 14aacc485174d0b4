// Assembling a self-extracting file: the module program, an optional
// language block, and the archive, one after the other. The module finds the
// archive by its signature within the first 524,272 bytes and the language
// block by its marker in front of the archive, so the assembly refuses
// parts that would hide either.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace vek::pack {

// The language block must begin with "***messages***" and hold no zero byte
// (the module reads it up to the first one); a zero byte is placed after it.
// Returns false with a reason in *error when the module or the language
// block contains the archive signature, or the archive would start too late
// to be found.
bool assembleSfxImage(const std::vector<uint8_t>& module, const std::string* languageBlock,
                      const std::vector<uint8_t>& archive, std::vector<uint8_t>* image, std::string* error);

// The same from files; the result is written with mode 0755.
bool assembleSfxFile(const std::string& modulePath, const std::string* languageBlock,
                     const std::string& archivePath, const std::string& outputPath, std::string* error);

}  // namespace vek::pack
