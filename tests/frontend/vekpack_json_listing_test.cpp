// vekpack l --json: the document must parse with a real JSON parser
// (Python's), whatever the names hold (control characters, quotes,
// characters beyond ASCII), and tell what was packed: names, sizes, CRCs,
// times, methods, flags, and the archive's own facts (solid, comment,
// encrypted headers, volumes, module size).
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "packing_workspace.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

// Prints the parsed document as plain lines, with every text as the hex of
// its UTF-8 bytes, so that nothing in a name can confuse the comparison:
//   archive SFXSIZE SOLID ENCRYPTEDHEADERS COMMENT VOLUMES
//   entry NAMEHEX DIRECTORY SIZE CRC MODIFIED METHOD ENCRYPTED STREAMS
const char* const jsonToLines = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f)
a = d['archive']
print('archive', a['sfxSize'], int(a['solid']), int(a['encryptedHeaders']), int(a['comment']), a['volumes'])
for e in d['entries']:
    streams = ','.join(s['name'].encode('utf-8').hex() + ':' + str(s['size']) for s in e['streams'])
    print('entry', e['name'].encode('utf-8').hex(), int(e['directory']), e['size'], e['crc32'], e['modified'],
          e['method'], int(e['flags']['encrypted']), streams or '-')
)";

std::string hexOf(const std::string& text) {
  std::string hex;
  char digits[3];
  for (unsigned char c : text) {
    snprintf(digits, sizeof digits, "%02x", c);
    hex += digits;
  }
  return hex;
}

// ISO 8601 UTC with seven decimals, from a time set with utimensat.
std::string isoText(const timespec& time) {
  tm fields{};
  gmtime_r(&time.tv_sec, &fields);
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07ldZ", fields.tm_year + 1900, fields.tm_mon + 1,
           fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, time.tv_nsec / 100);
  return text;
}

struct PackedFile {
  std::string name;  // below src/pack
  std::string content;
  timespec modified;
};

// Names that need escaping in JSON, names beyond ASCII, and a larger
// text that packing makes smaller.
std::vector<PackedFile> sampleFiles() {
  std::string text;
  for (int i = 0; i < 400; i++) text += "line " + std::to_string(i % 37) + " of a text that repeats itself\n";
  // Hex digits from a fixed sequence pack to about half: enough for several 1k volumes.
  std::string digits;
  uint32_t state = 4242;
  for (int i = 0; i < 4000; i++) {
    state = state * 1103515245u + 12345u;
    digits += "0123456789abcdef"[(state >> 16) & 15];
  }
  // Midday in June and in January: never in a daylight-saving change.
  return {
      {"plain.txt", "hello\n", {1592222400 + 1, 123456700}},
      {"tab\tand \"quote\".txt", "tq", {1592222400 + 3600, 0}},
      {"new\nline\x01.txt", "nl", {1579089600, 500}},
      {"back-slash-free \xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80.txt", "unicode", {1579089600 + 7, 9999900}},
      {"big.txt", text, {1592222400 + 60, 0}},
      {"noise.hex", digits, {1592222400 + 120, 0}},
  };
}

struct JsonCase {
  const char* title;
  std::vector<std::string> packOptions;
  std::vector<std::string> readOptions;
  bool module = false;  // --sfx: the archive is named set.part1 / set
};

class JsonListing : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonListing, ParsesAndTellsWhatWasPacked) {
  const JsonCase& jsonCase = GetParam();
  PackingWorkspace space;
  const std::vector<PackedFile> files = sampleFiles();
  for (const PackedFile& file : files) {
    space.write("src/pack/" + file.name, file.content);
    timespec times[2] = {file.modified, file.modified};
    ASSERT_EQ(utimensat(AT_FDCWD, space.at("src/pack/" + file.name).c_str(), times, 0), 0);
  }
  fs::create_directories(space.at("src/pack/empty"));
  space.write("script.txt", "Title=JSON\n");
  space.write("zone.txt", "[ZoneTransfer]\n");

  const auto has = [&](const std::string& option) {
    for (const std::string& given : jsonCase.packOptions) {
      if (given == option) return true;
    }
    return false;
  };
  const bool volumes = has("-v");
  std::vector<std::string> arguments = {"a"};
  arguments.insert(arguments.end(), jsonCase.packOptions.begin(), jsonCase.packOptions.end());
  // A stream can be encrypted only with the headers.
  const bool withStream = !has("-pSecret");
  if (withStream) arguments.insert(arguments.end(), {"--stream", "pack/plain.txt:Zone.Identifier=zone.txt"});
  arguments.insert(arguments.end(), {jsonCase.module ? "set" : "set.vek", "src/pack"});
  ProgramResult made = space.vekpack(arguments);
  ASSERT_EQ(made.exitCode, 0) << made.errors;

  int volumeFiles = 0;
  for (const auto& entry : fs::directory_iterator(space.at("."))) {
    if (entry.path().filename().string().rfind("set", 0) == 0) volumeFiles++;
  }
  std::string first = jsonCase.module ? (volumes ? "set.part1" : "set") : (volumes ? "set.part1.vek" : "set.vek");
  arguments = {"l", "--json"};
  arguments.insert(arguments.end(), jsonCase.readOptions.begin(), jsonCase.readOptions.end());
  arguments.push_back(first);
  ProgramResult listed = space.vekpack(arguments);
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  space.write("listing.json", listed.output);
  ProgramResult parsed = runProgram("/usr/bin/python3", {"-c", jsonToLines, space.at("listing.json")});
  ASSERT_EQ(parsed.exitCode, 0) << parsed.errors << "\n" << listed.output;

  std::map<std::string, std::vector<std::string>> entries;  // by name hex: the other fields
  std::vector<std::string> archive;
  std::istringstream lines(parsed.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.at(0) == "archive") archive = fields;
    if (fields.at(0) == "entry") entries[fields.at(1)] = fields;
  }

  ASSERT_EQ(archive.size(), 6u) << parsed.output;
  const uintmax_t moduleSize = fs::file_size(VEK_SFX_CONSOLE);
  if (jsonCase.module) {
    EXPECT_GE(std::stoull(archive[1]), moduleSize) << "the module is in front of the archive";
  } else {
    EXPECT_EQ(archive[1], "0");
  }
  EXPECT_EQ(archive[2], has("-s") ? "1" : "0");
  const bool headersEncrypted = has("-hpSecret");
  EXPECT_EQ(archive[3], headersEncrypted ? "1" : "0");
  EXPECT_EQ(archive[4], has("-z") ? "1" : "0");
  EXPECT_EQ(archive[5], std::to_string(volumeFiles));
  if (volumes) {
    EXPECT_GT(volumeFiles, 1);
  }

  const bool encrypted = has("-pSecret") || headersEncrypted;
  ASSERT_EQ(entries.size(), files.size() + 2) << parsed.output;  // the files, "pack/empty" and "pack"
  for (const PackedFile& file : files) {
    const std::string key = hexOf("pack/" + file.name);
    ASSERT_EQ(entries.count(key), 1u) << file.name << "\n" << parsed.output;
    const std::vector<std::string>& fields = entries[key];
    EXPECT_EQ(fields[2], "0") << file.name;
    EXPECT_EQ(fields[3], std::to_string(file.content.size())) << file.name;
    char crc[16];
    snprintf(crc, sizeof crc, "%08x", vek::crc32Of(file.content.data(), file.content.size()));
    EXPECT_EQ(fields[4], crc) << file.name;
    EXPECT_EQ(fields[5], isoText(file.modified)) << file.name;
    EXPECT_EQ(fields[7], encrypted ? "1" : "0") << file.name;
    const std::string streams = withStream && file.name == "plain.txt" ? hexOf(":Zone.Identifier") + ":15" : "-";
    EXPECT_EQ(fields[8], streams) << file.name;
  }
  const std::string bigMethod = entries[hexOf("pack/big.txt")][6];
  if (has("-m0")) {
    EXPECT_EQ(bigMethod, "stored");
  } else if (encrypted) {
    EXPECT_EQ(bigMethod, "packed") << "encryption hides the coder";
  } else if (has("ppmd")) {
    EXPECT_EQ(bigMethod, "ppmd");
  } else {
    EXPECT_EQ(bigMethod, "lz");
  }
  EXPECT_EQ(entries[hexOf("pack/empty")][2], "1");
  EXPECT_EQ(entries[hexOf("pack")][2], "1");
}

INSTANTIATE_TEST_SUITE_P(
    Archives, JsonListing,
    ::testing::Values(JsonCase{"Stored", {"-m0"}, {}, false},
                      JsonCase{"SolidPpmdWithComment", {"-s", "--method", "ppmd", "-z", "script.txt"}, {}, false},
                      JsonCase{"EncryptedData", {"-pSecret"}, {"-pSecret"}, false},
                      JsonCase{"ModuleVolumesEncryptedHeaders",
                               {"--sfx=" VEK_SFX_CONSOLE, "-hpSecret", "-z", "script.txt", "-v", "1k"},
                               {"-pSecret"},
                               true}),
    [](const ::testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.title); });

TEST(JsonListingSelection, HoldsOnlyTheSelectedEntries) {
  PackingWorkspace space;
  space.write("src/a.txt", "a");
  space.write("src/b.md", "b");
  space.write("src/sub/c.txt", "c");
  ASSERT_EQ(space.vekpack({"a", "t.vek", "src"}).exitCode, 0);
  ProgramResult listed = space.vekpack({"l", "--json", "-i", "*.txt", "-x", "*/sub", "t.vek"});
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  space.write("listing.json", listed.output);
  ProgramResult parsed = runProgram("/usr/bin/python3", {"-c", jsonToLines, space.at("listing.json")});
  ASSERT_EQ(parsed.exitCode, 0) << parsed.errors;
  EXPECT_NE(parsed.output.find("entry " + hexOf("src/a.txt") + " "), std::string::npos) << parsed.output;
  EXPECT_EQ(parsed.output.find("entry " + hexOf("src/b.md") + " "), std::string::npos) << parsed.output;
  EXPECT_EQ(parsed.output.find("entry " + hexOf("src/sub/c.txt") + " "), std::string::npos) << parsed.output;
}

}  // namespace
