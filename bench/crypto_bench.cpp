// The cost of encryption against OpenSSL (libcrypto and the openssl
// program, used here as references only) and against LZ extraction, in one
// run on the same data:
//
//   - deriveKey for a 12-character password with a salt (cache emptied
//     before every call) against OpenSSL's SHA-1 over as many bytes as the
//     derivation hashes: 0x40000 rounds of (24 password bytes + 8 salt bytes
//     + 3 counter bytes). Target: at most twice OpenSSL's time.
//   - aesDecryptCbc on 1 MiB (the engine decrypts small pieces that stay in
//     the cache), on the path it picks (the AES instructions where the
//     processor has them) and on the table path, against OpenSSL's EVP
//     AES-128-CBC decryption.
//   - aesDecryptCbc against `openssl enc -d -aes-128-cbc -K .. -iv ..
//     -nopad` on the same 64 MiB file, both in bytes per CPU second.
//   - aesDecryptCbc against the LZ extraction speed of vekpack: `vekpack t`
//     of a -m3 archive of 8 MiB of text-like lines, in unpacked bytes per
//     CPU second (and the same archive encrypted, for the whole path).
//     Target: decryption at least twice as fast as LZ extraction.
//
// Ends with the " ratio " lines that bench/run.sh repeats. MB/s is 10^6
// bytes per second.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crypt/aes128.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"
#include "rate_collector.h"

namespace {

namespace fs = std::filesystem;

const char benchPassword[] = "Summer2024!x";  // 12 characters: 24 bytes of UTF-16
const uint8_t benchSalt[8] = {0x3C, 0x91, 0x0E, 0x57, 0xA2, 0x6B, 0xD4, 0x18};
constexpr size_t derivationRounds = 0x40000;
constexpr size_t derivationBytes = derivationRounds * (2 * (sizeof benchPassword - 1) + sizeof benchSalt + 3);

const uint8_t aesKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                            0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const uint8_t aesVector[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr size_t aesBytes = size_t{1} << 20;
constexpr size_t fileBytes = size_t{64} << 20;
constexpr size_t textBytes = size_t{8} << 20;

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
  std::mt19937_64 generator(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator() >> 56);
  return bytes;
}

// ---- In-process measurements (Google Benchmark)

void deriveVek(benchmark::State& state) {
  vek::AesContext context{};
  for (auto _ : state) {
    vek::wipeKeyCache();
    vek::deriveKey(&context, benchPassword, benchSalt, true, false);
    benchmark::DoNotOptimize(context.deliveredKey[0]);
  }
  vek::aesWipe(&context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * derivationBytes));
}

void sha1OpenSsl(benchmark::State& state) {
  const std::vector<uint8_t> data = randomBytes(derivationBytes, 7);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
    benchmark::DoNotOptimize(digest[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * derivationBytes));
}

// Our SHA-1 in one update over the same number of bytes: what the hash
// itself costs, apart from the derivation's many small updates.
void sha1Vek(benchmark::State& state) {
  std::vector<uint8_t> data = randomBytes(derivationBytes, 7);
  uint32_t digest[5];
  for (auto _ : state) {
    vek::Sha1Context context;
    vek::sha1Init(&context);
    vek::sha1Update(&context, data.data(), data.size(), true);
    vek::sha1Final(&context, digest, true);
    benchmark::DoNotOptimize(digest[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * derivationBytes));
}

// OpenSSL fed exactly as the derivation feeds its hash: the password data
// and the counter in separate updates, a digest copy every 0x4000 rounds.
void sha1OpenSslPattern(benchmark::State& state) {
  std::vector<uint8_t> data(2 * (sizeof benchPassword - 1) + sizeof benchSalt, 0x41);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    for (size_t round = 0; round < derivationRounds; round++) {
      const uint8_t counter[3] = {uint8_t(round), uint8_t(round >> 8), uint8_t(round >> 16)};
      EVP_DigestUpdate(context, data.data(), data.size());
      EVP_DigestUpdate(context, counter, sizeof counter);
      if (round % 0x4000 == 0) {
        EVP_MD_CTX_copy_ex(copy, context);
        EVP_DigestFinal_ex(copy, digest, &length);
      }
    }
    EVP_DigestFinal_ex(context, digest, &length);
    benchmark::DoNotOptimize(digest[0]);
  }
  EVP_MD_CTX_free(copy);
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * derivationBytes));
}

// path: automatic (the processor's AES instructions where it has them) or
// portable (the tables: what the i686 module always runs).
void decryptVek(benchmark::State& state, vek::AesPath path) {
  std::vector<uint8_t> data = randomBytes(aesBytes, 11);
  vek::AesContext context{};
  vek::aesSetKey(&context, vek::AesMode::decrypt, aesKey, aesVector);
  vek::aesUsePath(path);
  for (auto _ : state) {
    vek::aesDecryptCbc(&context, data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(data[0]);
  }
  vek::aesUsePath(vek::AesPath::automatic);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * aesBytes));
}

void decryptOpenSsl(benchmark::State& state) {
  std::vector<uint8_t> data = randomBytes(aesBytes, 11);
  std::vector<uint8_t> plain(aesBytes + 32);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, aesKey, aesVector);
  EVP_CIPHER_CTX_set_padding(context, 0);
  for (auto _ : state) {
    int written = 0;
    EVP_DecryptUpdate(context, plain.data(), &written, data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(plain[0]);
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * aesBytes));
}

void configure(benchmark::internal::Benchmark* bench) {
  bench->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.3)->Unit(benchmark::kMillisecond);
}

// ---- Programs run as a user runs them

double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The smallest CPU time (user + system) of three runs of a command, its
// standard output going to outputFile (or /dev/null); -1 when it fails.
double commandSeconds(const std::vector<std::string>& words, const std::string& outputFile = "/dev/null") {
  double best = -1;
  // The child must not inherit lines still waiting in the buffer.
  fflush(stdout);
  for (int run = 0; run < 3; run++) {
    pid_t child = fork();
    if (child == 0) {
      FILE* out = freopen(outputFile.c_str(), "w", stdout);
      FILE* err = freopen("/dev/null", "w", stderr);
      FILE* in = freopen("/dev/null", "r", stdin);
      if (out == nullptr || err == nullptr || in == nullptr) _exit(126);
      std::vector<char*> argv;
      for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return -1;
    }
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (best < 0 || seconds < best) best = seconds;
  }
  return best;
}

std::string hexOf(const uint8_t* bytes, size_t count) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < count; i++) {
    snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Lines of words from a fixed vocabulary and numbers: packs about as well
// as ordinary text.
std::vector<uint8_t> textLikeBytes(size_t count) {
  std::mt19937 generator(20261215);
  std::vector<std::string> words;
  for (int i = 0; i < 400; i++) {
    std::string word;
    const int letters = 2 + static_cast<int>(generator() % 9);
    for (int k = 0; k < letters; k++) word += static_cast<char>('a' + generator() % 26);
    words.push_back(word);
  }
  std::vector<uint8_t> text;
  text.reserve(count + 256);
  while (text.size() < count) {
    const int length = 4 + static_cast<int>(generator() % 12);
    for (int i = 0; i < length; i++) {
      // Zipf-like: a few words are common.
      const size_t pick = static_cast<size_t>(words.size() * std::pow(static_cast<double>(generator() % 10000) / 10000, 3));
      const std::string& word = (generator() % 8 == 0) ? std::to_string(generator() % 100000) : words[pick];
      text.insert(text.end(), word.begin(), word.end());
      text.push_back(i + 1 < length ? ' ' : '\n');
    }
  }
  text.resize(count);
  return text;
}

struct CommandFigures {
  double aesFileMbps = 0;      // ours on the 64 MiB file, per CPU second
  double opensslEncMbps = 0;   // openssl enc on the same file
  double lzMbps = 0;           // vekpack t of the -m3 archive
  double lzEncryptedMbps = 0;  // vekpack t -p of the encrypted -m3 archive
  bool ok = false;
};

CommandFigures measureCommands() {
  CommandFigures figures;
  const fs::path work = fs::path(VEK_BENCH_WORK);
  std::error_code failure;
  fs::remove_all(work, failure);
  fs::create_directories(work, failure);

  // AES-128-CBC on the same 64 MiB, ours in this process and openssl enc.
  std::vector<uint8_t> cipherText = randomBytes(fileBytes, 13);
  const std::string cipherFile = (work / "cipher.bin").string();
  if (!writeFile(cipherFile, cipherText)) return figures;
  double best = -1;
  for (int run = 0; run < 3; run++) {
    std::vector<uint8_t> data = cipherText;
    vek::AesContext context{};
    vek::aesSetKey(&context, vek::AesMode::decrypt, aesKey, aesVector);
    const double start = cpuSeconds();
    vek::aesDecryptCbc(&context, data.data(), static_cast<int>(data.size()));
    const double seconds = cpuSeconds() - start;
    if (best < 0 || seconds < best) best = seconds;
  }
  figures.aesFileMbps = static_cast<double>(fileBytes) / best / 1e6;
  const double enc = commandSeconds({"openssl", "enc", "-d", "-aes-128-cbc", "-K", hexOf(aesKey, 16), "-iv",
                                     hexOf(aesVector, 16), "-nopad", "-in", cipherFile, "-out", "/dev/null"});
  if (enc > 0) figures.opensslEncMbps = static_cast<double>(fileBytes) / enc / 1e6;

  // LZ extraction of text by vekpack, plain and encrypted.
  const fs::path text = work / "text";
  fs::create_directories(text, failure);
  if (!writeFile((text / "lines.txt").string(), textLikeBytes(textBytes))) return figures;
  const std::string plainArchive = (work / "plain.vek").string();
  const std::string encryptedArchive = (work / "encrypted.vek").string();
  if (commandSeconds({VEK_VEKPACK, "a", "-m3", plainArchive, text.string()}) < 0 ||
      commandSeconds({VEK_VEKPACK, "a", "-m3", std::string("-p") + benchPassword, encryptedArchive, text.string()}) <
          0) {
    return figures;
  }
  const double lz = commandSeconds({VEK_VEKPACK, "t", plainArchive});
  const double lzEncrypted = commandSeconds({VEK_VEKPACK, "t", std::string("-p") + benchPassword, encryptedArchive});
  if (lz > 0) figures.lzMbps = static_cast<double>(textBytes) / lz / 1e6;
  if (lzEncrypted > 0) figures.lzEncryptedMbps = static_cast<double>(textBytes) / lzEncrypted / 1e6;
  figures.ok = true;
  fs::remove_all(work, failure);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  configure(benchmark::RegisterBenchmark("kdf/vek-deriveKey", deriveVek));
  configure(benchmark::RegisterBenchmark("kdf/openssl-sha1-same-bytes", sha1OpenSsl));
  configure(benchmark::RegisterBenchmark("kdf/openssl-sha1-same-updates", sha1OpenSslPattern));
  configure(benchmark::RegisterBenchmark("kdf/vek-sha1-same-bytes", sha1Vek));
  configure(benchmark::RegisterBenchmark("aes128cbc-decrypt/vek/1MiB", decryptVek, vek::AesPath::automatic));
  configure(benchmark::RegisterBenchmark("aes128cbc-decrypt/vek-portable/1MiB", decryptVek, vek::AesPath::portable));
  configure(benchmark::RegisterBenchmark("aes128cbc-decrypt/openssl-evp/1MiB", decryptOpenSsl));
  benchmark::Initialize(&argc, argv);
  RateCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double derivation = reporter.rate("kdf/vek-deriveKey");
  const double sha1 = reporter.rate("kdf/openssl-sha1-same-bytes");
  const double sha1Pattern = reporter.rate("kdf/openssl-sha1-same-updates");
  const double sha1Ours = reporter.rate("kdf/vek-sha1-same-bytes");
  const double aes = reporter.rate("aes128cbc-decrypt/vek/1MiB");
  const double aesOpenSsl = reporter.rate("aes128cbc-decrypt/openssl-evp/1MiB");
  const double aesPortable = reporter.rate("aes128cbc-decrypt/vek-portable/1MiB");
  const double bytes = static_cast<double>(derivationBytes);

  std::printf("\n");
  if (derivation > 0 && sha1 > 0) {
    // Times, so the ratio is OpenSSL's time over ours: 0.5x is the target's limit.
    std::printf("Key derivation (%zu bytes hashed): vek %.1f ms, OpenSSL SHA-1 same bytes %.1f ms, ratio %.2fx"
                " (vek takes %.2f times as long; target at most 2)\n",
                derivationBytes, 1e3 * bytes / derivation, 1e3 * bytes / sha1, derivation / sha1, sha1 / derivation);
  }
  if (derivation > 0 && sha1Pattern > 0) {
    std::printf("Key derivation vs OpenSSL SHA-1 with the same updates: vek %.1f ms, OpenSSL %.1f ms, ratio %.2fx\n",
                1e3 * bytes / derivation, 1e3 * bytes / sha1Pattern, derivation / sha1Pattern);
  }
  if (sha1Ours > 0 && sha1 > 0) {
    std::printf("SHA-1 over the same bytes in one update: vek %.1f ms, OpenSSL %.1f ms, ratio %.2fx\n",
                1e3 * bytes / sha1Ours, 1e3 * bytes / sha1, sha1Ours / sha1);
  }
  if (aes > 0 && aesOpenSsl > 0) {
    std::printf("AES-128-CBC decryption 1 MiB: vek %.0f MB/s, OpenSSL EVP %.0f MB/s, ratio %.2fx\n", aes / 1e6,
                aesOpenSsl / 1e6, aes / aesOpenSsl);
  }

  const CommandFigures figures = measureCommands();
  if (!figures.ok) std::printf("(the vekpack or openssl programs could not be run: command figures left out)\n");
  if (figures.aesFileMbps > 0 && figures.opensslEncMbps > 0) {
    std::printf("AES-128-CBC decryption 64 MiB file: vek %.0f MB/s, openssl enc %.0f MB/s, ratio %.2fx\n",
                figures.aesFileMbps, figures.opensslEncMbps, figures.aesFileMbps / figures.opensslEncMbps);
  }
  if (aes > 0 && figures.lzMbps > 0) {
    std::printf("Decryption against LZ extraction (vekpack t -m3, 8 MiB of text): vek AES %.0f MB/s, "
                "LZ %.0f MB/s, ratio %.1fx (target at least 2)\n",
                aes / 1e6, figures.lzMbps, aes / 1e6 / figures.lzMbps);
  }
  if (aesPortable > 0 && figures.lzMbps > 0) {
    std::printf("Table decryption (the i686 module's path) against LZ extraction: vek AES %.0f MB/s, LZ %.0f MB/s, "
                "ratio %.1fx\n",
                aesPortable / 1e6, figures.lzMbps, aesPortable / 1e6 / figures.lzMbps);
  }
  if (figures.lzMbps > 0 && figures.lzEncryptedMbps > 0) {
    std::printf("Extraction of the same archive encrypted (-p, one key derivation included): vek %.0f MB/s, "
                "plain %.0f MB/s, ratio %.2fx\n",
                figures.lzEncryptedMbps, figures.lzMbps, figures.lzEncryptedMbps / figures.lzMbps);
  }
  return 0;
}
