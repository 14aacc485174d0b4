// vekpack a: creates an archive, or a self-extracting file, from files and
// folders. Data is stored (method 0x30) and streamed through in chunks, so
// a file of any size passes without being held in memory: each header is
// written with the sizes the scan found, the data follows, and the header
// is rewritten in place once the CRC (and, for a file that changed while it
// was read, the size) is known.
//
// The archive is written under a temporary name next to the target and
// renamed over it only when complete, so a failed run never leaves a broken
// archive or destroys an older one.
//
// With -hp every header after the main block is written sealed (salt, then
// the encrypted header); a header patched after its data is sealed again
// with its own salt, so it keeps its length.
//
// A file's security descriptor and streams (--acl-from, --stream) follow
// its data as sub-blocks, packed like the comment and, with -hp, encrypted
// like it.
//
// --ctime and --atime store each entry's creation and last access time
// beside its modification time.
//
// -x MASK leaves out what the mask selects; --reproducible (or
// SOURCE_DATE_EPOCH) orders and evens out the entries (reproducible.h).
//
// With -v the archive is still written whole first; the plain header of
// every file block and sub-block is kept with the place of its data, and
// the volumes are then cut from it (volume_output.h).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "archive_encryption.h"
#include "archive_file.h"
#include "commands.h"
#include "comment_block.h"
#include "common/text.h"
#include "crypt/aes128.h"
#include "crypt/crc32.h"
#include "data_sink.h"
#include "entry_header.h"
#include "file_extras.h"
#include "pack_ahead.h"
#include "packed_data.h"
#include "parse_pool.h"
#include "reproducible.h"
#include "selection.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "pack/sfx_assembly.h"
#include "source_tree.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"
#include "terminal_input.h"
#include "system_path.h"
#include "thread_option.h"
#include "volume_output.h"

namespace vek::vekpack {
namespace {

namespace fs = std::filesystem;

constexpr size_t chunkSize = 1 << 20;  // a multiple of the AES block
constexpr uint64_t largestComment = 16u << 20;
constexpr uint64_t largestExtra = 64u << 20;  // a descriptor or a stream, held in memory

std::string formatted(const char* format, const std::string& argument) {
  char line[4096];
  formatText(line, sizeof line, format, argument.c_str());
  return line;
}

bool readWholeFile(const std::string& path, uint64_t limit, pack::Bytes* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::error_code failure;
  uint64_t size = fs::file_size(systemPath(path), failure);
  if (failure || size > limit) return false;
  bytes->resize(size);
  in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
  return static_cast<uint64_t>(in.gcount()) == size;
}

std::string temporaryNameFor(const std::string& target) {
  std::random_device random;
  for (;;) {
    std::string name = target + ".vektmp" + std::to_string(random() % 1000000);
    std::error_code failure;
    if (!fs::exists(systemPath(name), failure)) return name;
  }
}

pack::MainBlockFields mainBlockFields(const Arguments& arguments, const EncryptionPlan& encryption) {
  pack::MainBlockFields main;
  if (arguments.compression.solid && arguments.compression.level > 0) main.flags |= mainSolid;
  if (encryption.headers) {
    // The reader derives header keys in the mode this version names.
    main.flags |= mainHeadersEncrypted;
    main.encryptVersion = static_cast<uint8_t>(arguments.formatVersion);
  }
  return main;
}

// In a solid archive, the file after entries[index] that the packed stream
// goes on with: the next file with data whose entry can be written.
const SourceEntry* nextSolidFile(const std::vector<SourceEntry>& entries, size_t index,
                                 const CompressionSettings& compression) {
  if (!compression.solid || compression.level == 0) return nullptr;
  for (size_t i = index + 1; i < entries.size(); i++) {
    if (entries[i].isDirectory || entries[i].size == 0) continue;
    pack::EntryFields fields;
    std::string problem;
    if (makeEntryFields(entries[i], std::nullopt, &fields, &problem)) return &entries[i];
  }
  return nullptr;
}

// What became of one file's data.
struct DataOutcome {
  bool opened = false;
  bool readFailed = false;
  bool grew = false;
  uint64_t bytes = 0;
  uint32_t crc = 0;
};

class AddRun {
 public:
  explicit AddRun(const Arguments& arguments) : arguments_(arguments) {
    if (arguments_.compression.level > 0) {
      // Long streams (a solid archive, a file larger than a segment) are
      // parsed in segments by the pool's workers and by this thread while
      // it waits for them.
      const unsigned threads = threadsToUse(arguments_.threads);
      if (threads > 1) parsePool_ = std::make_unique<ParsePool>(threads - 1);
      packer_ = std::make_unique<DataPacker>(arguments_.compression, parsePool_.get());
    }
    encryption_.password = arguments_.password;
    encryption_.headers = arguments_.encryptHeaders && encryption_.on();
    encryption_.keepInput = arguments_.formatVersion >= 36;
  }
  int run();

 private:
  uint8_t unpackVersion() const { return static_cast<uint8_t>(arguments_.formatVersion); }
  // A salt of its own for every encrypted header and file; a failure of the
  // random source ends the run (saltFailed_).
  std::optional<pack::Salt> nextSalt() {
    std::optional<pack::Salt> salt = freshSalt();
    if (!salt) saltFailed_ = true;
    return salt;
  }
  // The header as it goes into the archive: sealed with headerSalt when
  // headers are encrypted.
  pack::Bytes headerBytes(const pack::Block& block, const pack::Salt& headerSalt) const {
    return encryption_.headers ? sealedHeader(block.header, encryption_, headerSalt) : block.header;
  }
  // Writes the block's header (sealed under a fresh salt with -hp) and data.
  bool writeBlock(const pack::Block& block);
  // The entry's header and data; false only when the archive cannot be written.
  // next: in a solid archive, the file that the stream continues with.
  bool addEntry(const SourceEntry& source, const SourceEntry* next);
  // The data packed when packing is on and pays, else stored (copyData).
  DataOutcome packOrCopy(const SourceEntry& source, const SourceEntry* next, const std::optional<pack::Salt>& salt,
                         pack::EntryFields* fields);
  DataOutcome copyData(const SourceEntry& source, const std::optional<pack::Salt>& salt);
  // A file packed ahead, encrypted with key (when not null) into the archive.
  PackedData writePackedAhead(PackedAhead ahead, const pack::DerivedKey* key);
  // Separate files are packed ahead on -T threads; solid streams are one
  // chain and stay on this thread.
  void startPackingAhead(const SourceList& sources);
  // The --acl-from and --stream sub-blocks of the file just written.
  bool addExtras(const SourceEntry& source);
  // Every extra names a file that is added, and its data can be read; else
  // the message and the exit code.
  bool readExtras(const SourceList& sources, int* code);
  // Keeps a written block's plain header and where its data lies, for -v.
  void logBlock(const pack::Block& block, uint64_t headerOffset, size_t writtenHeaderSize, uint64_t dataSize) {
    if (block.header.size() < 3 || (block.header[2] != blockFile && block.header[2] != blockSub)) return;
    pack::SplitBlock entry;
    entry.block.header = block.header;
    entry.block.crcEnd = block.crcEnd;
    entry.sourceOffset = headerOffset + writtenHeaderSize;
    entry.dataSize = dataSize;
    blockLog_.push_back(std::move(entry));
  }
  // An entry taken back: the blocks from headerOffset on are gone.
  bool rewindTo(uint64_t headerOffset) {
    while (!blockLog_.empty() && blockLog_.back().sourceOffset > headerOffset) blockLog_.pop_back();
    return output_.rewind(headerOffset);
  }
  // Cuts the finished archive into volumes; the code of the run.
  int writeVolumeSet(const pack::Bytes& module);
  void warn(const std::string& text) {
    errorLine(text);
    warnings_++;
  }
  int stop(int code) {
    packAhead_.reset();
    output_.close();
    std::error_code failure;
    fs::remove(systemPath(temporaryPath_), failure);
    return code;
  }

  const Arguments& arguments_;
  EncryptionPlan encryption_;
  bool saltFailed_ = false;
  ArchiveFile output_;
  std::string temporaryPath_;
  std::vector<uint8_t> buffer_;
  uint64_t totalBytes_ = 0;
  uint64_t doneBytes_ = 0;    // for the progress bar
  uint64_t storedBytes_ = 0;  // file data in the archive, before encryption
  std::unique_ptr<ParsePool> parsePool_;  // null: one thread; outlives the packer that posts to it
  std::unique_ptr<DataPacker> packer_;  // null: every file is stored (-m0)
  std::unique_ptr<PackAhead> packAhead_;  // null: every file is packed in line
  std::vector<pack::Bytes> extraData_;  // the data of arguments_.extras, in their order
  std::vector<pack::SplitBlock> blockLog_;  // -v: the blocks written, in order
  int warnings_ = 0;
  int files_ = 0;
  int folders_ = 0;
};

bool AddRun::writeBlock(const pack::Block& block) {
  pack::Salt headerSalt{};
  if (encryption_.headers) {
    std::optional<pack::Salt> salt = nextSalt();
    if (!salt) return false;
    headerSalt = *salt;
  }
  const pack::Bytes header = headerBytes(block, headerSalt);
  logBlock(block, output_.position(), header.size(), block.data.size());
  return output_.write(header.data(), header.size()) &&
         (block.data.empty() || output_.write(block.data.data(), block.data.size()));
}

DataOutcome AddRun::copyData(const SourceEntry& source, const std::optional<pack::Salt>& salt) {
  DataOutcome outcome;
  std::ifstream in(source.diskPath, std::ios::binary);
  if (!in) return outcome;
  outcome.opened = true;

  AesContext cipher{};
  if (salt) {
    pack::DerivedKey key = keyFor(encryption_.password, *salt, encryption_.keepInput);
    aesSetKey(&cipher, AesMode::encrypt, key.key.data(), key.vector.data());
    wipeKey(&key);
  }
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t left = source.size;
  while (left > 0 && runState.cancelState == cancelNone) {
    size_t want = left < chunkSize ? static_cast<size_t>(left) : chunkSize;
    in.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(want));
    size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    crc = crc32Update(crc, buffer_.data(), got);
    size_t stored = got;
    if (salt) {
      // Only the last piece can be short: its final block is filled with zeros.
      stored = static_cast<size_t>(packedSizeOf(got, true));
      for (size_t i = got; i < stored; i++) buffer_[i] = 0;
      aesEncryptCbc(&cipher, buffer_.data(), static_cast<int>(stored));
    }
    if (!output_.write(buffer_.data(), stored)) break;
    outcome.bytes += got;
    left -= got;
    doneBytes_ += got;
    setProgress(totalBytes_, doneBytes_);
    if (got < want) break;
  }
  aesWipe(&cipher);
  outcome.readFailed = in.bad();
  if (left == 0 && !outcome.readFailed) {
    char extra;
    in.read(&extra, 1);
    outcome.grew = in.gcount() == 1;
  }
  // What the scan counted but was never read still moves the progress on.
  doneBytes_ += left;
  outcome.crc = ~crc;
  return outcome;
}

PackedData AddRun::writePackedAhead(PackedAhead ahead, const pack::DerivedKey* key) {
  PackedData packed = ahead.data;
  if (!packed.packed) return packed;
  DataSink sink(output_, key);
  sink.write(ahead.bytes.data(), ahead.bytes.size());
  sink.finish();
  packed.written = sink.written();
  packed.packed = output_.good();
  return packed;
}

DataOutcome AddRun::packOrCopy(const SourceEntry& source, const SourceEntry* next,
                               const std::optional<pack::Salt>& salt, pack::EntryFields* fields) {
  if (packer_ == nullptr || source.size == 0) return copyData(source, salt);
  const uint64_t progressBefore = doneBytes_;
  pack::DerivedKey key;
  if (salt) key = keyFor(encryption_.password, *salt, encryption_.keepInput);
  PackedData packed;
  if (packAhead_ != nullptr && packAhead_->holds(source)) {
    packed = writePackedAhead(packAhead_->take(source), salt ? &key : nullptr);
  } else {
    packed = packer_->write(source, next, output_, salt ? &key : nullptr, [this](uint64_t count) {
      doneBytes_ += count;
      setProgress(totalBytes_, doneBytes_);
    });
  }
  wipeKey(&key);
  if (packed.opened && !packed.readFailed && !packed.packed && runState.cancelState == cancelNone) {
    // Packing did not make it smaller: store it.
    doneBytes_ = progressBefore;
    return copyData(source, salt);
  }
  DataOutcome outcome;
  outcome.opened = packed.opened;
  outcome.readFailed = packed.readFailed;
  outcome.grew = packed.grew;
  outcome.bytes = packed.bytes;
  outcome.crc = packed.crc;
  doneBytes_ = progressBefore + source.size;
  if (packed.packed) {
    fields->method = packer_->method();
    if (packed.solid) fields->flags |= fileSolid;
    fields->packSize = packed.written;
  }
  return outcome;
}

void AddRun::startPackingAhead(const SourceList& sources) {
  if (packer_ == nullptr || arguments_.compression.solid) return;
  std::vector<const SourceEntry*> files;
  for (const SourceEntry& entry : sources.entries) {
    if (PackAhead::suits(entry)) files.push_back(&entry);
  }
  if (files.empty()) return;
  packAhead_ = std::make_unique<PackAhead>(arguments_.compression, encryption_.on(),
                                           threadsToUse(arguments_.threads), std::move(files));
}

bool AddRun::addEntry(const SourceEntry& source, const SourceEntry* next) {
  std::string shownName = source.archiveName;
  for (char& c : shownName) {
    if (c == '/') c = '\\';
  }
  std::optional<pack::Salt> salt;
  if (encryption_.on() && !source.isDirectory) {
    salt = nextSalt();
    if (!salt) return false;
  }
  pack::Salt headerSalt{};
  if (encryption_.headers) {
    std::optional<pack::Salt> fresh = nextSalt();
    if (!fresh) return false;
    headerSalt = *fresh;
  }
  pack::EntryFields fields;
  std::string problem;
  if (!makeEntryFields(source, salt, &fields, &problem, unpackVersion())) {
    warn(source.diskPath + ": " + problem + ", left out");
    return true;
  }
  // Packed data may come out a little larger than the file: near 4 GiB
  // the high size fields are written from the start, so the header keeps
  // its length when it is finished.
  if (packer_ != nullptr && source.size >= 0xF0000000u) fields.largeSizes = true;
  sayLine("Adding " + shownName);
  pack::Block block = pack::entryBlock(fields);
  uint64_t headerOffset = output_.position();
  const pack::Bytes header = headerBytes(block, headerSalt);
  logBlock(block, headerOffset, header.size(), 0);
  if (!output_.write(header.data(), header.size())) return false;
  if (source.isDirectory) {
    folders_++;
    return true;
  }

  // The high size fields stay if the scan needed them, so the header keeps its length.
  const bool largeSizes = fields.largeSizes || *fields.packSize > 0xFFFFFFFFu || fields.unpSize > 0xFFFFFFFFu;
  DataOutcome outcome = packOrCopy(source, next, salt, &fields);
  if (!output_.good()) return false;
  if (runState.cancelState != cancelNone) return true;
  if (!outcome.opened || outcome.readFailed) {
    warn(formatted(outcome.opened ? loadText(msgReadError) : loadText(msgCannotOpen), source.diskPath) +
         ", left out");
    return rewindTo(headerOffset);
  }
  if (outcome.bytes != source.size) {
    warn(source.diskPath + ": the file shrank while it was read; stored the " + std::to_string(outcome.bytes) +
         " bytes read");
  } else if (outcome.grew) {
    warn(source.diskPath + ": the file grew while it was read; stored its first " +
         std::to_string(outcome.bytes) + " bytes");
  }
  // The same fields again, now with the CRC and the sizes actually stored.
  fields.largeSizes = largeSizes;
  fields.fileCrc = outcome.crc;
  fields.unpSize = outcome.bytes;
  if (fields.method == methodStored) fields.packSize = packedSizeOf(outcome.bytes, salt.has_value());
  pack::Block finished = pack::entryBlock(fields);
  if (finished.header.size() != block.header.size()) {
    warn(source.diskPath + ": internal error: the header changed its length, left out");
    return rewindTo(headerOffset);
  }
  blockLog_.back().block.header = finished.header;
  blockLog_.back().block.crcEnd = finished.crcEnd;
  blockLog_.back().dataSize = output_.position() - blockLog_.back().sourceOffset;
  files_++;
  storedBytes_ += outcome.bytes;
  const pack::Bytes finishedHeader = headerBytes(finished, headerSalt);
  return output_.patch(headerOffset, finishedHeader.data(), finishedHeader.size()) && addExtras(source);
}

bool AddRun::addExtras(const SourceEntry& source) {
  for (size_t i = 0; i < arguments_.extras.size(); i++) {
    const FileExtra& extra = arguments_.extras[i];
    if (extra.file != source.archiveName) continue;
    pack::EntryFields fields = extra.kind == FileExtra::Kind::stream
                                   ? pack::streamSubBlockFields(extra.streamName, extraData_[i])
                                   : pack::securitySubBlockFields(extraData_[i]);
    std::optional<pack::Salt> salt;
    if (encryption_.headers) {
      salt = nextSalt();
      if (!salt) return false;
    }
    if (!writeBlock(dataSubBlock(fields, arguments_.compression, unpackVersion(), encryption_,
                                 salt ? &*salt : nullptr))) {
      return false;
    }
  }
  return true;
}

bool AddRun::readExtras(const SourceList& sources, int* code) {
  for (const FileExtra& extra : arguments_.extras) {
    bool found = false;
    for (const SourceEntry& entry : sources.entries) found = found || (!entry.isDirectory && entry.archiveName == extra.file);
    if (!found) {
      errorLine("--" + std::string(extra.kind == FileExtra::Kind::stream ? "stream" : "acl-from") + ": no file \"" +
                extra.file + "\" is added (name it as the archive stores it: vekpack l shows the names)");
      *code = codeFatal;
      return false;
    }
    extraData_.emplace_back();
    if (!readWholeFile(extra.dataPath, largestExtra, &extraData_.back())) {
      errorLine(formatted(loadText(msgCannotOpen), extra.dataPath));
      *code = codeOpen;
      return false;
    }
  }
  return true;
}

int AddRun::run() {
  const std::string& target = arguments_.archive;
  pack::Bytes comment;
  if (!arguments_.commentFile.empty() && !readWholeFile(arguments_.commentFile, largestComment, &comment)) {
    errorLine(formatted(loadText(msgCannotOpen), arguments_.commentFile));
    return codeOpen;
  }
  pack::Bytes module;
  if (!arguments_.sfxModule.empty()) {
    if (!readWholeFile(arguments_.sfxModule, 64u << 20, &module)) {
      errorLine(formatted(loadText(msgCannotOpen), arguments_.sfxModule));
      return codeOpen;
    }
    std::optional<std::string> language;
    if (!arguments_.languageFile.empty()) {
      pack::Bytes block;
      if (!readWholeFile(arguments_.languageFile, largestComment, &block)) {
        errorLine(formatted(loadText(msgCannotOpen), arguments_.languageFile));
        return codeOpen;
      }
      language = std::string(block.begin(), block.end());
    }
    // The assembly's checks, on the module and language block alone: the
    // archive must be findable behind them. What comes before the signature
    // is the head of the self-extracting file.
    pack::Bytes image;
    std::string problem;
    pack::Bytes signatureOnly(std::begin(pack::archiveSignature), std::end(pack::archiveSignature));
    if (pack::assembleSfxImage(module, language ? &*language : nullptr, signatureOnly, &image, &problem)) {
      module.assign(image.begin(), image.end() - static_cast<std::ptrdiff_t>(signatureOnly.size()));
    } else {
      errorLine(arguments_.sfxModule + ": " + problem);
      return codeFatal;
    }
  }

  ReproducibleOptions reproducible;
  std::string epochProblem;
  if (!reproducibleOptionsFrom(arguments_.reproducible, getenv("SOURCE_DATE_EPOCH"), &reproducible, &epochProblem)) {
    errorLine(epochProblem);
    return codeFatal;
  }
  const Selection exclusions({}, arguments_.excludeMasks);
  SourceList sources =
      collectSources(arguments_.paths, arguments_.baseFolder, target, arguments_.followLinks,
                     [&exclusions](const std::string& archiveName) { return exclusions.excludes(archiveName); });
  // The modification time is always stored; the other two only when asked for.
  for (SourceEntry& entry : sources.entries) {
    if (!arguments_.creationTimes) entry.created.reset();
    if (!arguments_.accessTimes) entry.accessed.reset();
  }
  makeReproducible(reproducible, &sources);
  for (const std::string& note : sources.notes) warn(note);
  for (const std::string& line : sources.warnings) warningLine(line);
  if (sources.entries.empty()) {
    errorLine("Nothing to add: no archive was written");
    return codeWarning;
  }
  int extrasCode = codeSuccess;
  if (!readExtras(sources, &extrasCode)) return extrasCode;
  totalBytes_ = sources.totalBytes;
  buffer_.resize(chunkSize + 16);
  if (encryption_.on() && !freshSalt()) {
    errorLine("The system's random source cannot be read, so nothing can be encrypted: no archive was written");
    return codeFatal;
  }

  temporaryPath_ = temporaryNameFor(target);
  std::error_code absoluteFailure;
  removeOnAbruptEnd(pathText(fs::absolute(systemPath(temporaryPath_), absoluteFailure)).c_str());
  if (!output_.create(temporaryPath_)) {
    errorLine(formatted(loadText(msgCannotCreate), target));
    return stop(codeCreate);
  }
  // The main block is never encrypted: it says whether the rest is.
  const pack::Block main = pack::mainBlock(mainBlockFields(arguments_, encryption_));
  bool written = output_.write(module.data(), module.size()) &&
                 output_.write(pack::archiveSignature, sizeof pack::archiveSignature) &&
                 output_.write(main.header.data(), main.header.size());
  // The comment goes in front of the first file, where the module looks for
  // it; it is encrypted only along with the headers.
  if (written && !comment.empty()) {
    std::optional<pack::Salt> commentSalt;
    if (encryption_.headers) commentSalt = nextSalt();
    written = (!encryption_.headers || commentSalt) &&
              writeBlock(commentBlock(comment, arguments_.compression, unpackVersion(), encryption_,
                                      commentSalt ? &*commentSalt : nullptr));
  }
  startPackingAhead(sources);
  for (size_t i = 0; written && i < sources.entries.size() && runState.cancelState == cancelNone; i++) {
    written = addEntry(sources.entries[i], nextSolidFile(sources.entries, i, arguments_.compression));
  }
  packAhead_.reset();
  if (runState.cancelState != cancelNone) return stop(codeUserBreak);
  if (written) written = writeBlock(pack::endBlock({}));
  if (saltFailed_) {
    errorLine("The system's random source failed: no archive was written");
    return stop(codeFatal);
  }
  if (!written || !output_.close()) {
    errorLine(formatted(loadText(msgWriteError), target));
    return stop(codeWrite);
  }

  if (arguments_.volumeSize > 0) return writeVolumeSet(module);
  std::error_code failure;
  if (!module.empty()) {
    fs::permissions(systemPath(temporaryPath_),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace, failure);
  }
  fs::rename(systemPath(temporaryPath_), systemPath(target), failure);
  if (failure) {
    errorLine(formatted(loadText(msgCannotCreate), target));
    return stop(codeCreate);
  }
  char summary[1200];
  formatText(summary, sizeof summary, "Created %s: %d files and %d folders, %llu bytes", target.c_str(), files_,
             folders_, static_cast<unsigned long long>(storedBytes_));
  sayLine(summary);
  return warnings_ > 0 ? codeWarning : codeSuccess;
}

int AddRun::writeVolumeSet(const pack::Bytes& module) {
  pack::VolumeOptions options;
  options.volumeSize = arguments_.volumeSize;
  options.oldNumbering = arguments_.oldVolumeNames;
  options.main = mainBlockFields(arguments_, encryption_);
  options.firstPrefix = module;
  if (encryption_.headers) {
    options.seal = [this](const pack::Bytes& header) {
      std::optional<pack::Salt> salt = nextSalt();
      return sealedHeader(header, encryption_, salt ? *salt : pack::Salt{});
    };
  }
  std::vector<std::string> names;
  std::string problem;
  const bool written = writeVolumes(temporaryPath_, blockLog_, options, arguments_.archive, &names, &problem);
  std::error_code failure;
  fs::remove(systemPath(temporaryPath_), failure);
  if (saltFailed_) {
    errorLine("The system's random source failed: no archive was written");
    return codeFatal;
  }
  if (!written) {
    errorLine("-v " + std::to_string(arguments_.volumeSize) + ": " + problem + ": no archive was written");
    return codeCreate;
  }
  char summary[1200];
  formatText(summary, sizeof summary, "Created %s and %d more volumes: %d files and %d folders, %llu bytes",
             names.front().c_str(), static_cast<int>(names.size() - 1), files_, folders_,
             static_cast<unsigned long long>(storedBytes_));
  sayLine(summary);
  return warnings_ > 0 ? codeWarning : codeSuccess;
}

}  // namespace

int runAdd(const Arguments& arguments) {
  crc32BuildTable();
  AddRun run(arguments);
  return run.run();
}

}  // namespace vek::vekpack
