#include "tunnel/LoopClock.h"

#include <algorithm>
#include <atomic>

namespace tx {
namespace {

std::atomic<bool> clockFrozen{false};
std::atomic<LoopClock::rep> frozenTicks{0};

} // namespace

LoopClock::time_point LoopClock::now() noexcept
{
    if (clockFrozen.load())
        return time_point(duration(frozenTicks.load()));
    return time_point(std::chrono::steady_clock::now().time_since_epoch());
}

void LoopClock::freeze()
{
    frozenTicks.store(now().time_since_epoch().count());
    clockFrozen.store(true);
}

void LoopClock::thaw()
{
    clockFrozen.store(false);
}

void LoopClock::advance(duration step)
{
    frozenTicks.fetch_add(step.count());
}

bool LoopClock::frozen()
{
    return clockFrozen.load();
}

LoopClock::duration LoopWaitTraits::to_wait_duration(const LoopClock::duration& wait)
{
    if (!LoopClock::frozen())
        return wait;
    return std::min<LoopClock::duration>(wait, std::chrono::milliseconds(1));
}

LoopClock::duration LoopWaitTraits::to_wait_duration(const LoopClock::time_point& expiry)
{
    return to_wait_duration(expiry - LoopClock::now());
}

} // namespace tx
