// The client record: creation with its defaults, release, supported-message sets, client data,
// the extension list and the log.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>
#include <unistd.h>

#include "RfbWire.h"

namespace vncclient {

// Creates a client record with its defaults, releases resources it holds, and manages its
// supported-message bits, its tagged client data and the log. rfbGetClient starts from zeroed
// memory and then sets the fields for which zero would be wrong, including dummy callbacks that
// the message readers call without a null test. rfbClientCleanup resets pointers, descriptors and
// flags as it releases what they stand for. The extension list, the logging switch and the two log
// pointers are global, shared between records and used here without a lock.
rfbClientProtocolExtension* rfbClientExtensions = nullptr;
rfbBool rfbEnableClientLogging = rfbTrue;

namespace {

// The stamp before a log line. Some locales' time of day ("%X", Tibetan's, Dzongkha's) does not
// fit beside the date, and strftime then leaves the array unfinished: those take the time in
// digits.
void writeLogStamp(FILE* out) {
  char stamp[64] = {};
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  if (strftime(stamp, sizeof stamp, "%d/%m/%Y %X ", &local) == 0 &&
      strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S ", &local) == 0)
    return;
  fputs(stamp, out);
}

}  // namespace

void rfbDefaultClientLog(const char* format, ...) {
  if (!rfbEnableClientLogging) return;
  writeLogStamp(stderr);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fflush(stderr);
}

// Logging goes through these pointers, so assigning another procedure redirects it.
// rfbEnableClientLogging is tested inside the default procedure, so a replacement has to test it
// itself.
rfbClientLogProc rfbClientLog = rfbDefaultClientLog;
rfbClientLogProc rfbClientErr = rfbDefaultClientLog;

void rfbEscapeForLog(const char* text, int length, char* out, int outSize) {
  int used = 0;
  // Each step demands room for a four-character escape and the terminator, even if the next
  // character needs one place. With outSize 8, "abcdef" is therefore cut to "abcd".
  for (int i = 0; i < length && outSize - used > 4; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Escaping control characters keeps a newline in the text from breaking the log line. The
    // backslash is escaped too, so that a literal \x41 in the text cannot be mistaken for an
    // escape.
    if (c < 32 || c >= 127 || c == '\\') {
      snprintf(out + used, 5, "\\x%02x", c);
      used += 4;
    } else {
      out[used++] = char(c);
    }
  }
  // With an outSize of zero or less nothing is written, not even the terminator.
  if (outSize > 0) out[used < outSize ? used : outSize - 1] = 0;
}

namespace {

// Answers true because messagesPseudoRect takes false for a failed rectangle, which ends the whole
// update.
rfbBool recordDummyPoint(rfbClient*, int, int) { return rfbTrue; }
void recordDummyLed(rfbClient*, int, int) {}
void recordDummyRect(rfbClient*, int, int, int, int) {}
void recordDummy(rfbClient*) {}
char* recordReadPassword(rfbClient*) { return nullptr; }

// On the heap rather than a literal, because rfbClientCleanup passes remoteHost to free.
char* recordEmptyText() {
  char* text = static_cast<char*>(malloc(1));
  if (text) text[0] = 0;
  return text;
}

// The int 1 has a nonzero first byte just when the low byte is stored first.
bool recordLittleEndianHost() {
  int probe = 1;
  return *reinterpret_cast<char*>(&probe) != 0;
}

void recordSetPixelFormat(rfbPixelFormat& format, int bitsPerSample, int samplesPerPixel, int bytesPerPixel) {
  format.bitsPerPixel = uint8_t(8 * bytesPerPixel);
  format.depth = uint8_t(bitsPerSample * samplesPerPixel);
  format.bigEndian = recordLittleEndianHost() ? 0 : 1;
  format.trueColour = 1;
  // One byte per pixel has a fixed layout whatever bitsPerSample says: red in bits 0 to 2, green
  // in 3 to 5, blue in 6 and 7.
  if (bytesPerPixel == 1) {
    format.redMax = 7; format.greenMax = 7; format.blueMax = 3;
    format.redShift = 0; format.greenShift = 3; format.blueShift = 6;
    return;
  }
  // With 8 bits per sample, 3 samples and 4 bytes, max is 255, depth 24 and bitsPerPixel 32. A
  // little-endian host then gets shifts 0, 8 and 16, which puts red in the first byte in memory.
  uint16_t max = uint16_t((1 << bitsPerSample) - 1);
  format.redMax = format.greenMax = format.blueMax = max;
  if (recordLittleEndianHost()) {
    format.redShift = 0; format.greenShift = uint8_t(bitsPerSample); format.blueShift = uint8_t(2 * bitsPerSample);
  } else if (bytesPerPixel == 3) {
    format.redShift = uint8_t(2 * bitsPerSample); format.greenShift = uint8_t(bitsPerSample); format.blueShift = 0;
  } else {
    format.redShift = uint8_t(3 * bitsPerSample); format.greenShift = uint8_t(2 * bitsPerSample);
    format.blueShift = uint8_t(bitsPerSample);
  }
}

// The mask keeps the index inside a 32-byte set. Type 250 is bit 2 of byte 31.
void recordSetBit(uint8_t* set, int type) { type &= 255; set[type / 8] |= uint8_t(1 << (type % 8)); }
void recordClearBit(uint8_t* set, int type) { type &= 255; set[type / 8] &= uint8_t(~(1 << (type % 8))); }
rfbBool recordHasBit(const uint8_t* set, int type) {
  type &= 255;
  return (set[type / 8] >> (type % 8)) & 1 ? rfbTrue : rfbFalse;
}

}  // namespace

// Takes its size from width, height and the pixel format, so these must be set before the call.
// The old buffer goes first: pointers into it die even if the call fails, and a failure leaves
// frameBuffer null.
rfbBool MallocFrameBuffer(rfbClient* client) {
  free(client->frameBuffer);
  client->frameBuffer = nullptr;
  if (!rfbFrameSizeAllowed(client->width, client->height)) return rfbFalse;
  size_t size = size_t(client->width) * size_t(client->height) * rfbBytesPerPixel(client);
  // Cleared, so that what the server has not drawn yet shows black rather than old memory.
  client->frameBuffer = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
  return client->frameBuffer ? rfbTrue : rfbFalse;
}

rfbClient* rfbGetClient(int bitsPerSample, int samplesPerPixel, int bytesPerPixel) {
  // Fields not set below stay zero or null; optional callbacks such as gotCopyRect count as absent
  // that way.
  rfbClient* client = static_cast<rfbClient*>(calloc(1, sizeof(rfbClient)));
  if (!client) return nullptr;
  client->shareFlag = rfbTrue;
  client->preferredEncodings = "tight zrle ultra copyrect hextile zlib corre rre raw";
  client->compressionLevel = 3;
  client->qualityLevel = 5;
  client->jpegEnabled = rfbTrue;
  client->byteOrderProbe = 1;
  recordSetPixelFormat(client->pixelFormat, bitsPerSample, samplesPerPixel, bytesPerPixel);
  client->remoteHost = recordEmptyText();
  client->remotePort = 5900;
  client->repeaterPort = 5900;
  client->requestArea.x = -1;
  // ReadFromRFBServer copies from readPosition, so it must point into the buffer before the first
  // read.
  client->readPosition = client->readBuffer;
  client->decompressedBufferSize = -1;
  // Zero is a valid descriptor, so -1 marks "none"; otherwise rfbClientCleanup would close
  // descriptor 0. The same holds for interruptFd, which would be polled.
  client->serverSocket = -1;
  // In microseconds: ten seconds.
  client->connectTimeout = 10 * 1000 * 1000;
  client->interruptFd = -1;
  client->handleKeyboardLedState = recordDummyLed;
  client->handleCursorPos = recordDummyPoint;
  client->lockUpdateArea = recordDummyRect;
  client->unlockUpdateArea = recordDummy;
  client->gotFrameBufferUpdate = recordDummyRect;
  client->getPassword = recordReadPassword;
  client->mallocFrameBuffer = MallocFrameBuffer;
  client->bell = recordDummy;
  DefaultSupportedMessages(client);
  return client;
}

// A second call finds cleared flags and null pointers and releases nothing twice. The record
// itself, its frame buffer and its client data list are not freed here.
void rfbClientCleanup(rfbClient* client) {
  if (client->decompStreamInited) {
    inflateEnd(&client->decompStream);
    client->decompStreamInited = rfbFalse;
  }
  for (int i = 0; i < 4; ++i) {
    if (client->zlibStreamActive[i]) {
      inflateEnd(&client->zlibStream[i]);
      client->zlibStreamActive[i] = rfbFalse;
    }
  }
  free(client->decompressedBuffer);
  client->decompressedBuffer = nullptr;
  client->decompressedBufferSize = -1;
  free(client->ultraBuffer);
  client->ultraBuffer = nullptr;
  client->ultraBufferSize = 0;
  client->jpegSource = nullptr;
  if (client->serverSocket >= 0) {
    close(client->serverSocket);
    client->serverSocket = -1;
  }
  client->readPosition = client->readBuffer;
  client->readBuffered = 0;
  client->writeFailed = rfbFalse;
  free(client->desktopTitle);
  client->desktopTitle = nullptr;
  free(client->remoteHost);
  client->remoteHost = nullptr;
  free(client->repeaterHost);
  client->repeaterHost = nullptr;
  free(client->allowedSecurityTypes);
  client->allowedSecurityTypes = nullptr;
}

// supportedMessages is two sets of 32 bytes: client-to-server types first, server-to-client types
// from byte 32 on.
rfbBool SupportsClient2Server(rfbClient* client, int type) { return recordHasBit(client->supportedMessages, type); }
rfbBool SupportsServer2Client(rfbClient* client, int type) { return recordHasBit(client->supportedMessages + 32, type); }
void SetClient2Server(rfbClient* client, int type) { recordSetBit(client->supportedMessages, type); }
void SetServer2Client(rfbClient* client, int type) { recordSetBit(client->supportedMessages + 32, type); }
void ClearClient2Server(rfbClient* client, int type) { recordClearBit(client->supportedMessages, type); }
void ClearServer2Client(rfbClient* client, int type) { recordClearBit(client->supportedMessages + 32, type); }

// Starts by clearing both sets, so bits set earlier, such as the xvp ones, are lost.
void DefaultSupportedMessages(rfbClient* client) {
  memset(client->supportedMessages, 0, sizeof client->supportedMessages);
  for (int type : {0, 2, 3, 4, 5, 6}) SetClient2Server(client, type);
  for (int type : {0, 1, 2, 3}) SetServer2Client(client, type);
}

void DefaultSupportedMessagesTightVNC(rfbClient* client) {
  DefaultSupportedMessages(client);
  SetClient2Server(client, 9);
  SetClient2Server(client, 10);
}

// The record keeps its own copy, so the caller's array may go away afterwards. A null types
// removes the list.
void setClientAuthSchemes(rfbClient* client, const uint32_t* types, int size) {
  free(client->allowedSecurityTypes);
  client->allowedSecurityTypes = nullptr;
  if (!types) return;
  // A negative size means that the list ends with a zero entry, which is counted up to here.
  if (size < 0) {
    size = 0;
    while (types[size]) ++size;
  }
  // One extra zeroed element ends the copy, so it can be walked without its length; a size of 0
  // gives a list of just the terminator.
  client->allowedSecurityTypes = static_cast<uint32_t*>(calloc(size_t(size) + 1, sizeof(uint32_t)));
  if (client->allowedSecurityTypes) memcpy(client->allowedSecurityTypes, types, size_t(size) * sizeof(uint32_t));
}

// Tags are compared as pointers, not by content, and a known tag gets its data replaced. The old
// data is not freed; it stays the caller's.
void rfbClientSetClientData(rfbClient* client, void* tag, void* data) {
  for (rfbClientData* entry = client->clientDataList; entry; entry = entry->next) {
    if (entry->tag == tag) {
      entry->data = data;
      return;
    }
  }
  // If the allocation fails the list is unchanged, and a later lookup of the tag gives null.
  rfbClientData* entry = new (std::nothrow) rfbClientData{tag, data, client->clientDataList};
  if (entry) client->clientDataList = entry;
}

// Null means either an unknown tag or a tag stored with null data.
void* rfbClientGetClientData(rfbClient* client, void* tag) {
  for (rfbClientData* entry = client->clientDataList; entry; entry = entry->next) {
    if (entry->tag == tag) return entry->data;
  }
  return nullptr;
}

// The newest extension comes first and is asked first. The list links the caller's own object,
// which must outlive its use and be registered once: a second time would turn the list into a
// loop.
void rfbClientRegisterExtension(rfbClientProtocolExtension* e) {
  e->next = rfbClientExtensions;
  rfbClientExtensions = e;
}

}  // namespace vncclient
