// The uncompressed encodings and the two pixel primitives every decoder writes with.
#include <cstring>

#include "RfbDecoders.h"
#include "RfbWire.h"

namespace vncclient {

namespace {

// Decodes Raw, CopyRect, RRE, CoRRE and Hextile rectangles into client->frameBuffer, and supplies
// CopyRectangle and FillRectangle, the two primitives that put the pixels there. A decoder reads
// its data from the connection, in bulk through client->receiveBuffer where it can, and returns
// false on a failed read or on geometry that does not fit. The primitives check no bounds: the
// outer rectangle must already lie inside the frame buffer, while plainFillSub tests
// sub-rectangles against that outer one. After a false return part of the rectangle may be drawn
// and part of its data unread.
uint8_t* plainPixelAt(rfbClient* client, int x, int y) {
  int bpp = rfbBytesPerPixel(client);
  return client->frameBuffer + (size_t(y) * size_t(client->width) + size_t(x)) * bpp;
}

// A rectangle may end exactly on the edge: x 10 with w 6 fits an outer width of 16, w 7 does not.
// Coordinates come from 8-bit and 16-bit wire fields, so the sums stay far below the range of int.
bool plainInside(int x, int y, int w, int h, int outerW, int outerH) {
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= outerW && y + h <= outerH;
}

// The unused bytes stay zero: on a little-endian host the 2-byte pixel 34 12 gives 0x1234. memcpy
// allows p at an odd address, which packed lists produce. bpp must not exceed 4.
uint32_t plainPixelFromBytes(const uint8_t* p, int bpp) {
  uint32_t pixel = 0;
  memcpy(&pixel, p, size_t(bpp));
  return pixel;
}

// sx and sy are relative to x and y, and the test comes before the shift, so a list from the
// server cannot draw outside its own rectangle. An empty sub-rectangle passes and draws nothing.
bool plainFillSub(rfbClient* client, int x, int y, int w, int h, int sx, int sy, int sw, int sh, uint32_t pixel,
                  const char* encoding) {
  if (!plainInside(sx, sy, sw, sh, w, h)) {
    rfbClientLog("%s sub-rectangle %d,%d %dx%d lies outside its rectangle\n", encoding, sx, sy, sw, sh);
    return false;
  }
  FillRectangle(client, x + sx, y + sy, sw, sh, pixel);
  return true;
}

}  // namespace

// On a failed read *pixel keeps its old value.
bool rfbReadPixel(rfbClient* client, uint32_t* pixel) {
  uint8_t bytes[4];
  int bpp = rfbBytesPerPixel(client);
  if (!rfbReadBytes(client, bytes, unsigned(bpp))) return false;
  *pixel = plainPixelFromBytes(bytes, bpp);
  return true;
}

// src holds rows of w pixels packed without padding, in the frame buffer's own pixel format, so
// they are copied unconverted. With a pixel size other than 1, 2 or 4 nothing is written.
void CopyRectangle(rfbClient* client, const uint8_t* src, int x, int y, int w, int h) {
  int bpp = rfbBytesPerPixel(client);
  if (bpp != 1 && bpp != 2 && bpp != 4) return;
  size_t line = size_t(w) * bpp;
  for (int row = 0; row < h; ++row) memcpy(plainPixelAt(client, x, y + row), src + row * line, line);
}

// colour is already in the frame buffer's pixel format; 1-byte and 2-byte pixels take its low
// bits.
void FillRectangle(rfbClient* client, int x, int y, int w, int h, uint32_t colour) {
  int bpp = rfbBytesPerPixel(client);
  for (int row = 0; row < h; ++row) {
    uint8_t* p = plainPixelAt(client, x, y + row);
    if (bpp == 1) {
      memset(p, int(colour & 0xFF), size_t(w));
    } else if (bpp == 2) {
      uint16_t v = uint16_t(colour);
      for (int i = 0; i < w; ++i) memcpy(p + 2 * i, &v, 2);
    } else if (bpp == 4) {
      for (int i = 0; i < w; ++i) memcpy(p + 4 * i, &colour, 4);
    }
  }
}

rfbBool rfbDecodeRaw(rfbClient* client, int x, int y, int w, int h) {
  int line = w * rfbBytesPerPixel(client);
  // A zero-width rectangle carries no bytes whatever its height.
  if (line == 0 || h == 0) return rfbTrue;
  // Whole rows are read, as many as the receive buffer holds. If it held 1000 bytes and a row took
  // 300, band would be 3 and h = 7 would arrive as 3, 3 and 1 rows. A row longer than the buffer
  // gives 0, with which the loop would never advance.
  int band = RFB_BUFFER_SIZE / line;
  if (band == 0) return rfbFalse;
  for (int row = 0; row < h; row += band) {
    int lines = h - row < band ? h - row : band;
    if (!ReadFromRFBServer(client, client->receiveBuffer, unsigned(lines * line))) return rfbFalse;
    CopyRectangle(client, reinterpret_cast<uint8_t*>(client->receiveBuffer), x, y + row, w, lines);
  }
  return rfbTrue;
}

rfbBool rfbDecodeCopyRect(rfbClient* client, int x, int y, int w, int h) {
  uint16_t srcX = 0, srcY = 0;
  if (!rfbRead16(client, &srcX) || !rfbRead16(client, &srcY)) return rfbFalse;
  // The caller has checked the destination; the source arrives in the payload and needs its own
  // check.
  if (!plainInside(srcX, srcY, w, h, client->width, client->height)) {
    rfbClientLog("CopyRect source %d,%d %dx%d lies outside the frame buffer\n", srcX, srcY, w, h);
    return rfbFalse;
  }
  client->lockUpdateArea(client, srcX, srcY, w, h);
  // A gotCopyRect callback replaces the copy below, so it has to move the pixels itself.
  if (client->gotCopyRect) {
    client->gotCopyRect(client, srcX, srcY, w, h, x, y);
    return rfbTrue;
  }
  int bpp = rfbBytesPerPixel(client);
  size_t line = size_t(w) * bpp;
  // memmove keeps a row right when it overlaps itself; the row order keeps the rows right.
  if (y < srcY) {
    for (int row = 0; row < h; ++row) memmove(plainPixelAt(client, x, y + row), plainPixelAt(client, srcX, srcY + row), line);
  } else {
    // Moving down from row 5 to row 6, the last row goes first; top to bottom, row 6 would be
    // overwritten before it was read.
    for (int row = h - 1; row >= 0; --row) memmove(plainPixelAt(client, x, y + row), plainPixelAt(client, srcX, srcY + row), line);
  }
  return rfbTrue;
}

rfbBool rfbDecodeRre(rfbClient* client, int x, int y, int w, int h) {
  uint32_t count = 0, background = 0;
  if (!rfbRead32(client, &count) || !rfbReadPixel(client, &background)) return rfbFalse;
  FillRectangle(client, x, y, w, h, background);
  // Entries are read and drawn one at a time, so count needs no limit against a buffer.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t pixel = 0;
    uint8_t geometry[8];
    if (!rfbReadPixel(client, &pixel) || !rfbReadBytes(client, geometry, 8)) return rfbFalse;
    if (!plainFillSub(client, x, y, w, h, rfbGet16(geometry), rfbGet16(geometry + 2), rfbGet16(geometry + 4),
                      rfbGet16(geometry + 6), pixel, "RRE")) {
      return rfbFalse;
    }
  }
  return rfbTrue;
}

rfbBool rfbDecodeCoRre(rfbClient* client, int x, int y, int w, int h) {
  uint32_t count = 0, background = 0;
  if (!rfbRead32(client, &count) || !rfbReadPixel(client, &background)) return rfbFalse;
  int bpp = rfbBytesPerPixel(client);
  uint32_t entry = uint32_t(bpp) + 4;
  // Division keeps count * entry below from wrapping: with 4-byte pixels an entry is 8 bytes, and
  // a count of 0x20000000 would multiply to 0 in 32 bits.
  if (count > uint32_t(RFB_BUFFER_SIZE) / entry) {
    rfbClientLog("CoRRE list of %u sub-rectangles exceeds the receive buffer\n", count);
    return rfbFalse;
  }
  FillRectangle(client, x, y, w, h, background);
  if (!ReadFromRFBServer(client, client->receiveBuffer, count * entry)) return rfbFalse;
  const uint8_t* p = reinterpret_cast<uint8_t*>(client->receiveBuffer);
  for (uint32_t i = 0; i < count; ++i, p += entry) {
    uint32_t pixel = plainPixelFromBytes(p, bpp);
    const uint8_t* g = p + bpp;
    if (!plainFillSub(client, x, y, w, h, g[0], g[1], g[2], g[3], pixel, "CoRRE")) return rfbFalse;
  }
  return rfbTrue;
}

namespace {

const uint8_t kHextileRaw = 1, kHextileBackground = 2, kHextileForeground = 4, kHextileAnySubrects = 8,
              kHextileColoured = 16;

struct HextileColours {
  uint32_t background = 0, foreground = 0;
};

// The one-byte count bounds the read: at most 255 entries of 6 bytes, 1530 in total.
bool hextileSubrects(rfbClient* client, int tx, int ty, int tw, int th, uint8_t kind, HextileColours& colours) {
  uint8_t count = 0;
  if (!rfbReadBytes(client, &count, 1)) return false;
  int bpp = rfbBytesPerPixel(client);
  int entry = (kind & kHextileColoured) ? bpp + 2 : 2;
  if (!ReadFromRFBServer(client, client->receiveBuffer, unsigned(count * entry))) return false;
  const uint8_t* p = reinterpret_cast<uint8_t*>(client->receiveBuffer);
  for (int i = 0; i < count; ++i, p += entry) {
    uint32_t pixel = colours.foreground;
    if (kind & kHextileColoured) {
      pixel = plainPixelFromBytes(p, bpp);
      // The last colour stays behind as the foreground of later tiles that do not send one.
      colours.foreground = pixel;
    }
    const uint8_t* g = p + entry - 2;
    // Two nibbles share a byte, and sizes are sent less one: bytes 0x21 0x30 mean x 2, y 1, 4
    // wide, 1 high.
    if (!plainFillSub(client, tx, ty, tw, th, g[0] >> 4, g[0] & 15, (g[1] >> 4) + 1, (g[1] & 15) + 1, pixel,
                      "Hextile")) {
      return false;
    }
  }
  return true;
}

bool hextileTile(rfbClient* client, int tx, int ty, int tw, int th, HextileColours& colours) {
  uint8_t kind = 0;
  if (!rfbReadBytes(client, &kind, 1)) return false;
  // The raw bit overrides the other bits and leaves the colours as they were. A full tile of
  // 4-byte pixels takes 16 * 16 * 4 = 1024 bytes.
  if (kind & kHextileRaw) {
    unsigned size = unsigned(tw * th * rfbBytesPerPixel(client));
    if (!ReadFromRFBServer(client, client->receiveBuffer, size)) return false;
    CopyRectangle(client, reinterpret_cast<uint8_t*>(client->receiveBuffer), tx, ty, tw, th);
    return true;
  }
  // The order of reads is the order on the wire: background, foreground, then the sub-rectangle
  // count. A colour that is not sent is inherited from an earlier tile.
  if ((kind & kHextileBackground) && !rfbReadPixel(client, &colours.background)) return false;
  FillRectangle(client, tx, ty, tw, th, colours.background);
  if ((kind & kHextileForeground) && !rfbReadPixel(client, &colours.foreground)) return false;
  return !(kind & kHextileAnySubrects) || hextileSubrects(client, tx, ty, tw, th, kind, colours);
}

}  // namespace

rfbBool rfbDecodeHextile(rfbClient* client, int x, int y, int w, int h) {
  // Shared by the tiles of one rectangle and started afresh, at zero, for the next.
  HextileColours colours;
  for (int ty = y; ty < y + h; ty += 16) {
    for (int tx = x; tx < x + w; tx += 16) {
      // Tiles at the right and bottom edges are cut short: w = 40 gives widths 16, 16 and 8.
      int tw = x + w - tx < 16 ? x + w - tx : 16;
      int th = y + h - ty < 16 ? y + h - ty : 16;
      if (!hextileTile(client, tx, ty, tw, th, colours)) return rfbFalse;
    }
  }
  return rfbTrue;
}

}  // namespace vncclient
