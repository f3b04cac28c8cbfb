#pragma once
// The process-wide priority table of the framed transport: for the levels of two sources of
// a message's priority (its own and one of its transport properties), the level the message
// travels at, the higher of the two. Built once, by the serialization library's start or on
// first use, whichever comes first; read by every framed channel without a lock afterwards.

#include "presentation/TransportProperties.h"

#include <cstdint>

namespace sl {

struct Serial {
    // Builds the 9 x 9 table; later calls find it built.
    static void InitPriorityMatrix();
    // The level two priorities shift to; each is clamped to 0-8 first.
    static PriorityLevel shiftedPriority(int64_t first, int64_t second);
};

} // namespace sl
