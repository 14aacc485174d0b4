// The extraction driver end to end: archives made by the packer's writer are
// extracted with extractArchive into a scratch destination made the current
// folder, and the tests look at what a user sees: files, folders, their
// times and attributes on disk, the message lines, and the exit code.
//
// Sections: plain extraction; damaged data and headers; hostile names;
// files passed over; folders in the way; authenticity marks; passwords;
// exit codes of the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "expected_file_time.h"
#include "extract/extractor.h"
#include "extract/file_system.h"
#include "extraction_fixture.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "startup/error_state.h"
#include "startup/run_state.h"

namespace {

namespace fs = std::filesystem;
using vek::pack::Block;
using vek::pack::Bytes;
using vek::pack::EntryFields;
using vektest::ExtractionTest;
using vektest::readWholeFile;
using vektest::writeWholeFile;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The MS-DOS date and time word pair: date in the high half (years from 1980,
// month, day), time in the low half (hour, minute, seconds halved).
uint32_t dosTime(int year, int month, int day, int hour, int minute, int second) {
  // The date word is built here. For dosTime(2011, 5, 17, ...) it is (31 << 9) | (5 << 5) | 17 =
  // 15872 | 160 | 17 = 16049, which is 0x3EB1.
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  // The seconds are stored in two-second steps, so an odd second loses one. For 14:02:08 the word
  // is (14 << 11) | (2 << 5) | 4 = 28672 | 64 | 4 = 28740, which is 0x7044.
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  // The date goes in the upper 16 bits, so the example gives 0x3EB17044.
  return date << 16 | time;
}

// The fields come out of storedFileFields for these bytes. Tests then overwrite single fields
// (flags, CRC, method, data) to build damaged or special entries.
EntryFields storedFile(const std::string& name, const std::string& content) {
  return vek::pack::storedFileFields(name, bytesOf(content));
}

class ExtractorTest : public ExtractionTest {
 protected:
  // Writes an archive of these blocks (behind the signature and main block,
  // followed by an end block) to "test.vek" beside the destination folder.
  std::string writeArchive(const std::vector<Block>& blocks, vek::pack::MainBlockFields main = {}) {
    // The writer's calls run in archive order: begin with the main block, then one add per block,
    // then end with the end block. The saved file is only complete after end.
    vek::pack::ArchiveWriter writer;
    writer.begin(main);
    for (const Block& block : blocks) writer.add(block);
    writer.end();
    std::string path = scratch.path("test.vek");
    // EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's fatal assertions cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(writer.saveTo(path));
    return path;
  }
  // This overload wraps each EntryFields in its own entry block, in the given order, and hands
  // them to the block overload.
  std::string writeArchive(const std::vector<EntryFields>& entries, vek::pack::MainBlockFields main = {}) {
    std::vector<Block> blocks;
    for (const EntryFields& entry : entries) blocks.push_back(vek::pack::entryBlock(entry));
    return writeArchive(blocks, main);
  }
  // extractArchive's own outcome is not used. The result is the code the run stored, so a test
  // sees the same value the program would exit with.
  int extract(const std::string& archivePath) {
    vek::extractArchive(archivePath.c_str());
    return vek::storedErrorCode();
  }
  // Every regular file below the destination, relative and with '/'.
  std::set<std::string> filesOnDisk() const {
    std::set<std::string> names;
    // Folders are left out, so an empty folder never shows up here. Tests check folders with
    // fs::is_directory instead.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.root() / "dest")) {
      // lexically_relative plus generic_string give names such as "a/b/c/deep.bin", whatever the
      // host's separator.
      if (!entry.is_directory()) names.insert(entry.path().lexically_relative(scratch.root() / "dest").generic_string());
    }
    return names;
  }
  // What the scratch folder holds beside the destination: only the archive.
  std::set<std::string> besideDestination() const {
    std::set<std::string> names;
    // This lists one level only. Any extra name beside "dest" and "test.vek" means something was
    // written outside the destination.
    for (const auto& entry : fs::directory_iterator(scratch.root())) names.insert(entry.path().filename().string());
    return names;
  }
};

// Only the main block is marked solid here. Entries that continue the stream must also carry
// fileSolid, as the tests set it themselves.
vek::pack::MainBlockFields solidMain() {
  vek::pack::MainBlockFields main;
  main.flags = vek::mainSolid;
  return main;
}

// ---- Plain extraction

TEST_F(ExtractorTest, StoredFilesAndFoldersArriveWithTimesAndAttributes) {
  const uint32_t fileTime = dosTime(2011, 5, 17, 14, 2, 8);
  const uint32_t folderTime = dosTime(2003, 11, 2, 9, 45, 30);
  // The stored name uses a backslash, and the file must land in a "docs" subfolder, with '/' on
  // disk.
  EntryFields readme = storedFile("docs\\readme.txt", "read me first\n");
  readme.dosTime = fileTime;
  EntryFields locked = storedFile("locked.txt", "do not touch");
  locked.attributes = 0x21;  // archive and read-only
  // The explicit length of 4 keeps the leading NUL byte, which a plain C string would end at.
  EntryFields deep = storedFile("a\\b\\c\\deep.bin", std::string("\0\1\2\3", 4));
  // The "docs" folder comes before its file. "empty\\inner" is a folder entry with its own time
  // and no file below it.
  std::string archive = writeArchive({vek::pack::directoryFields("docs"), readme, locked, deep,
                                      vek::pack::directoryFields("empty\\inner", folderTime),
                                      storedFile("zero.txt", "")});

  EXPECT_EQ(extract(archive), vek::codeSuccess);
  // Folders are absent from this set because filesOnDisk lists files only. The empty folder is
  // checked separately below.
  EXPECT_EQ(filesOnDisk(),
            (std::set<std::string>{"docs/readme.txt", "locked.txt", "a/b/c/deep.bin", "zero.txt"}));
  EXPECT_EQ(readWholeFile("docs/readme.txt"), "read me first\n");
  EXPECT_EQ(readWholeFile("a/b/c/deep.bin"), std::string("\0\1\2\3", 4));
  EXPECT_EQ(readWholeFile("zero.txt"), "");
  EXPECT_TRUE(fs::is_directory("empty/inner"));

  vek::FoundFile found;
  // queryFile reports the time as stored on disk, and expectedFileTime gives the value the DOS
  // time should turn into.
  ASSERT_TRUE(vek::queryFile("docs/readme.txt", nullptr, &found));
  EXPECT_EQ(found.modified, vektest::expectedFileTime(2011, 5, 17, 14, 2, 8));
  ASSERT_TRUE(vek::queryFile("empty/inner", nullptr, &found));
  EXPECT_EQ(found.modified, vektest::expectedFileTime(2003, 11, 2, 9, 45, 30));
  // The 0x21 attributes must take the owner's write permission away. The plain file keeps it.
  EXPECT_EQ(fs::status("locked.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(fs::status("docs/readme.txt").permissions() & fs::perms::owner_write, fs::perms::none);

  // The lines name the files as they are on disk, with the system's separator.
  EXPECT_EQ(prompts.plainLines(),
            (std::vector<std::string>{"Extracting docs", "Extracting docs/readme.txt", "Extracting locked.txt",
                                      "Extracting a/b/c/deep.bin", "Extracting empty/inner",
                                      "Extracting zero.txt"}));
  EXPECT_TRUE(prompts.errorLines().empty());
  // The write permission is put back before the fixture tidies the scratch folder.
  vek::clearAttributes("locked.txt", nullptr);
}

TEST_F(ExtractorTest, SolidArchiveOfStoredFilesIsExtracted) {
  EntryFields second = storedFile("two.txt", "second");
  // The second entry continues the solid stream that the first one started.
  second.flags = vek::fileSolid;
  std::string archive = writeArchive({storedFile("one.txt", "first"), second}, solidMain());
  EXPECT_EQ(extract(archive), vek::codeSuccess);
  EXPECT_EQ(readWholeFile("one.txt"), "first");
  EXPECT_EQ(readWholeFile("two.txt"), "second");
}

// The Unicode form of a name wins over the narrow one, and is made safe too.
TEST_F(ExtractorTest, UnicodeNamesNameTheOutput) {
  // The narrow name holds a '?', but the wide name decides the output, so no '?' reaches the disk.
  EntryFields accented = storedFile("caf?.txt", "coffee");
  accented.wideName = u"caf\u00e9.txt";
  EntryFields climbing = storedFile("plain.txt", "up");
  // Only the wide name climbs. Its ".." parts are dropped, and the file lands as "climb.txt"
  // inside the destination, not as "plain.txt".
  climbing.wideName = u"..\\..\\climb.txt";
  std::string archive = writeArchive({accented, climbing});
  EXPECT_EQ(extract(archive), vek::codeSuccess);
  EXPECT_EQ(filesOnDisk(), (std::set<std::string>{"caf\u00e9.txt", "climb.txt"}));
  EXPECT_EQ(readWholeFile("caf\u00e9.txt"), "coffee");
  EXPECT_EQ(prompts.plainLines(),
            (std::vector<std::string>{"Extracting caf\u00e9.txt", "Extracting climb.txt"}));
  EXPECT_EQ(besideDestination(), (std::set<std::string>{"dest", "test.vek"}));
}

// ---- Damaged data and headers

TEST_F(ExtractorTest, CrcMismatchDeletesTheOutput) {
  EntryFields bad = storedFile("bad.txt", "these bytes are not what the CRC says");
  // Flipping the lowest bit makes the stored CRC disagree with the content. The file is written,
  // then deleted, and "good.txt" after it is still extracted.
  bad.fileCrc ^= 1;
  std::string archive = writeArchive({bad, storedFile("good.txt", "fine")});
  EXPECT_EQ(extract(archive), vek::codeCrc);
  EXPECT_EQ(filesOnDisk(), std::set<std::string>{"good.txt"});
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{"CRC failed in bad.txt"});
}

// A stream the decoder cannot finish ends the file early; the CRC check reports it.
TEST_F(ExtractorTest, CorruptPackedDataFailsTheCrcCheck) {
  EntryFields packed = storedFile("packed.bin", "the real content");
  // The method is no longer the stored one, so the bytes go through the decoder.
  packed.method = 0x33;
  // These bytes are not a stream the decoder can finish. The output comes out short and fails the
  // CRC of the real content.
  packed.data = bytesOf("\xff\x13\x77 not a packed stream");
  std::string archive = writeArchive({packed, storedFile("next.txt", "next")});
  EXPECT_EQ(extract(archive), vek::codeCrc);
  EXPECT_EQ(filesOnDisk(), std::set<std::string>{"next.txt"});
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{"CRC failed in packed.bin"});
}

TEST_F(ExtractorTest, UnknownMethodIsReportedAndPassedOver) {
  EntryFields old = storedFile("old.bin", "old method");
  // With this version and method pair the run reports an unknown method. The code is a warning,
  // not a CRC failure, and no output is created.
  old.unpVer = 20;
  old.method = 0x33;
  std::string archive = writeArchive({old, storedFile("next.txt", "next")});
  EXPECT_EQ(extract(archive), vek::codeWarning);
  EXPECT_EQ(filesOnDisk(), std::set<std::string>{"next.txt"});
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{"Unknown method in old.bin"});
}

TEST_F(ExtractorTest, DamagedFileHeaderIsReportedAndStillExtracted) {
  Block damaged = vek::pack::entryBlock(storedFile("damaged.txt", "still here"));
  // corruptCrc spoils the header's own checksum. The entry's data is untouched, so the file still
  // comes out whole.
  vek::pack::corruptCrc(damaged);
  std::string archive = writeArchive(std::vector<Block>{damaged});
  EXPECT_EQ(extract(archive), vek::codeWarning);
  EXPECT_EQ(readWholeFile("damaged.txt"), "still here");
  // The opening check's look-ahead meets the header first and reports it too.
  for (const std::string& line : prompts.errorLines()) EXPECT_EQ(line, "The file \"damaged.txt\" header is corrupt");
  EXPECT_FALSE(prompts.errorLines().empty());
}

// ---- Hostile names: whatever the archive says, nothing lands outside the destination.

struct HostileCase {
  // The label gives the gtest case its name.
  const char* label;
  // '@' in the stored name stands for the scratch folder's absolute path.
  std::string storedName;
  std::string landsAt;  // below the destination; empty: nothing is created
};
// With PrintTo, gtest prints the label in failure messages rather than the struct's raw bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.label; }

class ExtractorHostileNameTest : public ExtractorTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(ExtractorHostileNameTest, StaysInsideTheDestination) {
  const HostileCase& c = GetParam();
  // "@" stands for the scratch folder, so absolute names aim right beside the destination.
  std::string name = c.storedName;
  std::string root = scratch.root().string();
  // The name becomes absolute, aimed at the scratch folder right beside "dest".
  if (size_t at = name.find('@'); at != std::string::npos) name.replace(at, 1, root);
  std::string landsAt = c.landsAt;
  // In the expected place the leading '/' is dropped, since an absolute name is rebuilt below the
  // destination. With a root of "/tmp/s", "@/escaped.txt" becomes "tmp/s/escaped.txt".
  if (size_t at = landsAt.find('@'); at != std::string::npos) landsAt.replace(at, 1, root.substr(1));

  // "marker.txt" comes after the hostile entry and shows that the run went on past it.
  std::string archive = writeArchive({storedFile(name, "payload"), storedFile("marker.txt", "marker")});
  // Only where things land is checked here; the exit code is not.
  extract(archive);

  std::set<std::string> expected{"marker.txt"};
  if (!landsAt.empty()) expected.insert(landsAt);
  EXPECT_EQ(filesOnDisk(), expected);
  if (!landsAt.empty()) {
    EXPECT_EQ(readWholeFile(landsAt), "payload");
  }
  EXPECT_EQ(besideDestination(), (std::set<std::string>{"dest", "test.vek"}));
  EXPECT_FALSE(fs::exists("/etc/vek-hostile-name"));
  std::error_code ignored;
  // Removing the system path keeps a stray file from a failed run out of the next one.
  fs::remove("/etc/vek-hostile-name", ignored);
}

// Parent steps, drive letters, "C:" prefixes, UNC server and share parts, device prefixes and
// leading slashes are stripped, and whatever is left lands below the destination. Names made only
// of ".." leave nothing and create no file.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtractorHostileNameTest,
    ::testing::Values(HostileCase{"ParentChain", "..\\..\\x1", "x1"},
                      HostileCase{"ParentAfterFolder", "dir\\..\\..\\x2", "x2"},
                      HostileCase{"SlashParents", "../../x3", "x3"},
                      HostileCase{"MixedSeparators", "..\\/..\\/x4", "x4"},
                      HostileCase{"DrivePath", "D:\\dir\\x5", "dir/x5"},
                      HostileCase{"DriveRelativeParent", "C:..\\x6", "x6"},
                      HostileCase{"UncPath", "\\\\server\\share\\dir\\x7", "dir/x7"},
                      HostileCase{"DevicePrefix", "\\\\?\\C:\\x8", "x8"},
                      HostileCase{"AbsoluteSystemPath", "/etc/vek-hostile-name", "etc/vek-hostile-name"},
                      HostileCase{"AbsoluteBesideDestination", "@/escaped.txt", "@/escaped.txt"},
                      HostileCase{"OnlyParents", "a\\..\\..", ""},
                      HostileCase{"BareParent", "..", ""}),
    [](const ::testing::TestParamInfo<HostileCase>& caseInfo) { return std::string(caseInfo.param.label); });

// ---- Files passed over

struct PassedOverCase {
  const char* label;
  EntryFields entry;
  bool solid;
  // The lines are compared whole, in order, so a passed-over entry must add either the expected
  // "Skipping" line or none at all.
  std::vector<std::string> lines;  // the plain lines of the whole run
};
void PrintTo(const PassedOverCase& c, std::ostream* out) { *out << c.label; }

EntryFields withFlags(EntryFields fields, uint16_t flags) {
  // The new bits are ORed in, so flags already set by the builder stay.
  fields.flags = static_cast<uint16_t>(fields.flags | flags);
  return fields;
}

EntryFields volumeLabel() {
  // This is an empty entry marked by its attribute value alone. The VolumeLabel case expects it to
  // produce neither a file nor a line.
  EntryFields label = storedFile("DISK1", "");
  label.attributes = 0x08;
  return label;
}

class ExtractorPassedOverTest : public ExtractorTest, public ::testing::WithParamInterface<PassedOverCase> {};

// The file is not extracted, and the one after it still is: in a solid
// archive the passed-over data has gone through the stream without output.
TEST_P(ExtractorPassedOverTest, NextFileIsStillExtracted) {
  const PassedOverCase& c = GetParam();
  EntryFields next = storedFile("next.txt", "next content");
  // In the solid runs "next.txt" continues the stream, so its content is only right if the
  // passed-over data was decoded first.
  if (c.solid) next.flags = vek::fileSolid;
  std::string archive = writeArchive({c.entry, next}, c.solid ? solidMain() : vek::pack::MainBlockFields{});
  // Passing over an entry is not an error: the code stays success and no error line appears.
  EXPECT_EQ(extract(archive), vek::codeSuccess);
  EXPECT_EQ(filesOnDisk(), std::set<std::string>{"next.txt"});
  EXPECT_EQ(readWholeFile("next.txt"), "next content");
  EXPECT_EQ(prompts.plainLines(), c.lines);
  EXPECT_TRUE(prompts.errorLines().empty());
}

// In a solid archive the passed-over entry shows "Skipping" because its data still runs through
// the decoder. In a plain archive it is silent. The continued-from-previous-volume entry is
// announced as "Extracting" but leaves no file.
INSTANTIATE_TEST_SUITE_P(
    Entries, ExtractorPassedOverTest,
    ::testing::Values(
        PassedOverCase{"ReservedPrefix", storedFile("__vek_setup.dat", "hidden"), false, {"Extracting next.txt"}},
        PassedOverCase{"ReservedPrefixInFolderAnyCase", storedFile("sub\\__VEK_Data.bin", "hidden"), false,
                       {"Extracting next.txt"}},
        PassedOverCase{"ReservedPrefixSolid", storedFile("__vek_setup.dat", "hidden"), true,
                       {"Skipping __vek_setup.dat", "Extracting next.txt"}},
        PassedOverCase{"OlderVersion", withFlags(storedFile("older.txt", "v1"), vek::fileOldVersion), false,
                       {"Extracting next.txt"}},
        PassedOverCase{"OlderVersionSolid", withFlags(storedFile("older.txt", "v1"), vek::fileOldVersion), true,
                       {"Skipping older.txt", "Extracting next.txt"}},
        PassedOverCase{"ContinuedFromPreviousVolume",
                       withFlags(storedFile("first.bin", "tail of a file"), vek::fileSplitBefore), false,
                       {"Extracting first.bin", "Extracting next.txt"}},
        PassedOverCase{"VolumeLabel", volumeLabel(), false, {"Extracting next.txt"}}),
    [](const ::testing::TestParamInfo<PassedOverCase>& caseInfo) { return std::string(caseInfo.param.label); });

// ---- Folders in the way

struct FolderInTheWayCase {
  const char* label;
  char answer;
  bool folderCreated;
  int exitCode;
  // These are the error lines expected for the whole run.
  std::vector<std::string> errors;
};
void PrintTo(const FolderInTheWayCase& c, std::ostream* out) { *out << c.label; }

class ExtractorFolderInTheWayTest : public ExtractorTest,
                                    public ::testing::WithParamInterface<FolderInTheWayCase> {};

TEST_P(ExtractorFolderInTheWayTest, ReplaceQuestionDecides) {
  const FolderInTheWayCase& c = GetParam();
  // A regular file already holds the name the folder entry wants.
  writeWholeFile("taken", "a file of the folder's name");
  // One queued answer serves the single replace question. The empty second part is the answer's
  // text.
  prompts.replaceAnswers.push_back({c.answer, ""});
  std::string archive = writeArchive({vek::pack::directoryFields("taken"), storedFile("after.txt", "after")});
  EXPECT_EQ(extract(archive), c.exitCode);
  // The question is asked exactly once, naming the folder, and not again for "after.txt".
  EXPECT_EQ(prompts.replaceQuestions, std::vector<std::string>{"taken"});
  EXPECT_EQ(fs::is_directory("taken"), c.folderCreated);
  if (!c.folderCreated) {
    EXPECT_EQ(readWholeFile("taken"), "a file of the folder's name");
  }
  EXPECT_EQ(readWholeFile("after.txt"), "after");
  EXPECT_EQ(prompts.errorLines(), c.errors);
}

// "Yes" swaps the file for the folder with success. "No" keeps the file, reports that the folder
// could not be created, and gives codeCreate. In both cases "after.txt" is extracted.
INSTANTIATE_TEST_SUITE_P(Answers, ExtractorFolderInTheWayTest,
                         ::testing::Values(FolderInTheWayCase{"Yes", 'Y', true, vek::codeSuccess, {}},
                                           FolderInTheWayCase{"No", 'N', false, vek::codeCreate,
                                                              {"Cannot create folder taken"}}),
                         [](const ::testing::TestParamInfo<FolderInTheWayCase>& caseInfo) {
                           return std::string(caseInfo.param.label);
                         });

TEST_F(ExtractorTest, ExistingFileAnsweredNoIsKept) {
  writeWholeFile("keep.txt", "mine");
  // The queued "No" answers the replace question for "keep.txt". Declining is not an error, so the
  // code stays success.
  prompts.replaceAnswers.push_back({'N', ""});
  std::string archive = writeArchive({storedFile("keep.txt", "theirs"), storedFile("new.txt", "new")});
  EXPECT_EQ(extract(archive), vek::codeSuccess);
  EXPECT_EQ(readWholeFile("keep.txt"), "mine");
  EXPECT_EQ(readWholeFile("new.txt"), "new");
  EXPECT_TRUE(prompts.errorLines().empty());
}

// When the output cannot be created under a name Windows could not hold
// either, the name is repaired and tried once more. A folder of that name
// makes the first attempts fail here.
TEST_F(ExtractorTest, NameThatCannotBeCreatedIsRepairedOnce) {
  // A folder of the same name makes creating the file fail, even after the "Y" answer to the
  // replace question.
  fs::create_directory("what?.txt");
  prompts.replaceAnswers.push_back({'Y', ""});
  std::string archive = writeArchive({storedFile("what?.txt", "answer")});
  // The run still ends with codeCreate although the repaired name worked. The error line names the
  // original "what?.txt", and the '?' became '_'.
  EXPECT_EQ(extract(archive), vek::codeCreate);
  EXPECT_EQ(filesOnDisk(), std::set<std::string>{"what_.txt"});
  EXPECT_EQ(readWholeFile("what_.txt"), "answer");
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{"Cannot create what?.txt"});
}

// ---- Authenticity marks: no file after one is extracted.

struct MarkCase {
  const char* label;
  Block mark;
};
void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.label; }

class ExtractorAuthenticityTest : public ExtractorTest, public ::testing::WithParamInterface<MarkCase> {};

// The mark sits between two files. The code stays success, yet nothing after the mark is
// extracted.
TEST_P(ExtractorAuthenticityTest, StopsLaterFiles) {
  std::string archive = writeArchive(std::vector<Block>{vek::pack::entryBlock(storedFile("before.txt", "before")),
                                                        GetParam().mark,
                                                        vek::pack::entryBlock(storedFile("after.txt", "after"))});
  EXPECT_EQ(extract(archive), vek::codeSuccess);
  EXPECT_EQ(filesOnDisk(), std::set<std::string>{"before.txt"});
}

Block subBlockNamed(const std::string& name) {
  // A sub-block entry carrying only a name, with its attributes set to zero.
  EntryFields fields;
  fields.type = vek::blockSub;
  fields.name = name;
  fields.attributes = 0;
  return vek::pack::entryBlock(fields);
}

Block rawBlockOfType(uint8_t type) {
  // A block of only a type, with the raw builder's defaults for everything else.
  vek::pack::RawBlockFields fields;
  fields.type = type;
  return vek::pack::rawBlock(fields);
}

INSTANTIATE_TEST_SUITE_P(Marks, ExtractorAuthenticityTest,
                         ::testing::Values(MarkCase{"AvSubBlock", subBlockNamed("AV")},
                                           MarkCase{"OldAuthenticityBlock", rawBlockOfType(vek::blockOldAuthenticity)},
                                           MarkCase{"SignatureBlock", rawBlockOfType(vek::blockSignature)}),
                         [](const ::testing::TestParamInfo<MarkCase>& caseInfo) {
                           return std::string(caseInfo.param.label);
                         });

// Service sub-blocks of other names are stepped over.
TEST_F(ExtractorTest, OtherSubBlocksDoNotStopExtraction) {
  // Sub-blocks named "ACL" and "RR" sit in the same place as the marks above, but "after.txt"
  // still comes out.
  std::string archive = writeArchive(std::vector<Block>{vek::pack::entryBlock(storedFile("before.txt", "before")),
                                                        subBlockNamed("ACL"), subBlockNamed("RR"),
                                                        vek::pack::entryBlock(storedFile("after.txt", "after"))});
  EXPECT_EQ(extract(archive), vek::codeSuccess);
  EXPECT_EQ(filesOnDisk(), (std::set<std::string>{"before.txt", "after.txt"}));
}

// ---- Passwords

const vek::pack::Salt testSalt = {9, 8, 7, 6, 5, 4, 3, 2};

EntryFields encryptedFile(const std::string& name, const std::string& content) {
  // storedFile's CRC is that of the plain content, so a wrong password shows up as a CRC failure
  // of the decrypted output.
  EntryFields fields = storedFile(name, content);
  fields.flags = vek::fileEncrypted;
  fields.unpVer = 36;
  fields.salt = testSalt;
  // The data is encrypted with the password "right" and the same salt as the header.
  fields.data = vek::pack::encryptData(bytesOf(content), "right", &testSalt, true);
  return fields;
}

struct PasswordCase {
  const char* label;
  const char* answer;
  int exitCode;
  std::set<std::string> files;
  std::vector<std::string> errors;
};
void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.label; }

class ExtractorPasswordTest : public ExtractorTest, public ::testing::WithParamInterface<PasswordCase> {};

// The password is asked once and used for every encrypted file after it.
TEST_P(ExtractorPasswordTest, DecidesEveryEncryptedFile) {
  const PasswordCase& c = GetParam();
  // One answer is queued. Every encrypted entry reuses it, since only one question is expected.
  prompts.passwordAnswer = c.answer;
  std::string archive = writeArchive({encryptedFile("a.txt", "alpha secret"), storedFile("plain.txt", "plain"),
                                      encryptedFile("b.txt", "beta secret, a little longer than one block")});
  EXPECT_EQ(extract(archive), c.exitCode);
  // The question comes only for "a.txt", the first encrypted file. "b.txt" takes the same answer
  // without asking.
  EXPECT_EQ(prompts.passwordQuestions, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(filesOnDisk(), c.files);
  if (c.files.count("b.txt") != 0) {
    EXPECT_EQ(readWholeFile("b.txt"), "beta secret, a little longer than one block");
  }
  EXPECT_EQ(prompts.errorLines(), c.errors);
}

// A wrong password fails both encrypted files and deletes their outputs. "plain.txt" between them
// is still extracted, and the code is codeCrc.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExtractorPasswordTest,
    ::testing::Values(PasswordCase{"Right", "right", vek::codeSuccess, {"a.txt", "plain.txt", "b.txt"}, {}},
                      PasswordCase{"Wrong",
                                   "wrong",
                                   vek::codeCrc,
                                   {"plain.txt"},
                                   {"CRC failed in the encrypted file a.txt (wrong password ?)",
                                    "CRC failed in the encrypted file b.txt (wrong password ?)"}}),
    [](const ::testing::TestParamInfo<PasswordCase>& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(ExtractorTest, CancelledPasswordPromptEndsTheArchive) {
  prompts.cancelPassword = true;
  std::string archive = writeArchive({encryptedFile("a.txt", "alpha"), storedFile("plain.txt", "plain")});
  // Cancelling ends the archive at "a.txt", so "plain.txt" after it is never reached and the code
  // is a warning.
  EXPECT_EQ(extract(archive), vek::codeWarning);
  EXPECT_TRUE(filesOnDisk().empty());
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{"Wrong password for a.txt"});
  // The line without text counts as well.
  EXPECT_EQ(vek::runState.errorCount, 2);
}

// ---- Exit codes of the run

TEST_F(ExtractorTest, ArchiveThatCannotBeOpenedGivesCode6) {
  // A missing archive gives codeOpen, and the line names the path exactly as it was passed.
  EXPECT_EQ(extract(scratch.path("missing.vek")), vek::codeOpen);
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{"Cannot open " + scratch.path("missing.vek")});
}

TEST_F(ExtractorTest, FileWithoutAnArchiveGivesAWarning) {
  // 4000 bytes of 'x' hold no archive signature. The run gives a warning and writes nothing.
  writeWholeFile(scratch.path("plain.vek"), std::string(4000, 'x'));
  EXPECT_EQ(extract(scratch.path("plain.vek")), vek::codeWarning);
  EXPECT_TRUE(filesOnDisk().empty());
}

TEST_F(ExtractorTest, NothingExtractedGivesAWarning) {
  // The only entry has the reserved prefix and is passed over silently in a plain archive. Not a
  // single line is written, and the empty result alone yields the warning.
  std::string archive = writeArchive({storedFile("__vek_only.dat", "reserved")});
  EXPECT_EQ(extract(archive), vek::codeWarning);
  EXPECT_TRUE(filesOnDisk().empty());
  EXPECT_TRUE(prompts.lines.empty());
}

// An end block that announces a next volume which is not there.
TEST_F(ExtractorTest, MissingNextVolumeEndsTheRunWithAWarning) {
  // The writer is driven by hand because writeArchive always ends with a default end block, and
  // here the end block must announce a next volume.
  vek::pack::ArchiveWriter writer;
  writer.begin();
  writer.addEntry(storedFile("first.txt", "first"));
  vek::pack::EndBlockFields end;
  end.nextVolume = true;
  writer.end(end);
  std::string path = scratch.path("test.vek");
  ASSERT_TRUE(writer.saveTo(path));
  // "first.txt" is extracted before the missing volume is noticed at the end block.
  EXPECT_EQ(extract(path), vek::codeWarning);
  EXPECT_EQ(readWholeFile("first.txt"), "first");
  EXPECT_EQ(prompts.errorLines(), std::vector<std::string>{"The required volume is absent"});
}

// A file whose data continues in a volume that is not there fails its CRC.
TEST_F(ExtractorTest, FileContinuingIntoAMissingVolumeIsDeleted) {
  // The content is 32 bytes. Its first 16, "the first half |", go in this volume.
  std::string content = "the first half | the second half";
  EntryFields part = storedFile("split.txt", content);
  part.flags = vek::fileSplitAfter;
  part.data = bytesOf(content.substr(0, 16));
  // unpSize claims all 32 bytes, while only 16 are present.
  part.unpSize = content.size();
  // The CRC covers just the 16 bytes present, yet the file is still reported and deleted once the
  // volume is found absent.
  part.fileCrc = vek::crc32Of(part.data.data(), part.data.size());
  std::string archive = writeArchive({part});
  EXPECT_EQ(extract(archive), vek::codeCrc);
  EXPECT_TRUE(filesOnDisk().empty());
  EXPECT_EQ(prompts.errorLines(),
            (std::vector<std::string>{"The required volume is absent", "CRC failed in split.txt"}));
}

using ExtractorDeathTest = ExtractorTest;

// A device behind the output name (a device name such as CON on Windows; a
// pipe here, since a link in the name's place is replaced rather than
// followed) is not written to: the run ends with the write error.
TEST_F(ExtractorDeathTest, OutputThatIsADeviceEndsTheRun) {
  // A named pipe takes the output's place. mkfifo returns 0 on success.
  ASSERT_EQ(mkfifo("device.txt", 0600), 0);
  prompts.replaceAnswers.push_back({'Y', ""});
  std::string archive = writeArchive({storedFile("device.txt", "data for a device")});
  // EXPECT_EXIT runs the extraction in a child process and matches the message as a regular
  // expression against the child's stderr. The exit code must be codeWrite.
  EXPECT_EXIT(extract(archive), ::testing::ExitedWithCode(vek::codeWrite),
              "Write error in the file device.txt. Probably the disk is full");
  // The pipe was not swapped for a file to take the data instead.
  EXPECT_FALSE(fs::is_regular_file("device.txt"));
}

}  // namespace
