// The screen the libvncserver test server shows and the tests compare with: five bands of equal
// height, from the top a plain field, two-colour squares, five-colour stripes, a smooth gradient
// and noise, or one of them over the whole screen. Pixels are 0x00RRGGBB, rows from the top.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace rfb_test {

// The names the server takes on its command line, in the order of the bands.
const char* const kLibraryPatterns[] = {"bands", "field", "squares", "stripes", "gradient", "noise"};

// The pattern's index in kLibraryPatterns; -1 for an unknown name.
inline int libraryPattern(const char* name) {
  for (int i = 0; i < 6; ++i)
    if (strcmp(name, kLibraryPatterns[i]) == 0) return i;
  return -1;
}

inline uint32_t libraryPixel(int x, int y, int width, int height, int pattern = 0) {
  static const uint32_t kStripes[5] = {0xC81E0A, 0x1464B4, 0xF0F0F0, 0x202020, 0x3CB371};
  const int band = pattern > 0 ? pattern - 1 : y * 5 / height;
  switch (band) {
    case 0:
      return 0x336699;
    case 1:
      return ((x / 4) + (y / 4)) % 2 ? 0xC81E0A : 0xFFFFFF;
    case 2:
      return kStripes[(x / 3) % 5];
    case 3:
      return uint32_t(x * 255 / width) << 16 | uint32_t(y * 255 / height) << 8 | 0x80;
    default: {
      uint32_t seed = uint32_t(y) * 2654435761u ^ uint32_t(x) * 40503u;
      seed ^= seed >> 13;
      return (seed * 1103515245u + 12345u) & 0xFFFFFF;
    }
  }
}

inline std::vector<uint32_t> libraryScreen(int width, int height, int pattern = 0) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = libraryPixel(x, y, width, height, pattern);
  return pixels;
}

}  // namespace rfb_test
