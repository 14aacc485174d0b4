// Reading the vekpack command line into Arguments.
#include "cli_arguments.h"

#include <string.h>

#include "list_file.h"
#include "sfx_module.h"
#include "thread_option.h"

namespace vek::vekpack {
namespace {

struct CommandName {
  const char* word;
  Command command;
};

// Matched whole against the first word; "--help" and "-h" also work in that place as commands.
constexpr CommandName commandNames[] = {
    {"a", Command::add},           {"x", Command::extract},   {"t", Command::test},
    {"l", Command::list},          {"c", Command::comment},   {"help", Command::help},
    {"--help", Command::help},
    {"-h", Command::help},         {"--version", Command::version},
};

// Which options each command takes.
bool needsValue(const std::string& option) {
  // These options consume the following word as their value.
  return option == "-z" || option == "--sfx" || option == "-C" || option == "--acl-from" || option == "--stream" ||
         option == "-v";
}

bool takes(Command command, const std::string& option) {
  // Every option that takes a value belongs to add only, so needsValue decides for all of them
  // here; any word not listed returns false and is reported as not belonging to the command.
  if (needsValue(option) || option == "--no-follow" || option == "--old-volume-names") return command == Command::add;
  if (option == "-y" || option == "-n") return command == Command::extract;
  if (option == "--ctime" || option == "--atime") return command == Command::add || command == Command::extract;
  if (option == "--filters") return command == Command::list;
  return false;
}

// -p and -hp, alone or with the password joined to them.
size_t passwordOptionLength(const std::string& word) {
  // "-hpabc" gives 3 and "-pabc" gives 2; "-help" gives 0 because its third byte is not 'p'.
  if (word.compare(0, 3, "-hp") == 0) return 3;
  if (word.compare(0, 2, "-p") == 0) return 2;
  return 0;
}

bool takePassword(const std::string& word, Arguments* arguments, std::string* error) {
  const size_t optionLength = passwordOptionLength(word);
  if (optionLength == 3) arguments->encryptHeaders = true;
  // The bare option asks for the password later; "-hpabc" instead sets encryptHeaders and takes
  // "abc" as the password.
  if (word.size() == optionLength) {
    arguments->askPassword = true;
    return true;
  }
  if (!arguments->password.assign(word.data() + optionLength, word.size() - optionLength)) {
    *error = "the password is longer than " + std::to_string(longestPassword) +
             " bytes, more than the self-extracting module can take";
    return false;
  }
  return true;
}

// --format-version 29|36 or --format-version=29|36; 0 when word is another option.
int takeFormatVersion(const std::vector<std::string>& words, size_t* index, Arguments* arguments,
                      std::string* error) {
  const std::string& word = words[*index];
  const std::string option = "--format-version";
  std::string value;
  if (word == option) {
    // The separate form needs one more word and moves the index past it, so the caller's loop
    // skips the value.
    if (*index + 1 >= words.size()) {
      *error = "the option --format-version needs a value: 29 or 36";
      return -1;
    }
    value = words[++*index];
  } else if (word.compare(0, option.size() + 1, option + "=") == 0) {
    value = word.substr(option.size() + 1);
  } else {
    return 0;
  }
  if (value != "29" && value != "36") {
    *error = "the format version \"" + value + "\" is not 29 or 36";
    return -1;
  }
  // stoi cannot fail here: the value is exactly "29" or "36".
  arguments->formatVersion = std::stoi(value);
  return 1;
}

// Masks longer than the engine's name buffers could never match a name.
constexpr size_t longestMask = 1023;

// -i MASK (x, t, l), -x MASK (a, x, t, l), both also with @FILE; --json
// (l); --reproducible (a). 1 when taken, 0 for any other word (or one that
// does not belong to the command), -1 with a message.
int takeSelectionOption(const std::vector<std::string>& words, size_t* index, Arguments* arguments,
                        std::string* error) {
  const std::string& word = words[*index];
  const Command command = arguments->command;
  // -i applies only to the reading commands; -x also to add. When the command does not match, 0
  // lets the word fall through to the later checks, which reject it as not belonging to the
  // command.
  const bool reads = command == Command::extract || command == Command::test || command == Command::list;
  if (word == "--json" && command == Command::list) {
    arguments->json = true;
    return 1;
  }
  if (word == "--reproducible" && command == Command::add) {
    arguments->reproducible = true;
    return 1;
  }
  std::vector<std::string>* masks = nullptr;
  if (word == "-i" && reads) masks = &arguments->includeMasks;
  if (word == "-x" && (reads || command == Command::add)) masks = &arguments->excludeMasks;
  if (masks == nullptr) return 0;
  if (*index + 1 >= words.size()) {
    *error = "the option " + word + " needs a mask (or @FILE, a file of masks)";
    return -1;
  }
  // The next word is taken as a mask or as @FILE, expanded by appendWordOrList; the index moves
  // past it.
  return appendWordOrList(words[++*index], masks, error) ? 1 : -1;
}

bool masksFit(const std::vector<std::string>& masks, std::string* error) {
  for (const std::string& mask : masks) {
    if (mask.size() > longestMask) {
      *error = "the mask " + mask.substr(0, 40) + "... is longer than " + std::to_string(longestMask) + " bytes";
      return false;
    }
  }
  return true;
}

}  // namespace

bool parseArguments(const std::vector<std::string>& words, Arguments* arguments, std::string* error) {
  *arguments = Arguments{};
  if (words.empty()) {
    arguments->command = Command::help;
    return true;
  }
  bool known = false;
  for (const CommandName& name : commandNames) {
    if (words[0] == name.word) {
      arguments->command = name.command;
      known = true;
    }
  }
  if (!known) {
    *error = "unknown command \"" + words[0] + "\" (the commands are a, x, t, l and c; see vekpack --help)";
    return false;
  }
  // Help and version ignore every word after the command.
  if (arguments->command == Command::help || arguments->command == Command::version) return true;

  std::vector<std::string> operands;
  size_t literalOperands = std::string::npos;  // operands from this one on came after "--"
  bool optionsEnded = false;
  for (size_t i = 1; i < words.size(); i++) {
    const std::string& word = words[i];
    // A lone "-" and words not starting with '-' are operands, as is every word after "--".
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      // Records how many operands came before "--"; operands from that index on are never expanded
      // as list files.
      literalOperands = operands.size();
      continue;
    }
    {
      const int taken = takeSelectionOption(words, &i, arguments, error);
      if (taken < 0) return false;
      if (taken > 0) continue;
    }
    // -h or --help anywhere switches to help and returns at once, skipping every later check.
    if (word == "-h" || word == "--help") {
      arguments->command = Command::help;
      return true;
    }
    // -p and -hp are accepted for every command, joined or alone.
    if (passwordOptionLength(word) > 0) {
      if (!takePassword(word, arguments, error)) return false;
      continue;
    }
    if (arguments->command == Command::add) {
      // Each helper returns 0 when the word is not its option, so the next one is tried; -1 has
      // set the message.
      int taken = takeSfxOption(words, &i, arguments, error);
      if (taken == 0) taken = takeFormatVersion(words, &i, arguments, error);
      if (taken == 0) taken = takeMethodOption(words, &i, &arguments->compression, error);
      if (taken == 0) taken = takeThreadsOption(words, &i, &arguments->threads, error);
      if (taken < 0) return false;
      if (taken > 0) continue;
    }
    if (arguments->command == Command::add) {
      std::string problem;
      // True means the word is a compression option; a non-empty problem means it was recognised
      // but its value is wrong.
      if (parseCompressionOption(word, &arguments->compression, &problem)) {
        if (!problem.empty()) {
          *error = problem;
          return false;
        }
        continue;
      }
    }
    if (!takes(arguments->command, word)) {
      *error = "the option " + word + " does not belong to the command " + words[0];
      return false;
    }
    std::string value;
    // Value options here are add's only, checked by takes above; the value is the next word.
    if (needsValue(word)) {
      if (i + 1 >= words.size()) {
        *error = "the option " + word + " needs a value";
        return false;
      }
      value = words[++i];
    }
    if (word == "-z") {
      arguments->commentFile = value;
    } else if (word == "--sfx") {
      arguments->sfxModule = value;
    } else if (word == "-C") {
      arguments->baseFolder = value;
    } else if (word == "-v") {
      if (!parseVolumeSize(value, &arguments->volumeSize, error)) return false;
    } else if (word == "--old-volume-names") {
      arguments->oldVolumeNames = true;
    } else if (word == "--no-follow") {
      arguments->followLinks = false;
    } else if (word == "--acl-from" || word == "--stream") {
      FileExtra extra;
      const bool parsed = word == "--stream" ? parseStreamOption(value, &extra, error)
                                             : parseDescriptorOption(value, &extra, error);
      if (!parsed) return false;
      arguments->extras.push_back(extra);
    } else if (word == "-y") {
      arguments->replaceAll = true;
    } else if (word == "-n") {
      arguments->keepAll = true;
    } else if (word == "--filters") {
      arguments->showFilters = true;
    } else if (word == "--ctime") {
      arguments->creationTimes = true;
    } else if (word == "--atime") {
      arguments->accessTimes = true;
    }
  }
  // A password given anywhere on the line is not asked for.
  if (!arguments->password.empty()) arguments->askPassword = false;
  // Checked after the loop, so the order of -y and -n on the line does not matter.
  if (arguments->replaceAll && arguments->keepAll) {
    *error = "-y (replace all) and -n (keep all) exclude each other";
    return false;
  }
  if (arguments->command == Command::add && !finishSfxOptions(arguments, error)) return false;
  // -v may come after --old-volume-names, so the check waits until every word is read.
  if (arguments->oldVolumeNames && arguments->volumeSize == 0) {
    *error = "--old-volume-names names volumes: give their size with -v";
    return false;
  }
  // An asked password counts as encrypting, since the answer is not known while parsing.
  const bool encrypting = !arguments->password.empty() || arguments->askPassword;
  if (arguments->reproducible && encrypting) {
    // A fixed salt would repeat keys across archives: encryption stays random.
    *error = "--reproducible cannot encrypt (-p, -hp): every encrypted file and header gets a random salt, so "
             "an encrypted archive is never the same twice";
    return false;
  }
  if (!arguments->extras.empty() && encrypting && !arguments->encryptHeaders) {
    // Sub-block data is decrypted with the header password only.
    *error = "--acl-from and --stream cannot be encrypted with -p: use -hp, which encrypts them with the headers";
    return false;
  }
  if (operands.empty()) {
    *error = "the archive is missing";
    return false;
  }
  // The first operand is always the archive; it is never expanded as a list file.
  arguments->archive = operands[0];
  for (size_t i = 1; i < operands.size(); i++) {
    // Operands after "--", words isListFileWord rejects, and every operand of c are taken as
    // given; list-file words add paths for a and include masks for the other commands.
    if (i >= literalOperands || !isListFileWord(operands[i]) || arguments->command == Command::comment) {
      arguments->paths.push_back(operands[i]);
    } else if (!appendWordOrList(operands[i],
                                 arguments->command == Command::add ? &arguments->paths : &arguments->includeMasks,
                                 error)) {
      return false;
    }
  }
  // Checked after expansion, so masks read from a list file are held to the same length.
  if (!masksFit(arguments->includeMasks, error) || !masksFit(arguments->excludeMasks, error)) return false;
  // a needs at least one path, x takes at most one destination folder, and every other command
  // takes only the archive.
  switch (arguments->command) {
    case Command::add:
      if (arguments->paths.empty()) {
        *error = "nothing to add: name the files and folders after the archive";
        return false;
      }
      break;
    case Command::extract:
      if (arguments->paths.size() > 1) {
        *error = "x takes the archive and at most one destination folder";
        return false;
      }
      break;
    default:
      if (!arguments->paths.empty()) {
        *error = "this command takes only the archive";
        return false;
      }
      break;
  }
  return true;
}

bool parseVolumeSize(const std::string& text, uint64_t* size, std::string* error) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') digits++;
  uint64_t unit = 1;
  const std::string suffix = text.substr(digits);
  if (suffix == "k" || suffix == "K") {
    unit = 1024;
  } else if (suffix == "m" || suffix == "M") {
    unit = 1024 * 1024;
  } else if (suffix == "g" || suffix == "G") {
    unit = 1024 * 1024 * 1024;
  } else if (!suffix.empty()) {
    // Any other suffix zeroes the digit count so that the error below reports it.
    digits = 0;
  }
  // Up to 12 digits keep the product far inside 64 bits.
  if (digits == 0 || digits > 12) {
    *error = "-v takes a volume size such as 700m, 64k or 100000 (bytes), not \"" + text + "\"";
    return false;
  }
  *size = std::stoull(text.substr(0, digits)) * unit;
  // The minimum is shown in kilobytes, smallestVolumeSize divided by 1024.
  if (*size < smallestVolumeSize) {
    *error = "-v " + text + " is too small: a volume needs at least " + std::to_string(smallestVolumeSize / 1024) +
             "k for its headers";
    return false;
  }
  return true;
}

// Unlike passwordOptionLength it needs text after the option: "-pabc" gives 2, "-hpx" gives 3, a
// bare "-p" or "-hp" and a null word give 0.
size_t passwordOffset(const char* word) {
  if (word == nullptr) return 0;
  const size_t length = strlen(word);
  if (length > 3 && strncmp(word, "-hp", 3) == 0) return 3;
  if (length > 2 && strncmp(word, "-p", 2) == 0) return 2;
  return 0;
}

}  // namespace vek::vekpack
