// The ZYWRLE inverse transform of one tile. The server sends the wavelet coefficients of a tile
// as the pixels of a raw ZRLE tile, band by band; the client puts them back in place, runs the
// inverse piecewise-linear Haar wavelet and turns the YUV result into pixels.
#include <cstring>

#include "RfbDecoders.h"

namespace vncclient {

namespace {

const int kZywrleTile = 64;

// One coefficient: the components U, Y and V as signed bytes.
struct ZywrleCoefficient {
  int8_t c[3];
};

bool zywrleSignsDiffer(int8_t a, int8_t b) { return ((a ^ b) & 0x80) != 0; }

// The piecewise-linear Haar step of one component pair, in 8-bit arithmetic.
void zywrleHaar(int8_t& a, int8_t& b) {
  int8_t first, second;
  if (zywrleSignsDiffer(a, b)) {
    int8_t sum = int8_t(a + b);
    first = sum;
    second = zywrleSignsDiffer(sum, b) ? a : int8_t(-b);
  } else {
    int8_t difference = int8_t(a - b);
    second = difference;
    first = zywrleSignsDiffer(difference, a) ? b : a;
  }
  a = first;
  b = second;
}

void zywrlePair(ZywrleCoefficient& a, ZywrleCoefficient& b) {
  for (int i = 0; i < 3; ++i) zywrleHaar(a.c[i], b.c[i]);
}

// Level by level from the coarsest: columns first (pairs one step apart vertically), then rows.
void zywrleInvWavelet(ZywrleCoefficient* coefficients, int w, int h, int level) {
  for (int l = level - 1; l >= 0; --l) {
    const int step = 1 << l, span = step * 2;
    for (int x = 0; x < w; x += step) {
      for (int y = 0; y < h; y += span) zywrlePair(coefficients[y * w + x], coefficients[(y + step) * w + x]);
    }
    for (int y = 0; y < h; y += step) {
      for (int x = 0; x < w; x += span) zywrlePair(coefficients[y * w + x], coefficients[y * w + x + step]);
    }
  }
}

ZywrleCoefficient zywrleLoad(const uint8_t* pixel, int bytesPerPixel) {
  if (bytesPerPixel == 4) return {{int8_t(pixel[0]), int8_t(pixel[1]), int8_t(pixel[2])}};
  uint16_t value;
  memcpy(&value, pixel, 2);
  return {{int8_t(uint8_t((value & 0x1F) << 3)), int8_t(uint8_t(((value >> 5) & 0x3F) << 2)),
           int8_t(uint8_t((value >> 11) << 3))}};
}

uint8_t zywrleClamp(int value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

void zywrleStore(uint8_t* pixel, const ZywrleCoefficient& coefficient, int bytesPerPixel) {
  const int u = coefficient.c[0], y = coefficient.c[1], v = coefficient.c[2];
  const int g = y + 128 - ((2 * v + 2 * u) >> 2);
  const uint8_t red = zywrleClamp(2 * v + g), green = zywrleClamp(g), blue = zywrleClamp(2 * u + g);
  if (bytesPerPixel == 4) {
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
    return;
  }
  uint16_t value = uint16_t((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
  memcpy(pixel, &value, 2);
}

}  // namespace

void rfbZywrleSynthesize(uint8_t* tile, int w, int h, int level, int bytesPerPixel) {
  if (level < 1 || level > 3 || w > kZywrleTile || h > kZywrleTile || (bytesPerPixel != 2 && bytesPerPixel != 4)) {
    return;
  }
  const int mask = ~((1 << level) - 1);
  const int cw = w & mask, ch = h & mask;
  if (cw == 0 || ch == 0) return;

  // The pixels in the order sent fill the bands, finest first, then the remaining average band.
  ZywrleCoefficient coefficients[kZywrleTile * kZywrleTile];
  int next = 0;
  auto fill = [&](int offsetX, int offsetY, int span) {
    for (int y = offsetY; y < ch; y += span) {
      for (int x = offsetX; x < cw; x += span) {
        coefficients[y * cw + x] = zywrleLoad(tile + size_t(next++) * bytesPerPixel, bytesPerPixel);
      }
    }
  };
  for (int l = 0; l < level; ++l) {
    const int span = 2 << l, half = span / 2;
    fill(half, half, span);
    fill(0, half, span);
    fill(half, 0, span);
  }
  fill(0, 0, 1 << level);

  // The pixels outside the transformed part follow the coefficients unchanged.
  uint8_t rest[kZywrleTile * kZywrleTile * 4];
  const size_t restBytes = size_t(w * h - cw * ch) * bytesPerPixel;
  memcpy(rest, tile + size_t(cw * ch) * bytesPerPixel, restBytes);

  zywrleInvWavelet(coefficients, cw, ch, level);
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      zywrleStore(tile + size_t(y * w + x) * bytesPerPixel, coefficients[y * cw + x], bytesPerPixel);
    }
  }

  const uint8_t* from = rest;
  auto place = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const size_t bytes = size_t(x1 - x0) * bytesPerPixel;
      memcpy(tile + size_t(y * w + x0) * bytesPerPixel, from, bytes);
      from += bytes;
    }
  };
  place(cw, w, 0, ch);
  place(0, cw, ch, h);
  place(cw, w, ch, h);
}

}  // namespace vncclient
