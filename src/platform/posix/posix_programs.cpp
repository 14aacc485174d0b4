// Starting the script's programs on POSIX and waiting for them: fork and
// exec with the module's environment ("sfxname" included), a close-on-exec
// pipe through which the child reports a failed exec, so a program that
// cannot start is a failure of shellExecute as on Windows; documents open
// with xdg-open. Also the sleep, and the window calls a terminal has no
// use for.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_shell_support.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

bool readAll(int file, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(file, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Runs argv[0] (looked up in PATH when it has no slash) in a child process.
// The error of a failed exec comes back through the pipe.
bool spawn(char* const* argv, pid_t* child, int* error) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = errno;
    return false;
  }
  // Lines still buffered would otherwise follow the program's own output.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    *error = errno;
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) {
    // The program gets the signal handling of a freshly started one, not
    // the module's Ctrl+C handling.
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(report[0]);
    execvp(argv[0], argv);
    int failure = errno;
    ssize_t ignored = write(report[1], &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int failure = 0;
  bool failed = readAll(report[0], &failure, sizeof failure);
  close(report[0]);
  if (failed) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *error = failure;
    return false;
  }
  *child = pid;
  return true;
}

}  // namespace

bool shellExecute(const char* verb, const char* file, const char* parameters, bool showErrors,
                  ProcessHandle* process) {
  // There are no verbs here: a setup information file is a document like any other.
  (void)verb;
  *process = noProcess;
  char path[posix::pathCapacity];
  if (!posix::systemPath(file, nullptr, path)) return false;
  // An existing file named without a folder runs from here, not from PATH.
  char local[posix::pathCapacity];
  struct stat info;
  bool exists = stat(path, &info) == 0;
  if (exists && strchr(path, '/') == nullptr) {
    if (snprintf(local, sizeof local, "./%s", path) >= static_cast<int>(sizeof local)) return false;
  } else {
    memcpy(local, path, strlen(path) + 1);
  }
  bool runsItself = !exists || (S_ISREG(info.st_mode) && access(path, X_OK) == 0);

  posix::ArgumentList arguments;
  if (!posix::splitWindowsArguments(parameters != nullptr ? parameters : "", &arguments)) {
    setLastError(8);
    return false;
  }
  char** argv = static_cast<char**>(allocate((arguments.count + 3) * sizeof(char*)));
  if (argv == nullptr) {
    posix::freeArguments(&arguments);
    setLastError(8);
    return false;
  }
  static char opener[] = "xdg-open";
  size_t count = 0;
  if (runsItself) {
    argv[count++] = local;
    for (size_t i = 0; i < arguments.count; i++) argv[count++] = arguments.items[i];
  } else {
    // A document, a folder or a file without the execute bit opens with
    // the desktop's program for it; it takes no parameters.
    argv[count++] = opener;
    argv[count++] = local;
  }
  argv[count] = nullptr;

  pid_t child = 0;
  int error = 0;
  bool started = spawn(argv, &child, &error);
  release(argv);
  posix::freeArguments(&arguments);
  if (!started) {
    posix::recordErrno(error, path);
    if (showErrors) fprintf(stderr, "%s: %s\n", path, strerror(error));
    return false;
  }
  *process = static_cast<ProcessHandle>(child);
  return true;
}

void waitForInputIdle(ProcessHandle process, uint32_t timeout) {
  (void)process;
  (void)timeout;
}

bool waitForProcess(ProcessHandle process, uint32_t timeout) {
  if (process == noProcess) return true;
  uint32_t start = tickCount();
  for (;;) {
    int status = 0;
    pid_t result = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
    // Reaped now, or earlier (ECHILD): either way it has ended.
    if (result == static_cast<pid_t>(process) || (result < 0 && errno != EINTR)) return true;
    uint32_t elapsed = tickCount() - start;
    if (elapsed >= timeout) return false;
    uint32_t step = timeout - elapsed;
    sleepMilliseconds(step < 10 ? step : 10);
  }
}

void closeProcess(ProcessHandle process) {
  // A process not waited for is collected by the system once the module ends.
  (void)process;
}

void sleepMilliseconds(uint32_t milliseconds) {
  timespec remaining;
  remaining.tv_sec = static_cast<time_t>(milliseconds / 1000);
  remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

// A terminal has no dialog to hide and no message queue.
bool isWindowVisible(void* window) {
  (void)window;
  return false;
}

void showWindow(void* window, bool show) {
  (void)window;
  (void)show;
}

void discardPendingMessage() {}

bool hasDialogResource(const char* name) {
  (void)name;
  return false;
}

}  // namespace platform
}  // namespace vek
