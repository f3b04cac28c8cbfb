#pragma once
// The process clock: every timer, wait, stop watch and time-out measures with it.

#include <cstdint>

namespace hx::time {

// Microseconds since the first call (which answers 0). Never decreases; a step of the
// underlying clock backwards or forwards by more than one second is absorbed.
uint64_t time_qs();
// time_qs() in milliseconds.
uint64_t time_ms();

} // namespace hx::time
