// Writing the volumes of `vekpack a -v`.
#include "volume_output.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "archive/volume_names.h"
#include "common/text.h"
#include "extract/paths.h"
#include "terminal_input.h"
#include "system_path.h"

namespace vek::vekpack {

namespace fs = std::filesystem;

// With oldNumbering the target itself is the first volume. Otherwise .part1 goes before the
// extension extensionOf finds, or at the end when it returns null.
std::string firstVolumeName(const std::string& target, bool oldNumbering) {
  if (oldNumbering) return target;
  // The volume number goes in front of the extension: setup.exe -> setup.part1.exe.
  const char* dot = extensionOf(target.c_str());
  const size_t at = dot != nullptr ? static_cast<size_t>(dot - target.c_str()) : target.size();
  return target.substr(0, at) + ".part1" + target.substr(at);
}

bool writeVolumes(const std::string& archivePath, const std::vector<pack::SplitBlock>& blocks,
                  const pack::VolumeOptions& options, const std::string& target, std::vector<std::string>* names,
                  std::string* error) {
  std::ifstream in(archivePath, std::ios::binary);
  if (!in) {
    *error = "the archive written cannot be read back";
    return false;
  }
  names->clear();
  std::vector<std::string> partials;
  std::unique_ptr<std::ofstream> out;
  // Holds the current volume's name; nextVolumeName rewrites it in place for each volume after the
  // first.
  char nextName[volumeNameCapacity];
  copyText(nextName, firstVolumeName(target, options.oldNumbering).c_str(), sizeof nextName);

  // Reads count bytes at offset from the whole archive for the splitter; a short read gives false.
  const pack::SplitSource source = [&in](uint64_t offset, uint8_t* buffer, size_t count) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<size_t>(in.gcount()) == count;
  };
  // A volume index past those opened so far closes the previous file and fails if that close
  // failed. It then takes the next name and opens name.vektmp, registered by absolute path with
  // removeOnAbruptEnd; data always goes to the open file.
  const pack::VolumeSink sink = [&](size_t volume, const uint8_t* data, size_t count) {
    if (volume >= names->size()) {
      if (out != nullptr) {
        out->close();
        if (!*out) return false;
      }
      if (volume > 0) nextVolumeName(nextName, options.oldNumbering);
      names->push_back(nextName);
      partials.push_back(names->back() + ".vektmp");
      std::error_code absoluteFailure;
      removeOnAbruptEnd(pathText(fs::absolute(systemPath(partials.back()), absoluteFailure)).c_str());
      out = std::make_unique<std::ofstream>(partials.back(), std::ios::binary | std::ios::trunc);
      if (!*out) return false;
    }
    out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count));
    return static_cast<bool>(*out);
  };
  size_t volumes = 0;
  bool done = pack::splitIntoVolumes(blocks, options, source, sink, &volumes, error);
  // The sink closes a file only when it opens the next, so the last volume is closed here, and a
  // failed close fails the whole set.
  if (out != nullptr) {
    out->close();
    done = done && static_cast<bool>(*out);
  }
  std::error_code failure;
  size_t renamed = 0;
  // Temporaries are renamed in order, stopping at the first failure; a first volume with a module
  // prefix gets mode 0755 before its rename.
  for (size_t k = 0; done && k < partials.size(); k++) {
    if (k == 0 && !options.firstPrefix.empty()) {
      fs::permissions(systemPath(partials[k]),
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                          fs::perms::others_exec,
                      fs::perm_options::replace, failure);
    }
    fs::rename(systemPath(partials[k]), systemPath((*names)[k]), failure);
    if (failure) {
      *error = "cannot create " + (*names)[k];
      done = false;
    } else {
      renamed++;
    }
  }
  if (!done) {
    if (error->empty()) *error = "cannot write the volumes";
    // fs::remove with an error code returns quietly for files already gone, so every partial can
    // be tried, even those already renamed.
    for (const std::string& partial : partials) fs::remove(systemPath(partial), failure);
    // Volumes renamed before a later one failed go too: a set is whole or absent.
    for (size_t k = 0; k < renamed; k++) fs::remove(systemPath((*names)[k]), failure);
    names->clear();
  }
  return done;
}

}  // namespace vek::vekpack
