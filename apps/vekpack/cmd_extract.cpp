// vekpack x and t: extraction through the engine's own driver, into a
// destination folder, and the test that decodes every file without writing.
//
// Both first run the module's checks before extraction (module_checks.h).
// Masks (-i, -x) narrow either to the files they select; in a solid
// archive the driver still decodes the files before a selected one.
// x then runs extractArchive, the very call the modules make, with the
// destination as the current folder: whatever the module would do with the
// archive, x does; --ctime and --atime only add the stored creation and
// access times to the modification time it restores. Its exit code is the module's, except that what the
// checks found stays in it (the module forgets it when extraction starts).
#include <filesystem>
#include <system_error>

#include "archive/archive_reader.h"
#include "commands.h"
#include "common/text.h"
#include "crypt/crc32.h"
#include "extract/extract_settings.h"
#include "extract/extractor.h"
#include "first_volume.h"
#include "module_checks.h"
#include "password_entry.h"
#include "selection.h"
#include "shell/shell_state.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"
#include "system_path.h"
#include "terminal_prompts.h"

namespace vek::vekpack {
namespace {

namespace fs = std::filesystem;

std::string formatted(const char* format, const std::string& argument) {
  char line[4096];
  formatText(line, sizeof line, format, argument.c_str());
  return line;
}

// The stored code, turned into the user-break code when a cancel is pending
// and nothing else went wrong, as the modules end their run.
int finalCode() {
  if (storedErrorCode() == codeSuccess && runState.cancelState != cancelNone) setErrorCode(codeUserBreak);
  return storedErrorCode();
}

}  // namespace

int runExtract(const Arguments& arguments, TerminalPrompts& prompts) {
  std::error_code failure;
  // The archive is named from where the user stands, not from the destination.
  std::string archive = pathText(fs::absolute(systemPath(arguments.archive), failure));
  if (failure) archive = arguments.archive;
  archive = archiveToRead(archive);
  if (archive.empty()) return codeOpen;

  presetRunPassword(arguments.password);
  const ModuleCheck check = checkAsTheModule(archive);
  if (!check.readable) return check.code;

  std::string destination = arguments.paths.empty() ? std::string(".") : arguments.paths[0];
  fs::create_directories(systemPath(destination), failure);
  if (!fs::is_directory(systemPath(destination), failure)) {
    errorLine(formatted(loadText(msgCannotCreateFolder), destination));
    return codeCreate;
  }
  fs::current_path(systemPath(destination), failure);
  if (failure) {
    errorLine(formatted(loadText(msgCannotOpen), destination));
    return codeOpen;
  }

  // -y and -n are the script's "Overwrite=1" and "Overwrite=2": the same
  // policy answers before the terminal is asked.
  if (arguments.replaceAll) setOverwriteMode(OverwriteMode::replaceAll);
  if (arguments.keepAll) setOverwriteMode(OverwriteMode::keepAll);
  Selection selection(arguments.includeMasks, arguments.excludeMasks);
  RestoredTimes restoredTimes;
  restoredTimes.created = arguments.creationTimes;
  restoredTimes.accessed = arguments.accessTimes;
  const bool filtered = selection.narrows();
  extractArchiveFiltered(archive.c_str(), filtered ? Selection::filterEntry : nullptr,
                         filtered ? &selection : nullptr, restoredTimes);
  prompts.finishRun();
  reportUnmatched(selection, "No files to extract");
  wipeMemory(runState.storedPassword, sizeof runState.storedPassword);
  addCheckCode(check);
  return finalCode();
}

int runTest(const Arguments& arguments, TerminalPrompts& prompts) {
  const std::string archive = archiveToRead(arguments.archive);
  if (archive.empty()) return codeOpen;
  presetRunPassword(arguments.password);
  const ModuleCheck check = checkAsTheModule(archive);
  if (!check.readable) return check.code;
  // Nothing is written, so the file lines would only repeat the names.
  prompts.showPlainLines(false);

  // extractArchive's own set-up, with the test switch on.
  crc32BuildTable();
  resetErrorState();
  int32_t tested = 0;
  Selection selection(arguments.includeMasks, arguments.excludeMasks);
  {
    ExtractSettings settings;
    initExtractSettings(&settings);
    settings.fileMasks.add("*");
    settings.archiveNames.add(archive.c_str());
    settings.testOnly = true;
    if (selection.narrows()) selection.filterExtraction(&settings);
    Extractor extractor;
    extractor.extractAll(&settings);
    tested = extractor.extractedCount;
    wipeExtractSettings(&settings);
  }
  prompts.finishRun();
  prompts.showPlainLines(true);
  reportUnmatched(selection, "No files to test");
  wipeMemory(runState.storedPassword, sizeof runState.storedPassword);
  addCheckCode(check);
  int code = finalCode();
  char summary[1200];
  if (code == codeSuccess) {
    formatText(summary, sizeof summary, "All OK: %d files and folders tested in %s", tested, archive.c_str());
    sayLine(summary);
  } else {
    formatText(summary, sizeof summary, "%s: %d files and folders tested, errors found (exit code %d)",
               archive.c_str(), tested, code);
    errorLine(summary);
  }
  return code;
}

}  // namespace vek::vekpack
