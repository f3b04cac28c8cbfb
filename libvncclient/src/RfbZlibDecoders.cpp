// zlib, ZRLE and ZYWRLE rectangles over the connection's shared inflate stream.
#include <cstring>

#include "RfbDecoders.h"
#include "RfbInflateReader.h"
#include "RfbWire.h"

namespace vncclient {

namespace {

bool zlibBegin(rfbClient* client, uint32_t* length) {
  return rfbRead32(client, length) &&
         rfbReadyInflateStream(&client->decompStream, &client->decompStreamInited, RfbInflateTexts::Shared);
}

const int kZrleTile = 64;

// How a ZRLE compressed pixel maps to the client's pixel: its size and where it sits.
struct ZrlePixelShape {
  int size;     // bytes on the wire
  int offset;   // first byte of the pixel it fills (little-endian memory order)
};

ZrlePixelShape zrleShape(const rfbClient* client) {
  const rfbPixelFormat& f = client->pixelFormat;
  if (f.bitsPerPixel != 32) return {f.bitsPerPixel / 8, 0};
  uint32_t m = uint32_t(f.redMax) << f.redShift | uint32_t(f.greenMax) << f.greenShift |
               uint32_t(f.blueMax) << f.blueShift;
  if (f.bigEndian) {
    if ((m & 0xFF) == 0) return {3, 0};
    if (m <= 0xFFFFFF) return {3, 1};
    return {4, 0};
  }
  if (m <= 0xFFFFFF) return {3, 0};
  if ((m & 0xFF) == 0) return {3, 1};
  return {4, 0};
}

// Decodes one tile into `tile` (w x h pixels of the client's size). Answers 0 or a negative code.
class ZrleTileReader {
 public:
  // With `wavelet` (ZYWRLE at 16 and 32 bits a pixel) raw tiles carry wavelet coefficients.
  ZrleTileReader(rfbClient* client, RfbInflateReader& in, ZrlePixelShape shape, bool wavelet)
      : client_(client), in_(in), shape_(shape), bpp_(rfbBytesPerPixel(client)),
        wavelet_(wavelet && (bpp_ == 2 || bpp_ == 4)) {}

  // One tile at (x, y) of the frame buffer: raw and solid tiles go there directly, the others
  // through `tile`.
  int decodeInto(uint8_t* tile, int x, int y, int w, int h) {
    uint8_t kind = 0;
    if (!in_.peek(&kind)) return -2;
    tileStart_ = in_.delivered();
    if (kind > 1 || (kind == 0 && waveletLevel() > 0)) {
      int code = decode(tile, w, h);
      if (code >= 0) CopyRectangle(client_, tile, x, y, w, h);
      return code;
    }
    in_.read(&kind, 1);
    if (kind == 1) {
      uint32_t pixel;
      if (!pixel_(&pixel)) return -4;
      FillRectangle(client_, x, y, w, h, pixel);
      return 0;
    }
    return rawInto(x, y, w, h);
  }

  int decode(uint8_t* tile, int w, int h) {
    uint8_t kind = 0;
    tileStart_ = in_.delivered();
    if (!in_.read(&kind, 1)) return -2;
    int pixels = w * h;
    if (kind == 0 && waveletLevel() > 0) return coefficients(tile, w, h);
    if (kind == 0) return raw(tile, w, h);
    if (kind == 1) {
      uint32_t pixel;
      if (!pixel_(&pixel)) return -4;
      for (int i = 0; i < pixels; ++i) put(tile, i, pixel);
      return 0;
    }
    if (kind <= 16) return packed(tile, w, h, kind);
    if (kind < 128 || kind == 129) return -8;
    if (kind == 128) return plainRle(tile, pixels);
    return paletteRle(tile, pixels, kind - 128);
  }

 private:
  // The sizes are spelt out so that each copy is a plain load or store.
  bool pixel_(uint32_t* pixel) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    bool ok = shape_.size == 4   ? in_.read(bytes, 4)
              : shape_.size == 3 ? in_.read(bytes + shape_.offset, 3)
              : shape_.size == 2 ? in_.read(bytes, 2)
                                 : in_.read(bytes, 1);
    memcpy(pixel, bytes, 4);
    return ok;
  }
  void put(uint8_t* tile, int i, uint32_t pixel) { rfbStorePixel(tile, i, bpp_, pixel); }

  // Rows of a raw tile straight into the frame buffer; three-byte pixels are spread out.
  int rawInto(int x, int y, int w, int h) {
    uint8_t packed[kZrleTile * 3];
    for (int row = 0; row < h; ++row) {
      uint8_t* target = client_->frameBuffer + (size_t(y + row) * size_t(client_->width) + size_t(x)) * size_t(bpp_);
      if (shape_.size == bpp_) {
        if (!in_.read(target, size_t(w) * bpp_)) return -3;
        continue;
      }
      if (!in_.read(packed, size_t(w) * 3)) return shortRawTile(w, h);
      spread(packed, target, w);
    }
    return 0;
  }

  // A raw tile of three-byte pixels whose data ended early: what it needed and what came.
  int shortRawTile(int w, int h) const {
    rfbClientLog("expected %d bytes, got only %d (%dx%d)\n", 1 + w * h * 3, int(in_.delivered() - tileStart_), w, h);
    return -3;
  }

  // Three-byte pixels into the bytes of four-byte ones that hold the colour; the fourth is 0.
  void spread(const uint8_t* packed, uint8_t* target, int pixels) const {
    const int offset = shape_.offset;
    for (int i = 0; i < pixels; ++i, packed += 3, target += 4) {
      target[0] = target[1] = target[2] = target[3] = 0;
      target[offset] = packed[0];
      target[offset + 1] = packed[1];
      target[offset + 2] = packed[2];
    }
  }

  // Pixels that travel whole are read straight into the tile; three-byte ones are spread out.
  int raw(uint8_t* tile, int w, int h) {
    int pixels = w * h;
    if (shape_.size == bpp_) return in_.read(tile, size_t(pixels) * bpp_) ? 0 : -3;
    uint8_t packed[kZrleTile * kZrleTile * 3];
    if (!in_.read(packed, size_t(pixels) * 3)) return shortRawTile(w, h);
    spread(packed, tile, pixels);
    return 0;
  }

  int packed(uint8_t* tile, int w, int h, int colours) {
    uint32_t palette[16];
    for (int i = 0; i < colours; ++i) {
      if (!pixel_(&palette[i])) return -5;
    }
    int bits = colours == 2 ? 1 : colours <= 4 ? 2 : 4;
    int rowBytes = (w * bits + 7) / 8;
    uint8_t row[kZrleTile / 2];
    for (int y = 0; y < h; ++y) {
      if (!in_.read(row, size_t(rowBytes))) return -5;
      for (int x = 0; x < w; ++x) {
        int bit = x * bits;
        int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
        // An index past a palette that is not a power of two picks its last entry.
        put(tile, y * w + x, palette[index < colours ? index : colours - 1]);
      }
    }
    return 0;
  }

  // Run length: 1 plus bytes summed up to and including the first below 255. Data that end
  // before its first byte answer `missing`, data that end after it -8.
  int runLength(int* length, int missing) {
    int total = 1;
    uint8_t b = 255;
    for (int code = missing; b == 255; code = -8) {
      if (!in_.read(&b, 1)) return code;
      total += b;
      if (total > kZrleTile * kZrleTile + 255) total = kZrleTile * kZrleTile + 255;
    }
    *length = total;
    return 0;
  }

  // Writes a run; a run past the tile ends the tile with a warning, as the stream stays in step.
  bool run(uint8_t* tile, int* at, int pixels, int length, uint32_t pixel) {
    if (*at + length > pixels) {
      rfbClientLog("Warning: possible ZRLE corruption\n");
      length = pixels - *at;
    }
    for (int i = 0; i < length; ++i) put(tile, (*at)++, pixel);
    return *at < pixels;
  }

  int plainRle(uint8_t* tile, int pixels) {
    for (int at = 0; at < pixels;) {
      uint32_t pixel;
      int length = 0;
      if (!pixel_(&pixel)) return -7;
      if (int code = runLength(&length, -7)) return code;
      if (!run(tile, &at, pixels, length, pixel)) break;
    }
    return 0;
  }

  int paletteRle(uint8_t* tile, int pixels, int colours) {
    uint32_t palette[128];
    for (int i = 0; i < colours; ++i) {
      if (!pixel_(&palette[i])) return -9;
    }
    for (int at = 0; at < pixels;) {
      uint8_t index = 0;
      if (!in_.read(&index, 1)) return -10;
      int length = 1;
      if (index & 0x80) {
        if (int code = runLength(&length, -11)) return code;
      }
      index &= 0x7F;
      uint32_t pixel = index < colours ? palette[index] : palette[colours - 1];
      if (!run(tile, &at, pixels, length, pixel)) break;
    }
    return 0;
  }

  // Quality 0-2 gives level 3, 3-5 level 2, 6-8 level 1, 9 none; bit 7 of the quality marks the
  // nested tile of a wavelet tile, which is decoded plainly.
  int waveletLevel() const {
    int quality = client_->qualityLevel;
    if (!wavelet_ || (quality & 0x80)) return 0;
    int level = 3 - quality / 3;
    return level < 0 ? 0 : level > 3 ? 3 : level;
  }

  // A wavelet tile: a nested tile of the same size holds the coefficients.
  int coefficients(uint8_t* tile, int w, int h) {
    int level = waveletLevel();
    client_->qualityLevel |= 0x80;
    int nested = decode(tile, w, h);
    client_->qualityLevel &= ~0x80;
    if (nested < 0) return nested;
    rfbZywrleSynthesize(tile, w, h, level, bpp_);
    return 0;
  }

  rfbClient* client_;
  RfbInflateReader& in_;
  ZrlePixelShape shape_;
  int bpp_;
  bool wavelet_;
  uint64_t tileStart_ = 0;  // what the reader had delivered before the tile's subencoding byte
};

rfbBool zrleDecode(rfbClient* client, int x, int y, int w, int h, bool wavelet) {
  uint32_t length = 0;
  if (!zlibBegin(client, &length)) return rfbFalse;
  RfbInflateReader in(client, &client->decompStream, length, RfbInflateTexts::Shared);
  ZrleTileReader tiles(client, in, zrleShape(client), wavelet);
  uint8_t tile[kZrleTile * kZrleTile * 4];
  for (int ty = y; ty < y + h; ty += kZrleTile) {
    for (int tx = x; tx < x + w; tx += kZrleTile) {
      int tw = x + w - tx < kZrleTile ? x + w - tx : kZrleTile;
      int th = y + h - ty < kZrleTile ? y + h - ty : kZrleTile;
      int code = tiles.decodeInto(tile, tx, ty, tw, th);
      if (code < 0) {
        rfbClientLog("ZRLE decoding failed (%d)\n", code);
        in.finish();
        return rfbFalse;
      }
    }
  }
  return in.finish() ? rfbTrue : rfbFalse;
}

}  // namespace

rfbBool rfbDecodeZlib(rfbClient* client, int x, int y, int w, int h) {
  uint32_t length = 0;
  if (!zlibBegin(client, &length)) return rfbFalse;
  RfbInflateReader in(client, &client->decompStream, length, RfbInflateTexts::Shared);
  const size_t bpp = size_t(rfbBytesPerPixel(client));
  const size_t line = size_t(w) * bpp;
  // Rows go straight into the frame buffer, which holds the rectangle.
  for (int row = 0; row < h && line; ++row) {
    uint8_t* target = client->frameBuffer + (size_t(y + row) * size_t(client->width) + size_t(x)) * bpp;
    if (!in.read(target, line)) {
      rfbClientLog("zlib inflate returned error: %d, msg: %s\n", Z_DATA_ERROR, "data end before the rectangle");
      in.finish();
      return rfbFalse;
    }
  }
  return in.finish() ? rfbTrue : rfbFalse;
}

rfbBool rfbDecodeZrle(rfbClient* client, int x, int y, int w, int h) {
  // A ZRLE rectangle switches the wavelet of later ZYWRLE rectangles off.
  client->qualityLevel = 9;
  return zrleDecode(client, x, y, w, h, false);
}

rfbBool rfbDecodeZywrle(rfbClient* client, int x, int y, int w, int h) { return zrleDecode(client, x, y, w, h, true); }

}  // namespace vncclient
