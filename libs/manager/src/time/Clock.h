#pragma once
// The process clock: every timer, wait, stop watch and time-out measures with it.

#include <cstdint>

namespace hx::time {

// Microseconds since the first call (which answers 0). Never decreases; a step of the
// underlying clock backwards or forwards by more than one second is absorbed.
uint64_t time_qs();
// time_qs() in milliseconds.
uint64_t time_ms();
// The milliseconds that really passed since the first reading of time_qs(): the underlying
// clock's time, whose steps time_qs() absorbs, so a stop of the process or a sleep of the
// computer counts here. For a time of day that goes on with the process (the server's clock),
// never for a timer: after a stop every deadline on it would fall due at once.
int64_t time_passed_ms();

} // namespace hx::time
