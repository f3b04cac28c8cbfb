// The cursor-shape pseudo-rectangles (XCursor and RichCursor).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RfbWire.h"

namespace vncclient {

namespace {

// Encoding numbers are signed on the wire but held unsigned here, so -240 becomes 0xFFFFFF10. In
// cursorSource any other value takes the path that reads whole pixels.
const uint32_t kCursorX = uint32_t(-240);

uint32_t cursorPixel(const rfbPixelFormat& f, uint8_t r, uint8_t g, uint8_t b) {
  // Adding 127 rounds to the nearest step instead of down: 128 with a maximum of 31 gives (3968 +
  // 127) / 255 = 16, and 255 always gives the maximum itself.
  auto scale = [](uint8_t v, uint16_t max) { return uint32_t((v * max + 127) / 255); };
  return scale(r, f.redMax) << f.redShift | scale(g, f.greenMax) << f.greenShift | scale(b, f.blueMax) << f.blueShift;
}

bool cursorReadBitmap(rfbClient* client, std::vector<uint8_t>& bits, int width, int height) {
  // Rows are padded to whole bytes, so a bitmap 10 wide and 3 high takes 2 * 3 = 6 bytes.
  bits.assign(size_t((width + 7) / 8) * height, 0);
  return rfbReadBytes(client, bits.data(), unsigned(bits.size()));
}

bool cursorBit(const std::vector<uint8_t>& bits, int width, int x, int y) {
  // The leftmost pixel is the top bit of its byte: at width 10, x = 9 is in the row's second byte,
  // shifted down by 6.
  return (bits[size_t(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
}

// Fills client->cursorSource, which must already hold width * height * bpp bytes.
bool cursorSource(rfbClient* client, int width, int height, uint32_t encoding) {
  int bpp = rfbBytesPerPixel(client);
  if (encoding != kCursorX) {
    return rfbReadBytes(client, client->cursorSource, unsigned(width * height * bpp));
  }
  uint8_t colours[6];
  std::vector<uint8_t> bits;
  if (!rfbReadBytes(client, colours, 6) || !cursorReadBitmap(client, bits, width, height)) return false;
  uint32_t fore = cursorPixel(client->pixelFormat, colours[0], colours[1], colours[2]);
  uint32_t back = cursorPixel(client->pixelFormat, colours[3], colours[4], colours[5]);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t pixel = cursorBit(bits, width, x, y) ? fore : back;
      memcpy(client->cursorSource + (size_t(y) * width + x) * bpp, &pixel, size_t(bpp));
    }
  }
  return true;
}

}  // namespace

rfbBool HandleCursorShape(rfbClient* client, int xhot, int yhot, int width, int height, uint32_t encoding) {
  // An empty shape has no data to read; the previous cursor stays and the callback is not called.
  if (width == 0 || height == 0) return rfbTrue;
  if (width > kRfbMaxCursorSide || height > kRfbMaxCursorSide) {
    rfbClientLog("Cursor of %dx%d exceeds the limit\n", width, height);
    return rfbFalse;
  }
  int bpp = rfbBytesPerPixel(client);
  free(client->cursorSource);
  client->cursorSource = static_cast<uint8_t*>(malloc(size_t(width) * height * bpp));
  std::vector<uint8_t> mask;
  // The source comes before the mask on the wire, so the order of these calls matters.
  bool ok = client->cursorSource && cursorSource(client, width, height, encoding) &&
            cursorReadBitmap(client, mask, width, height);
  if (ok) {
    free(client->cursorMask);
    client->cursorMask = static_cast<uint8_t*>(malloc(size_t(width) * height));
    ok = client->cursorMask != nullptr;
  }
  // The old source is already gone at this point, so a failure leaves a null pointer and not
  // half-read pixels.
  if (!ok) {
    free(client->cursorSource);
    client->cursorSource = nullptr;
    return rfbFalse;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) client->cursorMask[y * width + x] = cursorBit(mask, width, x, y) ? 1 : 0;
  }
  // Called last, when both buffers describe the new shape; they stay owned by the record and are
  // freed at the next one.
  if (client->gotCursorShape) client->gotCursorShape(client, xhot, yhot, width, height, bpp);
  return rfbTrue;
}

}  // namespace vncclient
