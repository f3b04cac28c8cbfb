#pragma once
// The states of a session. An owning copy is open from the end of its creation, then closes
// through the states 1 to 6 in their order of the chain below before it is closed; a foreign
// copy only knows open and closed. A session constructed but not yet created holds -1, which
// has no name.

#include "EnumNames.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace application::dm {

enum SessionState : int32_t {
    SESSION_CLOSED = 0,
    SESSION_STOPPING_RECORD = 1,
    SESSION_START_COLLECTING_COMMENTS = 2,
    SESSION_COLLECTING_INQUIRY_COMMENTS = 3,
    SESSION_COLLECTING_COMMENTS = 4,
    SESSION_GENERATE_REPORT = 5,
    SESSION_GENERATING_REPORT = 6,
    SESSION_OPEN = 7,
};

const hx::EnumNames& enumNames(SessionState);
// A value without name is written as "unknown SessionState id (" value ")"; reading an
// unknown word fails the stream and leaves the value as it was.
HX_ENUM_STREAM_OPERATORS(SessionState)

} // namespace application::dm
