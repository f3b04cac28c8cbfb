// Big-endian reads and writes of message fields.
#pragma once

#include <cstdint>
#include <cstring>

#include "rfb/rfbclient.h"
#include "RfbLimits.h"

namespace vncclient {

inline uint16_t rfbGet16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t rfbGet32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void rfbPut16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void rfbPut32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

inline rfbBool rfbReadBytes(rfbClient* client, uint8_t* out, unsigned int n) {
  return ReadFromRFBServer(client, reinterpret_cast<char*>(out), n);
}
inline bool rfbRead16(rfbClient* client, uint16_t* v) {
  uint8_t b[2];
  if (!rfbReadBytes(client, b, 2)) return false;
  *v = rfbGet16(b);
  return true;
}
inline bool rfbRead32(rfbClient* client, uint32_t* v) {
  uint8_t b[4];
  if (!rfbReadBytes(client, b, 4)) return false;
  *v = rfbGet32(b);
  return true;
}
// Reads and drops n bytes in pieces of the receive buffer.
inline bool rfbSkip(rfbClient* client, uint32_t n) {
  while (n > 0) {
    uint32_t part = n < uint32_t(RFB_BUFFER_SIZE) ? n : uint32_t(RFB_BUFFER_SIZE);
    if (!ReadFromRFBServer(client, client->receiveBuffer, part)) return false;
    n -= part;
  }
  return true;
}
inline int rfbBytesPerPixel(const rfbClient* client) { return client->pixelFormat.bitsPerPixel / 8; }

// Stores pixel x of a row of 1-, 2- or 4-byte pixels; the sizes are spelt out so that each store
// is a plain one.
inline void rfbStorePixel(uint8_t* row, int x, int bpp, uint32_t pixel) {
  if (bpp == 4) {
    memcpy(row + size_t(x) * 4, &pixel, 4);
  } else if (bpp == 2) {
    memcpy(row + size_t(x) * 2, &pixel, 2);
  } else {
    row[x] = uint8_t(pixel);
  }
}

// Whether the frame buffer may be width x height.
inline bool rfbFrameSizeAllowed(int width, int height) {
  return width >= 0 && height >= 0 && width <= kRfbMaxFrameSide && height <= kRfbMaxFrameSide &&
         int64_t(width) * height <= kRfbMaxFramePixels;
}
// The same for a size the server announces; one beyond the caps is named in the log, as the
// connection ends on it.
inline bool rfbAnnouncedFrameSizeAllowed(int width, int height) {
  if (rfbFrameSizeAllowed(width, height)) return true;
  rfbClientLog("Frame-buffer size %dx%d exceeds the limit\n", width, height);
  return false;
}

}  // namespace vncclient
