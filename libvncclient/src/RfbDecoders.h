// The rectangle decoders, one per encoding. Each reads exactly its rectangle's data and answers
// false (after a log line) when the data does not fit the rectangle or the frame buffer. The
// caller has checked that the rectangle lies inside the frame buffer.
#pragma once

#include "rfb/rfbclient.h"

namespace vncclient {

rfbBool rfbDecodeRaw(rfbClient* client, int x, int y, int w, int h);
rfbBool rfbDecodeCopyRect(rfbClient* client, int x, int y, int w, int h);
rfbBool rfbDecodeRre(rfbClient* client, int x, int y, int w, int h);
rfbBool rfbDecodeCoRre(rfbClient* client, int x, int y, int w, int h);
rfbBool rfbDecodeHextile(rfbClient* client, int x, int y, int w, int h);
rfbBool rfbDecodeZlib(rfbClient* client, int x, int y, int w, int h);
rfbBool rfbDecodeZrle(rfbClient* client, int x, int y, int w, int h);
rfbBool rfbDecodeTight(rfbClient* client, int x, int y, int w, int h);
rfbBool rfbDecodeZywrle(rfbClient* client, int x, int y, int w, int h);
rfbBool rfbDecodeUltra(rfbClient* client, int x, int y, int w, int h);
// The header's x is the number of sub-rectangles, y + w x 65535 the size of the decompressed
// data; the sub-rectangles are checked against the frame buffer and reported one by one.
rfbBool rfbDecodeUltraZip(rfbClient* client, int count, int sizeLow, int sizeHigh);

// The ZYWRLE inverse transform of a w x h tile of pixels of the given size (2 or 4), in place,
// at wavelet level 1 to 3.
void rfbZywrleSynthesize(uint8_t* tile, int w, int h, int level, int bytesPerPixel);

// Tight rectangles counted by the way they came. Kept only for a record that carries a tally as
// its client data under the tag &rfbTightTallyTag, so a test can see which of a server's paths
// arrived; other records pay one look-up per rectangle.
struct RfbTightTally {
  int fill = 0, jpeg = 0;
  // Basic compression by filter; mono is the palette of two colours with one bit a pixel.
  int copy = 0, palette = 0, mono = 0, gradient = 0;
  // Basic rectangles whose data came through each zlib stream, and those short enough to come
  // uncompressed.
  int stream[4] = {0, 0, 0, 0};
  int uncompressed = 0;
};
extern const char rfbTightTallyTag;

// Reads one pixel of the client's size into the low bytes of *pixel, in memory order.
bool rfbReadPixel(rfbClient* client, uint32_t* pixel);

}  // namespace vncclient
