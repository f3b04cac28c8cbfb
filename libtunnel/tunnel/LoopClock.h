// The clock of the tunnel client's timers. It reads the steady clock; tests can stop it and move
// it by hand, so that timers of seconds fire at once and in a known order.
#pragma once

#include <boost/asio/basic_waitable_timer.hpp>
#include <chrono>

namespace tx {

struct LoopClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<LoopClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;

    // Test seam: from freeze() on the clock moves only by advance(), until thaw() gives it back
    // to the steady clock (so that later tests of the same program wait in real time).
    static void freeze();
    static void thaw();
    static void advance(duration step);
    static bool frozen();
};

// While the clock is frozen the loop wakes every millisecond to look at the moved clock.
struct LoopWaitTraits {
    static LoopClock::duration to_wait_duration(const LoopClock::duration& wait);
    static LoopClock::duration to_wait_duration(const LoopClock::time_point& expiry);
};

using Timer = boost::asio::basic_waitable_timer<LoopClock, LoopWaitTraits>;

} // namespace tx
