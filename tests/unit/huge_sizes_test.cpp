// Declared sizes far beyond the data that follows: a file header claiming
// 2^63 bytes, a comment claiming 4 GB. A reader that trusts such a size
// reserves disk space or memory for it before the first byte arrives. Each
// case runs in a child process whose address space and file size are
// capped well below the claim, so trusting the size ends in the memory
// error or a killed child instead of a pass.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "archive/comments.h"
#include "extract/extractor.h"
#include "extraction_fixture.h"
#include "lz_stream_writer.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "platform/platform.h"
#include "startup/error_state.h"

namespace {

namespace fs = std::filesystem;
using vek::pack::Bytes;
using vek::pack::EntryFields;

constexpr rlim_t memoryCap = rlim_t{1} << 30;  // far below any claim here, far above a real run
constexpr rlim_t fileCap = rlim_t{1} << 26;

void capResources() {
  rlimit memory = {memoryCap, memoryCap};
  setrlimit(RLIMIT_AS, &memory);
  rlimit file = {fileCap, fileCap};
  setrlimit(RLIMIT_FSIZE, &file);
}

// ASan reserves terabytes of address space for its shadow memory, so a
// sanitized child cannot even start under the cap; these cases run only in
// the normal builds.
#ifdef VEK_SANITIZED
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the address-space cap cannot hold AddressSanitizer's shadow memory"
#else
#define SKIP_UNDER_SANITIZER() static_cast<void>(0)
#endif

const std::string content = "the few bytes that really follow the header";

Bytes contentBytes() { return Bytes(content.begin(), content.end()); }

// The content packed as literals under uniform tables.
Bytes packedContent() {
  vektest::LzStreamWriter writer;
  writer.uniformTables();
  for (char byte : content) writer.literal(static_cast<uint8_t>(byte));
  writer.endOfFile();
  return writer.finish();
}

struct HugeFileCase {
  const char* name;
  uint64_t declaredSize;
  bool packed;
  bool extracted;  // the data that is there passes its CRC; else the CRC check fails
};

void PrintTo(const HugeFileCase& c, std::ostream* out) { *out << c.name; }

class HugeFileSize : public vektest::ExtractionTest, public ::testing::WithParamInterface<HugeFileCase> {};

// Nothing is reserved for the claim: the file holds the bytes that are really
// there when they pass the CRC check, is deleted when they do not, and the
// file after it is extracted as usual.
TEST_P(HugeFileSize, ReservesNothingForTheClaim) {
  SKIP_UNDER_SANITIZER();
  const HugeFileCase& c = GetParam();
  EntryFields huge = vek::pack::storedFileFields("huge.bin", contentBytes());
  huge.unpSize = c.declaredSize;
  huge.largeSizes = true;
  if (c.packed) {
    huge.method = 0x33;
    huge.data = packedContent();
  }
  vek::pack::ArchiveWriter writer;
  writer.begin({});
  writer.addEntry(huge);
  writer.addEntry(vek::pack::storedFileFields("next.txt", Bytes{'o', 'k'}));
  writer.end();
  const std::string archive = scratch.path("huge.vek");
  ASSERT_TRUE(writer.saveTo(archive));
  const std::vector<std::string> expectedLines =
      c.extracted ? std::vector<std::string>{} : std::vector<std::string>{"CRC failed in huge.bin"};

  EXPECT_EXIT(
      {
        capResources();
        vek::extractArchive(archive.c_str());
        bool asExpected = (c.extracted ? vektest::readWholeFile("huge.bin") == content : !fs::exists("huge.bin")) &&
                          vektest::readWholeFile("next.txt") == "ok" && prompts.errorLines() == expectedLines;
        _exit(asExpected ? vek::storedErrorCode() : 100);
      },
      ::testing::ExitedWithCode(c.extracted ? vek::codeSuccess : vek::codeCrc), "");
}

// A size with the top bit set reads as negative: the decoder then has no
// room for a single byte, while a stored copy runs to the end of its data.
const HugeFileCase hugeFileCases[] = {
    {"StoredTwoToThe63", uint64_t{1} << 63, false, true},
    {"StoredLargestPositive", (uint64_t{1} << 63) - 1, false, true},
    {"StoredAllOnes", ~uint64_t{0}, false, true},
    {"PackedTwoToThe63", uint64_t{1} << 63, true, false},
    {"PackedLargestPositive", (uint64_t{1} << 63) - 1, true, true},
};

INSTANTIATE_TEST_SUITE_P(Claims, HugeFileSize, ::testing::ValuesIn(hugeFileCases),
                         [](const ::testing::TestParamInfo<HugeFileCase>& info) { return std::string(info.param.name); });

class HugeCommentSize : public vektest::ExtractionTest, public ::testing::WithParamInterface<bool> {};

// A comment claiming 4 GB is a damaged comment: none is read, code 3, as
// for a wrong CRC.
TEST_P(HugeCommentSize, GivesNoCommentWithoutAllocatingIt) {
  SKIP_UNDER_SANITIZER();
  const bool packed = GetParam();
  EntryFields comment = vek::pack::storedSubBlockFields("CMT", contentBytes());
  comment.unpSize = 0xFFFFFFF0u;
  if (packed) {
    comment.method = 0x33;
    comment.data = packedContent();
  }
  vek::pack::ArchiveWriter writer;
  writer.begin({});
  writer.addEntry(comment);
  writer.addEntry(vek::pack::storedFileFields("file.txt", Bytes{'x'}));
  writer.end();
  const std::string archive = scratch.path("comment.vek");
  ASSERT_TRUE(writer.saveTo(archive));

  EXPECT_EXIT(
      {
        capResources();
        char* text = nullptr;
        int32_t length = 0;
        bool found = vek::readArchiveComment(archive.c_str(), &text, &length);
        _exit(found ? 100 : vek::storedErrorCode());
      },
      ::testing::ExitedWithCode(vek::codeCrc), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, HugeCommentSize, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Packed" : "Stored");
                         });

}  // namespace
