// The Linux module as a user runs it: small enough for an appended archive
// to be found, and ending with the exit code of the run. Modules with an
// archive appended are run in vekpack_test.cpp.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runner.h"

extern char** environ;

namespace {

// An archive must start within this many bytes of the module file.
constexpr off_t archiveSearchLimit = 524272;

struct RunResult {
  int exitCode;  // -1 when the module did not end normally
};

// Runs the module with the given arguments, standard input from /dev/null
// (no terminal to ask) and its output thrown away.
RunResult runModule(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = vektest::commandWords(VEK_SFX_CONSOLE, arguments);
  std::vector<char*> argv = vektest::argumentVector(words);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1};
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {-1};
  return {WEXITSTATUS(status)};
}

TEST(LinuxModule, IsSmallEnoughForAnAppendedArchive) {
  struct stat info;
  ASSERT_EQ(stat(VEK_SFX_CONSOLE, &info), 0);
  EXPECT_LT(info.st_size, archiveSearchLimit);
}

// A module without an appended archive has nothing to extract: the warning
// code, whatever its arguments, and it never waits for input.
TEST(LinuxModule, WithoutAnArchiveEndsWithTheWarningCode) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/s"}, std::vector<std::string>{}, std::vector<std::string>{"-S", "extra"}}) {
    EXPECT_EQ(runModule(arguments).exitCode, 1) << (arguments.empty() ? "" : arguments[0]);
  }
}

}  // namespace
