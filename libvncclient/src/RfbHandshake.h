// The handshake on a record whose `serverSocket` is already connected, from the version
// exchange to the first update request; the fuzz targets drive it over a socket pair.
#pragma once

#include "rfb/rfbclient.h"

namespace vncclient {

bool rfbRunHandshake(rfbClient* client);
// Connects to the IPv4 address within the record's connect time-out, giving up early when its
// interrupt descriptor becomes readable; the socket or -1.
int rfbConnectClientWithin(rfbClient* client, uint32_t host, int port);

}  // namespace vncclient
