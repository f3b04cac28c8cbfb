#pragma once
// The connection state of a transport layer, as its `state()` answers it, with its printable
// names ("CLOSED" … "DESTROYED") and stream operators.

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace sl {

enum State : int32_t {
    CLOSED = 0,
    LISTENING = 1,
    ACCEPTING = 2,
    CONNECTING = 3,
    CONNECTED = 4,
    CLOSING = 5,
    DESTROYED = 6
};

const hx::EnumNames& enumNames(State);

HX_ENUM_STREAM_OPERATORS(State)

} // namespace sl
