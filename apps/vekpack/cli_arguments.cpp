// Reading the vekpack command line into Arguments.
#include "cli_arguments.h"

#include "sfx_module.h"

namespace vek::vekpack {
namespace {

struct CommandName {
  const char* word;
  Command command;
};

constexpr CommandName commandNames[] = {
    {"a", Command::add},           {"x", Command::extract},   {"t", Command::test},
    {"l", Command::list},          {"c", Command::comment},   {"help", Command::help},
    {"--help", Command::help},
    {"-h", Command::help},         {"--version", Command::version},
};

// Which options each command takes.
bool takes(Command command, const std::string& option) {
  if (option == "-p") return command != Command::help && command != Command::version;
  if (option == "-z" || option == "--sfx" || option == "-C") return command == Command::add;
  if (option == "-y" || option == "-n") return command == Command::extract;
  return false;
}

bool needsValue(const std::string& option) {
  return option == "-p" || option == "-z" || option == "--sfx" || option == "-C";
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
  if (arguments->command == Command::help || arguments->command == Command::version) return true;

  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (size_t i = 1; i < words.size(); i++) {
    const std::string& word = words[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "-h" || word == "--help") {
      arguments->command = Command::help;
      return true;
    }
    if (arguments->command == Command::add) {
      int taken = takeSfxOption(words, &i, arguments, error);
      if (taken < 0) return false;
      if (taken > 0) continue;
    }
    if (arguments->command == Command::add) {
      std::string problem;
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
    if (needsValue(word)) {
      if (i + 1 >= words.size()) {
        *error = "the option " + word + " needs a value";
        return false;
      }
      value = words[++i];
    }
    if (word == "-p") {
      if (value.empty()) {
        *error = "the password after -p is empty";
        return false;
      }
      arguments->password = value;
    } else if (word == "-z") {
      arguments->commentFile = value;
    } else if (word == "--sfx") {
      arguments->sfxModule = value;
    } else if (word == "-C") {
      arguments->baseFolder = value;
    } else if (word == "-y") {
      arguments->replaceAll = true;
    } else if (word == "-n") {
      arguments->keepAll = true;
    }
  }
  if (arguments->replaceAll && arguments->keepAll) {
    *error = "-y (replace all) and -n (keep all) exclude each other";
    return false;
  }
  if (arguments->command == Command::add && !finishSfxOptions(arguments, error)) return false;
  if (operands.empty()) {
    *error = "the archive is missing";
    return false;
  }
  arguments->archive = operands[0];
  arguments->paths.assign(operands.begin() + 1, operands.end());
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

}  // namespace vek::vekpack
