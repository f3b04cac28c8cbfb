// Fuzzes everything a server sends: the handshake, then the message loop until the client
// gives up. Invariants (checked by the sanitizers): no read or write outside a buffer, no hang,
// no unbounded allocation; the loop ends because a message failed or the data ran out.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "RfbFuzzPeer.h"
#include "RfbHandshake.h"

namespace {
char* rfbFuzzPassword(vncclient::rfbClient*) { return strdup("secret"); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vncclient::rfbClientLog = rfbFuzzQuietLog;
  RfbFuzzPeer peer(data, size);
  vncclient::rfbClient* client = vncclient::rfbGetClient(8, 3, 4);
  client->getPassword = rfbFuzzPassword;
  client->newSizeSupported = 1;
  client->serverSocket = peer.clientSocket();
  if (vncclient::rfbRunHandshake(client)) {
    while (vncclient::handleVncServerMessage(client)) {
    }
  }
  rfbFuzzFree(client);
  return 0;
}
