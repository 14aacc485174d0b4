// Choosing files by masks: vekpack x, t and l with -i and -x, vekpack a
// with -x, and list files (@FILE). Each case checks what the user sees:
// the files extraction leaves on disk, the names the listing shows, the
// files a masked archive holds, and the message and exit code when a mask
// selects nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "packing_workspace.h"

namespace {

using namespace vektest;

// The sample tree below "src", every file with content of its own.
const std::vector<std::string> sampleFiles = {
    "src/docs/readme.txt", "src/docs/Guide.TXT",   "src/docs/sub/deep.txt", "src/docs/notes.v1.2.md",
    "src/img/logo.png",    "src/img/docs/x.txt",   "src/build.o/obj.c",     "src/main.c",
    "src/Makefile",
};

// Each file's content includes its own path, so a check on extracted bytes can tell any two files
// apart and notice a file written under the wrong name.
void makeSampleTree(PackingWorkspace& space) {
  for (const std::string& file : sampleFiles) space.write(file, "content of " + file + "\n");
}

// One selection scenario, shared by extraction, listing and testing, and for exclude-only cases
// also by packing; expected is compared as a set, so order of files in output does not matter.
struct MaskCase {
  const char* title;
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  std::set<std::string> expected;  // the files selected, as the archive names them
};

// Lets gtest print a case by its title in failure messages instead of dumping the vectors.
std::ostream& operator<<(std::ostream& out, const MaskCase& maskCase) { return out << maskCase.title; }

// Matching ignores case, as the TXT and SRC/DOCS cases show: "*.txt" picks up Guide.TXT, while a
// bare folder name such as "src/docs" selects everything below it; titles double as test names, so
// each must be unique and made of letters only.
const MaskCase maskCases[] = {
    {"ExtensionInEveryFolderAnyCase",
     {"*.txt"},
     {},
     {"src/docs/readme.txt", "src/docs/Guide.TXT", "src/docs/sub/deep.txt", "src/img/docs/x.txt"}},
    {"FolderNamedSelectsAllBelow",
     {"src/docs"},
     {},
     {"src/docs/readme.txt", "src/docs/Guide.TXT", "src/docs/sub/deep.txt", "src/docs/notes.v1.2.md"}},
    {"FolderWithTrailingSlash",
     {"src/docs/"},
     {},
     {"src/docs/readme.txt", "src/docs/Guide.TXT", "src/docs/sub/deep.txt", "src/docs/notes.v1.2.md"}},
    {"FolderStarWithBackslash",
     {"src\\docs\\*"},
     {},
     {"src/docs/readme.txt", "src/docs/Guide.TXT", "src/docs/sub/deep.txt", "src/docs/notes.v1.2.md"}},
    {"FolderAndExtensionInOtherCase",
     {"SRC/DOCS/*.txt"},
     {},
     {"src/docs/readme.txt", "src/docs/Guide.TXT", "src/docs/sub/deep.txt"}},
    {"StarInTheMiddleOfTheFolders", {"src/*/x.txt"}, {}, {"src/img/docs/x.txt"}},
    {"StarInsideAFolderName", {"src/d*s/readme.txt"}, {}, {"src/docs/readme.txt"}},
    {"NameWithDots", {"*.v1.2.md"}, {}, {"src/docs/notes.v1.2.md"}},
    {"DotStarAfterAName", {"notes.*"}, {}, {"src/docs/notes.v1.2.md"}},
    {"QuestionMarkIsOneCharacter", {"src/ma?n.c", "src/main.?"}, {}, {"src/main.c"}},
    {"ExactPath", {"src/Makefile"}, {}, {"src/Makefile"}},
    {"SeveralIncludes", {"*.png", "src/build.o"}, {}, {"src/img/logo.png", "src/build.o/obj.c"}},
    {"ExcludeExtension",
     {},
     {"*.txt"},
     {"src/docs/notes.v1.2.md", "src/img/logo.png", "src/build.o/obj.c", "src/main.c", "src/Makefile"}},
    {"ExcludeFolderAndFolderWithDot",
     {},
     {"src/docs", "*.o"},
     {"src/img/logo.png", "src/img/docs/x.txt", "src/main.c", "src/Makefile"}},
    {"ExcludeSubfolderEverywhere",
     {},
     {"*/sub", "*/img/*"},
     {"src/docs/readme.txt", "src/docs/Guide.TXT", "src/docs/notes.v1.2.md", "src/build.o/obj.c", "src/main.c",
      "src/Makefile"}},
    {"IncludeFolderExcludeInside",
     {"src/docs"},
     {"*/sub", "*.md"},
     {"src/docs/readme.txt", "src/docs/Guide.TXT"}},
};

std::vector<std::string> maskOptions(const MaskCase& maskCase, bool withIncludes) {
  std::vector<std::string> options;
  if (withIncludes) {
    for (const std::string& mask : maskCase.includes) options.insert(options.end(), {"-i", mask});
  }
  for (const std::string& mask : maskCase.excludes) options.insert(options.end(), {"-x", mask});
  return options;
}

class MaskSelection : public ::testing::TestWithParam<MaskCase> {
 protected:
  // Every test gets a fresh workspace with all.vek holding the whole tree under its "src" name; an
  // ASSERT failure here stops the test before its body runs.
  void SetUp() override {
    makeSampleTree(space);
    ProgramResult made = space.vekpack({"a", "all.vek", "src"});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }
  // args, then the archive, then the rest.
  ProgramResult run(const std::string& command, std::vector<std::string> options, const std::string& archive,
                    const std::vector<std::string>& rest = {}) {
    // Builds the word order command, options, archive, rest; run("x", {"-i", "*.txt"}, "all.vek",
    // {"out"}) becomes vekpack x -i *.txt all.vek out.
    std::vector<std::string> arguments = {command};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(archive);
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return space.vekpack(arguments);
  }

  PackingWorkspace space;
};

TEST_P(MaskSelection, ExtractWritesOnlyTheSelectedFiles) {
  const MaskCase& maskCase = GetParam();
  // Extracting into "out" keeps the archived "src/..." paths, so filesBelow("out") yields names in
  // the same form as expected.
  ProgramResult extracted = run("x", maskOptions(maskCase, true), "all.vek", {"out"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(space.filesBelow("out"), maskCase.expected);
  // Checks each selected file's bytes, not just its presence, against the content makeSampleTree
  // gave it.
  for (const std::string& file : maskCase.expected) EXPECT_EQ(space.read("out/" + file), "content of " + file + "\n");
}

TEST_P(MaskSelection, ListShowsOnlyTheSelectedFiles) {
  const MaskCase& maskCase = GetParam();
  ProgramResult listed = run("l", maskOptions(maskCase, true), "all.vek");
  EXPECT_EQ(listed.exitCode, 0) << listed.errors;
  // The listing is checked against the same expected set as extraction, so x and l must agree on
  // what a mask selects.
  EXPECT_EQ(listedFiles(listed.output), maskCase.expected) << listed.output;
}

TEST_P(MaskSelection, TestChecksWhatTheListingShows) {
  const MaskCase& maskCase = GetParam();
  ProgramResult listed = run("l", maskOptions(maskCase, true), "all.vek");
  std::smatch total;
  const std::string listing = listed.output;
  // Captures the file and folder counts from the listing's total line; group 1 is files and group
  // 2 is folders.
  ASSERT_TRUE(std::regex_search(listing, total, std::regex(R"((\d+) files, (\d+) folders)"))) << listing;
  EXPECT_EQ(std::stoul(total[1].str()), maskCase.expected.size()) << listing;
  // The test command reports files and folders together, so its count is the sum; a listing of 4
  // files, 3 folders must lead to "All OK: 7 files and folders tested".
  const unsigned long entries = std::stoul(total[1].str()) + std::stoul(total[2].str());

  ProgramResult tested = run("t", maskOptions(maskCase, true), "all.vek");
  EXPECT_EQ(tested.exitCode, 0) << tested.errors;
  EXPECT_NE(tested.output.find("All OK: " + std::to_string(entries) + " files and folders tested"), std::string::npos)
      << tested.output;
}

// Names each instance after its case title, so a failure reads like
// Masks/MaskSelection.ExcludeExtension.
INSTANTIATE_TEST_SUITE_P(Masks, MaskSelection, ::testing::ValuesIn(maskCases),
                         [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.title); });

// The cases with exclude masks alone, which a takes too.
std::vector<MaskCase> excludeOnlyCases() {
  // Keeps only cases with no include masks, because a accepts -x but not -i; of maskCases these
  // are ExcludeExtension, ExcludeFolderAndFolderWithDot and ExcludeSubfolderEverywhere.
  std::vector<MaskCase> cases;
  for (const MaskCase& maskCase : maskCases) {
    if (maskCase.includes.empty()) cases.push_back(maskCase);
  }
  return cases;
}

using PackingExclusion = MaskSelection;

// Packs "src" again into some.vek with the exclude masks, so names stay "src/..." and the expected
// sets of the extraction cases apply unchanged.
TEST_P(PackingExclusion, AddLeavesOutWhatItsExcludeMasksSelect) {
  const MaskCase& maskCase = GetParam();
  ProgramResult made = run("a", maskOptions(maskCase, false), "some.vek", {"src"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  // Listing and extracting some.vek without masks shows everything it holds, so both must equal
  // the files the masks let in.
  ProgramResult listed = space.vekpack({"l", "some.vek"});
  EXPECT_EQ(listedFiles(listed.output), maskCase.expected) << listed.output;
  ProgramResult extracted = space.vekpack({"x", "some.vek", "out"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(space.filesBelow("out"), maskCase.expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, PackingExclusion, ::testing::ValuesIn(excludeOnlyCases()),
                         [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.title); });

// ---- Masks that select nothing

struct NothingCase {
  // The vekpack command letter being checked: x, t or l.
  const char* command;
  const char* line;  // the error line when nothing at all is selected
};

class NothingSelected : public ::testing::TestWithParam<NothingCase> {};

// A top-level mask that matches nothing must give exit code 1 with a per-mask message and the
// command's own summary line.
TEST_P(NothingSelected, SaysSoAndEndsWithTheWarningCode) {
  PackingWorkspace space;
  makeSampleTree(space);
  ASSERT_EQ(space.vekpack({"a", "all.vek", "src"}).exitCode, 0);
  const std::string command = GetParam().command;
  // Only x takes a destination folder; t and l end with the archive.
  std::vector<std::string> arguments = {command, "-i", "makefile", "all.vek"};
  if (command == "x") arguments.push_back("out");
  ProgramResult run = space.vekpack(arguments);
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  // "makefile" without a folder names a file at the top, and the archive has none there.
  EXPECT_NE(run.errors.find("No file matches makefile"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(GetParam().line), std::string::npos) << run.errors;
  // Holds for all three commands: x wrote nothing, and t and l never create "out".
  EXPECT_TRUE(space.filesBelow("out").empty());

  // A mask that matches beside one that does not: the matching file is
  // handled, the other mask is named, and the warning code stays.
  arguments = {command, "-i", "src/makefile", "-i", "*.nothing", "all.vek"};
  // Same rule as above: the destination follows the archive for x only.
  if (command == "x") arguments.push_back("out");
  run = space.vekpack(arguments);
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("No file matches *.nothing"), std::string::npos) << run.errors;
  // "src/makefile" matches src/Makefile regardless of case, so something was selected and the "No
  // files to ..." line must not appear even though one mask failed.
  EXPECT_EQ(run.errors.find(GetParam().line), std::string::npos) << run.errors;
  if (command == "x") {
    // "out" stayed empty after the first run, so the single file here comes from this run.
    EXPECT_EQ(space.filesBelow("out"), std::set<std::string>{"src/Makefile"});
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, NothingSelected,
                         ::testing::Values(NothingCase{"x", "No files to extract"}, NothingCase{"t", "No files to test"},
                                           NothingCase{"l", "No files to list"}),
                         [](const ::testing::TestParamInfo<NothingCase>& info) {
                           // Maps the command letter to a readable instance name.
                           return std::string(info.param.command) == "x"   ? std::string("Extract")
                                  : std::string(info.param.command) == "t" ? std::string("Test")
                                                                           : std::string("List");
                         });

TEST(NothingSelectedAfterAnError, IsNotBlamedOnTheMasks) {
  PackingWorkspace space;
  makeSampleTree(space);
  // Stored with -m0 so file contents appear verbatim in the archive and can be found by searching
  // its bytes.
  ASSERT_EQ(space.vekpack({"a", "-m0", "all.vek", "src"}).exitCode, 0);
  // Cut off before the files of src/img, which come after src/docs.
  const std::string whole = space.read("all.vek");
  const size_t logo = whole.find("content of src/img/logo.png");
  ASSERT_NE(logo, std::string::npos);
  // Truncates the archive 40 bytes before logo.png's content, so the entry "*.png" selects can no
  // longer be read.
  space.write("cut.vek", whole.substr(0, logo - 40));
  ProgramResult run = space.vekpack({"x", "-i", "*.png", "cut.vek", "out"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.errors.find("Unexpected end of archive"), std::string::npos) << run.errors;
  // The missing match is due to the truncated archive, so no "No file matches" warning may be
  // added to the error.
  EXPECT_EQ(run.errors.find("No file"), std::string::npos) << run.errors;
}

// ---- Selection in solid, split and encrypted archives

struct ArchiveKind {
  // Test name of the archive kind.
  const char* title;
  // Options given to a; "-v" among them marks a split archive.
  std::vector<std::string> packOptions;
  // Options needed to read the archive back.
  std::vector<std::string> readOptions;  // the password, where one is needed
};

class SelectionInArchiveKinds : public ::testing::TestWithParam<ArchiveKind> {};

// Files of a few kilobytes each, so that 1k volumes split them; the
// selected file sits between others, so a solid archive must decode the
// files before it without writing them.
TEST_P(SelectionInArchiveKinds, ExtractsAndTestsOnlyTheSelectedFilesIntact) {
  PackingWorkspace space;
  const std::vector<std::string> names = {"a.bin", "b.txt", "c.bin", "d.txt", "e.bin"};
  // Fixed seed, so every run writes the same 3000-character contents.
  uint32_t state = 12345;
  for (const std::string& name : names) {
    // Hex digits from a fixed sequence: they pack to about half, so even a
    // solid archive of them spans several 1k volumes.
    std::string content;
    for (int i = 0; i < 3000; i++) {
      state = state * 1103515245u + 12345u;
      // Takes four bits of the state as an index into the 16 hex digits.
      content += "0123456789abcdef"[(state >> 16) & 15];
    }
    space.write("src/" + name, content);
  }
  std::vector<std::string> arguments = {"a"};
  arguments.insert(arguments.end(), GetParam().packOptions.begin(), GetParam().packOptions.end());
  arguments.insert(arguments.end(), {"set.vek", "src"});
  ProgramResult made = space.vekpack(arguments);
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  const std::vector<std::string>& options = GetParam().packOptions;
  // Split archives are named set.partN.vek instead of set.vek.
  const bool split = std::find(options.begin(), options.end(), "-v") != options.end();
  if (split) {
    // A third volume proves the data really spans several volumes.
    ASSERT_TRUE(std::filesystem::exists(space.at("set.part3.vek"))) << made.output;
  }
  // Reading starts from the first volume in either case.
  const std::string first = split ? "set.part1.vek" : "set.vek";

  // -i *.txt selects b.txt and d.txt, and -x src/b* then drops b.txt, leaving only d.txt, which
  // sits between c.bin and e.bin.
  arguments = {"x", "-i", "*.txt", "-x", "src/b*"};
  arguments.insert(arguments.end(), GetParam().readOptions.begin(), GetParam().readOptions.end());
  arguments.insert(arguments.end(), {first, "out"});
  ProgramResult extracted = space.vekpack(arguments);
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(space.filesBelow("out"), std::set<std::string>{"src/d.txt"});
  EXPECT_EQ(space.read("out/src/d.txt"), space.read("src/d.txt"));

  // c.bin sits in the middle of the five files, so a solid archive must decode a.bin and b.txt
  // first without counting them.
  arguments = {"t", "-i", "src/c.bin"};
  arguments.insert(arguments.end(), GetParam().readOptions.begin(), GetParam().readOptions.end());
  arguments.push_back(first);
  ProgramResult tested = space.vekpack(arguments);
  EXPECT_EQ(tested.exitCode, 0) << tested.errors;
  // Only the one selected file is counted.
  EXPECT_NE(tested.output.find("All OK: 1 files and folders tested"), std::string::npos) << tested.output;
}

// EncryptedHeadersSolid packs with -hp but reads with -p, so the password option for reading is
// the same for both encryption kinds.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SelectionInArchiveKinds,
    ::testing::Values(ArchiveKind{"Plain", {}, {}}, ArchiveKind{"Solid", {"-s", "-m5"}, {}},
                      ArchiveKind{"SolidVolumes", {"-s", "-v", "1k"}, {}},
                      ArchiveKind{"StoredVolumes", {"-m0", "-v", "1k"}, {}},
                      ArchiveKind{"EncryptedData", {"-pSecret"}, {"-pSecret"}},
                      ArchiveKind{"EncryptedHeadersSolid", {"-hpSecret", "-s"}, {"-pSecret"}}),
    [](const ::testing::TestParamInfo<ArchiveKind>& info) { return std::string(info.param.title); });

// ---- List files

TEST(ListFiles, ReadMasksAndPathsOneALineWithCrLfBlankLinesAndAByteOrderMark) {
  PackingWorkspace space;
  makeSampleTree(space);
  space.write("src/with space.txt", "content of src/with space.txt\n");
  // The paths list starts with a byte order mark, uses CRLF, holds an empty and a spaces-only
  // line, and its last line has no newline; all of these must be ignored.
  space.write("paths.txt", "\xEF\xBB\xBFsrc/docs\r\n\r\n  \nsrc/with space.txt\r\nsrc/main.c");
  space.write("excluded.txt", "*.md\n\n*/sub\n");
  // A list file works after -x as a list of exclude masks and in place of the paths as a list of
  // paths.
  ProgramResult made = space.vekpack({"a", "-x", "@excluded.txt", "part.vek", "@paths.txt"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  ProgramResult listed = space.vekpack({"l", "part.vek"});
  // Each PATH is stored under its own name: docs, "with space.txt", main.c.
  EXPECT_EQ(listedFiles(listed.output),
            (std::set<std::string>{"docs/readme.txt", "docs/Guide.TXT", "with space.txt", "main.c"}))
      << listed.output;

  // An empty last line and CRLF endings must not make an extra mask.
  space.write("masks.txt", "*.png\r\nwith space.txt\r\n\r\n");
  ASSERT_EQ(space.vekpack({"a", "all.vek", "src"}).exitCode, 0);
  // Without -i, a list file given after the archive is read as masks as well.
  ProgramResult extracted = space.vekpack({"x", "all.vek", "@masks.txt", "out"});
  // "with space.txt" has no folder part and no wildcard: it names a file at the top only.
  EXPECT_EQ(extracted.exitCode, 1);
  // Exit code 1 with this message means the failing mask is reported but logo.png is still
  // extracted.
  EXPECT_NE(extracted.errors.find("No file matches with space.txt"), std::string::npos) << extracted.errors;
  EXPECT_EQ(space.filesBelow("out"), std::set<std::string>{"src/img/logo.png"});

  space.write("masks.txt", "*.png\r\nsrc/with space.txt\r\n");
  // With the folder added the second mask matches too, so this run ends with code 0.
  ProgramResult byOption = space.vekpack({"x", "-i", "@masks.txt", "all.vek", "out2"});
  EXPECT_EQ(byOption.exitCode, 0) << byOption.errors;
  EXPECT_EQ(space.filesBelow("out2"), (std::set<std::string>{"src/img/logo.png", "src/with space.txt"}));

  ProgramResult missing = space.vekpack({"l", "-i", "@nowhere.txt", "all.vek"});
  // An unreadable list file is a command-line error, code 2, not a warning.
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.errors.find("the list file nowhere.txt cannot be read"), std::string::npos) << missing.errors;
}

// ---- Options where they do not belong

struct RefusedLine {
  const char* title;
  std::vector<std::string> arguments;
  const char* message;
};

class RefusedSelectionOption : public ::testing::TestWithParam<RefusedLine> {};

// Every refused line must exit with code 2, name the reason, and create no archive.
TEST_P(RefusedSelectionOption, SaysWhyAndEndsWithCodeTwo) {
  PackingWorkspace space;
  space.write("src/a.txt", "a");
  ProgramResult run = space.vekpack(GetParam().arguments);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find(GetParam().message), std::string::npos) << run.errors;
  // bad.vek is the archive name in every case, so none of them may have started writing one.
  EXPECT_FALSE(std::filesystem::exists(space.at("bad.vek")));
}

// MaskTooLong passes a 1024-byte mask, one byte past the 1023 limit in the message.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedSelectionOption,
    ::testing::Values(
        RefusedLine{"IncludeIsNotForPacking", {"a", "-i", "*.txt", "bad.vek", "src"},
                    "the option -i does not belong to the command a"},
        RefusedLine{"JsonIsForListing", {"x", "--json", "bad.vek"}, "the option --json does not belong to the command x"},
        RefusedLine{"ReproducibleIsForPacking", {"l", "--reproducible", "bad.vek"},
                    "the option --reproducible does not belong to the command l"},
        RefusedLine{"MaskMissing", {"x", "bad.vek", "-i"}, "the option -i needs a mask"},
        RefusedLine{"MaskTooLong", {"l", "-x", std::string(1024, 'm'), "bad.vek"}, "is longer than 1023 bytes"}),
    [](const ::testing::TestParamInfo<RefusedLine>& info) { return std::string(info.param.title); });

}  // namespace
