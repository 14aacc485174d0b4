// Waiting for the programs that the engine starts without waiting for them
// itself (the script's "Setup" outside temporary mode). On POSIX they are
// children of the test process that nobody collects, so waiting for every
// child waits for them: whatever they write is on disk afterwards, and a
// program that should not have run is certain to have left its trace. No
// time limit guesses how long a program takes to start.
#pragma once

#include <errno.h>
#include <sys/wait.h>

namespace vektest {

inline void waitForStartedPrograms() {
  for (;;) {
    if (waitpid(-1, nullptr, 0) > 0) continue;
    if (errno != EINTR) return;  // ECHILD: no child left
  }
}

}  // namespace vektest
