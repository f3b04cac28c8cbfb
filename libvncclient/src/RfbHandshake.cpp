// Arguments, connecting and the handshake up to ServerInit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "RfbHandshake.h"
#include "RfbWire.h"

namespace vncclient {

namespace {

// The list sent from 3.7 on holds one byte per type, so kSecurityMsLogon can arrive only as the
// 32-bit type of an older server.
const uint32_t kSecurityInvalid = 0, kSecurityNone = 1, kSecurityVncAuth = 2, kSecurityTls = 18,
               kSecurityVeNCrypt = 19, kSecuritySasl = 30, kSecurityMsLogon = 0xFFFFFFFA;

// Replaces a string owned by the record with a terminated copy of length bytes. The field is null
// when memory runs out, so callers have to check it. The text must not point into the old string,
// which is freed first.
void handshakeReplaceText(char** field, const char* text, size_t length) {
  free(*field);
  *field = static_cast<char*>(malloc(length + 1));
  if (*field) {
    memcpy(*field, text, length);
    (*field)[length] = 0;
  }
}

// host[:port]; a port below 5900 is a display number. A negative or oversized port is refused.
bool handshakeTakeAddress(rfbClient* client, const char* address) {
  const char* colon = strchr(address, ':');
  handshakeReplaceText(&client->remoteHost, address, colon ? size_t(colon - address) : strlen(address));
  if (!client->remoteHost) return false;
  // Without a port, remotePort keeps the value already in the record.
  if (!colon) return true;
  char* end = nullptr;
  long port = strtol(colon + 1, &end, 10);
  // Text without digits leaves end at its start and is refused, while a number too large for long
  // is clamped by strtol and fails the range check. Display 1 becomes port 5901.
  if (end == colon + 1 || port < 0 || port > 65535) return false;
  if (port < 5900) port += 5900;
  client->remotePort = int(port);
  return true;
}

// Takes the known options and their values out of argv and lowers *argc, leaving the rest in place
// for the caller. Anything not taken is read as the server address, so the last one wins.
bool handshakeTakeArguments(rfbClient* client, int* argc, char** argv) {
  if (!argc || !argv) return true;
  bool addressOk = true;
  for (int i = 1; i < *argc;) {
    const char* option = argv[i];
    bool hasValue = i + 1 < *argc;
    const char* value = hasValue ? argv[i + 1] : nullptr;
    bool taken = true;
    // The pointer into argv is kept, not a copy, so the argument strings have to outlive its use
    // in the record.
    if (hasValue && strcmp(option, "-encodings") == 0) client->preferredEncodings = value;
    else if (hasValue && strcmp(option, "-compress") == 0) client->compressionLevel = atoi(value);
    else if (hasValue && strcmp(option, "-quality") == 0) client->qualityLevel = atoi(value);
    else if (hasValue && strcmp(option, "-scale") == 0) client->scaleDivisor = atoi(value);
    else if (hasValue && strcmp(option, "-qosdscp") == 0) client->dscp = atoi(value);
    else if (hasValue && strcmp(option, "-repeaterdest") == 0) {
      const char* colon = strchr(value, ':');
      handshakeReplaceText(&client->repeaterHost, value, colon ? size_t(colon - value) : strlen(value));
      client->repeaterPort = colon ? atoi(colon + 1) : 5900;
    } else taken = false;
    if (!taken) {
      // The call stands before && so that a later address is still stored after an earlier one was
      // refused; the refusal is remembered all the same.
      addressOk = handshakeTakeAddress(client, option) && addressOk;
      ++i;
      continue;
    }
    // The two slots are closed up and i stays, because the next argument now sits at i. With
    // "-quality 5 host:1" after the program name, host:1 moves from slot 3 to slot 1 and *argc
    // falls from 4 to 2.
    for (int j = i; j + 2 < *argc; ++j) argv[j] = argv[j + 2];
    *argc -= 2;
  }
  return addressOk;
}

bool handshakeConnect(rfbClient* client) {
  if (!client->remoteHost || client->repeaterHost) return false;
  struct stat info;
  // A host that names an existing socket file is connected to as a Unix socket; anything else is
  // resolved to an address.
  if (stat(client->remoteHost, &info) == 0 && S_ISSOCK(info.st_mode)) {
    client->serverSocket = ConnectClientToUnixSock(client->remoteHost);
  } else {
    uint32_t address = 0;
    if (!StringToIPAddr(client->remoteHost, &address)) return false;
    client->serverSocket = rfbConnectClientWithin(client, address, client->remotePort);
  }
  if (client->serverSocket < 0) return false;
  // A dscp of 0 leaves the socket's marking alone.
  if (client->dscp && !SetDSCP(client->serverSocket, client->dscp)) return false;
  // Set last, once the connection stands; a failure here fails the whole start.
  return SetNonBlocking(client->serverSocket);
}

// Reads a length-prefixed reason and logs it escaped; the connection fails either way.
bool handshakeReadReason(rfbClient* client) {
  uint32_t length = 0;
  if (!rfbRead32(client, &length) || length > kRfbMaxNameLength) return false;
  if (!rfbReadBytes(client, reinterpret_cast<uint8_t*>(client->receiveBuffer), length)) return false;
  return false;
}

// Whether the server speaks 3.x from the given minor version on: the security list came with
// 3.7, the SecurityResult of every type and the reason of a refusal with 3.8. A server that names
// a major version below 3 has neither, whatever its minor version; one above 3 is held at 3.8.
bool handshakeAtLeast3(const rfbClient* client, int minor) {
  return client->majorVersion == 3 && client->minorVersion >= minor;
}

bool handshakeVersion(rfbClient* client) {
  // The 13th byte stays zero and ends the string for sscanf, as the 12 bytes from the server carry
  // no terminator.
  char text[13] = {0};
  if (!ReadFromRFBServer(client, text, 12)) return false;
  int major = 0, minor = 0;
  if (sscanf(text, "RFB %03d.%03d\n", &major, &minor) != 2) return false;
  DefaultSupportedMessages(client);
  // This adjusts the defaults set on the line before, so it has to follow them, and it tests the
  // version as the server announced it.
  if (major == 3 && minor == 5) DefaultSupportedMessagesTightVNC(client);
  // A server announcing 3.889 or 4.1 is answered with 3.8, while 3.3 is answered unchanged.
  if (major > 3 || (major == 3 && minor > 8)) {
    major = 3;
    minor = 8;
  }
  client->majorVersion = major;
  client->minorVersion = minor;
  char answer[13];
  snprintf(answer, sizeof answer, "RFB %03d.%03d\n", major, minor);
  return WriteToRFBServer(client, answer, 12);
}

bool handshakeAccepts(rfbClient* client, uint32_t type) {
  // Types that need a credential count as known only when the record has a callback to ask for
  // one.
  bool known = type == kSecurityNone || type == kSecurityVncAuth || type == kSecurityTls ||
               ((type == kSecurityVeNCrypt || type == kSecuritySasl) && client->askCredential);
  if (!known) return false;
  if (!client->allowedSecurityTypes) return true;
  // The list of allowed types ends with a 0; a null list allows every known type.
  for (const uint32_t* allowed = client->allowedSecurityTypes; *allowed; ++allowed) {
    if (*allowed == type) return true;
  }
  return false;
}

bool handshakeChooseSecurity(rfbClient* client) {
  // Before 3.7 the server decides on the type alone and expects no answer. Its refusal is type 0,
  // which handshakeSecurity turns into reading the reason.
  if (!handshakeAtLeast3(client, 7)) {
    uint32_t type = 0;
    if (!rfbRead32(client, &type)) return false;
    client->securityType = type;
    return true;
  }
  uint8_t count = 0;
  if (!rfbReadBytes(client, &count, 1)) return false;
  if (count == 0) return handshakeReadReason(client);
  // The count is a single byte, so 255 entries hold the longest possible list.
  uint8_t types[255];
  if (!rfbReadBytes(client, types, count)) return false;
  // The server's order decides: the first type that handshakeAccepts takes is chosen and sent
  // back.
  for (int i = 0; i < count; ++i) {
    if (handshakeAccepts(client, types[i])) {
      client->securityType = types[i];
      uint8_t chosen = types[i];
      return WriteToRFBServer(client, reinterpret_cast<char*>(&chosen), 1);
    }
  }
  return false;
}

// A refusal after a password was sent (not a connection cut before the answer) marks the
// password as refused.
bool handshakeSecurityResult(rfbClient* client, bool afterPassword = false) {
  uint32_t result = 0;
  if (!rfbRead32(client, &result)) return false;
  if (result == 0) return true;
  if (afterPassword) client->passwordRefused = rfbTrue;
  // The result of reading the reason is ignored because the handshake has failed in any case;
  // reading takes it off the connection.
  if (result == 1 && handshakeAtLeast3(client, 8)) handshakeReadReason(client);
  return false;
}

// Answers the challenge with its encryption under the password. The callback hands over a string
// from malloc, which is wiped and freed here on every path once it has been returned.
bool handshakeVncAuth(rfbClient* client) {
  uint8_t challenge[16];
  if (!rfbReadBytes(client, challenge, 16)) return false;
  char* password = client->getPassword ? client->getPassword(client) : nullptr;
  if (!password) return false;
  size_t length = strlen(password);
  bool usable = length > 0;
  if (usable) {
    if (length > 8) password[8] = 0;
    rfbClientEncryptBytes(challenge, password);
  }
  // The length was measured before the cut at eight characters, so the whole password is wiped and
  // not just the part used.
  memset(password, 0, length);
  free(password);
  if (!usable || !WriteToRFBServer(client, reinterpret_cast<char*>(challenge), 16)) return false;
  return handshakeSecurityResult(client, true);
}

bool handshakeSecurity(rfbClient* client) {
  if (!handshakeChooseSecurity(client)) return false;
  switch (client->securityType) {
    case kSecurityInvalid:
      return handshakeReadReason(client);
    case kSecurityNone:
      // Before 3.8 no result follows this type, and waiting for one would hold the handshake until
      // its time-out.
      return handshakeAtLeast3(client, 8) ? handshakeSecurityResult(client) : true;
    case kSecurityVncAuth:
      return handshakeVncAuth(client);
    case kSecurityMsLogon:
      // No credential callback exists in this system, so the Diffie-Hellman logon is never taken.
      return false;
    default:
      // TLS-based types are not built: the handshake fails for them.
      return false;
  }
}

bool handshakeServerInit(rfbClient* client) {
  uint8_t share = client->shareFlag ? 1 : 0;
  if (!WriteToRFBServer(client, reinterpret_cast<char*>(&share), 1)) return false;
  uint8_t init[24];
  if (!rfbReadBytes(client, init, 24)) return false;
  rfbServerInitMsg& s = client->serverInit;
  s.framebufferWidth = rfbGet16(init);
  s.framebufferHeight = rfbGet16(init + 2);
  s.format.bitsPerPixel = init[4];
  s.format.depth = init[5];
  s.format.bigEndian = init[6];
  s.format.trueColour = init[7];
  s.format.redMax = rfbGet16(init + 8);
  s.format.greenMax = rfbGet16(init + 10);
  s.format.blueMax = rfbGet16(init + 12);
  s.format.redShift = init[14];
  s.format.greenShift = init[15];
  s.format.blueShift = init[16];
  // Bytes 17 to 19 are padding of the pixel format, so the name length starts at byte 20.
  s.nameLength = rfbGet32(init + 20);
  // Checked before the allocation, so a server cannot make the client reserve an arbitrary amount,
  // and the + 1 cannot overflow.
  if (s.nameLength > kRfbMaxNameLength) return false;
  free(client->desktopTitle);
  client->desktopTitle = static_cast<char*>(malloc(s.nameLength + 1));
  if (!client->desktopTitle || !rfbReadBytes(client, reinterpret_cast<uint8_t*>(client->desktopTitle), s.nameLength)) {
    return false;
  }
  client->desktopTitle[s.nameLength] = 0;
  if (!rfbAnnouncedFrameSizeAllowed(s.framebufferWidth, s.framebufferHeight)) return false;
  client->width = s.framebufferWidth;
  client->height = s.framebufferHeight;
  // The callback comes last because width and height must be set before the buffer is made.
  return client->mallocFrameBuffer(client);
}

bool handshakeFirstRequest(rfbClient* client) {
  // A negative x stands for the whole frame, which can be filled in only now that ServerInit has
  // given the size.
  if (client->requestArea.x < 0) client->requestArea = {0, 0, client->width, client->height};
  auto& area = client->requestArea;
  int divisor = client->scaleDivisor;
  // The request has to be in scaled coordinates once the scale is set: an area of 800 x 600 with
  // divisor 2 is asked for as 400 x 300. Divisors below 2 mean no scaling.
  if (divisor >= 2) {
    return SendScaleSetting(client, divisor) &&
           SendFramebufferUpdateRequest(client, area.x / divisor, area.y / divisor, area.w / divisor,
                                        area.h / divisor, rfbFalse);
  }
  return SendFramebufferUpdateRequest(client, area.x, area.y, area.w, area.h, rfbFalse);
}

}  // namespace

bool rfbRunHandshake(rfbClient* client) {
  // A server that stops answering during the handshake fails it instead of holding the caller.
  unsigned int runningTimeout = client->handshakeReadTimeout;
  client->handshakeReadTimeout = 30u * 1000 * 1000;
  bool ok = handshakeVersion(client) && handshakeSecurity(client) && handshakeServerInit(client);
  // The result is held in ok so that the caller's time-out is restored after a failure as well as
  // a success.
  client->handshakeReadTimeout = runningTimeout;
  return ok && SetFormatAndEncodings(client) && handshakeFirstRequest(client);
}

rfbBool rfbInitClient(rfbClient* client, int* argc, char** argv) {
  // Both flags are cleared first, so after a failure they tell about this attempt and not an
  // earlier one.
  client->passwordRefused = rfbFalse;
  client->writeFailed = rfbFalse;
  bool ok = handshakeTakeArguments(client, argc, argv) && handshakeConnect(client) && rfbRunHandshake(client);
  if (!ok) {
    // Every failure, from a bad argument to the first request, ends here, so the steps above
    // return without cleaning up.
    rfbClientCleanup(client);
    return rfbFalse;
  }
  return rfbTrue;
}

}  // namespace vncclient
