// Failures of the system while `vekpack x` extracts: the Nth call of one
// kind fails, or every call of that kind from the Nth on (a read of the
// archive, a write of an output file, a seek, the creation of a file or a
// folder, the setting of times and attributes, a delete), or the disk is
// full after N bytes. The failures come through the engine's table of
// system calls (extract/system_calls.h), for every N up to the number of
// calls a clean run makes, each run a child process running vekpack's own
// code (the fatal stop ends the process). Renames are not swept: an
// extraction renames only to repair a short-name alias, which POSIX has not.
//
// Each run must end with the code and the message line that the failure
// tables give, leave no partial file (and no file of a name the archive
// does not hold), keep the files finished before a failure that ends the
// run intact, and name every file it could not extract.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "commands.h"
#include "extract/system_calls.h"
#include "platform/platform.h"
#include "program_runner.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

// ---- The fault layer: counts every call by kind and fails the chosen kind.

enum Fault {
  readFault,
  writeFault,
  diskFullFault,
  seekFault,
  createFault,
  createFolderFault,
  setTimesFault,
  deleteFault,
  faultKinds
};

const char* const faultNames[faultKinds] = {"Read",   "Write",        "DiskFull", "Seek",
                                            "Create", "CreateFolder", "SetTimes", "Delete"};

struct Injection {
  Fault fault = readFault;
  uint64_t failFrom = 0;  // a call number, or a byte count for diskFull; 0: never
  bool once = false;      // only call failFrom fails, not the later ones too
  uint64_t calls[faultKinds] = {};
  uint64_t bytesWritten = 0;
};
Injection injection;
vek::SystemCalls real;

// Counts a call of this kind; true when it is to fail.
bool failing(Fault kind) {
  const uint64_t number = ++injection.calls[kind];
  return injection.fault == kind && injection.failFrom != 0 &&
         (injection.once ? number == injection.failFrom : number >= injection.failFrom);
}

bool faultyRead(vek::platform::FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  if (failing(readFault)) {
    *done = 0;
    return false;
  }
  return real.readFile(file, buffer, count, done);
}

bool faultyWrite(vek::platform::FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  *done = 0;
  if (failing(writeFault)) return false;
  ++injection.calls[diskFullFault];
  if (injection.fault == diskFullFault && injection.failFrom != 0 &&
      injection.bytesWritten + count >= injection.failFrom) {
    // The bytes that still fit get through; then the disk is full.
    const uint64_t room =
        injection.failFrom - 1 > injection.bytesWritten ? injection.failFrom - 1 - injection.bytesWritten : 0;
    if (room > 0) real.writeFile(file, data, static_cast<uint32_t>(room), done);
    injection.bytesWritten += *done;
    return false;
  }
  const bool wrote = real.writeFile(file, data, count, done);
  injection.bytesWritten += *done;
  return wrote;
}

bool faultySeek(vek::platform::FileHandle file, int64_t offset, int origin, int64_t* position) {
  return !failing(seekFault) && real.seekFile(file, offset, origin, position);
}

vek::platform::FileHandle faultyCreate(const char* name, const vek::WideChar* wideName) {
  return failing(createFault) ? vek::platform::invalidFile : real.createFile(name, wideName);
}

bool faultyCreateFolder(const char* name, const vek::WideChar* wideName) {
  return !failing(createFolderFault) && real.createFolder(name, wideName);
}

bool faultyDelete(const char* name, const vek::WideChar* wideName) {
  return !failing(deleteFault) && real.deleteFile(name, wideName);
}

bool faultyFileTimes(vek::platform::FileHandle file, const uint64_t* created, const uint64_t* accessed,
                     const uint64_t* modified) {
  return !failing(setTimesFault) && real.setFileTimes(file, created, accessed, modified);
}

bool faultyPathTimes(const char* name, const vek::WideChar* wideName, const uint64_t* created, const uint64_t* accessed,
                     const uint64_t* modified) {
  return !failing(setTimesFault) && real.setPathTimes(name, wideName, created, accessed, modified);
}

bool faultyAttributes(const char* name, const vek::WideChar* wideName, uint32_t attributes) {
  return !failing(setTimesFault) && real.setAttributes(name, wideName, attributes);
}

void installFaultLayer(Fault fault, uint64_t failFrom, bool once) {
  real = vek::platformSystemCalls();
  injection = Injection();
  injection.fault = fault;
  injection.failFrom = failFrom;
  injection.once = once;
  vek::SystemCalls faulty = real;
  faulty.readFile = faultyRead;
  faulty.writeFile = faultyWrite;
  faulty.seekFile = faultySeek;
  faulty.createFile = faultyCreate;
  faulty.createFolder = faultyCreateFolder;
  faulty.deleteFile = faultyDelete;
  faulty.setFileTimes = faultyFileTimes;
  faulty.setPathTimes = faultyPathTimes;
  faulty.setAttributes = faultyAttributes;
  vek::replaceSystemCallsForTests(&faulty);
}

// ---- The archives: made by `vekpack a` from files written here.

struct ArchiveKind {
  const char* name;
  std::vector<std::string> options;  // of `vekpack a`
  bool tree;                         // folders with files, else three files side by side
  bool fileInTheWay;                 // a file stands where the tree has an empty folder (run with -y)
};

const ArchiveKind archiveKinds[] = {
    {"Stored", {"-m0"}, false, false},
    {"Packed", {}, false, false},
    {"Solid", {"-s"}, false, false},
    {"Encrypted", {"-hpsecret"}, false, false},
    {"Tree", {}, true, false},
    {"TreeOverFile", {}, true, true},
};

std::string largeText() {
  std::string large;
  for (int i = 0; large.size() < 150000; i++) large += "line " + std::to_string(i) + " of the large file\n";
  return large;
}

const char plantedContent[] = "a file where the archive has a folder";

struct Case {
  Fault fault;
  const ArchiveKind* archive;
  bool once;
};

std::string caseName(const Case& check) {
  return std::string(faultNames[check.fault]) + (check.once ? "Once" : "") + check.archive->name;
}

void PrintTo(const Case& check, std::ostream* out) { *out << caseName(check); }

// Every fault kind, once and for good, with every archive whose clean
// extraction makes calls of it. A full disk stays full.
std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (int fault = 0; fault < faultKinds; fault++) {
    for (const ArchiveKind& archive : archiveKinds) {
      if (fault == createFolderFault && !archive.tree) continue;
      if (fault == deleteFault && !archive.fileInTheWay) continue;
      cases.push_back({static_cast<Fault>(fault), &archive, false});
      if (fault != diskFullFault) cases.push_back({static_cast<Fault>(fault), &archive, true});
    }
  }
  return cases;
}

struct RunResult {
  int exitCode = -1;
  std::vector<std::string> errorLines;
  std::vector<std::string> outputLines;
  uint64_t calls = 0;  // of the injected kind (bytes for diskFull), known after a run that returned
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class InjectedFaults : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const ArchiveKind& kind = *GetParam().archive;
    if (kind.tree) {
      files_ = {{"tree/top.txt", "at the top\n"},
                {"tree/sub/inner.txt", "one folder down\n"},
                {"tree/sub/deep/large.txt", largeText()},
                {"tree/last.txt", "the last file\n"}};
      fs::create_directories(at("src/tree/empty"));
    } else {
      files_ = {{"first.txt", "the first file\n"}, {"large.txt", largeText()}, {"last.txt", "the last file\n"}};
    }
    for (const auto& [name, content] : files_) {
      fs::create_directories(fs::path(at("src/" + name)).parent_path());
      writeWholeFile(at("src/" + name), content);
    }
    std::vector<std::string> arguments = {"a"};
    arguments.insert(arguments.end(), kind.options.begin(), kind.options.end());
    arguments.push_back("faults.vek");
    if (kind.tree) {
      arguments.push_back("src/tree");
    } else {
      for (const char* name : {"first.txt", "large.txt", "last.txt"}) arguments.push_back("src/" + std::string(name));
    }
    ProgramResult made = runProgram(VEK_VEKPACK, arguments, scratch_.root().string());
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }

  std::string at(const std::string& relative) const { return scratch_.path(relative); }

  // Runs `vekpack x` into a fresh folder "run" in a child with the fault layer in place.
  RunResult extractWithFault(Fault fault, uint64_t failFrom) {
    std::error_code ignored;
    fs::remove_all(at("run"), ignored);
    fs::remove(at("calls.txt"), ignored);
    if (GetParam().archive->fileInTheWay) {
      fs::create_directories(at("run/tree"));
      writeWholeFile(at("run/tree/empty"), plantedContent);
    }
    std::vector<std::string> words = {"vekpack", "x", "-y", "-psecret", "faults.vek", "run"};
    std::vector<char*> argv = argumentVector(words);
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
      alarm(300);  // a hang shows as this signal, far beyond any real run
      if (chdir(scratch_.root().c_str()) != 0) _exit(120);
      int input = open("/dev/null", O_RDONLY);
      int output = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int errors = open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (input < 0 || output < 0 || errors < 0) _exit(121);
      dup2(input, 0);
      dup2(output, 1);
      dup2(errors, 2);
      setsid();
      installFaultLayer(fault, failFrom, GetParam().once);
      int code = vek::vekpack::runVekpack(static_cast<int>(words.size()), argv.data());
      fflush(stdout);
      fflush(stderr);
      vek::replaceSystemCallsForTests(nullptr);
      const uint64_t calls = fault == diskFullFault ? injection.bytesWritten : injection.calls[fault];
      writeWholeFile(at("calls.txt"), std::to_string(calls));
      _exit(code);
    }
    RunResult result;
    result.exitCode = finishProgram(child, 600000);
    result.errorLines = linesOf(readWholeFile(at("errors.txt")));
    result.outputLines = linesOf(readWholeFile(at("output.txt")));
    if (fs::exists(at("calls.txt"))) result.calls = std::stoull(readWholeFile(at("calls.txt")));
    return result;
  }

  // The archived files on disk after a run, in the order of `order`; each
  // must hold its full content, and nothing else may be there but folders
  // and the planted file.
  std::vector<std::string> filesOnDisk(const std::vector<std::string>& order, const std::string& what) {
    std::set<std::string> found;
    // A run that fails at once may not have made the destination.
    if (!fs::exists(at("run"))) return {};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(at("run"))) {
      if (entry.is_directory()) continue;
      const std::string name = fs::relative(entry.path(), at("run")).string();
      if (GetParam().archive->fileInTheWay && name == "tree/empty") {
        EXPECT_EQ(readWholeFile(entry.path().string()), plantedContent) << what;
        continue;
      }
      auto file = files_.find(name);
      if (file == files_.end()) {
        ADD_FAILURE() << what << ": " << name << " is not in the archive";
        continue;
      }
      EXPECT_EQ(readWholeFile(entry.path().string()), file->second) << what << ": partial " << name;
      found.insert(name);
    }
    std::vector<std::string> inOrder;
    for (const std::string& name : order)
      if (found.count(name) != 0) inOrder.push_back(name);
    return inOrder;
  }

  // Whether some error line ends with the file's name or one of the folders
  // above it.
  static bool named(const std::vector<std::string>& lines, const std::string& file) {
    for (const std::string& line : lines) {
      for (size_t cut = file.size(); cut != std::string::npos && cut > 0; cut = file.rfind('/', cut - 1)) {
        const std::string part = " " + file.substr(0, cut);
        if (line.size() >= part.size() && line.compare(line.size() - part.size(), part.size(), part) == 0) return true;
      }
    }
    return false;
  }

  ScratchFolder scratch_;
  std::map<std::string, std::string> files_;  // archived name below "run" to content
};

TEST_P(InjectedFaults, EveryCallFailsInTurn) {
  const Fault fault = GetParam().fault;
  RunResult clean = extractWithFault(fault, 0);
  ASSERT_EQ(clean.exitCode, 0) << ::testing::PrintToString(clean.errorLines);
  ASSERT_TRUE(clean.errorLines.empty()) << clean.errorLines.front();
  ASSERT_GT(clean.calls, 0u) << "a clean run makes no call to fail";
  // The order in which the user sees the files announced.
  std::vector<std::string> order;
  for (const std::string& line : clean.outputLines) {
    if (!startsWith(line, "Extracting ")) continue;
    const std::string name = line.substr(sizeof "Extracting " - 1);
    if (files_.count(name) != 0) order.push_back(name);
  }
  ASSERT_EQ(filesOnDisk(order, "clean run").size(), files_.size());

  std::vector<uint64_t> points;
  if (fault == diskFullFault) {
    // Each write's edges and a few bytes inside.
    for (uint64_t at = 1; at <= clean.calls; at += at < 64 ? 1 : 4099) points.push_back(at);
    points.push_back(clean.calls);
  } else {
    for (uint64_t at = 1; at <= clean.calls; at++) points.push_back(at);
  }

  const bool endsTheRun = fault == readFault || fault == writeFault || fault == diskFullFault || fault == seekFault;
  size_t previousPrefix = 0;
  for (uint64_t failFrom : points) {
    const std::string what = caseName(GetParam()) + " failing at " + std::to_string(failFrom);
    RunResult result = extractWithFault(fault, failFrom);
    const std::string shown = ::testing::PrintToString(result.errorLines);
    const std::vector<std::string> onDisk = filesOnDisk(order, what);
    // A single failure may be absorbed: by a second attempt (a file or
    // folder made again after its parents), or where a failure needs no
    // report (sizing a file in advance). So may failing seeks from some
    // point on, when the run needs no further seek: files keep track of
    // their position and skip seeks to where they already stand. The run
    // must then be as clean as one without a fault.
    if ((GetParam().once || fault == seekFault) && result.exitCode == 0) {
      EXPECT_TRUE(result.errorLines.empty()) << what << shown;
      EXPECT_EQ(onDisk.size(), files_.size()) << what;
      if (GetParam().archive->tree) {
        EXPECT_TRUE(fs::is_directory(at("run/tree/empty"))) << what;
      }
      if (HasFailure()) return;
      continue;
    }
    switch (fault) {
      case readFault:
        EXPECT_EQ(result.exitCode, 2) << what << shown;
        EXPECT_TRUE(!result.errorLines.empty() &&
                    result.errorLines.back() == "ERROR: Read error in the file " + at("faults.vek"))
            << what << shown;
        break;
      case writeFault:
      case diskFullFault:
        EXPECT_EQ(result.exitCode, 5) << what << shown;
        // The last line names the file being written, which is not kept.
        EXPECT_TRUE(!result.errorLines.empty() &&
                    std::any_of(files_.begin(), files_.end(),
                                [&](const auto& file) {
                                  return result.errorLines.back() == "ERROR: Write error in the file " + file.first +
                                                                         ". Probably the disk is full" &&
                                         std::find(onDisk.begin(), onDisk.end(), file.first) == onDisk.end();
                                }))
            << what << shown;
        break;
      case seekFault:
        // The seek error has no text of its own.
        EXPECT_EQ(result.exitCode, 2) << what << shown;
        EXPECT_TRUE(result.errorLines.empty()) << what << shown;
        break;
      case createFault:
      case createFolderFault:
      case deleteFault: {
        // A refused call may cost nothing (a folder that is already there);
        // whatever is missing must be named.
        std::vector<std::string> missing;
        for (const auto& file : files_) {
          if (std::find(onDisk.begin(), onDisk.end(), file.first) == onDisk.end()) missing.push_back(file.first);
        }
        if (GetParam().archive->tree && !fs::is_directory(at("run/tree/empty"))) missing.push_back("tree/empty");
        EXPECT_EQ(result.exitCode, missing.empty() ? 0 : 9) << what << shown;
        for (const std::string& line : result.errorLines) {
          EXPECT_TRUE(startsWith(line, "ERROR: Cannot create ")) << what << shown;
        }
        for (const std::string& name : missing) {
          EXPECT_TRUE(named(result.errorLines, name)) << what << ": " << name << " missing unnamed" << shown;
        }
        break;
      }
      default:
        // Times and attributes that cannot be set are no reason to fail a file.
        EXPECT_EQ(result.exitCode, 0) << what << shown;
        EXPECT_TRUE(result.errorLines.empty()) << what << shown;
        EXPECT_EQ(onDisk.size(), files_.size()) << what;
        break;
    }
    if (endsTheRun) {
      // What is on disk is the files before the failure, in order.
      EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), order.begin())) << what << ": a gap before a kept file";
      EXPECT_GE(onDisk.size(), previousPrefix) << what << ": a later failure lost a file an earlier one kept";
      // A write always belongs to a file, which then cannot be complete.
      if (fault == writeFault || fault == diskFullFault) {
        EXPECT_LT(onDisk.size(), files_.size()) << what;
      }
      previousPrefix = onDisk.size();
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, InjectedFaults, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return caseName(info.param); });

}  // namespace
