// Runs a command and reports what it cost: CPU time (user + system, its
// children included), wall time and peak resident memory, from the
// rusage that wait4 returns. With --repeat the command runs several times
// and the smallest CPU and wall times are kept (the largest memory), so
// that other work on the machine disturbs the figures less.
//
//   measure_command [--repeat N] [--in FILE] [--out FILE] -- PROGRAM ARGS...
//
// prints one line:  cpu 0.412 wall 0.430 rss_kb 9876 exit 0
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int usage() {
  fprintf(stderr, "usage: measure_command [--repeat N] [--in FILE] [--out FILE] -- PROGRAM ARGS...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 1;
  std::string input;
  std::string output;
  int first = 1;
  while (first < argc && strcmp(argv[first], "--") != 0) {
    if (first + 1 >= argc) return usage();
    if (strcmp(argv[first], "--repeat") == 0) {
      repeat = atoi(argv[first + 1]);
    } else if (strcmp(argv[first], "--in") == 0) {
      input = argv[first + 1];
    } else if (strcmp(argv[first], "--out") == 0) {
      output = argv[first + 1];
    } else {
      return usage();
    }
    first += 2;
  }
  if (first + 1 >= argc || repeat < 1) return usage();
  char** command = argv + first + 1;

  double bestCpu = 1e30;
  double bestWall = 1e30;
  long peakKb = 0;
  int exitCode = 0;
  for (int run = 0; run < repeat; ++run) {
    const double start = now();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
      if (!input.empty()) {
        const int fd = open(input.c_str(), O_RDONLY);
        if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
      }
      if (!output.empty()) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
      }
      execvp(command[0], command);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) return 2;
    const double wall = now() - start;
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (cpu < bestCpu) bestCpu = cpu;
    if (wall < bestWall) bestWall = wall;
    if (usage.ru_maxrss > peakKb) peakKb = usage.ru_maxrss;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (exitCode != 0) break;
  }
  printf("cpu %.3f wall %.3f rss_kb %ld exit %d\n", bestCpu, bestWall, peakKb, exitCode);
  return exitCode == 0 ? 0 : 1;
}
