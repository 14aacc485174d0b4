// Walking the paths given to `vekpack a`. Folders are listed through the
// platform's directory search, which reports each entry's size, attributes
// and modification time together with its name. What differs between
// systems (separators, links, folder identity) is in source_system.h.
#include "source_tree.h"

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/platform.h"
#include "source_system.h"
#include "system_path.h"
#include "utf8_text.h"

namespace vek::vekpack {
namespace {

namespace fs = std::filesystem;

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // "C:" alone is the current folder of drive C, not its root.
  if (folder.back() == '/' || rootLength(folder) == folder.size()) return folder + name;
  return folder + "/" + name;
}

// Looks one path up exactly. The platform's search treats '*' and '?' in
// the last component as wildcards, so such a name is found by listing its
// folder and comparing names.
bool describePath(const std::string& path, platform::SearchEntry* entry) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string searchPath = hasWildcard(name) ? folder + "*" : path;
  platform::SearchHandle search = platform::findFirst(searchPath.c_str(), nullptr, entry);
  if (search == platform::invalidSearch) return false;
  bool found = true;
  while (hasWildcard(name) && name != entry->name) {
    if (!platform::findNext(search, entry)) {
      found = false;
      break;
    }
  }
  platform::findClose(search);
  return found;
}

bool isDirectory(const platform::SearchEntry& entry) { return (entry.attributes & platform::attributeDirectory) != 0; }

// A root ("/", "C:/") is no entry of a folder, and Windows finds no entry
// for it; its attributes still tell that it is a folder.
bool describeRoot(const std::string& path, size_t root, platform::SearchEntry* entry) {
  if (path.empty() || path.size() > root) return false;
  const uint32_t attributes = platform::getAttributes(path.c_str(), nullptr);
  if (attributes == platform::invalidAttributes) return false;
  entry->attributes = attributes;
  return true;
}

struct WalkedFolder {
  FolderIdentity identity;
  std::string diskPath;
};

class Collector {
 public:
  Collector(SourceList* list, const std::string& skipPath, bool followLinks,
            const std::function<bool(const std::string&)>& leaveOut)
      : list_(list), followLinks_(followLinks), leaveOut_(leaveOut) {
    std::error_code failure;
    if (!skipPath.empty() && fs::exists(systemPath(skipPath), failure)) skip_ = systemPath(skipPath);
  }

  void addPath(const std::string& given, const std::string& baseFolder);
  void finish();

 private:
  void addFolder(const std::string& folder, const std::string& prefix);
  void addFolderContents(const std::string& folder, const std::string& prefix);
  void addEntry(const std::string& diskPath, const std::string& archiveName, platform::SearchEntry entry);
  // False when a link keeps the entry out (with a warning where one is due);
  // a followed link's entry then describes what it leads to.
  bool followsLink(const std::string& diskPath, platform::SearchEntry* entry);
  bool isSkipped(const std::string& diskPath) {
    if (skip_.empty()) return false;
    std::error_code failure;
    return fs::equivalent(skip_, systemPath(diskPath), failure);
  }
  void note(const std::string& path, const std::string& why) { list_->notes.push_back(path + ": " + why); }
  void warn(const std::string& path, const std::string& why) { list_->warnings.push_back(path + ": " + why); }

  SourceList* list_;
  bool followLinks_;
  std::function<bool(const std::string&)> leaveOut_;
  fs::path skip_;
  std::set<std::string> names_;         // archive names taken so far
  std::vector<WalkedFolder> walkPath_;  // the folders being walked, outermost first
  size_t linksLeftOut_ = 0;             // links not followed
};

void Collector::addPath(const std::string& given, const std::string& baseFolder) {
  std::string path = portablePath(given);
  const size_t root = rootLength(path);
  while (path.size() > 1 && path.size() > root && path.back() == '/') path.pop_back();
  std::string diskPath =
      (path.empty() || root > 0 || baseFolder.empty()) ? path : joinPath(portablePath(baseFolder), path);
  if (diskPath.empty()) diskPath = ".";
  size_t slash = path.find_last_of('/');
  std::string last = path.size() <= root ? std::string() : slash == std::string::npos ? path : path.substr(slash + 1);

  platform::SearchEntry entry;
  if (!describePath(diskPath, &entry) && !describeRoot(diskPath, root, &entry)) {
    note(given, "cannot be opened, left out");
    return;
  }
  if (last.empty() || last == "." || last == "..") {
    // A folder named by "." or "..", or the root, has no name of its own to store.
    if (!isDirectory(entry)) {
      note(given, "is not a folder, left out");
      return;
    }
    addFolder(diskPath, "");
    return;
  }
  addEntry(diskPath, last, entry);
}

bool Collector::followsLink(const std::string& diskPath, platform::SearchEntry* entry) {
  if (!isSymbolicLink(diskPath)) return true;
  if (!followLinks_) {
    linksLeftOut_++;
    return false;
  }
  std::string target;
  if (!describeLinkTarget(diskPath, entry, &target)) {
    warn(diskPath, "a symbolic link to " + (target.empty() ? std::string("nothing") : target) +
                       ", which does not exist; left out");
    return false;
  }
  return true;
}

void Collector::addEntry(const std::string& diskPath, const std::string& archiveName, platform::SearchEntry entry) {
  if (leaveOut_ && leaveOut_(archiveName)) return;
  if (archiveName.find('\\') != std::string::npos) {
    note(diskPath, "the name holds a backslash, which archives use to separate folders; left out");
    return;
  }
  if (!isValidUtf8(archiveName)) {
    note(diskPath, "the name is not valid UTF-8, left out");
    return;
  }
  if (!followsLink(diskPath, &entry)) return;
  if (isSkipped(diskPath)) return;
  if (names_.count(archiveName) != 0) {
    note(diskPath, "the name " + archiveName + " is in the archive already, left out");
    return;
  }
  if (isDirectory(entry)) {
    FolderIdentity identity;
    if (identifyFolder(diskPath, &identity)) {
      for (const WalkedFolder& walked : walkPath_) {
        if (!(walked.identity == identity)) continue;
        // Following it would walk the same folders again and again.
        warn(diskPath, "leads back to " + walked.diskPath + ", which holds it (a loop); left out");
        return;
      }
    }
    addFolder(diskPath, archiveName + "/");
  } else if (!isRegularFile(entry)) {
    note(diskPath, "not a regular file, left out");
    return;
  }
  names_.insert(archiveName);
  SourceEntry source;
  source.diskPath = diskPath;
  source.archiveName = archiveName;
  source.isDirectory = isDirectory(entry);
  source.size = source.isDirectory ? 0 : entry.size;
  source.attributes = entry.attributes;
  source.modified = entry.modified;
  if (entry.created != 0) source.created = entry.created;
  source.accessed = entry.accessed;
  list_->totalBytes += source.size;
  list_->entries.push_back(std::move(source));
}

// Walks a folder with it on the walk path, where the loop check looks.
void Collector::addFolder(const std::string& folder, const std::string& prefix) {
  FolderIdentity identity;
  const bool known = identifyFolder(folder, &identity);
  if (known) walkPath_.push_back({identity, folder});
  addFolderContents(folder, prefix);
  if (known) walkPath_.pop_back();
}

void Collector::addFolderContents(const std::string& folder, const std::string& prefix) {
  std::vector<platform::SearchEntry> found;
  platform::SearchEntry entry;
  std::string mask = joinPath(folder, "*");
  platform::SearchHandle search = platform::findFirst(mask.c_str(), nullptr, &entry);
  if (search == platform::invalidSearch) {
    if (platform::lastError() != platform::errorFileNotFound) note(folder, "the folder cannot be read");
    return;
  }
  do {
    if (strcmp(entry.name, ".") != 0 && strcmp(entry.name, "..") != 0) found.push_back(entry);
  } while (platform::findNext(search, &entry));
  platform::findClose(search);

  std::sort(found.begin(), found.end(), [](const platform::SearchEntry& a, const platform::SearchEntry& b) {
    return strcmp(a.name, b.name) < 0;
  });
  for (const platform::SearchEntry& child : found) addEntry(joinPath(folder, child.name), prefix + child.name, child);
}

void Collector::finish() {
  if (linksLeftOut_ == 0) return;
  list_->warnings.push_back(std::to_string(linksLeftOut_) +
                            (linksLeftOut_ == 1 ? " symbolic link" : " symbolic links") +
                            " left out (--no-follow)");
}

}  // namespace

SourceList collectSources(const std::vector<std::string>& paths, const std::string& baseFolder,
                          const std::string& skipPath, bool followLinks,
                          const std::function<bool(const std::string&)>& leaveOut) {
  SourceList list;
  Collector collector(&list, skipPath, followLinks, leaveOut);
  for (const std::string& path : paths) collector.addPath(path, baseFolder);
  collector.finish();
  return list;
}

}  // namespace vek::vekpack
