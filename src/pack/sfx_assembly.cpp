// Self-extractor assembly: checks and concatenates module, language block
// and archive.
#include "pack/sfx_assembly.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/archive_reader.h"
#include "pack/block_writer.h"

namespace vek::pack {

namespace {

// Written in front of the language block's text; compared without its terminating zero.
const char languageMarker[] = "***messages***";
// The module reads 64 windows of 8192 bytes, each overlapping the last by 16,
// looking for the marker at offsets up to 8176 into each window; it stops
// early at the signature's first six bytes.
constexpr size_t lastLanguageOffset = 63 * (8192 - 16) + (8192 - 16);
// How many leading bytes of the signature end the module's search for the language marker.
constexpr size_t signaturePrefix = 6;

bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A missing file fails at the open; a read error that sets badbit fails here.
  return !in.bad();
}

bool containsSignature(const uint8_t* begin, const uint8_t* end, size_t length = sizeof(archiveSignature)) {
  return std::search(begin, end, archiveSignature, archiveSignature + length) != end;
}

}  // namespace

bool assembleSfxImage(const std::vector<uint8_t>& module, const std::string* languageBlock,
                      const std::vector<uint8_t>& archive, std::vector<uint8_t>* image, std::string* error) {
  // If the module held the whole signature, its search would stop inside itself before reaching
  // the archive.
  if (containsSignature(module.data(), module.data() + module.size())) {
    *error = "the module contains the archive signature: the archive behind it would not be found";
    return false;
  }
  std::vector<uint8_t> out(module);
  if (languageBlock != nullptr) {
    // The module stops its marker search at the signature's first six bytes, so a module holding
    // them would never reach its language block.
    if (containsSignature(module.data(), module.data() + module.size(), signaturePrefix)) {
      *error = "the module contains the start of the archive signature: its language block would not be found";
      return false;
    }
    // The block starts right where the module ends, so the module's size is the marker's offset;
    // the limit is 64 windows of 8176 steps, 523,264.
    if (module.size() > lastLanguageOffset) {
      *error = "the module is too large for its language block to be found";
      return false;
    }
    // A block shorter than the marker also fails this comparison.
    if (languageBlock->compare(0, sizeof(languageMarker) - 1, languageMarker) != 0) {
      *error = "the language block does not begin with \"***messages***\"";
      return false;
    }
    if (languageBlock->find('\0') != std::string::npos) {
      *error = "the language block contains a zero byte";
      return false;
    }
    out.insert(out.end(), languageBlock->begin(), languageBlock->end());
    // The terminator the module reads the block up to.
    out.push_back(0);
  }
  if (archive.size() < sizeof(archiveSignature) ||
      !std::equal(std::begin(archiveSignature), std::end(archiveSignature), archive.begin())) {
    *error = "the archive does not begin with the archive signature";
    return false;
  }
  // The archive's offset is whatever precedes it: zero with an empty module and no block,
  // otherwise at least 7 and at most lastSignatureOffset.
  if (out.size() > static_cast<size_t>(lastSignatureOffset) || (out.size() > 0 && out.size() < 7)) {
    *error = "the archive would start at offset " + std::to_string(out.size()) +
             ", where the module does not look for it (0, or 7 to " + std::to_string(lastSignatureOffset) + ")";
    return false;
  }
  out.insert(out.end(), archive.begin(), archive.end());
  *image = std::move(out);
  return true;
}

bool assembleSfxFile(const std::string& modulePath, const std::string* languageBlock,
                     const std::string& archivePath, const std::string& outputPath, std::string* error) {
  std::vector<uint8_t> module, archive, image;
  if (!readWholeFile(modulePath, &module)) {
    *error = "cannot read the module " + modulePath;
    return false;
  }
  if (!readWholeFile(archivePath, &archive)) {
    *error = "cannot read the archive " + archivePath;
    return false;
  }
  if (!assembleSfxImage(module, languageBlock, archive, &image, error)) return false;
  std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  // Checked after close, so a failed open, write or flush all show up in the stream state.
  if (!out) {
    *error = "cannot write " + outputPath;
    return false;
  }
  namespace fs = std::filesystem;
  std::error_code failure;
  // Paths are UTF-8 text; on Windows a plain narrow path would be read in
  // the C library's locale instead.
  fs::permissions(fs::u8path(outputPath),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  fs::perm_options::replace, failure);
  if (failure) {
    *error = "cannot make " + outputPath + " executable";
    return false;
  }
  return true;
}

}  // namespace vek::pack
