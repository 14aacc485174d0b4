// The fixed front end, the run-state reset, the fatal-stop guard and the
// sandbox folder of the fuzz targets.
#include "fuzz_support.h"

#include <dirent.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/text.h"
#include "startup/error_state.h"
#include "startup/run_state.h"

namespace vekfuzz {
namespace {

FixedPrompts prompts;
jmp_buf* activeGuard = nullptr;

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
  jmp_buf* outer = activeGuard;
  activeGuard = &guard;
  if (setjmp(guard) != 0) {
    activeGuard = outer;
    return false;
  }
  body();
  activeGuard = outer;
  return true;
}

std::string asText(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

Sandbox& Sandbox::instance() {
  static Sandbox sandbox;
  return sandbox;
}

Sandbox::Sandbox() {
  const char* temp = getenv("TMPDIR");
  std::string pattern = std::string(temp != nullptr && temp[0] != 0 ? temp : "/tmp") + "/vek-fuzz-XXXXXX";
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
