#include "remote_control/MovementFilter.h"

#include "time/Clock.h"

namespace service::remote_control {

bool MovementFilter::pass(MODIFIERS flags, const hx::Point& position, int wheel)
{
    const auto now = static_cast<int64_t>(hx::time::time_ms());
    const bool sameFlagsNoWheel = flags == mLastPassed.flags() && wheel == 0;
    if (sameFlagsNoWheel && (now < mNextMoveMs || position == mLastPassed.position()))
        return false;
    mNextMoveMs = now + cMoveIntervalMs;
    mLastPassed = MouseAction(flags, position, wheel);
    return true;
}

int64_t MovementFilter::msUntilNextMove() const
{
    const auto now = static_cast<int64_t>(hx::time::time_ms());
    return now < mNextMoveMs ? mNextMoveMs - now : 0;
}

} // namespace service::remote_control
