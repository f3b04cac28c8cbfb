// Fuzzes one rectangle of each encoding (Ultra, UltraZip and ZYWRLE last) at 8, 16 and 32 bits a
// pixel into a 64 x 64 frame buffer. Input: a byte choosing the pixel size (mod 3) and one
// choosing the encoding, then the rectangle's x, y, w, h (u16 each, big-endian) and its data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RfbFuzzPeer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int32_t encodings[] = {0, 1, 2, 4, 5, 6, 7, 16, 9, int32_t(0xFFFF0009), 17};
  if (size < 10) return 0;
  vncclient::rfbClientLog = rfbFuzzQuietLog;
  int bytesPerPixel = data[0] % 3 == 0 ? 1 : data[0] % 3 == 1 ? 2 : 4;
  int32_t encoding = encodings[data[1] % (sizeof encodings / sizeof encodings[0])];
  std::vector<uint8_t> message = {0, 0, 0, 1};
  message.insert(message.end(), data + 2, data + 10);
  for (int shift = 24; shift >= 0; shift -= 8) message.push_back(uint8_t(uint32_t(encoding) >> shift));
  message.insert(message.end(), data + 10, data + size);

  RfbFuzzPeer peer(message.data(), message.size());
  vncclient::rfbClient* client = vncclient::rfbGetClient(bytesPerPixel == 2 ? 5 : 8, 3, bytesPerPixel);
  client->serverSocket = peer.clientSocket();
  client->width = client->height = 64;
  client->requestArea = {0, 0, 64, 64};
  if (vncclient::MallocFrameBuffer(client)) vncclient::handleVncServerMessage(client);
  rfbFuzzFree(client);
  return 0;
}
