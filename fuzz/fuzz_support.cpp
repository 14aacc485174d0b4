// The fixed front end, the run-state reset, the fatal-stop guard and the
// sandbox folder of the fuzz targets.
#include "fuzz_support.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "common/text.h"
#include "startup/error_state.h"
#include "startup/run_state.h"

namespace vekfuzz {
namespace {

FixedPrompts prompts;
jmp_buf* activeGuard = nullptr;

// ---- The heap blocks of a guarded run
//
// A fatal stop leaves the stopped code's frames behind, and with them the
// owners of what it allocated (the decoder's window, its tables, the
// filters): the process would end there and give it all back. The guard
// does the same: while a run is guarded, the sanitizer's malloc and free
// hooks keep the addresses of the blocks it allocates in a fixed table, and
// after a stop the blocks still live are freed. Without the sanitizer (the
// replay programs of the normal builds) nothing is tracked and a stopped
// run's blocks stay allocated.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                          void (*freeHook)(const volatile void*))
    __attribute__((weak));

constexpr size_t trackedSlots = 1 << 16;
const volatile void* tracked[trackedSlots];
size_t trackedCount = 0;
// The slots filled during the run, so that ending it visits those alone;
// blocks only ever move into slots filled before. Past its end the whole
// table is visited.
constexpr size_t filledLogSize = 1 << 14;
uint32_t filledLog[filledLogSize];
size_t filledCount = 0;
bool tracking = false;
bool trackingOverflowed = false;

size_t slotOf(const volatile void* block) {
  return (reinterpret_cast<uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull >> 48 & (trackedSlots - 1);
}

void trackMalloc(const volatile void* block, size_t) {
  if (!tracking || block == nullptr) return;
  // Kept at most three quarters full, so that probing always ends.
  if (trackedCount >= trackedSlots / 4 * 3) {
    trackingOverflowed = true;
    return;
  }
  size_t slot = slotOf(block);
  while (tracked[slot] != nullptr) slot = (slot + 1) & (trackedSlots - 1);
  tracked[slot] = block;
  trackedCount++;
  if (filledCount < filledLogSize) filledLog[filledCount] = static_cast<uint32_t>(slot);
  filledCount++;
}

void trackFree(const volatile void* block) {
  if (!tracking || block == nullptr || trackedCount == 0) return;
  size_t slot = slotOf(block);
  while (tracked[slot] != nullptr && tracked[slot] != block) slot = (slot + 1) & (trackedSlots - 1);
  if (tracked[slot] == nullptr) return;
  // Removal with backward shifting keeps every probe sequence unbroken.
  size_t hole = slot;
  for (size_t next = (hole + 1) & (trackedSlots - 1); tracked[next] != nullptr; next = (next + 1) & (trackedSlots - 1)) {
    const size_t home = slotOf(tracked[next]);
    // The entry may move into the hole when its home does not lie in (hole, next].
    const bool between = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!between) {
      tracked[hole] = tracked[next];
      hole = next;
    }
  }
  tracked[hole] = nullptr;
  trackedCount--;
}

void startTracking() {
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                             __sanitizer_install_malloc_and_free_hooks(trackMalloc, trackFree) != 0;
  // Without TZ the C library copies the zone's name anew at every time
  // conversion, into a block that outlives the run and must not be freed
  // as a stopped run's; with TZ set once, before any run is tracked, it
  // keeps its first copy. A fixed zone also makes every run the same.
  static const bool zoneRead = (setenv("TZ", "UTC0", 1), tzset(), true);
  (void)zoneRead;
  tracking = hooked;
  trackingOverflowed = false;
}

// Ends tracking; after a stop, frees what the stopped run left allocated.
void releaseSlot(size_t slot, bool stopped) {
  const volatile void*& block = tracked[slot];
  if (block == nullptr) return;
  if (stopped && !trackingOverflowed) free(const_cast<void*>(block));
  block = nullptr;
}

void stopTracking(bool stopped) {
  tracking = false;
  if (trackedCount > 0) {
    if (filledCount <= filledLogSize) {
      for (size_t i = 0; i < filledCount; i++) releaseSlot(filledLog[i], stopped);
    } else {
      for (size_t slot = 0; slot < trackedSlots; slot++) releaseSlot(slot, stopped);
    }
  }
  trackedCount = 0;
  filledCount = 0;
}

uint32_t frozenClock() { return 0; }

// Removes everything below folder (not folder itself), making each folder
// readable first: an extraction may restore modes that lock us out.
void removeContents(const std::string& folder) {
  chmod(folder.c_str(), 0700);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    std::string path = folder + "/" + entry->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      removeContents(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  closedir(dir);
}

// Aborts unless folder holds exactly the names given (at most two).
void expectOnly(const std::string& folder, const char* first, const char* second) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    fprintf(stderr, "the sandbox folder %s has gone\n", folder.c_str());
    abort();
  }
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (strcmp(name, first) == 0 || (second != nullptr && strcmp(name, second) == 0)) continue;
    fprintf(stderr, "written outside the destination: %s/%s\n", folder.c_str(), name);
    abort();
  }
  closedir(dir);
}

}  // namespace

bool FixedPrompts::askPassword(int, const char*, char* buffer, size_t capacity) {
  vek::copyText(buffer, fixedPassword, capacity);
  return true;
}
bool FixedPrompts::askNextVolume(char*) { return false; }
char FixedPrompts::askReplace(char*, uint64_t, uint32_t) { return vek::replaceYes; }
bool FixedPrompts::askRename(char*) { return false; }
void FixedPrompts::showMessage(const char*, bool) {}
void FixedPrompts::setProgress(uint64_t, uint64_t) {}
void FixedPrompts::pumpOneMessage() {}
bool FixedPrompts::askWriteRetry(const char*) { return false; }
void FixedPrompts::finishAfterFatal() {
  if (activeGuard != nullptr) longjmp(*activeGuard, 1);
}

void beginEngineRun() {
  vek::LeadByteTable leadBytes = vek::runState.leadByteTable;
  memset(&vek::runState, 0, sizeof vek::runState);
  vek::runState.leadByteTable = leadBytes;
  vek::resetErrorState();
  vek::setTickSource(frozenClock);
  vek::installUiPrompts(&prompts);
}

bool runGuarded(const std::function<void()>& body) {
  jmp_buf guard;
  activeGuard = &guard;
  startTracking();
  if (setjmp(guard) != 0) {
    activeGuard = nullptr;
    stopTracking(true);
    return false;
  }
  body();
  activeGuard = nullptr;
  stopTracking(false);
  return true;
}

std::string asText(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

Sandbox& Sandbox::instance() {
  static Sandbox sandbox;
  return sandbox;
}

namespace {

// A process that crashes, times out or is ended by libFuzzer without
// running its destructors leaves its sandbox behind; the name carries the
// process id, so the next one removes the sandboxes of processes gone.
void removeStaleSandboxes(const std::string& temp) {
  DIR* dir = opendir(temp.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    long pid = 0;
    char rest[64];
    if (sscanf(entry->d_name, "vek-fuzz-%ld-%63s", &pid, rest) != 2 || pid <= 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = temp + "/" + entry->d_name;
    removeContents(path);
    rmdir(path.c_str());
  }
  closedir(dir);
}

}  // namespace

Sandbox::Sandbox() {
  const char* tempVariable = getenv("TMPDIR");
  const std::string temp = tempVariable != nullptr && tempVariable[0] != 0 ? tempVariable : "/tmp";
  removeStaleSandboxes(temp);
  std::string pattern = temp + "/vek-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    perror("mkdtemp");
    abort();
  }
  base_ = pattern;
  fence_ = base_ + "/fence";
  destPath_ = fence_ + "/dest";
  inputPath_ = base_ + "/input.bin";
  if (mkdir(fence_.c_str(), 0700) != 0 || mkdir(destPath_.c_str(), 0700) != 0) {
    perror("mkdir");
    abort();
  }
  char cwd[4096];
  savedFolder_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
}

Sandbox::~Sandbox() {
  removeContents(base_);
  rmdir(base_.c_str());
}

const std::string& Sandbox::writeInput(const uint8_t* data, size_t size) {
  input_.assign(data, data + size);
  FILE* file = fopen(inputPath_.c_str(), "wb");
  if (file == nullptr || (size > 0 && fwrite(data, 1, size, file) != size) || fclose(file) != 0) {
    perror(inputPath_.c_str());
    abort();
  }
  return inputPath_;
}

void Sandbox::enterDest() {
  if (chdir(destPath_.c_str()) != 0) abort();
}

void Sandbox::leaveDest() {
  if (chdir(savedFolder_.c_str()) != 0) abort();
}

void Sandbox::checkAndClear() {
  expectOnly(base_, "fence", "input.bin");
  // A name that left the destination could also have overwritten the input.
  std::vector<uint8_t> now;
  if (FILE* file = fopen(inputPath_.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) now.insert(now.end(), buffer, buffer + got);
    fclose(file);
  }
  if (now != input_) {
    fprintf(stderr, "the input file %s was changed\n", inputPath_.c_str());
    abort();
  }
  expectOnly(fence_, "dest", nullptr);
  removeContents(destPath_);
  mkdir(destPath_.c_str(), 0700);  // in case the run removed or replaced it
}

}  // namespace vekfuzz
