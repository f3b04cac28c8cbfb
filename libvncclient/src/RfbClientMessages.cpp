// Messages the client sends: pixel format, encodings, update requests and input.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "RfbWire.h"

namespace vncclient {

namespace {

const int kEncodingRaw = 0, kEncodingCopyRect = 1, kEncodingRre = 2, kEncodingCoRre = 4, kEncodingHextile = 5,
          kEncodingZlib = 6, kEncodingTight = 7, kEncodingZlibHex = 8, kEncodingUltra = 9, kEncodingZrle = 16,
          kEncodingZywrle = 17;
// The casts keep spellings such as 0xFFFF0009 as negative numbers with the same bits. The two
// Level0 values are bases to which a level from 0 to 9 is added: compression 3 is sent as -253,
// quality 5 as -27.
const int32_t kEncodingUltraZip = int32_t(0xFFFF0009), kEncodingCompressLevel0 = -256,
              kEncodingQualityLevel0 = -32, kEncodingXCursor = -240, kEncodingRichCursor = -239,
              kEncodingPointerPos = -232, kEncodingKeyboardLedState = int32_t(0xFFFE0000),
              kEncodingNewFBSize = -223, kEncodingLastRect = -224, kEncodingSupportedMessages = int32_t(0xFFFE0001),
              kEncodingSupportedEncodings = int32_t(0xFFFE0002), kEncodingServerIdentity = int32_t(0xFFFE0003),
              kEncodingXvp = -309;
// Entries of the offered list before the extensions' own.
const size_t kMaxStandardEncodings = 21;

// What the chosen encodings call for beyond themselves. The level flags matter only inside
// messagesPreferredList; lastRect is the one messagesPseudoEncodings reads.
struct EncodingWishes {
  bool compressLevel = false;
  bool qualityLevel = false;
  bool lastRect = false;
};

// Encoding names are ASCII and do not depend on case. strncasecmp follows the process's locale,
// under a Turkish one "TIGHT" would not be "tight"; this maps ASCII letters only.
bool sameLettersNoCase(const char* a, const char* b, size_t length) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t at = 0; at < length; ++at)
    if (lower(a[at]) != lower(b[at])) return false;
  return true;
}

// One word of the preferred list; a word matches a name when it is a leading part of it.
bool messagesAddWord(const char* word, size_t length, bool jpegEnabled, std::vector<int32_t>& list,
                     EncodingWishes& wishes) {
  // A second of 0 means there is none. Raw is also 0, so it can only stand as a first.
  struct Name {
    const char* text;
    int32_t first, second;
    bool compress, quality, lastRect;
  };
  // Order settles shortened words, as the first match wins: "z" gives zlib, "zr" ZRLE and "r" raw,
  // while corre needs at least "cor". An empty word matches raw.
  static const Name names[] = {
      {"raw", kEncodingRaw, 0, false, false, false},
      {"copyrect", kEncodingCopyRect, 0, false, false, false},
      {"tight", kEncodingTight, 0, true, true, true},
      {"hextile", kEncodingHextile, 0, false, false, false},
      {"zlib", kEncodingZlib, 0, true, false, false},
      {"zlibhex", kEncodingZlibHex, 0, true, false, false},
      {"zrle", kEncodingZrle, 0, false, false, false},
      {"zywrle", kEncodingZywrle, 0, false, true, false},
      {"ultra", kEncodingUltra, kEncodingUltraZip, false, false, false},
      {"ultrazip", kEncodingUltra, kEncodingUltraZip, false, false, false},
      {"corre", kEncodingCoRre, 0, false, false, false},
      {"rre", kEncodingRre, 0, false, false, false},
  };
  for (const Name& name : names) {
    if (length > strlen(name.text) || !sameLettersNoCase(word, name.text, length)) continue;
    list.push_back(name.first);
    if (name.second) list.push_back(name.second);
    wishes.compressLevel |= name.compress;
    // Tight asks for a quality level only while JPEG is on.
    wishes.qualityLevel |= name.quality && (name.first != kEncodingTight || jpegEnabled);
    wishes.lastRect |= name.lastRect;
    return true;
  }
  return false;
}

// Corrects the record itself, so later readers of qualityLevel see 5 as well.
void messagesFixQuality(rfbClient* client) {
  if (client->qualityLevel < 0 || client->qualityLevel > 9) client->qualityLevel = 5;
}

// Keeps the order of the words, which tells the server what is preferred; unknown words add
// nothing. Level entries follow only if a matched word called for them.
void messagesPreferredList(rfbClient* client, std::vector<int32_t>& list, EncodingWishes& wishes) {
  const char* text = client->preferredEncodings;
  bool truncated = false;
  while (true) {
    const char* end = strchr(text, ' ');
    size_t length = end ? size_t(end - text) : strlen(text);
    // Checked before each word, so the list can pass the limit by one: at 20 entries "ultra" adds
    // two and makes 22. The later tests use < and still hold then.
    if (list.size() >= kMaxStandardEncodings) {
      truncated = true;
      break;
    }
    messagesAddWord(text, length, client->jpegEnabled, list, wishes);
    if (!end) break;
    text = end + 1;
  }
  if (truncated) {
    wishes.compressLevel = wishes.qualityLevel = false;
    return;
  }
  // A level outside 0 to 9 leaves the entry out here, while messagesBuiltInList offers level 1
  // instead.
  bool compress = client->compressionLevel >= 0 && client->compressionLevel <= 9;
  if (wishes.compressLevel && compress && list.size() < kMaxStandardEncodings) {
    list.push_back(kEncodingCompressLevel0 + client->compressionLevel);
  }
  if (wishes.qualityLevel && list.size() < kMaxStandardEncodings) {
    messagesFixQuality(client);
    list.push_back(kEncodingQualityLevel0 + client->qualityLevel);
  }
}

// Adds at most 13 entries: raw, ten encodings and two levels. That leaves at least eight of the 21
// places for pseudo-encodings.
void messagesBuiltInList(rfbClient* client, std::vector<int32_t>& list, EncodingWishes& wishes) {
  // Raw is offered, and then as first choice, only when SameMachine accepts the socket.
  if (SameMachine(client->serverSocket)) list.push_back(kEncodingRaw);
  for (int32_t e : {kEncodingCopyRect, kEncodingTight, kEncodingHextile, kEncodingZlib, kEncodingZrle,
                    kEncodingZywrle, kEncodingUltra, kEncodingUltraZip, kEncodingCoRre, kEncodingRre}) {
    list.push_back(e);
  }
  bool compress = client->compressionLevel >= 0 && client->compressionLevel <= 9;
  list.push_back(compress ? kEncodingCompressLevel0 + client->compressionLevel : kEncodingCompressLevel0 + 1);
  if (client->jpegEnabled) {
    messagesFixQuality(client);
    list.push_back(kEncodingQualityLevel0 + client->qualityLevel);
  }
  wishes.lastRect = true;
}

// When places run out, the last entries drop. After 13 built-in entries, with cursor and resizing
// on, ten are wanted and eight fit, so the server identity and xvp entries are left out.
void messagesPseudoEncodings(rfbClient* client, std::vector<int32_t>& list, const EncodingWishes& wishes) {
  std::vector<int32_t> wanted;
  if (client->remoteCursor) wanted.insert(wanted.end(), {kEncodingXCursor, kEncodingRichCursor, kEncodingPointerPos});
  wanted.push_back(kEncodingKeyboardLedState);
  if (client->newSizeSupported) wanted.push_back(kEncodingNewFBSize);
  if (wishes.lastRect) wanted.push_back(kEncodingLastRect);
  wanted.insert(wanted.end(), {kEncodingSupportedMessages, kEncodingSupportedEncodings, kEncodingServerIdentity,
                               kEncodingXvp});
  for (int32_t e : wanted) {
    if (list.size() < kMaxStandardEncodings) list.push_back(e);
  }
  // Extensions are not held to the 21 places, only to 0xFFFF, the largest count the message's
  // 16-bit field can carry.
  for (rfbClientProtocolExtension* e = rfbClientExtensions; e; e = e->next) {
    for (int* encoding = e->encodings; encoding && *encoding; ++encoding) {
      if (list.size() < 0xFFFF) list.push_back(*encoding);
    }
  }
}

rfbBool messagesSetPixelFormat(rfbClient* client) {
  // Byte 0 stays 0 as the message type; bytes 1 to 3 and 17 to 19 stay 0 as padding.
  uint8_t message[20] = {0};
  const rfbPixelFormat& f = client->pixelFormat;
  message[4] = f.bitsPerPixel;
  message[5] = f.depth;
  message[6] = f.bigEndian;
  message[7] = f.trueColour;
  rfbPut16(message + 8, f.redMax);
  rfbPut16(message + 10, f.greenMax);
  rfbPut16(message + 12, f.blueMax);
  message[14] = f.redShift;
  message[15] = f.greenShift;
  message[16] = f.blueShift;
  return WriteToRFBServer(client, reinterpret_cast<char*>(message), 20);
}

}  // namespace

// Sends the pixel format, then the encodings. Without support for type 0 neither goes out, even if
// type 2 is supported; without type 2 only the format does. Both cases answer true, so false means
// a failed write.
rfbBool SetFormatAndEncodings(rfbClient* client) {
  if (!SupportsClient2Server(client, 0)) return rfbTrue;
  if (!messagesSetPixelFormat(client)) return rfbFalse;
  if (!SupportsClient2Server(client, 2)) return rfbTrue;
  std::vector<int32_t> list;
  EncodingWishes wishes;
  if (client->preferredEncodings && client->preferredEncodings[0]) {
    messagesPreferredList(client, list, wishes);
  } else {
    messagesBuiltInList(client, list, wishes);
  }
  messagesPseudoEncodings(client, list, wishes);
  // Four header bytes, then four per entry: 13 encodings make 56 bytes. Even 0xFFFF entries give
  // 262144, which fits the int passed below.
  std::vector<uint8_t> message(4 + 4 * list.size(), 0);
  message[0] = 2;
  rfbPut16(&message[2], uint32_t(list.size()));
  for (size_t i = 0; i < list.size(); ++i) rfbPut32(&message[4 + 4 * i], uint32_t(list[i]));
  return WriteToRFBServer(client, reinterpret_cast<char*>(message.data()), int(message.size()));
}

rfbBool SendFramebufferUpdateRequest(rfbClient* client, int x, int y, int w, int h, rfbBool incremental) {
  if (!SupportsClient2Server(client, 3)) return rfbTrue;
  // rfbTrue is 0xFF but the flag on the wire is 1, so the argument is not copied as it stands.
  uint8_t message[10] = {3, uint8_t(incremental ? 1 : 0)};
  rfbPut16(message + 2, uint32_t(x));
  rfbPut16(message + 4, uint32_t(y));
  rfbPut16(message + 6, uint32_t(w));
  rfbPut16(message + 8, uint32_t(h));
  return WriteToRFBServer(client, reinterpret_cast<char*>(message), 10);
}

rfbBool SendIncrementalFramebufferUpdateRequest(rfbClient* client) {
  auto& a = client->requestArea;
  return SendFramebufferUpdateRequest(client, a.x, a.y, a.w, a.h, rfbTrue);
}

rfbBool SendKeyEvent(rfbClient* client, uint32_t key, rfbBool down) {
  if (!SupportsClient2Server(client, 4)) return rfbTrue;
  uint8_t message[8] = {4, uint8_t(down ? 1 : 0)};
  rfbPut32(message + 4, key);
  return WriteToRFBServer(client, reinterpret_cast<char*>(message), 8);
}

rfbBool SendPointerEvent(rfbClient* client, int x, int y, int buttonMask) {
  if (!SupportsClient2Server(client, 5)) return rfbTrue;
  uint8_t message[6] = {5, uint8_t(buttonMask)};
  // Negative positions are clamped to the edge; cast to unsigned, -1 would become 4294967295.
  rfbPut16(message + 2, uint32_t(x < 0 ? 0 : x));
  rfbPut16(message + 4, uint32_t(y < 0 ? 0 : y));
  return WriteToRFBServer(client, reinterpret_cast<char*>(message), 6);
}

rfbBool SendClientCutText(rfbClient* client, const char* text, int length) {
  if (!SupportsClient2Server(client, 6)) return rfbTrue;
  if (length < 0) return rfbFalse;
  uint8_t header[8] = {6};
  rfbPut32(header + 4, uint32_t(length));
  // The header announces the length, so the text must follow directly, with no other write in
  // between. If the header fails, && skips the text. The conditional yields rfbTrue, 0xFF, where
  // the bare bool would give 1.
  return WriteToRFBServer(client, reinterpret_cast<char*>(header), 8) && WriteToRFBServer(client, text, length)
             ? rfbTrue
             : rfbFalse;
}

rfbBool SendScaleSetting(rfbClient* client, int scale) {
  // A server that supports both types gets two messages; one that supports neither gets none, and
  // the answer is still true. The first failed write ends the loop.
  for (uint8_t type : {uint8_t(8), uint8_t(15)}) {
    if (!SupportsClient2Server(client, type)) continue;
    uint8_t message[4] = {type, uint8_t(scale)};
    if (!WriteToRFBServer(client, reinterpret_cast<char*>(message), 4)) return rfbFalse;
  }
  return rfbTrue;
}

rfbBool SendXvpMsg(rfbClient* client, uint8_t version, uint8_t code) {
  if (!SupportsClient2Server(client, 250)) return rfbTrue;
  uint8_t message[4] = {250, 0, version, code};
  return WriteToRFBServer(client, reinterpret_cast<char*>(message), 4);
}

rfbBool SendMonitorListRequest(rfbClient* client) {
  // True also covers the case where nothing was sent, so it does not tell the caller that a list
  // will come.
  if (!SupportsClient2Server(client, 12)) return rfbTrue;
  uint8_t message[4] = {12, 0, 0, 0};
  return WriteToRFBServer(client, reinterpret_cast<char*>(message), 4);
}

}  // namespace vncclient
