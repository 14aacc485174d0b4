// Generated pictures, sound and record files for the filter tests: smooth
// content with a little noise, as photographs, recordings and measurement
// tables have, in the file formats the packer recognises. The pictures'
// noise is one of brightness, shared by the three colours, as in a photo.
#pragma once

#include <stdint.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace vektest {

inline void putLittle(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out += static_cast<char>(value >> (8 * i));
}

// A bottom-up BMP of width x height pixels, 24 or 32 bits each, rows padded
// to four bytes.
inline std::string bitmapFile(int width, int height, int bits, uint32_t seed) {
  const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  std::string file = "BM";
  putLittle(file, 54 + stride * height, 4);
  putLittle(file, 0, 4);
  putLittle(file, 54, 4);  // where the pixels start
  putLittle(file, 40, 4);
  putLittle(file, static_cast<uint32_t>(width), 4);
  putLittle(file, static_cast<uint32_t>(height), 4);
  putLittle(file, 1, 2);
  putLittle(file, static_cast<uint32_t>(bits), 2);
  putLittle(file, 0, 4);  // no compression
  putLittle(file, stride * height, 4);
  putLittle(file, 2835, 4);
  putLittle(file, 2835, 4);
  putLittle(file, 0, 4);
  putLittle(file, 0, 4);
  std::mt19937 random(seed);
  for (int y = 0; y < height; y++) {
    std::string row;
    for (int x = 0; x < width; x++) {
      const double wave = 60 * std::sin(x / 23.0) * std::cos(y / 31.0) + (x + 2 * y) / 3.0;
      const int brightness = static_cast<int>(random() % 8);
      row += static_cast<char>(90 + wave + brightness + random() % 3);       // blue
      row += static_cast<char>(120 + wave / 2 + brightness + random() % 3);  // green
      row += static_cast<char>(140 - wave + brightness + random() % 3);      // red
      if (bits == 32) row += static_cast<char>(255);
    }
    row.resize(stride, '\0');
    file += row;
  }
  return file;
}

// A PCM WAV of frames samples per channel, 8 or 16 bits, a tone with noise.
inline std::string waveFile(int channels, int bits, int frames, uint32_t seed) {
  const uint32_t frameBytes = static_cast<uint32_t>(channels * bits / 8);
  std::string file = "RIFF";
  putLittle(file, 36 + frameBytes * frames, 4);
  file += "WAVEfmt ";
  putLittle(file, 16, 4);
  putLittle(file, 1, 2);  // PCM
  putLittle(file, static_cast<uint32_t>(channels), 2);
  putLittle(file, 44100, 4);
  putLittle(file, 44100 * frameBytes, 4);
  putLittle(file, frameBytes, 2);
  putLittle(file, static_cast<uint32_t>(bits), 2);
  file += "data";
  putLittle(file, frameBytes * frames, 4);
  std::mt19937 random(seed);
  for (int i = 0; i < frames; i++) {
    for (int c = 0; c < channels; c++) {
      const double tone = std::sin(i / (9.0 + c)) * 0.6 + std::sin(i / 71.0) * 0.3;
      const int noise = static_cast<int>(random() % 5) - 2;
      if (bits == 8) {
        putLittle(file, static_cast<uint32_t>(128 + static_cast<int>(tone * 100) + noise), 1);
      } else {
        putLittle(file, static_cast<uint32_t>(static_cast<int>(tone * 20000) + noise * 40), 2);
      }
    }
  }
  return file;
}

// count records of width bytes: a rising counter, a slowly drifting
// reading and a flag byte, repeated to fill the width.
inline std::string recordFile(int width, int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string file;
  uint32_t counter = 1000;
  int32_t reading = 5000;
  for (int i = 0; i < count; i++) {
    std::string record;
    counter += 3 + random() % 3;
    reading += static_cast<int32_t>(random() % 7) - 3;
    putLittle(record, counter, 4);
    putLittle(record, static_cast<uint32_t>(reading), 4);
    record += static_cast<char>(random() % 2);
    while (static_cast<int>(record.size()) < width) record += record[record.size() % 9];
    record.resize(width);
    file += record;
  }
  return file;
}

}  // namespace vektest
