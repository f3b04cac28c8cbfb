#pragma once
// The latest pointer movement that the rate limit held back, sent once the limit's interval is
// over unless another request left meanwhile or the pointer was told back to where it last went:
// the pointer on the other side then ends where the user left it, not where the last request
// that happened to leave put it.
//
// Threads: one call-queue thread holds and drops; the held send runs on that thread. On a
// thread without call queue a held movement is not sent.

#include "remote_control/MovementFilter.h"

#include <boost/function.hpp>

#include <memory>

namespace service::remote_control {

class HeldMovement {
public:
    HeldMovement() = default;
    HeldMovement(const HeldMovement&) = delete;
    HeldMovement& operator=(const HeldMovement&) = delete;
    ~HeldMovement();

    // After the filter refused a request to the position: keeps its send for the end of the
    // filter's interval, in place of one held before; a request back to the last sent position
    // needs no send, and the one held before is stale.
    void keepIfNeeded(const MovementFilter& filter, const hx::Point& position, const boost::function<void()>& send);
    // A request left: what was held is no longer the latest.
    void drop();

private:
    void hold(int64_t afterMs, const boost::function<void()>& send);
    void onDue(unsigned armed);

    std::shared_ptr<int> mGuard = std::make_shared<int>(0);
    boost::function<void()> mSend;
    long mTimer = 0;
    // Counts the timers armed, so that the post of one dropped after it fired is known as stale.
    unsigned mArmed = 0;
};

} // namespace service::remote_control
