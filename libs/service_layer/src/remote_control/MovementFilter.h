#pragma once
// The rate limit of pointer requests: a request that only moves the pointer leaves at most once
// per 30 ms, one that changes the button flags or turns the wheel always leaves, and one at the
// last sent position with the last sent flags and no wheel never leaves. A movement refused for
// the interval is not sent by the filter; its proxy holds the latest one back until the
// interval is over (HeldMovement). Times are readings of the process's millisecond clock.
//
// Threads: one thread makes the requests; the filter takes no lock.

#include "remote_access/RemoteControlActions.h"

#include <cstdint>

namespace service::remote_control {

class MovementFilter {
public:
    static constexpr int64_t cMoveIntervalMs = 30;

    // True when the request passes; it then becomes the last sent one.
    bool pass(MODIFIERS flags, const hx::Point& position, int wheel);

    // Flags, position and wheel of the last request that passed; the default action at first.
    const MouseAction& lastPassed() const { return mLastPassed; }
    // How long a request that only moves the pointer has still to wait; 0 when it may leave.
    int64_t msUntilNextMove() const;

private:
    MouseAction mLastPassed;
    int64_t mNextMoveMs = 0;
};

} // namespace service::remote_control
