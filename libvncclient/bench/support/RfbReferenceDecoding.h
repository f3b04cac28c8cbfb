// Decoding a recording (RfbRecordings.h) with this project's client and with Debian's
// libvncclient, so that the two can be timed and their frame buffers compared.
//
// Debian's libvncclient is loaded with dlopen(RTLD_LOCAL | RTLD_DEEPBIND; without the last in a
// sanitizer build) and reached through the four functions it exports for this by name; this
// project's client lives in a namespace of its own, so the two never meet.
#pragma once

#include <cstdint>
#include <vector>

#include "support/RfbRecordings.h"

namespace rfb_bench {

// Runs one client of this project over the replay: the handshake, then messages until the stream
// ends. The frame buffer's bytes go to `pixels` when asked for; false unless every update came.
bool projectDecode(const ReplayServer& server, std::vector<uint8_t>* pixels);

// Whether Debian's libvncclient could be loaded.
bool referenceReady();
// As projectDecode, with Debian's libvncclient.
bool referenceDecode(const ReplayServer& server, std::vector<uint8_t>* pixels);

// Whether both clients end with the same colour (the three colour bytes) in every pixel.
bool samePixels(const ReplayServer& server);

}  // namespace rfb_bench
