#pragma once
// Test seam of the process clock, so that timers of seconds or minutes are tested without
// sleeping. Production code never calls these.

#include <cstdint>

namespace hx::time::test_clock {

// Lets qs microseconds pass at once for everything that reads the process clock.
void advance(uint64_t qs);
// Steps the underlying clock by qs (either direction), as a stop of the process or a sleep
// of the computer does forwards; the process clock absorbs such a step when it exceeds one
// second, time_passed_ms() follows it.
void stepUnderlying(int64_t qs);
// While frozen the underlying clock stands still, so the process clock moves only by advance().
void freeze(bool frozen);

} // namespace hx::time::test_clock
