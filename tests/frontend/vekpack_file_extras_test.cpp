// vekpack a --stream and --acl-from: a file's alternate streams and its
// security descriptor stored as sub-blocks after its data, read back here
// the way the extractor reads them, listed by vekpack l, and skipped by an
// extraction on Linux, which keeps neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "archive/archive_reader.h"
#include "archive/comments.h"
#include "common/text.h"
#include "crypt/crc32.h"
#include "extract/extract_settings.h"
#include "program_runner.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;

// One sub-block as the extractor sees it: the file it follows, its name,
// the stream name carried in its header and its unpacked data.
struct SeenSubBlock {
  std::string file;
  std::string name;
  std::string streamName;  // ASCII stream names only, as the tests use
  std::string data;
  bool operator==(const SeenSubBlock& other) const {
    return file == other.file && name == other.name && streamName == other.streamName && data == other.data;
  }
};

std::ostream& operator<<(std::ostream& out, const SeenSubBlock& block) {
  return out << block.file << " " << block.name << " \"" << block.streamName << "\" " << block.data.size() << " bytes";
}

// Opens the archive with the header password, then walks the block headers until one fails to read
// or the end block comes, remembering the name of the last file block so each sub-block is paired
// with the file it follows. If the open or the check fails, the list comes back empty and the
// comparison against the expected blocks fails.
std::vector<SeenSubBlock> subBlocksOf(const std::string& archivePath, const std::string& password) {
  vek::crc32BuildTable();
  vek::ExtractSettings settings;
  vek::initExtractSettings(&settings);
  vek::copyText(settings.headerPassword, password.c_str(), sizeof settings.headerPassword);
  std::vector<SeenSubBlock> seen;
  {
    vek::ArchiveReader archive(&settings);
    if (!archive.openOrReport(archivePath.c_str(), nullptr) || !archive.checkArchive(true)) return seen;
    std::string lastFile;
    while (archive.readBlockHeader() > 0 && archive.blockType != vek::blockEnd) {
      if (archive.blockType == vek::blockFile) lastFile = archive.fileHeader.name;
      // Comment sub-blocks are left out, so the list holds only what --stream and --acl-from
      // added.
      if (archive.blockType == vek::blockSub && std::string(archive.subHeader.name) != "CMT") {
        SeenSubBlock block{lastFile, archive.subHeader.name, "", ""};
        const vek::ByteArray& stored = archive.subHeader.data;
        // Keeps bytes 0, 2, 4… of the stored name, two bytes per character: ":first" stored in 12
        // bytes gives 6 characters. An odd last byte is dropped by the i + 1 bound.
        for (size_t i = 0; i + 1 < stored.size(); i += 2) block.streamName += static_cast<char>(stored[i]);
        vek::ByteArray data;
        // A sub-block whose data cannot be read is still recorded, with empty data.
        if (vek::readSubBlockData(&archive, &data, nullptr)) block.data.assign(data.data(), data.data() + data.size());
        seen.push_back(block);
      }
      // Skips the block's data so the next header is read from its start.
      archive.seekToNextBlock();
    }
  }
  vek::wipeExtractSettings(&settings);
  return seen;
}

class FileExtrasRun : public ::testing::Test {
 protected:
  void SetUp() override {
    write("src/docs/readme.txt", "read me\n");
    write("src/locked.txt", "locked\n");
    std::string stream;
    // 200 lines of 14, 15 or 16 bytes (one, two or three digits) make 10·14 + 90·15 + 100·16 =
    // 3090 bytes, a size the listing check below looks for.
    for (int i = 0; i < 200; i++) stream += "stream line " + std::to_string(i) + "\n";
    write("first.bin", stream);
    write("second.bin", "short second stream");
    write("descriptor.bin",
          std::string("\x01\x00\x04\x80\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20));
  }
  std::string at(const std::string& relative) const { return scratch.path(relative); }
  void write(const std::string& relative, const std::string& content) {
    // Parent folders are made first so nested paths such as src/docs/readme.txt can be written.
    fs::create_directories(fs::path(at(relative)).parent_path());
    writeWholeFile(at(relative), content);
  }
  std::string read(const std::string& relative) const { return readWholeFile(at(relative)); }
  ProgramResult vekpack(const std::vector<std::string>& arguments) {
    // Runs in the scratch root so every relative path in the arguments resolves there.
    return runProgram(vekpackProgram, arguments, scratch.root().string());
  }

  ScratchFolder scratch;
};

class FileExtrasOptions : public FileExtrasRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(FileExtrasOptions, FollowTheirFileAsTheExtractorReadsThem) {
  const std::string option = GetParam();
  // rfind at position 0 is a prefix test: "-hpsecret" gives "secret", "-m0" and "-m3" give an
  // empty password.
  const std::string password = option.rfind("-hp", 0) == 0 ? option.substr(3) : "";
  ProgramResult made =
      vekpack({"a", option, "pack.vek", "src", "--stream", "src/docs/readme.txt:first=first.bin", "--acl-from",
               "src\\locked.txt=descriptor.bin", "--stream", "src/docs/readme.txt:second=second.bin"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;

  const std::vector<SeenSubBlock> expected = {
      {"src\\docs\\readme.txt", "STM", ":first", read("first.bin")},
      {"src\\docs\\readme.txt", "STM", ":second", read("second.bin")},
      {"src\\locked.txt", "ACL", "", read("descriptor.bin")},
  };
  EXPECT_EQ(subBlocksOf(at("pack.vek"), password), expected);

  std::vector<std::string> listing = {"l", "pack.vek"};
  // The password option goes between the command and the archive name.
  if (!password.empty()) listing.insert(listing.begin() + 1, "-p" + password);
  ProgramResult listed = vekpack(listing);
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  const std::string& text = listed.output;
  // The listing shows names with the system's separator.
  const size_t readme = text.find("src/docs/readme.txt\n");
  const size_t first = text.find("+ stream :first\n");
  const size_t second = text.find("+ stream :second\n");
  const size_t locked = text.find("src/locked.txt\n");
  const size_t descriptor = text.find("+ security descriptor\n");
  ASSERT_NE(descriptor, std::string::npos) << text;
  // Only the descriptor is asserted found. A missing earlier line yields npos, the largest size_t,
  // which breaks the ordering and fails this check too.
  EXPECT_TRUE(readme < first && first < second && second < locked && locked < descriptor) << text;
  // For first.bin this looks for "3090" anywhere in the listing.
  EXPECT_NE(text.find(std::to_string(read("first.bin").size())), std::string::npos) << text;
  // 15 bytes is "read me\n" (8) plus "locked\n" (7): stream and descriptor data are not counted.
  // The two folders are src and src/docs.
  EXPECT_NE(text.find("2 files, 2 folders, 15 bytes"), std::string::npos) << text;

  // Linux keeps no streams and no descriptors: the files arrive as they are.
  std::vector<std::string> extraction = {"x", "pack.vek", "out"};
  if (!password.empty()) extraction.insert(extraction.begin() + 1, "-p" + password);
  ProgramResult extracted = vekpack(extraction);
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(read("out/src/docs/readme.txt"), "read me\n");
  EXPECT_EQ(read("out/src/locked.txt"), "locked\n");
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(at("out"))) {
    names.insert(entry.path().lexically_relative(at("out")).generic_string());
  }
  // Set equality means the extraction wrote no file for any stream or descriptor.
  EXPECT_EQ(names, (std::set<std::string>{"src", "src/docs", "src/docs/readme.txt", "src/locked.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Packing, FileExtrasOptions, ::testing::Values("-m0", "-m3", "-hpsecret"));

struct RefusedCase {
  const char* label;
  std::vector<std::string> options;
  // The expected exit code, and below it a text the error output must contain.
  int exitCode;
  const char* message;
};

class FileExtrasRefused : public FileExtrasRun, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FileExtrasRefused, WritesNoArchive) {
  std::vector<std::string> arguments = {"a", "pack.vek", "src"};
  // The refused options come after the archive and the source folder.
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  ProgramResult made = vekpack(arguments);
  EXPECT_EQ(made.exitCode, GetParam().exitCode);
  EXPECT_NE(made.errors.find(GetParam().message), std::string::npos) << made.errors;
  // A refused run leaves no archive behind, not even an empty one.
  EXPECT_FALSE(fs::exists(at("pack.vek")));
}

// Option errors end with exit code 2. A data file that cannot be read ends with 6. Each label
// becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    Options, FileExtrasRefused,
    ::testing::Values(
        RefusedCase{"FileNotAdded", {"--stream", "src/missing.txt:s=first.bin"}, 2, "no file \"src/missing.txt\""},
        RefusedCase{"FolderNotFile", {"--acl-from", "src/docs=descriptor.bin"}, 2, "no file \"src/docs\""},
        RefusedCase{"EmptyStreamName", {"--stream", "src/locked.txt:=first.bin"}, 2, "stream name \"\""},
        RefusedCase{"NoStreamName", {"--stream", "src/locked.txt=first.bin"}, 2, "FILE:NAME=DATAFILE"},
        RefusedCase{"NoDataFile", {"--acl-from", "src/locked.txt"}, 2, "FILE=DESCRIPTORFILE"},
        RefusedCase{"MissingDataFile", {"--stream", "src/locked.txt:s=absent.bin"}, 6, "absent.bin"},
        RefusedCase{"DataOnlyEncryption", {"-psecret", "--stream", "src/locked.txt:s=first.bin"}, 2, "use -hp"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

}  // namespace
