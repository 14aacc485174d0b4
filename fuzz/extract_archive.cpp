// Fuzz target: the whole extraction of an archive image, as the module runs
// it. The input is written as a file and extracted into an empty folder:
// archive location, block reader, extraction driver, stored and packed data,
// decryption with the fixed password. Afterwards nothing may have been
// written outside that folder.
#include <stddef.h>
#include <stdint.h>

#include "extract/extractor.h"
#include "fuzz_support.h"
#include "startup/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vekfuzz::Sandbox& sandbox = vekfuzz::Sandbox::instance();
  const std::string archive = sandbox.writeInput(data, size);
  vekfuzz::beginEngineRun();
  // Existing files are replaced without a question, as "Overwrite" sets it.
  vek::runState.overwriteAll = true;
  sandbox.enterDest();
  vekfuzz::runGuarded([&] { vek::extractArchive(archive.c_str()); });
  sandbox.leaveDest();
  sandbox.checkAndClear();
  return 0;
}
