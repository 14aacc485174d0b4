// Writes the synthetic part of the compression corpus into a folder, from
// fixed seeds, so every run measures the same bytes:
//   text.txt     2 MiB of text-like lines: words of a fixed vocabulary drawn
//                with falling frequencies
//   records.bin  1 MiB of 48-byte records whose 16-byte keys recur among
//                random fields, like a table of a binary file format
//   noise.bin    512 KiB of random bytes, which nothing can pack
// and, into a second folder when one is named, the filters' kinds of file
// (the generators of the filter tests):
//   picture.bmp  a 24-bit BMP picture of 640 x 480 pixels (RGB)
//   odd.bmp      a 24-bit BMP picture of 641 x 480 pixels, padded rows (Delta by the row)
//   sound.wav    3 seconds of 16-bit stereo PCM sound (Audio)
//   table.bin    40000 records of 20 bytes (Delta)
//
//   synthetic_corpus FOLDER [MEDIA_FOLDER]
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "../tests/unit/media_samples.h"

namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}

std::string textLike(size_t count) {
  std::mt19937 wordMaker(7);
  std::vector<std::string> words;
  for (int i = 0; i < 4000; ++i) {
    std::string word;
    const int length = 2 + static_cast<int>(wordMaker() % 9);
    for (int k = 0; k < length; ++k) word += static_cast<char>('a' + wordMaker() % 26);
    words.push_back(word);
  }
  std::mt19937 generator(51);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::string text;
  int column = 0;
  while (text.size() < count) {
    const double u = uniform(generator);
    const std::string& word = words[static_cast<size_t>(u * u * u * static_cast<double>(words.size()))];
    text += word;
    column += static_cast<int>(word.size()) + 1;
    if (column > 60 + static_cast<int>(generator() % 20)) {
      text += '\n';
      column = 0;
    } else {
      text += generator() % 13 == 0 ? ',' : ' ';
    }
  }
  text.resize(count);
  return text;
}

std::string records(size_t count) {
  std::mt19937 generator(5);
  std::string keys;
  for (int i = 0; i < 64 * 16; ++i) keys += static_cast<char>(generator());
  std::string data;
  while (data.size() < count) {
    data += keys.substr((generator() % 64) * 16, 16);
    for (int i = 0; i < 32; ++i) data += static_cast<char>(i < 8 ? generator() % 4 : generator());
  }
  data.resize(count);
  return data;
}

std::string noise(size_t count) {
  std::mt19937 generator(3);
  std::string data(count, '\0');
  for (char& c : data) c = static_cast<char>(generator());
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: synthetic_corpus FOLDER [MEDIA_FOLDER]\n");
    return 2;
  }
  std::string folder = argv[1];
  bool ok = writeFile(folder + "/text.txt", textLike(2u << 20)) &&
            writeFile(folder + "/records.bin", records(1u << 20)) &&
            writeFile(folder + "/noise.bin", noise(512u << 10));
  if (ok && argc == 3) {
    const std::string media = argv[2];
    ok = writeFile(media + "/picture.bmp", vektest::bitmapFile(640, 480, 24, 11)) &&
         writeFile(media + "/odd.bmp", vektest::bitmapFile(641, 480, 24, 12)) &&
         writeFile(media + "/sound.wav", vektest::waveFile(2, 16, 3 * 44100, 13)) &&
         writeFile(media + "/table.bin", vektest::recordFile(20, 40000, 14));
    folder = media;
  }
  if (!ok) fprintf(stderr, "synthetic_corpus: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
