#include "remote_control/HeldMovement.h"

#include "threading/GuardedPost.h"
#include "time/TimeOutTimer.h"

#include <functional>

namespace service::remote_control {

HeldMovement::~HeldMovement()
{
    drop();
}

void HeldMovement::keepIfNeeded(const MovementFilter& filter, const hx::Point& position,
                                const boost::function<void()>& send)
{
    if (position == filter.lastPassed().position())
        drop();
    else
        hold(filter.msUntilNextMove(), send);
}

void HeldMovement::hold(int64_t afterMs, const boost::function<void()>& send)
{
    // Without a call queue the timer's post would land on the timer thread itself.
    if (!hx::threading::currentThreadInfo())
        return;
    mSend = send;
    // Nothing left since the timer was armed, so the interval it waits for has not moved.
    if (mTimer != 0)
        return;
    const unsigned armed = ++mArmed;
    const std::function<void()> due = hx::threading::laterOnThisThread(
        std::weak_ptr<int>(mGuard), std::function<void()>([this, armed] { onDue(armed); }));
    mTimer = hx::time::TimeOutTimer::start(static_cast<int>(afterMs), boost::function<void()>(due),
                                           "held pointer movement");
}

void HeldMovement::drop()
{
    ++mArmed;
    mSend.clear();
    if (mTimer != 0)
        hx::time::TimeOutTimer::stop(mTimer);
    mTimer = 0;
}

void HeldMovement::onDue(unsigned armed)
{
    if (armed != mArmed)
        return;
    mTimer = 0;
    const boost::function<void()> send = mSend;
    mSend.clear();
    if (send)
        send();
}

} // namespace service::remote_control
