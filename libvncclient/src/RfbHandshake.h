// The handshake on a record whose `serverSocket` is already connected, from the version
// exchange to the first update request; the fuzz targets drive it over a socket pair.
#pragma once

#include "rfb/rfbclient.h"

namespace vncclient {

bool rfbRunHandshake(rfbClient* client);

}  // namespace vncclient
