// Shared by the shell's tests (post-extraction actions, destinations,
// shortcuts): a fresh run state, a scratch folder whose "dest" subfolder is
// the current folder (the destination, as during a run), and the
// environment variables that choose the user's folders pointed into the
// scratch folder and put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "recording_prompts.h"
#include "scratch_folder.h"
#include "startup/run_state.h"

namespace vektest {

class ShellTest : public RunStateTest {
 protected:
  void SetUp() override {
    RunStateTest::SetUp();
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"}) {
      const char* value = getenv(name);
      savedEnvironment_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    std::filesystem::create_directories(scratch.root() / "dest");
    std::filesystem::create_directories(scratch.root() / "home");
    std::filesystem::create_directories(scratch.root() / "tmp");
    setEnv("HOME", scratch.path("home"));
    // TMPDIR on POSIX, TMP and TEMP on Windows.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) setEnv(name, scratch.path("tmp"));
    unsetEnv("XDG_DATA_HOME");
    unsetEnv("XDG_CONFIG_HOME");
    unsetEnv("XDG_DESKTOP_DIR");
    savedFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch.root() / "dest");
  }
  void TearDown() override {
    std::filesystem::current_path(savedFolder_);
    for (const auto& [name, value] : savedEnvironment_) {
      if (value) {
        setEnv(name, *value);
      } else {
        unsetEnv(name);
      }
    }
    RunStateTest::TearDown();
  }

  static void setEnv(const std::string& name, const std::string& value) {
    vek::platform::setEnvironment(name.c_str(), value.c_str());
  }
  static void unsetEnv(const std::string& name) { vek::platform::setEnvironment(name.c_str(), nullptr); }

  // A path below the destination folder (the current folder).
  std::string destPath(const std::string& relative) const { return (scratch.root() / "dest" / relative).string(); }

  ScratchFolder scratch;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
  std::filesystem::path savedFolder_;
};

}  // namespace vektest
