// Writes the generated pictures, sound and record files of the filter
// tests into a folder, for the suites that run outside GoogleTest (the
// Windows module under wine):
//
//   write_media_samples FOLDER
#include <stdio.h>

#include <string>

#include "../unit/media_samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: write_media_samples FOLDER\n");
    return 2;
  }
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"odd.bmp", vektest::bitmapFile(333, 500, 24, 1)},   {"padded.bmp", vektest::bitmapFile(211, 400, 24, 2)},
      {"alpha.bmp", vektest::bitmapFile(211, 300, 32, 3)}, {"mono8.wav", vektest::waveFile(1, 8, 200000, 4)},
      {"stereo16.wav", vektest::waveFile(2, 16, 60000, 5)}, {"records.dat", vektest::recordFile(12, 30000, 7)},
  };
  for (const auto& file : files) {
    const std::string path = std::string(argv[1]) + "/" + file.name;
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr || fwrite(file.bytes.data(), 1, file.bytes.size(), out) != file.bytes.size() || fclose(out) != 0) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
