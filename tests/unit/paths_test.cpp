// Paths and names: name parts, extensions, roots, name validity, and the
// policy that keeps archived names inside the destination folder.
#include "extract/paths.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "simulated_code_page.h"

namespace vek {
namespace {

using testing::DoubleByteCodePage;
using testing::fromWide;
using testing::SingleByteCodePage;
using testing::toWide;

// One row of input and expected text, shared by the table-driven tests for nameOfPath,
// extensionOf, directoryOf, removeNamePart and rootOfPath.
struct TextCase {
  const char* input;
  const char* expected;  // null: no result
};

// ---- Name parts

TEST(PathsNameOfPath, FindsTheNamePart) {
  // Both separator kinds end a directory, and a colon counts as a drive prefix only at index 1, so
  // "a:b:c" keeps "b:c". A path ending in a separator or a bare drive has an empty name part.
  const TextCase cases[] = {
      {"D:file", "file"}, {"D:", ""},         {"dir/", ""},         {"file", "file"},
      {"", ""},           {"a\\b/c", "c"},    {"\\x", "x"},         {"D:\\dir\\x.txt", "x.txt"},
      {"a:b:c", "b:c"},   {"\\\\srv\\share", "share"}, {"dir.x\\", ""},
  };
  // nameOfPath takes a writable pointer, so each input is copied into a 64-byte buffer, which all
  // the short inputs here fit. The returned pointer must lie inside that buffer.
  for (const TextCase& c : cases) {
    char path[64];
    strcpy(path, c.input);
    char* name = nameOfPath(path);
    EXPECT_GE(name, path) << c.input;
    EXPECT_STREQ(name, c.expected) << c.input;

    // The wide twin must find the same name part for the same input.
    std::u16string wide = toWide(c.input);
    const WideChar* wideName = nameOfPathW(wide.c_str());
    EXPECT_EQ(fromWide(wideName), c.expected) << c.input;
  }
}

// Each code page object lives only inside its own braces, so the double-byte and single-byte runs
// see the same bytes read in two ways.
TEST(PathsNameOfPath, DoubleByteSecondBytesAreNeitherSeparatorsNorColons) {
  {
    DoubleByteCodePage codePage;
    // 0x83 0x3A is one character: no drive prefix.
    EXPECT_STREQ(nameOfPath("\x83:x"), "\x83:x");
    // 0x83 0x5C is one character: the name part starts after "dir\".
    EXPECT_STREQ(nameOfPath("dir\\\x83\x5Cname"), "\x83\x5Cname");
    // Because 0x83 0x5C is one character, the dot before it still belongs to the name part. In
    // single-byte mode the 0x5C is a separator, so there is no extension.
    EXPECT_STREQ(extensionOf("a.\x83\x5C" "b"), ".\x83\x5C" "b");
    // lastCharOf points at the start of the last whole character: the pair under a double-byte
    // page, the lone 0x5C under a single-byte one.
    EXPECT_STREQ(lastCharOf("ab\x83\x5C"), "\x83\x5C");
  }
  {
    SingleByteCodePage codePage;
    // Read byte by byte, ':' at index 1 is a drive prefix, so only "x" remains.
    EXPECT_STREQ(nameOfPath("\x83:x"), "x");
    EXPECT_STREQ(nameOfPath("dir\\\x83\x5Cname"), "name");
    EXPECT_EQ(extensionOf("a.\x83\x5C" "b"), nullptr);
    EXPECT_STREQ(lastCharOf("ab\x83\x5C"), "\x5C");
  }
}

// On an empty string the result is the string's own start, never a pointer before it.
TEST(PathsNameOfPath, LastCharOfEmptyIsTheStringItself) {
  const char empty[] = "";
  EXPECT_EQ(lastCharOf(empty), empty);
  EXPECT_STREQ(lastCharOf("dir\\"), "\\");
}

// The dot must lie in the name part: "dir.x\\file" and "dir.x/" have none, while a leading dot
// (".hidden") or a trailing dot (".") counts as the extension.
TEST(PathsExtension, FindsTheLastDotOfTheNamePart) {
  const TextCase cases[] = {
      {"dir.x\\file", nullptr}, {"a.tar.gz", ".gz"}, {"file.", "."},       {"noext", nullptr},
      {"d/.hidden", ".hidden"}, {"D:a.b", ".b"},     {"dir.x/", nullptr}, {"", nullptr},
  };
  for (const TextCase& c : cases) {
    const char* extension = extensionOf(c.input);
    if (c.expected == nullptr) {
      EXPECT_EQ(extension, nullptr) << c.input;
    } else {
      ASSERT_NE(extension, nullptr) << c.input;
      EXPECT_STREQ(extension, c.expected) << c.input;
    }
  }
}

// Matching ignores case and uses only the last extension of the name part. An empty extension
// matches a trailing dot ("arc.") but not a name with no dot at all.
TEST(PathsExtension, HasExtensionIgnoresCase) {
  struct Case {
    const char* path;
    const char* extension;
    bool expected;
  } cases[] = {
      {"arc.VEK", "vek", true},     {"dir\\Arc.Vek", "VEK", true}, {"arc.vek.bak", "vek", false},
      {"dir.vek\\arc", "vek", false}, {"arc.veks", "vek", false},   {"arcvek", "vek", false},
      {"arc.", "", true},           {"arc", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasExtension(c.path, c.extension), c.expected) << c.path << " / " << c.extension;
  }
}

// A non-empty wide name overrides the narrow one in both directions. An empty or null wide name
// falls back to the narrow name, and having neither gives false.
TEST(PathsWildcards, WideNameDecidesWhenPresent) {
  std::u16string plain = toWide("ab"), star = toWide("a*"), question = toWide("a?");
  const WideChar empty[] = {0};
  EXPECT_FALSE(hasWildcards("a*", plain.c_str()));
  EXPECT_TRUE(hasWildcards("ab", star.c_str()));
  EXPECT_TRUE(hasWildcards("ab", question.c_str()));
  EXPECT_TRUE(hasWildcards("a?", empty));
  EXPECT_TRUE(hasWildcards("dir*\\x", nullptr));
  EXPECT_FALSE(hasWildcards("ab", nullptr));
  EXPECT_FALSE(hasWildcards(nullptr, nullptr));
  EXPECT_FALSE(hasWildcards(nullptr, empty));
}

// The output is pre-filled with 'x', so a missing terminator would show up in the comparison.
TEST(PathsFolders, DirectoryOfKeepsTheSeparatorOrDrive) {
  const TextCase cases[] = {
      {"dir\\file", "dir\\"}, {"file", ""}, {"D:file", "D:"}, {"a/b/c", "a/b/"},
      {"dir/", "dir/"},       {"", ""},     {"\\x", "\\"},
  };
  for (const TextCase& c : cases) {
    char output[64];
    memset(output, 'x', sizeof(output));
    directoryOf(c.input, output, sizeof(output));
    EXPECT_STREQ(output, c.expected) << c.input;
  }
  // With 4 bytes the directory "abcdef\\" is cut to 3 characters plus the terminator.
  char small[4];
  directoryOf("abcdef\\x", small, sizeof(small));
  EXPECT_STREQ(small, "abc");
}

// A root separator or drive is kept ("\\file" gives "\\", "D:\\file" gives "D:\\"). Otherwise the
// separator before the name part is dropped along with it.
TEST(PathsFolders, RemoveNamePartKeepsRoots) {
  const TextCase cases[] = {
      {"file", ""},          {"\\file", "\\"},     {"a\\b\\c", "a\\b"}, {"D:\\file", "D:\\"},
      {"D:file", "D:"},      {"D:\\dir\\file", "D:\\dir"}, {"a/b", "a"}, {"dir\\", "dir"},
      {"D:", "D:"},
  };
  for (const TextCase& c : cases) {
    char path[64];
    strcpy(path, c.input);
    removeNamePart(path);
    EXPECT_STREQ(path, c.expected) << c.input;
  }
}

// A UNC root needs both server and share, so "\\\\srv" alone gives "". A drive-relative path gets
// a backslash added ("d:rel" gives "d:\\"). A digit before the colon is no drive.
TEST(PathsRoots, RootOfPath) {
  const TextCase cases[] = {
      {"\\\\srv\\share\\dir", "\\\\srv\\share\\"},
      {"\\\\srv\\share", "\\\\srv\\share"},
      {"\\\\srv", ""},
      {"c:\\dir\\x", "c:\\"},
      {"d:rel", "d:\\"},
      {"\\dir", ""},
      {"dir\\x", ""},
      {"1:\\x", ""},
  };
  for (const TextCase& c : cases) {
    char output[64];
    memset(output, 'x', sizeof(output));
    rootOfPath(c.input, output, sizeof(output));
    EXPECT_STREQ(output, c.expected) << c.input;
  }
}

// Only ASCII letters count as a drive letter. '@' and '[' sit just outside 'A'..'Z', and 0xE9 is a
// high byte.
TEST(PathsRoots, IsDriveLetterPath) {
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {{"c:", true},   {"C:\\x", true}, {"z:y", true}, {"1:", false}, {"c", false},
               {"", false},    {"::", false},   {"\xE9:", false}, {"@:", false}, {"[:", false}};
  for (const Case& c : cases) EXPECT_EQ(isDriveLetterPath(c.path), c.expected) << c.path;
}

// ---- Name validity

TEST(PathsNameValidity, IsNameValid) {
  // Controls below 0x20 and ? * < > | " are rejected, as is the empty name. A colon passes at
  // index 1 ("a:b") or alone (":") but not at index 2 ("ab:c"). High bytes such as 0xE9 pass.
  struct Case {
    const char* name;
    bool expected;
  } cases[] = {
      {"D:\\x", true},  {"a:b", true},    {"ab:c", false},  {"", false},     {"a\x01" "b", false},
      {"a\x1F", false}, {"a?b", false},   {"a*", false},    {"a<b", false},  {"a>b", false},
      {"a|b", false},   {"a\"b", false},  {"dir\\f.txt", true}, {"\xE9t\xE9", true}, {":", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isNameValid(c.name), c.expected) << c.name;
}

// Each rejected character becomes '_'. Non-strict mode replaces only ?, * and colons that are not
// a drive prefix, leaving < > | " and controls. Strict mode replaces all of them.
TEST(PathsNameValidity, MakeNameValid) {
  struct Case {
    const char* name;
    bool strict;
    const char* expected;
  } cases[] = {
      {"a<b>:c", true, "a_b__c"},   {"a<b>:c", false, "a<b>_c"},   {"a?b*c", false, "a_b_c"},
      {"x\x01y|z\"", true, "x_y_z_"}, {"x\x01y|z\"", false, "x\x01y|z\""}, {"D:\\a:b", true, "D:\\a_b"},
      {"a:b", true, "a:b"},         {"ok.txt", true, "ok.txt"},
  };
  for (const Case& c : cases) {
    char name[64];
    strcpy(name, c.name);
    makeNameValid(name, c.strict);
    EXPECT_STREQ(name, c.expected) << c.name << (c.strict ? " strict" : "");
    // Strict output must pass isNameValid, except an empty name, which isNameValid rejects.
    EXPECT_TRUE(!c.strict || isNameValid(name) || name[0] == '\0') << c.name;
  }
}

TEST(PathsNameValidity, SecondBytesAreNeverChanged) {
  {
    DoubleByteCodePage codePage;
    // Under a double-byte page, 0x83 joins with the ':' or '?' that follows into one character,
    // which is left alone, so only the final lone '?' is replaced.
    char name[] = "ab\x83:\x83?c?";
    makeNameValid(name, true);
    EXPECT_STREQ(name, "ab\x83:\x83?c_");
    EXPECT_TRUE(isNameValid("ab\x83:"));
    // Here the colon is at index 3, where it is no drive prefix.
    EXPECT_FALSE(isNameValid("\x83" "ab:"));
  }
  {
    SingleByteCodePage codePage;
    char name[] = "ab\x83:\x83?c?";
    makeNameValid(name, true);
    // Byte by byte, the ':' after 0x83 is a stray colon and both '?' are wildcards, so all three
    // become '_'.
    EXPECT_STREQ(name, "ab\x83_\x83_c_");
    EXPECT_FALSE(isNameValid("ab\x83:"));
  }
}

// ---- Slashes

TEST(PathsSlashes, SlashesToBackslashes) {
  // "a/bc" needs 5 bytes with its terminator. With only 4, the output is left empty rather than
  // cut, yet the output pointer is still returned.
  char output[4];
  memset(output, 'x', sizeof(output));
  EXPECT_EQ(slashesToBackslashes("a/bc", output, sizeof(output)), output);
  EXPECT_STREQ(output, "");

  char roomy[5];
  const char source[] = "a/b/";
  EXPECT_STREQ(slashesToBackslashes(source, roomy, sizeof(roomy)), "a\\b\\");
  // Converting into a separate buffer leaves the source untouched.
  EXPECT_STREQ(source, "a/b/");

  char inPlace[] = "/x//y";
  // The one-argument form converts in place, and each slash of a doubled pair becomes its own
  // backslash.
  EXPECT_EQ(slashesToBackslashes(inPlace), inPlace);
  EXPECT_STREQ(inPlace, "\\x\\\\y");

  char sameBuffer[] = "p/q";
  // With the source as its own output, a capacity of 0 still converts the whole string.
  EXPECT_STREQ(slashesToBackslashes(sameBuffer, sameBuffer, 0), "p\\q");
}

TEST(PathsSlashes, SecondByteSlashStays) {
  DoubleByteCodePage codePage;
  // The '/' right after lead byte 0x83 is a second byte, so only the trailing slash changes.
  char name[] = "\x83/a/";
  slashesToBackslashes(name);
  EXPECT_STREQ(name, "\x83/a\\");
}

// ---- The safe-relative policy

// What a joined path may never hold: a leading separator or drive, or a ".."
// step anywhere, which are the only ways a relative name can climb out of the
// folder it is joined to.
::testing::AssertionResult staysInside(const std::string& result) {
  // Either kind of separator at index 0 would make the joined path absolute.
  if (!result.empty() && (result[0] == '\\' || result[0] == '/')) {
    return ::testing::AssertionFailure() << "'" << result << "' begins with a separator";
  }
  // Any character before a colon at index 1 counts here, which is stricter than isDriveLetterPath.
  if (result.size() >= 2 && result[1] == ':') {
    return ::testing::AssertionFailure() << "'" << result << "' begins with a drive prefix";
  }
  // The string is split on both separator kinds, and the text after the last separator is checked
  // too. Empty parts from separator runs pass.
  size_t begin = 0;
  for (;;) {
    size_t end = result.find_first_of("\\/", begin);
    std::string part = result.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (part == "..") return ::testing::AssertionFailure() << "'" << result << "' holds a '..' step";
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return ::testing::AssertionSuccess();
}

struct SafeCase {
  const char* label;
  std::string name;  // may hold a NUL, which ends the name
  const char* expected;
};

// googletest prints a parameter through this overload, so failures show the label instead of bytes
// that may hold a NUL.
void PrintTo(const SafeCase& c, std::ostream* out) { *out << c.label; }

class SafeRelative : public ::testing::TestWithParam<SafeCase> {};

TEST_P(SafeRelative, NarrowNameStaysInside) {
  const SafeCase& c = GetParam();
  char name[1024];
  // Zero-filling lets an embedded NUL end the name, and memcpy copies the bytes after it too, so
  // the policy can be shown to stop at the first NUL.
  memset(name, 0, sizeof(name));
  memcpy(name, c.name.data(), c.name.size());
  char* start = makeSafeRelative(name);
  ASSERT_GE(start, name);
  // The result must point into the name, somewhere between its start and its terminator.
  ASSERT_LE(start, name + strlen(name));
  EXPECT_STREQ(start, c.expected);
  EXPECT_TRUE(staysInside(start));

  // Into a separate buffer, and into the name itself as the driver does.
  char output[1024];
  memset(output, 'x', sizeof(output));
  // The name is restored before each call, so every form starts from the same bytes.
  memcpy(name, c.name.data(), c.name.size());
  EXPECT_STREQ(makeSafeRelative(name, output), c.expected);
  EXPECT_STREQ(output, c.expected);
  memcpy(name, c.name.data(), c.name.size());
  EXPECT_STREQ(makeSafeRelative(name, name), c.expected);
  EXPECT_STREQ(name, c.expected);
}

TEST_P(SafeRelative, WideNameGivesTheSameResult) {
  const SafeCase& c = GetParam();
  WideChar name[1024] = {};
  // Bytes are widened as unsigned, so a byte such as 0x83 becomes code unit 0x83 and never a
  // negative value.
  for (size_t i = 0; i < c.name.size(); i++) name[i] = static_cast<unsigned char>(c.name[i]);
  WideChar* start = makeSafeRelativeW(name);
  EXPECT_EQ(fromWide(start), c.expected);
  EXPECT_TRUE(staysInside(fromWide(start)));

  WideChar output[1024];
  EXPECT_EQ(fromWide(makeSafeRelativeW(name, output)), c.expected);
  EXPECT_EQ(fromWide(output), c.expected);
  EXPECT_EQ(fromWide(makeSafeRelativeW(name, name)), c.expected);
  EXPECT_EQ(fromWide(name), c.expected);
}

// The label doubles as the test name, so each label must be unique and usable as an identifier.
// These cases contrast "..." kept as a name with "...\\x", where it is dropped as a folder. A UNC
// prefix "\\\\?\\UNC\\" keeps server and share as plain folders.
INSTANTIATE_TEST_SUITE_P(
    HostileNames, SafeRelative,
    ::testing::Values(
        SafeCase{"ParentsFirst", "..\\..\\file", "file"},
        SafeCase{"ParentsAfterFolder", "dir\\..\\..\\x", "x"},
        SafeCase{"DriveAbsolute", "D:\\dir\\file", "dir\\file"},
        SafeCase{"UncServerShare", "\\\\server\\share\\dir\\file", "dir\\file"},
        SafeCase{"UnixAbsolute", "/etc/passwd", "etc/passwd"},
        SafeCase{"ParentsAtTheEnd", "a\\..\\..", ""},
        SafeCase{"DotsInsideANameStay", "a\\..b\\c", "a\\..b\\c"},
        SafeCase{"TwoDots", "..", ""},
        SafeCase{"ThreeDotsStay", "...", "..."},
        SafeCase{"DriveAlone", "D:", ""},
        SafeCase{"SlashParents", "../../x", "x"},
        SafeCase{"MixedSeparatorRuns", "..\\/..\\/x", "x"},
        SafeCase{"MixedSeparators", "a/..\\b", "b"},
        SafeCase{"FourDotsAndSlashes", "....//x", "x"},
        SafeCase{"DriveRelativeParent", "C:..\\x", "x"},
        SafeCase{"DriveRelativeParentAlone", "C:..", ""},
        SafeCase{"LongPathPrefix", "\\\\?\\C:\\x", "x"},
        SafeCase{"LongUncPrefix", "\\\\?\\UNC\\srv\\share\\x", "srv\\share\\x"},
        SafeCase{"DevicePrefix", "\\\\.\\CON", "CON"},
        SafeCase{"UncServerOnly", "\\\\server", "server"},
        SafeCase{"UncWithoutDirectory", "\\\\server\\share", "server\\share"},
        SafeCase{"SlashUnc", "//server/share/x", "server/share/x"},
        SafeCase{"TrailingParent", "a\\b\\..", ""},
        SafeCase{"TrailingSlashParent", "a/..", ""},
        SafeCase{"DriveThenParent", "C:\\..\\..\\x", "x"},
        SafeCase{"DriveRootParent", "C:\\..", ""},
        SafeCase{"RepeatedDrives", "C:C:\\x", "x"},
        SafeCase{"SeparatorThenDrive", "\\C:\\x", "x"},
        SafeCase{"CurrentFolderSteps", "./.\\x", "x"},
        SafeCase{"ParentAfterCurrent", "./../x", "x"},
        SafeCase{"DotNameStays", ".hidden", ".hidden"},
        SafeCase{"DotsBeforeNameStay", "..name\\x", "..name\\x"},
        SafeCase{"ThreeDotFolder", "...\\x", "x"},
        SafeCase{"ParentThenTrailingSeparator", "..\\", ""},
        SafeCase{"NulHidesParents", std::string("a\0..\\..\\x", 10), "a"},
        SafeCase{"NulAfterParent", std::string("..\0\\x", 5), ""},
        SafeCase{"Empty", "", ""},
        SafeCase{"Plain", "dir\\sub\\file.txt", "dir\\sub\\file.txt"}),
    [](const ::testing::TestParamInfo<SafeCase>& caseInfo) { return caseInfo.param.label; });

TEST(SafeRelativeOutput, CutsToTheOutputCapacity) {
  char name[] = "..\\abcdef";
  char output[4];
  // The return value is the whole result, while the 4-byte output holds only the 3 characters that
  // fit before the terminator.
  EXPECT_STREQ(makeSafeRelative(name, output, sizeof(output)), "abcdef");
  EXPECT_STREQ(output, "abc");

  // However large the output, at most a name buffer's 1023 characters are copied.
  std::vector<char> longName(1500, 'n');
  longName.back() = '\0';
  // A leading separator that the policy drops leaves 1498 'n's, more than the 1023 the copy is
  // capped at.
  longName[0] = '\\';
  std::vector<char> longOutput(2000, 'x');
  makeSafeRelative(longName.data(), longOutput.data(), longOutput.size());
  EXPECT_EQ(strlen(longOutput.data()), 1023u);
}

TEST(SafeRelativeOutput, SecondByteBackslashOnlyDropsMore) {
  // The policy works on single bytes, whatever the code page says: a second
  // byte with the backslash value counts as a separator there.
  DoubleByteCodePage codePage;
  // The 0x5C splits "\x83" off as a folder, and the ".." after it removes that folder, leaving
  // "x".
  char name[] = "\x83\x5C..\\x";
  EXPECT_STREQ(makeSafeRelative(name), "x");
}

// Random names over the characters that matter to the policy; whatever
// comes out must stay inside, and both twins must agree.
TEST(SafeRelativeOutput, RandomNamesStayInside) {
  // '.' appears three times and '\\' twice, weighting picks toward the characters that ".." steps
  // and roots are built from.
  const char alphabet[] = {'.', '.', '.', '\\', '\\', '/', ':', 'a', 'C', '?', ' '};
  // A fixed seed makes a failing name come back on every run.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 1);
  // At most 14 characters plus the terminator fit the 32-byte name buffer.
  std::uniform_int_distribution<int> length(0, 14);
  for (int round = 0; round < 50000; round++) {
    std::string input;
    for (int n = length(random); n > 0; n--) input += alphabet[pick(random)];
    char name[32];
    strcpy(name, input.c_str());
    std::string narrow = makeSafeRelative(name);
    ASSERT_TRUE(staysInside(narrow)) << "from '" << input << "'";
    std::u16string wide = toWide(input);
    // The wide twin, given the same characters, must produce exactly the narrow result.
    ASSERT_EQ(fromWide(makeSafeRelativeW(&wide[0])), narrow) << "from '" << input << "'";
  }
}

}  // namespace
}  // namespace vek
