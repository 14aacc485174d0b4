// Reading the --acl-from and --stream options.
#include "file_extras.h"

#include "comment_block.h"

namespace vek::vekpack {

namespace {

// Splits "LEFT=RIGHT" at the first '='; false when either side is empty.
bool splitAtEquals(const std::string& value, std::string* left, std::string* right) {
  const size_t equals = value.find('=');
  // Fails with no '=', with '=' first, or with '=' last. Only the first '=' splits: "a=b=c" gives
  // "a" and "b=c".
  if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) return false;
  *left = value.substr(0, equals);
  *right = value.substr(equals + 1);
  return true;
}

// A stream name the extractor takes: no folder separator, no ':' and no
// control character.
bool isStreamName(const std::string& name) {
  if (name.empty()) return false;
  // Reading as unsigned char lets UTF-8 bytes of 0x80 and up through, so names beyond ASCII are
  // accepted.
  for (unsigned char c : name) {
    if (c < 32 || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

std::u16string utf16Of(const std::string& utf8) {
  const std::vector<uint8_t> bytes = utf8ToUtf16Bytes(std::vector<uint8_t>(utf8.begin(), utf8.end()));
  std::u16string text;
  // Each little-endian byte pair becomes one UTF-16 unit. The i + 1 < size test drops a lone
  // trailing byte.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  return text;
}

}  // namespace

std::string archivedNameForm(const std::string& name) {
  std::string form = name;
  for (char& c : form) {
    if (c == '\\') c = '/';
  }
  return form;
}

bool parseDescriptorOption(const std::string& value, FileExtra* extra, std::string* error) {
  *extra = FileExtra{};
  extra->kind = FileExtra::Kind::descriptor;
  if (!splitAtEquals(value, &extra->file, &extra->dataPath)) {
    *error = "--acl-from takes FILE=DESCRIPTORFILE, not \"" + value + "\"";
    return false;
  }
  extra->file = archivedNameForm(extra->file);
  return true;
}

bool parseStreamOption(const std::string& value, FileExtra* extra, std::string* error) {
  *extra = FileExtra{};
  extra->kind = FileExtra::Kind::stream;
  std::string fileAndName;
  // A failed split yields 0, so a single test rejects both a missing '=' and an empty FILE before
  // ':'. The last ':' ends FILE, so "dir/a:b:meta=x" gives FILE "dir/a:b" and NAME "meta".
  // DATAFILE may hold ':' because the '=' split happens first.
  const size_t colon = splitAtEquals(value, &fileAndName, &extra->dataPath) ? fileAndName.rfind(':') : 0;
  if (colon == 0 || colon == std::string::npos) {
    *error = "--stream takes FILE:NAME=DATAFILE, not \"" + value + "\"";
    return false;
  }
  const std::string name = fileAndName.substr(colon + 1);
  if (!isStreamName(name)) {
    *error = "the stream name \"" + name + "\" is empty or holds '\\', '/' or a control character";
    return false;
  }
  extra->file = archivedNameForm(fileAndName.substr(0, colon));
  // The stored name gets a leading ':', the form the streamName field documents.
  extra->streamName = u":" + utf16Of(name);
  return true;
}

}  // namespace vek::vekpack
