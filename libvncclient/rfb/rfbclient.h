// The RFB client: one record per connection and plain functions over it.
//
// Results are one-byte booleans; false means the connection is to be ended, the reason going
// to the process-wide log function `rfbClientLog`. Nothing throws. A record is used by one
// thread at a time while it handles a server message; the embedder keeps writes from two threads
// from overlapping (every message is one `WriteToRFBServer` call, cut text two).
//
// Every size the server controls is checked against the limits in RfbLimits.h before anything
// is allocated or written, so a hostile server ends its connection and nothing else.
#pragma once

#include <cstdint>
#include <zlib.h>

namespace vncclient {

typedef uint8_t rfbBool;
const rfbBool rfbTrue = 0xFF;
const rfbBool rfbFalse = 0;

struct rfbPixelFormat {
  uint8_t bitsPerPixel;
  uint8_t depth;
  uint8_t bigEndian;
  uint8_t trueColour;
  uint16_t redMax, greenMax, blueMax;
  uint8_t redShift, greenShift, blueShift;
  uint8_t pad1;
  uint16_t pad2;
};

struct rfbServerInitMsg {
  uint16_t framebufferWidth;
  uint16_t framebufferHeight;
  rfbPixelFormat format;
  uint32_t nameLength;
};

// One monitor of the server's monitor list; right and bottom are exclusive.
struct _rfbRect {
  int32_t left, top, right, bottom;
};

struct rfbFramebufferUpdateRectHeader {
  uint16_t x, y, w, h;
  int32_t encoding;
};

struct _rfbClient;

struct rfbClientData {
  void* tag;
  void* data;
  rfbClientData* next;
};

struct rfbClientProtocolExtension {
  int* encodings;  // 0-terminated
  rfbBool (*decodeRect)(_rfbClient* client, rfbFramebufferUpdateRectHeader* rect);
  rfbBool (*handleUnknownMessage)(_rfbClient* client, uint8_t messageType);
  rfbClientProtocolExtension* next;
};

typedef void (*HandleKeyboardLedStateProc)(_rfbClient* client, int state, int pad);
typedef rfbBool (*HandleCursorPosProc)(_rfbClient* client, int x, int y);
typedef void (*SoftCursorLockAreaProc)(_rfbClient* client, int x, int y, int w, int h);
typedef void (*SoftCursorUnlockScreenProc)(_rfbClient* client);
typedef void (*GotFrameBufferUpdateProc)(_rfbClient* client, int x, int y, int w, int h);
typedef char* (*GetPasswordProc)(_rfbClient* client);
typedef rfbBool (*MallocFrameBufferProc)(_rfbClient* client);
typedef void (*GotXCutTextProc)(_rfbClient* client, const char* text, int length);
typedef void (*BellProc)(_rfbClient* client);
// The array passes to the callback, which frees it with delete[].
typedef void (*GotMonitorListProc)(_rfbClient* client, int count, _rfbRect* monitors);
typedef void (*GotCursorShapeProc)(_rfbClient* client, int xhot, int yhot, int width, int height, int bytesPerPixel);
typedef void (*GotCopyRectProc)(_rfbClient* client, int srcX, int srcY, int w, int h, int destX, int destY);
typedef void (*HandleXvpMsgProc)(_rfbClient* client, uint8_t version, uint8_t opcode);
typedef void (*GotUpdateEndProc)(_rfbClient* client);

const int RFB_BUFFER_SIZE = 307200;
const int RFB_READ_BUFFER_SIZE = 8192;

struct _rfbClient {
  uint8_t* frameBuffer;
  int width, height;
  int byteOrderProbe;
  rfbBool shareFlag;
  const char* preferredEncodings;
  int compressionLevel;
  int qualityLevel;
  rfbBool jpegEnabled;
  rfbBool remoteCursor;
  int scaleDivisor;
  char* remoteHost;
  int remotePort;
  struct { int x, y, w, h; } requestArea;
  char receiveBuffer[RFB_BUFFER_SIZE];
  int serverSocket;
  char* desktopTitle;
  rfbPixelFormat pixelFormat;
  rfbServerInitMsg serverInit;
  char readBuffer[RFB_READ_BUFFER_SIZE];
  char* readPosition;
  int readBuffered;
  uint8_t* cursorSource;
  uint8_t* cursorMask;
  rfbClientData* clientDataList;
  int newSizeSupported;

  // Microseconds a handshake read may wait for the server; 0 waits as long as the connection
  // lives. `rfbInitClient` sets it for the handshake and clears it afterwards.
  unsigned int handshakeReadTimeout;
  // Microseconds the TCP connect may take.
  unsigned int connectTimeout;
  // A descriptor that becomes readable when the embedder wants the connection ended: connecting
  // and every read or write that waits for the server give up once it is readable. Negative
  // (the default) when there is none.
  int interruptFd;
  // Set when the server refused the password of VNC authentication, so an embedder can tell a
  // wrong password from every other failed handshake.
  rfbBool passwordRefused;
  // Set when a write to the server failed, perhaps with part of its message out: the server would
  // read whatever followed as the rest of that message, so every later write fails without
  // writing until the connection is released.
  rfbBool writeFailed;

  int keyboardLedStateEnabled;
  int currentKeyboardLedState;

  HandleKeyboardLedStateProc handleKeyboardLedState;
  HandleCursorPosProc handleCursorPos;
  SoftCursorLockAreaProc lockUpdateArea;
  SoftCursorUnlockScreenProc unlockUpdateArea;
  GotFrameBufferUpdateProc gotFrameBufferUpdate;
  GetPasswordProc getPassword;
  MallocFrameBufferProc mallocFrameBuffer;
  GotXCutTextProc gotXCutText;
  BellProc bell;
  GotMonitorListProc gotMonitorList;
  GotCursorShapeProc gotCursorShape;
  GotCopyRectProc gotCopyRect;
  HandleXvpMsgProc handleXvpMessage;
  GotUpdateEndProc gotUpdateEnd;

  uint8_t supportedMessages[64];  // client-to-server bits, then server-to-client bits
  int majorVersion, minorVersion;
  uint32_t securityType, subSecurityType;
  void* tlsConnection;
  void* askCredential;
  uint32_t* allowedSecurityTypes;
  char* repeaterHost;
  int repeaterPort;
  int dscp;

  // Decoder state: one inflate stream shared by zlib, ZRLE and ZYWRLE, four for Tight.
  z_stream decompStream;
  rfbBool decompStreamInited;
  z_stream zlibStream[4];
  rfbBool zlibStreamActive[4];
  uint8_t* decompressedBuffer;   // grows on demand
  int decompressedBufferSize;    // -1 before the first use
  uint8_t* ultraBuffer;
  int ultraBufferSize;
  void* jpegSource;
};
typedef _rfbClient rfbClient;

// Creation, connection and release.
rfbClient* rfbGetClient(int bitsPerSample, int samplesPerPixel, int bytesPerPixel);
rfbBool rfbInitClient(rfbClient* client, int* argc, char** argv);
void rfbClientCleanup(rfbClient* client);
// Greater than 0 when a message waits (already read ahead or on the socket), 0 after usecs
// microseconds without one, less than 0 on an error.
int WaitForMessage(rfbClient* client, unsigned int usecs);
rfbBool ReadFromRFBServer(rfbClient* client, char* out, unsigned int n);
rfbBool WriteToRFBServer(rfbClient* client, const char* buf, int n);
rfbBool SetFormatAndEncodings(rfbClient* client);
rfbBool MallocFrameBuffer(rfbClient* client);

// Client messages; each sends nothing and answers true while its type is not supported.
rfbBool SendFramebufferUpdateRequest(rfbClient* client, int x, int y, int w, int h, rfbBool incremental);
rfbBool SendIncrementalFramebufferUpdateRequest(rfbClient* client);
rfbBool SendKeyEvent(rfbClient* client, uint32_t key, rfbBool down);
rfbBool SendPointerEvent(rfbClient* client, int x, int y, int buttonMask);
rfbBool SendClientCutText(rfbClient* client, const char* text, int length);
rfbBool SendScaleSetting(rfbClient* client, int scale);
rfbBool SendXvpMsg(rfbClient* client, uint8_t version, uint8_t code);
rfbBool SendMonitorListRequest(rfbClient* client);

// Supported-message sets.
rfbBool SupportsClient2Server(rfbClient* client, int messageType);
rfbBool SupportsServer2Client(rfbClient* client, int messageType);
void SetClient2Server(rfbClient* client, int messageType);
void SetServer2Client(rfbClient* client, int messageType);
void ClearClient2Server(rfbClient* client, int messageType);
void ClearServer2Client(rfbClient* client, int messageType);
void DefaultSupportedMessages(rfbClient* client);
void DefaultSupportedMessagesTightVNC(rfbClient* client);

void setClientAuthSchemes(rfbClient* client, const uint32_t* types, int size);
void rfbClientSetClientData(rfbClient* client, void* tag, void* data);
void* rfbClientGetClientData(rfbClient* client, void* tag);
void rfbClientRegisterExtension(rfbClientProtocolExtension* e);
extern rfbClientProtocolExtension* rfbClientExtensions;

// VNC authentication: DES with the key bytes taken least significant bit first.
void rfbClientEncryptBytes(uint8_t* challenge, const char* password);
void rfbClientEncryptBytes2(uint8_t* buffer, int length, uint8_t* key);
void rfbClientDesKey(const uint8_t* key, int mode);
void rfbClientDes(const uint8_t* in, uint8_t* out);
void rfbClientCPKey(uint32_t* out);
void rfbClientUseKey(const uint32_t* in);

rfbBool HandleCursorShape(rfbClient* client, int xhot, int yhot, int width, int height, uint32_t encoding);

// Server messages.
rfbBool handleVncServerMessage(rfbClient* client);
void CopyRectangle(rfbClient* client, const uint8_t* src, int x, int y, int w, int h);
void FillRectangle(rfbClient* client, int x, int y, int w, int h, uint32_t colour);

// Sockets (IPv4 only).
int ConnectClientToTcpAddr(uint32_t host, int port);
int ConnectClientToTcpAddrWithin(uint32_t host, int port, unsigned int usecs);
int ConnectClientToTcpAddr6(const char* host, int port);
int ConnectClientToUnixSock(const char* path);
rfbBool SetNonBlocking(int sock);
rfbBool SetDSCP(int sock, int dscp);
rfbBool StringToIPAddr(const char* host, uint32_t* address);
rfbBool SameMachine(int sock);

// Log: printf-like process-wide functions; peer texts go through rfbEscapeForLog first.
typedef void (*rfbClientLogProc)(const char* format, ...);
extern rfbClientLogProc rfbClientLog;
extern rfbClientLogProc rfbClientErr;
extern rfbBool rfbEnableClientLogging;
void rfbDefaultClientLog(const char* format, ...);
// Writes text with control bytes, backslashes and bytes from 127 up as \xNN into out
// (at most outSize - 1 characters, NUL-terminated), so a server's text cannot forge a log line.
void rfbEscapeForLog(const char* text, int length, char* out, int outSize);

}  // namespace vncclient
