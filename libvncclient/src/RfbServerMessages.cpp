// One server message per call: the readers parse, check sizes against the limits and hand the
// result to the record's callbacks or the decoders.
#include <cstdlib>
#include <cstring>
#include <new>

#include "RfbDecoders.h"
#include "RfbWire.h"

namespace vncclient {

namespace {

// Reads one server message, chosen by its type byte, and carries it out on the client record. A
// framebuffer update is a series of rectangles: pseudo-encodings change the record's state, the
// others are bounds-checked and passed to a decoder or to a registered extension. Messages have no
// common length field, so a reader must consume its body exactly, even when it ignores the
// content, or the next type byte is read from the wrong place. False travels up to
// handleVncServerMessage's caller and means that the stream cannot be continued.
enum : int32_t {
  kRectRaw = 0, kRectCopyRect = 1, kRectRre = 2, kRectCoRre = 4, kRectHextile = 5, kRectZlib = 6, kRectTight = 7,
  kRectUltra = 9, kRectZrle = 16, kRectZywrle = 17, kRectUltraZip = int32_t(0xFFFF0009),
  kRectLastRect = -224, kRectNewFBSize = -223, kRectPointerPos = -232,
  kRectXCursor = -240, kRectRichCursor = -239, kRectKeyboardLedState = int32_t(0xFFFE0000),
  kRectSupportedMessages = int32_t(0xFFFE0001), kRectSupportedEncodings = int32_t(0xFFFE0002),
  kRectServerIdentity = int32_t(0xFFFE0003)
};

// A frame-buffer size from the server: capped before anything is allocated, and a failed
// allocation ends the connection rather than leaving a record without a frame buffer.
bool messagesResize(rfbClient* client, int width, int height) {
  if (!rfbAnnouncedFrameSizeAllowed(width, height)) return false;
  // The size is stored before the callback runs because MallocFrameBuffer computes the allocation
  // from these fields.
  client->width = width;
  client->height = height;
  client->requestArea = {0, 0, width, height};
  if (!client->mallocFrameBuffer(client)) {
    rfbClientLog("Could not allocate a frame buffer of %dx%d\n", width, height);
    return false;
  }
  // A non-incremental request for the whole area, since the new buffer holds none of the server's
  // picture.
  SendFramebufferUpdateRequest(client, 0, 0, width, height, rfbFalse);
  return true;
}

// Answers 1 when the pseudo-rectangle was handled, 0 when it failed, -1 when it is no pseudo one.
int messagesPseudoRect(rfbClient* client, const rfbFramebufferUpdateRectHeader& r) {
  switch (r.encoding) {
    case kRectNewFBSize:
      // A resize takes effect at once, so later rectangles of the same update are checked against
      // the new size.
      return messagesResize(client, r.w, r.h);
    case kRectPointerPos:
      return client->handleCursorPos(client, r.x, r.y) ? 1 : 0;
    case kRectXCursor:
    case kRectRichCursor:
      return HandleCursorShape(client, r.x, r.y, r.w, r.h, uint32_t(r.encoding)) ? 1 : 0;
    case kRectKeyboardLedState:
      client->keyboardLedStateEnabled = 1;
      // The handler runs before currentKeyboardLedState is stored, so it can still compare with
      // the previous state. The state travels in the x field of the header.
      if (client->handleKeyboardLedState) client->handleKeyboardLedState(client, r.x, 0);
      client->currentKeyboardLedState = r.x;
      return 1;
    case kRectSupportedMessages:
      // Replaces both 32-byte sets with the server's, including bits set earlier on this side.
      return rfbReadBytes(client, client->supportedMessages, 64) ? 1 : 0;
    case kRectSupportedEncodings:
    case kRectServerIdentity:
      // The w field gives the payload length in bytes; the content is passed over to reach the
      // next rectangle.
      return rfbSkip(client, r.w) ? 1 : 0;
    default:
      return -1;
  }
}

rfbBool messagesDecode(rfbClient* client, const rfbFramebufferUpdateRectHeader& r) {
  switch (r.encoding) {
    case kRectRaw: return rfbDecodeRaw(client, r.x, r.y, r.w, r.h);
    case kRectCopyRect: return rfbDecodeCopyRect(client, r.x, r.y, r.w, r.h);
    case kRectRre: return rfbDecodeRre(client, r.x, r.y, r.w, r.h);
    case kRectCoRre: return rfbDecodeCoRre(client, r.x, r.y, r.w, r.h);
    case kRectHextile: return rfbDecodeHextile(client, r.x, r.y, r.w, r.h);
    case kRectZlib: return rfbDecodeZlib(client, r.x, r.y, r.w, r.h);
    case kRectTight: return rfbDecodeTight(client, r.x, r.y, r.w, r.h);
    case kRectUltra: return rfbDecodeUltra(client, r.x, r.y, r.w, r.h);
    case kRectZrle: return rfbDecodeZrle(client, r.x, r.y, r.w, r.h);
    case kRectZywrle: return rfbDecodeZywrle(client, r.x, r.y, r.w, r.h);
    default: break;
  }
  // Extensions get a pointer they may write through, so they work on a copy. It is shared along
  // the list: a change by one is seen by the next.
  rfbFramebufferUpdateRectHeader copy = r;
  for (rfbClientProtocolExtension* e = rfbClientExtensions; e; e = e->next) {
    // The first extension to answer true ends the search. One that recognises the encoding but
    // fails looks the same as one that declines it, and the next is asked.
    if (e->decodeRect && e->decodeRect(client, &copy)) return rfbTrue;
  }
  rfbClientLog("Unknown rectangle encoding %d\n", r.encoding);
  return rfbFalse;
}

bool messagesRectangle(rfbClient* client, bool* lastRect) {
  uint8_t header[12];
  if (!rfbReadBytes(client, header, 12)) return false;
  // The encoding is read unsigned and cast, so that the bytes FF FF FF 20 become -224, the
  // last-rectangle mark.
  rfbFramebufferUpdateRectHeader r = {rfbGet16(header), rfbGet16(header + 2), rfbGet16(header + 4),
                                      rfbGet16(header + 6), int32_t(rfbGet32(header + 8))};
  if (r.encoding == kRectLastRect) {
    *lastRect = true;
    return true;
  }
  // Pseudo-rectangles go before the bounds check, as their header fields need not describe an area
  // of the frame buffer.
  int pseudo = messagesPseudoRect(client, r);
  if (pseudo >= 0) return pseudo == 1;
  // The header of UltraZip carries the sub-rectangle count and the data size, not an area: each
  // sub-rectangle is checked, locked and reported on its own.
  if (r.encoding == kRectUltraZip) return rfbDecodeUltraZip(client, r.x, r.y, r.w);
  // The plain decoders and their write primitives rely on this check. Two 16-bit values add up to
  // at most 131070, so the sums cannot wrap in int.
  if (int(r.x) + r.w > client->width || int(r.y) + r.h > client->height) {
    rfbClientLog("Rectangle %d,%d %dx%d lies outside the %dx%d frame buffer\n", r.x, r.y, r.w, r.h, client->width,
                 client->height);
    return false;
  }
  client->lockUpdateArea(client, r.x, r.y, r.w, r.h);
  if (!messagesDecode(client, r)) return false;
  // The area is unlocked before the update is reported, so the callback does not run under the
  // lock.
  client->unlockUpdateArea(client);
  client->gotFrameBufferUpdate(client, r.x, r.y, r.w, r.h);
  return true;
}

bool messagesFramebufferUpdate(rfbClient* client) {
  uint8_t head[3];
  if (!rfbReadBytes(client, head, 3)) return false;
  // The first byte is padding. The count is an upper bound, as a last-rectangle mark ends the loop
  // early.
  int count = rfbGet16(head + 1);
  bool lastRect = false;
  for (int i = 0; i < count && !lastRect; ++i) {
    if (!messagesRectangle(client, &lastRect)) return false;
  }
  // The next update is requested before gotUpdateEnd runs, so the server can prepare it meanwhile.
  // If the request cannot be sent, the callback is not called.
  if (!SendIncrementalFramebufferUpdateRequest(client)) return false;
  if (client->gotUpdateEnd) client->gotUpdateEnd(client);
  return true;
}

bool messagesColourMap(rfbClient* client) {
  uint8_t head[5];
  if (!rfbReadBytes(client, head, 5)) return false;
  // The map is ignored, yet its entries of three 16-bit values must be consumed: 256 colours are
  // 1536 bytes.
  return rfbSkip(client, uint32_t(rfbGet16(head + 3)) * 6);
}

bool messagesCutText(rfbClient* client) {
  uint8_t head[7];
  if (!rfbReadBytes(client, head, 7)) return false;
  uint32_t length = rfbGet32(head + 3);
  if (length > kRfbMaxCutTextLength) {
    rfbClientLog("Server cut text of %u bytes exceeds the limit\n", length);
    return false;
  }
  // The extra byte holds the terminator, so an empty text is still a valid string.
  char* text = static_cast<char*>(malloc(size_t(length) + 1));
  if (!text) return false;
  bool ok = ReadFromRFBServer(client, text, length);
  if (ok) {
    text[length] = 0;
    // The text is freed right after the callback, which must copy what it wants to keep.
    if (client->gotXCutText) client->gotXCutText(client, text, int(length));
  }
  free(text);
  return ok;
}

bool messagesMonitorList(rfbClient* client) {
  uint8_t head[3];
  if (!rfbReadBytes(client, head, 3)) return false;
  uint32_t count = rfbGet16(head + 1);
  if (count > kRfbMaxMonitors) {
    rfbClientLog("Monitor list of %u records exceeds the limit\n", count);
    return false;
  }
  _rfbRect* monitors = new (std::nothrow) _rfbRect[count ? count : 1];
  if (!monitors) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t record[16];
    if (!rfbReadBytes(client, record, 16)) {
      delete[] monitors;
      return false;
    }
    monitors[i] = {int32_t(rfbGet32(record)), int32_t(rfbGet32(record + 4)), int32_t(rfbGet32(record + 8)),
                   int32_t(rfbGet32(record + 12))};
  }
  // Ownership of the array, made with new[], passes to the callback, even for an empty list.
  // Without a callback it is released here.
  if (client->gotMonitorList) {
    client->gotMonitorList(client, int(count), monitors);
  } else {
    delete[] monitors;
  }
  return true;
}

bool messagesXvp(rfbClient* client) {
  uint8_t body[3];
  if (!rfbReadBytes(client, body, 3)) return false;
  // The arrival of this message is taken as proof that the server supports xvp, so type 250 is
  // marked in both directions.
  SetClient2Server(client, 250);
  SetServer2Client(client, 250);
  if (client->handleXvpMessage) client->handleXvpMessage(client, body[1], body[2]);
  return true;
}

bool messagesUnknown(rfbClient* client, uint8_t type) {
  // An extension that answers true must have read the whole body. If none does, the length is
  // unknown and the next message cannot be found, hence the failure.
  for (rfbClientProtocolExtension* e = rfbClientExtensions; e; e = e->next) {
    if (e->handleUnknownMessage && e->handleUnknownMessage(client, type)) return true;
  }
  rfbClientLog("Unknown server message type %d\n", type);
  rfbSkip(client, 256);
  return false;
}

}  // namespace

rfbBool handleVncServerMessage(rfbClient* client) {
  uint8_t type = 0;
  if (!rfbReadBytes(client, &type, 1)) return rfbFalse;
  bool ok = false;
  switch (type) {
    case 0: ok = messagesFramebufferUpdate(client); break;
    case 1: ok = messagesColourMap(client); break;
    // A bell has no body; the type byte is the whole message.
    case 2: client->bell(client); ok = true; break;
    case 3: ok = messagesCutText(client); break;
    case 4: {
      uint8_t body[5];
      ok = rfbReadBytes(client, body, 5) && messagesResize(client, rfbGet16(body + 1), rfbGet16(body + 3));
      break;
    }
    case 5: ok = messagesMonitorList(client); break;
    case 15: {
      uint8_t body[11];
      // Of the 11 bytes that follow the type, the size used is the pair at offsets 5 and 7; the
      // others are read to keep the stream in step.
      ok = rfbReadBytes(client, body, 11) && messagesResize(client, rfbGet16(body + 5), rfbGet16(body + 7));
      break;
    }
    case 250: ok = messagesXvp(client); break;
    default: ok = messagesUnknown(client, type); break;
  }
  return ok ? rfbTrue : rfbFalse;
}

}  // namespace vncclient
