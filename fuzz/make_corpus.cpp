// Writes the seed corpus of the fuzz targets that vekpack cannot make:
// raw packed streams, filter programs, scripts, language blocks, texts,
// key derivation inputs, round-trip inputs and hand-made archives with the
// rarer blocks. make_corpus.sh runs it beside vekpack.
//
//   vek_make_corpus sources FOLDER   the files make_corpus.sh archives
//   vek_make_corpus seeds CORPUS     the seeds, into CORPUS/<target>/
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "pack/filter_code.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"
#include "pack/x86_filter.h"
#include "shell/language.h"
#include "startup/message_texts.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;
namespace pack = vek::pack;

// Makes every missing parent folder first, so a seed can go straight into CORPUS/<target>/ before
// that folder exists; trunc makes a rerun replace a seed of the same name completely.
void save(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The text's bytes are written as they stand, with no terminating zero.
void save(const fs::path& path, const std::string& text) { save(path, Bytes(text.begin(), text.end())); }

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// ---- Source data

std::string sampleText(int lines) {
  static const char* const words[] = {"archive", "module", "setup", "folder", "window", "stream",
                                      "filter",  "table",  "block", "packed", "volume", "script"};
  std::string text;
  // Every call starts from the same state 7, so the output depends only on the line count, and
  // sampleText(12) is the first twelve lines of sampleText(40).
  uint32_t state = 7;
  for (int line = 0; line < lines; line++) {
    for (int word = 0; word < 8; word++) {
      state = state * 1103515245u + 12345u;
      // (state >> 16) % 12 picks one of the twelve words; the eighth word of each line is followed
      // by CRLF, the others by a blank.
      text += words[(state >> 16) % 12];
      text += word == 7 ? "\r\n" : " ";
    }
  }
  return text;
}

// An x86-64 ELF image in miniature: the header the packer's filter choice
// looks for, then code-like bytes full of near calls and jumps.
Bytes x86Program(size_t size) {
  // The size must be at least 64, the header area zeroed below; every call here passes 2500 or
  // more.
  Bytes bytes(size, 0x90);
  const uint8_t header[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  memset(bytes.data(), 0, 64);
  memcpy(bytes.data(), header, sizeof header);
  bytes[16] = 2;     // executable
  bytes[18] = 0x3E;  // x86-64
  uint32_t state = 99;
  // The step is 5 plus the top four bits of the state, so 5 to 20 bytes; i + 5 <= size keeps each
  // opcode and its four offset bytes inside the image.
  for (size_t i = 64; i + 5 <= size; i += 5 + (state >> 28)) {
    state = state * 1103515245u + 12345u;
    // Bit 8 of the state chooses between the call opcode 0xE8 and the jump opcode 0xE9.
    bytes[i] = (state & 0x100) != 0 ? 0xE8 : 0xE9;
    const int32_t offset = static_cast<int32_t>((state >> 8) % 1024);  // forward, inside the image
    // The offset, 0 to 1023, is copied in the host's byte order.
    memcpy(&bytes[i + 1], &offset, 4);
  }
  return bytes;
}

void writeSources(const fs::path& folder) {
  save(folder / "docs" / "readme.txt", sampleText(40));
  save(folder / "docs" / "notes.txt", sampleText(12));
  save(folder / "docs" / "empty.txt", std::string());
  // save makes only parent folders, so a folder with nothing in it is created separately.
  fs::create_directories(folder / "docs" / "empty folder");
  save(folder / "bin" / "tool", x86Program(6000));
  // CRLF lines with a leading ';' comment line, a braced Text and License block, and quoted Setup
  // and Shortcut fields.
  save(folder / "script.txt",
       std::string(";The comment below is the module's script\r\n"
                   "Path=App\r\nSavePath\r\nTitle=Fuzz setup\r\nOverwrite=1\r\n"
                   "Text\r\n{\r\nThis installs <b>the app</b>.\r\n}\r\n"
                   "License=License\r\n{\r\nUse it well.\r\n}\r\n"
                   "Setup=\"bin\\tool\" /quiet\r\nShortcut=D, bin\\tool, , \"Tool\", Tool\r\n"));
}

// ---- Raw packed streams (lz_decoder, ppmd): see packed_decoding.h

struct StreamFile {
  // The unpacked size the decoder must produce; only its low 24 bits reach the input.
  uint32_t size;
  Bytes packed;
};

// Layout: one flags byte, then five bytes per file (unpacked size in 3 little-endian bytes, packed
// length in 2), then every packed stream in order. For example, 1000 bytes packed into 300 give E8
// 03 00 2C 01.
Bytes packedInput(uint8_t flags, const std::vector<StreamFile>& files) {
  Bytes input = {flags};
  for (const StreamFile& file : files) {
    input.push_back(static_cast<uint8_t>(file.size));
    input.push_back(static_cast<uint8_t>(file.size >> 8));
    input.push_back(static_cast<uint8_t>(file.size >> 16));
    input.push_back(static_cast<uint8_t>(file.packed.size()));
    input.push_back(static_cast<uint8_t>(file.packed.size() >> 8));
  }
  for (const StreamFile& file : files) append(input, file.packed);
  return input;
}

// Bit 0 marks the newer format, bits 1-2 hold the file count minus one, and solid sets 0x18; three
// solid files give 2 << 1 | 0x18 = 0x1C. Every call passes one to three files.
uint8_t streamFlags(bool version36, size_t files, bool solid) {
  uint8_t flags = version36 ? 1 : 0;
  flags |= static_cast<uint8_t>((files - 1) << 1);
  if (solid) flags |= 0x18;
  return flags;
}

// One encoder packs all the files, so a solid file continues from the one before it; the first
// file never continues, whatever solid says.
std::vector<StreamFile> lzFiles(int level, const std::vector<Bytes>& contents, bool solid, pack::PackFilter filter) {
  pack::LzEncoderOptions options;
  options.level = level;
  pack::LzEncoder encoder(options);
  std::vector<StreamFile> files;
  for (size_t i = 0; i < contents.size(); i++) {
    StreamFile file{static_cast<uint32_t>(contents[i].size()), {}};
    // The sink captures this iteration's file, and the next file's setSink replaces it before any
    // more output is made.
    encoder.setSink([&file](const uint8_t* data, size_t size) { file.packed.insert(file.packed.end(), data, data + size); });
    encoder.beginFile(solid && i > 0);
    Bytes data = contents[i];
    // x86Encode filters the copy in place; when it returns false the copy is reset to the original
    // bytes and no filter is announced.
    if (filter != pack::PackFilter::none && pack::x86Encode(filter, data.data(), static_cast<uint32_t>(data.size()), 0))
      encoder.filterNextBytes(filter, static_cast<uint32_t>(data.size()));
    else
      data = contents[i];
    encoder.write(data.data(), data.size());
    // True for every file but the last.
    encoder.endFile(i + 1 < contents.size());
    files.push_back(file);
  }
  return files;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void writePackedStreamSeeds(const fs::path& corpus) {
  const Bytes text = bytesOf(sampleText(30));
  const Bytes program = x86Program(3000);
  // Only level 5 sets the newer-format flag, so both format versions are seeded.
  for (int level : {1, 3, 5}) {
    save(corpus / "lz_decoder" / ("text-level" + std::to_string(level)),
         packedInput(streamFlags(level == 5, 1, false), lzFiles(level, {text}, false, pack::PackFilter::none)));
  }
  save(corpus / "lz_decoder" / "solid-three-files",
       packedInput(streamFlags(false, 3, true), lzFiles(3, {text, bytesOf(sampleText(5)), text}, true, pack::PackFilter::none)));
  save(corpus / "lz_decoder" / "e8e9-filter",
       packedInput(streamFlags(false, 1, false), lzFiles(3, {program}, false, pack::PackFilter::e8e9)));
  save(corpus / "lz_decoder" / "e8-filter",
       packedInput(streamFlags(true, 1, false), lzFiles(2, {program}, false, pack::PackFilter::e8)));

  // PPMd blocks: new models of several orders, a continued model, a new
  // escape character, matches and runs, a block that ends and an LZ block
  // behind it.
  struct PpmSeed {
    const char* name;
    uint32_t order;
    int escape;
    bool extras;
  };
  const PpmSeed seeds[] = {{"order2", 2, -1, false}, {"order6-escape", 6, 7, true}, {"order16", 16, -1, true},
                           {"order64", 64, -1, false}};
  for (const PpmSeed& seed : seeds) {
    pack::PpmEncoder ppmd;
    Bytes packed;
    ppmd.setOutput(&packed);
    ppmd.startBlock({true, seed.order, 1, seed.escape});
    // The text of 30 lines has at least 48 bytes per line, well over the 800 bytes the literals
    // read here and at text.data() + 600.
    ppmd.literals(text.data(), 600);
    uint32_t size = 600;
    if (seed.extras) {
      ppmd.match(100, 40);
      ppmd.run(20);
      ppmd.literal(2);
      // size follows the unpacked bytes: 40 from the match, 20 from the run and 1 literal, so an
      // extras seed totals 600 + 61 + 200 = 861.
      size += 40 + 20 + 1;
      ppmd.endBlock();
      ppmd.startBlock({false, seed.order, 1, -1});
      ppmd.literals(text.data() + 600, 200);
      size += 200;
    }
    ppmd.endFile();
    // The same input seeds both the ppmd and the lz_decoder target.
    const Bytes input = packedInput(streamFlags(false, 1, false), {{size, packed}});
    save(corpus / "ppmd" / seed.name, input);
    save(corpus / "lz_decoder" / (std::string("ppmd-") + seed.name), input);
  }
}

// ---- Filter programs (filter_machine): see filter_machine.cpp

Bytes filterInput(uint32_t blockLength, uint32_t r0, uint8_t options, const Bytes& code) {
  // Matches the header of filter_machine.cpp: 3 bytes of block length, then R0 and zeroed R1 and
  // R2 in little-endian, the options byte and the bytecode.
  Bytes input = {static_cast<uint8_t>(blockLength), static_cast<uint8_t>(blockLength >> 8),
                 static_cast<uint8_t>(blockLength >> 16)};
  for (uint32_t value : {r0, 0u, 0u})
    for (int i = 0; i < 4; i++) input.push_back(static_cast<uint8_t>(value >> (8 * i)));
  input.push_back(options);
  append(input, code);
  return input;
}

enum Opcode : uint32_t { MOV = 0, CMP = 1, ADD = 2, JAE = 18, INC = 6, JMP = 8, XOR = 9, PUSH = 19, POP = 20,
                         CALL = 21, RET = 22, MOVZX = 32, MUL = 35 };

void writeFilterSeeds(const fs::path& corpus) {
  using pack::imm;
  using pack::memAt;
  using pack::reg;
  // XOR every byte of the block with 0x5A; the output is the block itself.
  pack::FilterCodeWriter xorLoop;
  // The jump targets count instructions: 6 is the RET and 1 the CMP; R4 starts as the block
  // length, so R1 runs from 0 up to it.
  xorLoop.op(MOV, reg(1), imm(0));
  xorLoop.op(CMP, reg(1), reg(4));
  xorLoop.jump(JAE, 6);
  xorLoop.byteOp(XOR, memAt(1), imm(0x5A));
  xorLoop.op(INC, reg(1));
  xorLoop.jump(JMP, 1);
  xorLoop.op(RET);
  // Options 1 runs the program a second time on the same definition.
  save(corpus / "filter_machine" / "xor-loop", filterInput(4096, 0, 1, xorLoop.finish(64, 0x1234567)));

  // A call, the stack, a multiplication, and an output range moved through
  // the global area (R3 holds its address).
  pack::FilterCodeWriter calls;
  calls.op(PUSH, reg(4));
  // CALL goes to instruction 5 (MOVZX) and JMP to 8 (ADD); R3 starts as the global area's address,
  // copied into R2 for the writes behind the jump.
  calls.jump(CALL, 5);
  calls.op(POP, reg(0));
  calls.op(MOV, reg(2), reg(3));
  calls.jump(JMP, 8);
  calls.op(MOVZX, reg(5), memAt(0));
  calls.op(MUL, reg(5), imm(3));
  calls.op(RET);
  calls.op(ADD, reg(2), imm(0x20));
  calls.op(MOV, memAt(2), imm(16));
  calls.op(RET);
  save(corpus / "filter_machine" / "call-and-output", filterInput(1000, 7, 0, calls.finish(80, 0x7654321)));

  // Empty code with option 2 takes the packer's E8 program instead; 4 | 1 below takes E8E9 and
  // runs it twice.
  save(corpus / "filter_machine" / "standard-e8", filterInput(20000, 0, 2, {}));
  save(corpus / "filter_machine" / "standard-e8e9", filterInput(30000, 0, 4 | 1, {}));
}

// ---- Scripts, language blocks, texts

void writeTextSeeds(const fs::path& corpus) {
  save(corpus / "script" / "every-command",
       std::string(";A comment line\r\nPath=%ProgramFiles%\\App\r\nSavePath\r\nSilent=2\r\nOverwrite=2\r\n"
                   "TempMode=Extract to a temporary folder?@Question\r\nTitle=Setup of \"App\"\r\n"
                   "Text\r\n{\r\nFirst line  with   blanks\r\n\r\nSecond <b>line</b>\r\n}\r\nText=One more piece\r\n"
                   "License=The license\r\n{\r\nRead me.\\nAll of me.\r\n}\r\n"
                   "Presetup=\"C:\\Program Files\\App\\pre.exe\" -x \"a b\"\r\nSetup=setup.exe/q\r\n"
                   "Delete=*.tmp\r\nShortcut=D, \"bin\\app.exe\", \"\", \"App\", App, icon.ico\r\nExtSign=1\r\n"));
  // LF-only lines, an unclosed quote, doubled quotes inside a field, empty fields and commands
  // without values.
  save(corpus / "script" / "fields-and-quotes",
       std::string("Shortcut=\"a,b\",c,,\"d\"\"e\",f,g,h\nSetup=\"unclosed quote /s\nPath=.\\here\nSilent\nOverwrite\n"
                   "TempMode=Q1,Caption\nText=\nLicense\n"));

  // A language block with real keys: message texts, a dialog text, the
  // direction and a dialog's size factors.
  std::string block = "***messages***\r\n";
  char line[600];
  // A message without an English text has no key to translate and is skipped.
  for (int id : {vek::msgDefaultText1, vek::msgDefaultText6}) {
    const char* english = vek::englishText(id);
    if (english == nullptr) continue;
    // Each line is the eight-hex-digit key, then a quoted value with escaped quotes, \n, \t and a
    // backslash for the unescaping.
    snprintf(line, sizeof line, "%08x=\"Übersetzt \\\"%d\\\"\\n\\t\\\\\"\r\n", vek::languageKey('s', nullptr, english), id);
    block += line;
  }
  snprintf(line, sizeof line, "%08x=\"Installieren\"\r\n", vek::languageKey('$', "STARTDLG", "Install"));
  block += line;
  snprintf(line, sizeof line, "%08x=\"RTL\"\r\n", vek::languageKey('$', "LTR", "LTR"));
  block += line;
  snprintf(line, sizeof line, "%08x=\"120*110\"\r\n", vek::languageKey('$', "STARTDLG", ""));
  block += line;
  // 300 filler bytes before the block, so the block has to be searched for rather than found at
  // the start.
  Bytes module(300, 'M');
  append(module, bytesOf(block));
  save(corpus / "language" / "module-with-block", module);
  Bytes withArchive = module;
  pack::ArchiveWriter writer;
  writer.begin();
  writer.end();
  // The same module followed by an empty archive image.
  append(withArchive, writer.bytes());
  save(corpus / "language" / "block-before-archive", withArchive);

  save(corpus / "html_text" / "plain", std::string("Welcome!\r\n\r\n\r\nThis   text has  runs of blanks\r\nand lines."));
  save(corpus / "html_text" / "html",
       std::string("<p>An <b>HTML</b> text&nbsp;with <a href=\"x\">a link</a></p><br><style>p{color:red}</style>"));
  save(corpus / "html_text" / "document", std::string("  <html><head><title>T</title></head><body>Body</body></html>"));
}

// ---- Key derivation inputs (aes_kdf): see aes_kdf.cpp

Bytes kdfInput(uint8_t flags, uint8_t split, const std::string& password, size_t dataLength) {
  // Layout: flags, split, eight fixed bytes, the password length in one byte, the password, then
  // data bytes i * 37 cut to eight bits (i = 7 gives 259, stored as 3).
  Bytes input = {flags, split, 1, 2, 3, 4, 5, 6, 7, 8, static_cast<uint8_t>(password.size())};
  append(input, bytesOf(password));
  for (size_t i = 0; i < dataLength; i++) input.push_back(static_cast<uint8_t>(i * 37));
  return input;
}

void writeKdfSeeds(const fs::path& corpus) {
  const std::string longPassword = "a password long enough to fill whole blocks of the hash";
  save(corpus / "aes_kdf" / "short-salted-v36", kdfInput(3, 1, "fuzz", 48));
  save(corpus / "aes_kdf" / "short-unsalted-v29", kdfInput(0, 0, "fuzz", 20));
  save(corpus / "aes_kdf" / "long-v29", kdfInput(2, 2, longPassword, 100));
  save(corpus / "aes_kdf" / "long-v36", kdfInput(3, 0, longPassword, 15));
  // The length byte counts the UTF-8 bytes, not the characters.
  save(corpus / "aes_kdf" / "utf8-password", kdfInput(2, 1, "pässwörd €", 64));
  save(corpus / "aes_kdf" / "old-method", kdfInput(4, 0, "fuzz", 16));
}

// ---- Round-trip inputs (vekpack_round_trip): see vekpack_round_trip.cpp

Bytes roundTripInput(uint8_t first, uint8_t second, const std::vector<Bytes>& files) {
  // Two option bytes, then a 16-bit little-endian length for every file but the last, which takes
  // the rest; {text, small, text} carries four length bytes.
  Bytes input = {first, second};
  for (size_t i = 0; i + 1 < files.size(); i++) {
    input.push_back(static_cast<uint8_t>(files[i].size()));
    input.push_back(static_cast<uint8_t>(files[i].size() >> 8));
  }
  for (const Bytes& file : files) append(input, file);
  return input;
}

void writeRoundTripSeeds(const fs::path& corpus) {
  const Bytes text = bytesOf(sampleText(20));
  const Bytes small = bytesOf(sampleText(3));
  const Bytes program = x86Program(2500);
  const fs::path folder = corpus / "vekpack_round_trip";
  save(folder / "stored", roundTripInput(0, 0, {text}));
  save(folder / "level1", roundTripInput(1, 0, {text}));
  save(folder / "level5-v36", roundTripInput(5 | 0x80, 0, {text}));
  save(folder / "solid-three", roundTripInput(3 | 0x08, 2, {text, small, text}));
  save(folder / "solid-head", roundTripInput(4 | 0x08, 2 | 0x04, {small, text, Bytes()}));
  save(folder / "e8e9", roundTripInput(3 | 0x40, 0, {program}));
  save(folder / "e8-solid-head", roundTripInput(2 | 0x08 | 0x20, 1 | 0x04, {program, program}));
  save(folder / "ppmd", roundTripInput(3 | 0x10, 0x40, {text}));
  save(folder / "ppmd-solid-runs", roundTripInput(3 | 0x10 | 0x08, 1 | 0x20 | 0x80, {text, Bytes(300, 'z')}));
}

// ---- Hand-made archives with the rarer blocks (extract_archive,
// block_header, comment)

void writeArchiveSeeds(const fs::path& corpus) {
  // One image holding an old main-block comment, a CMT sub-block, a file with two name forms and
  // extended times, a folder, a Unix-mode file, security and stream sub-blocks, large size fields
  // and an end block with its own fields.
  pack::ArchiveWriter writer;
  pack::MainBlockFields main;
  main.oldComment = bytesOf("an old comment in the main block");
  writer.begin(main);
  pack::EntryFields comment = pack::storedSubBlockFields("CMT", bytesOf("Title=From a sub-block\r\n"));
  writer.addEntry(comment);
  // The narrow name holds a non-ASCII byte, with the other form of the name given separately in
  // wideName.
  pack::EntryFields unicode = pack::storedFileFields("caf\x82.txt", bytesOf("named in two forms"));
  unicode.wideName = u"café.txt";
  pack::ExtendedTimes times;
  times.mtime = {true, 0, true, 3, 0x123456};
  times.ctime = {true, 0x5A8E3C21, false, 1, 0x77};
  unicode.times = times;
  writer.addEntry(unicode);
  writer.addEntry(pack::directoryFields("folder"));
  pack::EntryFields inFolder = pack::storedFileFields("folder\\inner.txt", bytesOf("inside"));
  inFolder.hostOs = vek::hostUnix;
  // An octal Unix mode, paired with the Unix host so it is read as one.
  inFolder.attributes = 0100644;
  writer.addEntry(inFolder);
  writer.addEntry(pack::securitySubBlockFields(Bytes(20, 1)));
  writer.addEntry(pack::streamSubBlockFields(u":extra", bytesOf("a stream")));
  pack::EntryFields large = pack::storedFileFields("large-fields.bin", Bytes(10, 7));
  large.largeSizes = true;
  writer.addEntry(large);
  pack::EndBlockFields end;
  end.dataCrc = 0x12345678;
  end.volumeNumber = 0;
  writer.end(end);
  const Bytes image = writer.bytes();
  // The same image seeds all three archive-reading targets.
  for (const char* target : {"extract_archive", "block_header", "comment"}) save(corpus / target / "fixture-rare-blocks.vek", image);
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one mode word and one folder; anything else prints the usage and exits with 2.
  if (argc != 3 || (strcmp(argv[1], "sources") != 0 && strcmp(argv[1], "seeds") != 0)) {
    fprintf(stderr, "usage: vek_make_corpus sources FOLDER | seeds CORPUS\n");
    return 2;
  }
  // The CRC table is built once, before any stream or archive is written.
  vek::crc32BuildTable();
  const fs::path folder = argv[2];
  if (strcmp(argv[1], "sources") == 0) {
    writeSources(folder);
    return 0;
  }
  writePackedStreamSeeds(folder);
  writeFilterSeeds(folder);
  writeTextSeeds(folder);
  writeKdfSeeds(folder);
  writeRoundTripSeeds(folder);
  writeArchiveSeeds(folder);
  return 0;
}
