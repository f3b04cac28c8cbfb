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

// Reads one pixel of the client's size into the low bytes of *pixel, in memory order.
bool rfbReadPixel(rfbClient* client, uint32_t* pixel);

}  // namespace vncclient
