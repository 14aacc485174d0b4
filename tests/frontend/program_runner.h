// Running the built programs as a user does, for the front-end tests: with
// standard input from nowhere (or from a pipe nobody writes to), or on a
// pseudo-terminal that the test types into. Every run has a time limit, so
// a program that waits for an answer fails the test instead of hanging it.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vektest {

struct ProgramResult {
  int exitCode = -1;   // -1: killed, or did not end in time
  bool timedOut = false;
  std::string output;  // standard output
  std::string errors;  // standard error
};

enum class InputKind {
  none,      // /dev/null: the end of input at once
  heldOpen,  // a pipe the test keeps open and never writes to: a read would wait forever
};

inline long long monotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The moment a time limit of timeoutMilliseconds ends. The limits are there
// to turn a hang into a failure; under an emulator (VEK_TEST_EMULATOR) a
// program runs many times slower, so every limit is ten times as long.
inline long long deadlineAfter(int timeoutMilliseconds) {
#ifdef VEK_TEST_EMULATOR
  constexpr long long slowdown = 10;
#else
  constexpr long long slowdown = 1;
#endif
  return monotonicMilliseconds() + slowdown * timeoutMilliseconds;
}

// Joins the arguments into argv form (program first).
inline std::vector<char*> argumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// True when path is a 32-bit ELF program (class byte 1 after the magic).
inline bool isElf32Program(const std::string& path) {
  unsigned char header[5] = {};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read5 = read(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
  close(fd);
  return read5 && header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F' && header[4] == 1;
}

// The words that run program with arguments. A test build for another
// architecture (VEK_TEST_EMULATOR, e.g. qemu-i386) runs its own programs and
// the modules made from them through the emulator, as ctest runs the tests
// themselves; host tools run directly.
inline std::vector<std::string> commandWords(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
#ifdef VEK_TEST_EMULATOR
  if (isElf32Program(program)) words.push_back(VEK_TEST_EMULATOR);
#endif
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// Runs program with arguments in folder (empty: the current one). A
// non-zero addressSpaceLimit caps the program's address space (bytes), so
// that a large allocation fails as on a machine short of memory; a non-zero
// fileSizeLimit caps the size of every file it writes (bytes), so that a
// write beyond it fails as on a full disk (EFBIG, without the signal).
inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& folder = "", InputKind input = InputKind::none,
                                int timeoutMilliseconds = 60000, rlim_t addressSpaceLimit = 0,
                                rlim_t fileSizeLimit = 0) {
  std::vector<std::string> words = commandWords(program, arguments);
  std::vector<char*> argv = argumentVector(words);

  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(120);
    if (input == InputKind::none) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    } else {
      dup2(inPipe[0], 0);
    }
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) close(fd);
    // No controlling terminal: /dev/tty cannot be opened, as under a service or cron.
    setsid();
    if (addressSpaceLimit != 0) {
      rlimit limit = {addressSpaceLimit, addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(121);
    }
    if (fileSizeLimit != 0) {
      rlimit limit = {fileSizeLimit, fileSizeLimit};
      signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);

  ProgramResult result;
  long long deadline = deadlineAfter(timeoutMilliseconds);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    long long left = deadline - monotonicMilliseconds();
    if (left <= 0) {
      result.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd watched[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    if (poll(watched, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; i++) {
      if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      ssize_t got = read(watched[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.output : result.errors).append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(watched[i].fd);
        (i == 0 ? outOpen : errOpen) = false;
        (i == 0 ? outPipe[0] : errPipe[0]) = -1;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(inPipe[1]);
  if (outPipe[0] >= 0) close(outPipe[0]);
  if (errPipe[0] >= 0) close(errPipe[0]);
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

// Starts program in folder with every standard stream on /dev/null and
// returns at once; finishProgram waits for it.
inline pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& folder) {
  std::vector<std::string> words = commandWords(program, arguments);
  std::vector<char*> argv = argumentVector(words);
  pid_t child = fork();
  if (child == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setsid();
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// The exit code of a started program (-1 when it ended by a signal or ran
// past the time limit, when it is killed).
inline int finishProgram(pid_t child, int timeoutMilliseconds = 60000) {
  long long deadline = deadlineAfter(timeoutMilliseconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) != child) {
    if (monotonicMilliseconds() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program on a pseudo-terminal: standard input, output and error are the
// terminal, which is also its controlling terminal, as in an interactive shell.
class TerminalSession {
 public:
  TerminalSession(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> words = commandWords(program, arguments);
    std::vector<char*> argv = argumentVector(words);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(120);
      // Here the program leads the terminal's session, as no program run
      // from a shell does: when it ends, the system hangs up on its process
      // group and so kills a program it started without waiting (the
      // module's "Setup") unless that one was quicker. Ignored hangups let
      // such a program finish; finish() then reads until it has ended.
      signal(SIGHUP, SIG_IGN);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return child_ > 0 && master_ >= 0; }
  pid_t pid() const { return child_; }

  // Reads until text has appeared after the last match; false on timeout or end.
  bool expect(const std::string& text, int timeoutMilliseconds = 30000) {
    long long deadline = deadlineAfter(timeoutMilliseconds);
    for (;;) {
      size_t found = transcript_.find(text, searchFrom_);
      if (found != std::string::npos) {
        searchFrom_ = found + text.size();
        return true;
      }
      if (!readSome(deadline)) return false;
    }
  }

  void type(const std::string& text) {
    ssize_t ignored = write(master_, text.data(), text.size());
    (void)ignored;
  }

  // Reads everything up to the end of the program and of every program it
  // left running on the terminal; returns its exit code (-1 on timeout or a signal).
  int finish(int timeoutMilliseconds = 60000) {
    long long deadline = deadlineAfter(timeoutMilliseconds);
    while (readSome(deadline)) {
    }
    int status = 0;
    for (;;) {
      pid_t done = waitpid(child_, &status, WNOHANG);
      if (done == child_) break;
      if (monotonicMilliseconds() > deadline) {
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
        ended_ = true;
        return -1;
      }
      usleep(10000);
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& transcript() const { return transcript_; }

 private:
  // False at the end of output (the terminal's other side closed) or at the deadline.
  bool readSome(long long deadline) {
    long long left = deadline - monotonicMilliseconds();
    if (left <= 0) return false;
    pollfd watched = {master_, POLLIN, 0};
    int ready = poll(&watched, 1, static_cast<int>(left));
    if (ready <= 0) return false;
    char buffer[4096];
    ssize_t got = read(master_, buffer, sizeof buffer);
    // Linux reports EIO on the master once the last slave descriptor is closed.
    if (got <= 0) return false;
    transcript_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  std::string transcript_;
  size_t searchFrom_ = 0;
};

}  // namespace vektest
