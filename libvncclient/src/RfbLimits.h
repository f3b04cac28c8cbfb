// Bounds on sizes a server controls, checked before anything is allocated.
#pragma once

#include <cstdint>

namespace vncclient {

const int kRfbMaxFrameSide = 16384;
const int64_t kRfbMaxFramePixels = int64_t(1) << 26;
// Desktop names and failure reasons: longer ones end the handshake.
const uint32_t kRfbMaxNameLength = 1 << 16;
// Server cut text; longer text ends the connection.
const uint32_t kRfbMaxCutTextLength = 64u << 20;
// Monitor list records; a longer list ends the connection. The viewer unites the monitors into
// one region, whose cost grows far faster than the count, so this stays at what a computer has.
const uint32_t kRfbMaxMonitors = 32;
const int kRfbMaxCursorSide = 256;

}  // namespace vncclient
