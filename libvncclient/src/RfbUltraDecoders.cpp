// Ultra and UltraZip rectangles: LZO1X data, decompressed with the output limit of the buffer.
#include <cstdlib>
#include <cstring>
#include <lzo/lzo1x.h>

#include "RfbDecoders.h"
#include "RfbWire.h"

namespace vncclient {

namespace {

// The most that LZO1X turns n bytes into; a longer input cannot be honest data for n bytes.
size_t ultraInputBound(size_t n) { return n + n / 16 + 64 + 3; }

// Makes the buffer hold at least `size` bytes (rounded up to 4); it grows and never shrinks.
bool ultraReserve(uint8_t** buffer, int* capacity, size_t size) {
  size = (size + 3) & ~size_t(3);
  if (*capacity >= 0 && size_t(*capacity) >= size) return true;
  if (size > size_t(INT32_MAX)) return false;
  free(*buffer);
  *buffer = static_cast<uint8_t*>(malloc(size ? size : 4));
  *capacity = *buffer ? int(size) : -1;
  return *buffer != nullptr;
}

// Reads `length` bytes of LZO1X data and decompresses them into decompressedBuffer, which holds
// at least `limit` bytes; decompression never writes past the buffer. The output length or -1.
long ultraInflate(rfbClient* client, uint32_t length, size_t limit) {
  static const bool ready = lzo_init() == LZO_E_OK;
  if (!ready) return -1;
  if (!ultraReserve(&client->ultraBuffer, &client->ultraBufferSize, length) ||
      !ultraReserve(&client->decompressedBuffer, &client->decompressedBufferSize, limit)) {
    rfbClientLog("ultra: could not allocate %u + %zu bytes\n", length, limit);
    return -1;
  }
  if (!rfbReadBytes(client, client->ultraBuffer, length)) return -1;
  lzo_uint produced = lzo_uint(client->decompressedBufferSize);
  int result = lzo1x_decompress_safe(client->ultraBuffer, length, client->decompressedBuffer, &produced, nullptr);
  if (result != LZO_E_OK) {
    rfbClientLog("ultra decompress returned error: %d\n", result);
    return -1;
  }
  return long(produced);
}

bool ultraInside(const rfbClient* client, int x, int y, int w, int h) {
  return x + w <= client->width && y + h <= client->height;
}

// Walks the sub-rectangles of decompressed UltraZip data: raw ones are copied (each must lie in
// the frame buffer and within the data), others are a header only.
bool ultraZipWalk(rfbClient* client, const uint8_t* data, size_t size, int count) {
  const int bpp = rfbBytesPerPixel(client);
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (size - at < 12) {
      rfbClientLog("ultrazip: sub-rectangle %d of %d runs past the data\n", i + 1, count);
      return false;
    }
    const uint8_t* header = data + at;
    int x = rfbGet16(header), y = rfbGet16(header + 2), w = rfbGet16(header + 4), h = rfbGet16(header + 6);
    uint32_t encoding = rfbGet32(header + 8);
    at += 12;
    if (encoding != 0) continue;
    size_t pixels = size_t(w) * size_t(h) * size_t(bpp);
    if (!ultraInside(client, x, y, w, h) || size - at < pixels) {
      rfbClientLog("ultrazip: sub-rectangle %d,%d %dx%d lies outside the frame buffer or the data\n", x, y, w, h);
      return false;
    }
    client->lockUpdateArea(client, x, y, w, h);
    CopyRectangle(client, data + at, x, y, w, h);
    client->unlockUpdateArea(client);
    client->gotFrameBufferUpdate(client, x, y, w, h);
    at += pixels;
  }
  return true;
}

}  // namespace

rfbBool rfbDecodeUltra(rfbClient* client, int x, int y, int w, int h) {
  uint32_t length = 0;
  if (!rfbRead32(client, &length)) return rfbFalse;
  if (length == 0) return rfbTrue;
  const size_t needed = size_t(w) * size_t(h) * size_t(rfbBytesPerPixel(client));
  if (needed == 0) {
    rfbClientLog("ultra error: rectangle has 0 uncomressed bytes ((%dw * %dh) * (%d / 8))\n", w, h,
                 client->pixelFormat.bitsPerPixel);
    return rfbFalse;
  }
  if (length > ultraInputBound(needed)) {
    rfbClientLog("ultra: %u bytes of data for %zu bytes of pixels\n", length, needed);
    return rfbFalse;
  }
  long produced = ultraInflate(client, length, needed);
  if (produced < 0) return rfbFalse;
  // Short output would leave stale bytes of an earlier rectangle in the picture.
  if (size_t(produced) != needed) {
    rfbClientLog("Ultra decompressed too little (%zu < %ld)", needed, produced);
    return rfbFalse;
  }
  CopyRectangle(client, client->decompressedBuffer, x, y, w, h);
  return rfbTrue;
}

rfbBool rfbDecodeUltraZip(rfbClient* client, int count, int sizeLow, int sizeHigh) {
  uint32_t length = 0;
  if (!rfbRead32(client, &length)) return rfbFalse;
  if (length == 0) return rfbTrue;
  const size_t size = size_t(sizeLow) + size_t(sizeHigh) * 65535;
  if (size == 0) {
    rfbClientLog("ultrazip error: rectangle has 0 uncomressed bytes (%dy + (%dw * 65535)) (%d rectangles)\n", sizeLow,
                 sizeHigh, count);
    return rfbFalse;
  }
  // Every sub-rectangle is a header and at most the whole frame buffer's pixels.
  const size_t frame = size_t(client->width) * size_t(client->height) * size_t(rfbBytesPerPixel(client));
  if (size > 12 * size_t(count) + frame || length > ultraInputBound(size)) {
    rfbClientLog("ultrazip: %zu bytes of %d sub-rectangles from %u bytes exceed the frame buffer\n", size, count,
                 length);
    return rfbFalse;
  }
  long produced = ultraInflate(client, length, size + 500);
  if (produced < 0) return rfbFalse;
  return ultraZipWalk(client, client->decompressedBuffer, size_t(produced), count) ? rfbTrue : rfbFalse;
}

}  // namespace vncclient
