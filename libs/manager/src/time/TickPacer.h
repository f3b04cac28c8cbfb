#pragma once
// The sleeps of the timer thread: each sleep is corrected for the time the tick took, so
// that the ticks keep their mean length; a thread that fell behind catches up with ticks
// without sleep, at most ten ticks' worth at a time.

#include <cstdint>

namespace hx::time {

class TickPacer {
public:
    TickPacer(uint32_t tickQs, uint64_t nowQs);
    // The sleep in ms before the next tick, given the clock now.
    unsigned int nextSleepMs(uint64_t nowQs);

private:
    int64_t mTickQs;
    uint64_t mNotedQs;
    int64_t mCorrectionQs = 0;
};

} // namespace hx::time
