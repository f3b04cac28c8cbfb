#include "time/Clock.h"
#include "time/TestClock.h"

#include <ctime>
#include <mutex>

namespace hx::time {
namespace {

constexpr int64_t kLargestStepQs = 1000000;

// The underlying clock is CLOCK_MONOTONIC: it does not follow changes of the system time.
int64_t monotonicQs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct ProcessClock {
    std::mutex lock;
    bool started = false;
    int64_t origin = 0;
    uint64_t last = 0;
    // test seam
    int64_t underlyingOffset = 0;
    uint64_t advanced = 0;
    bool frozen = false;
    int64_t frozenAt = 0;

    int64_t underlying() const { return (frozen ? frozenAt : monotonicQs()) + underlyingOffset; }

    uint64_t read()
    {
        std::lock_guard<std::mutex> guard(lock);
        const int64_t reading = underlying();
        if (!started) {
            started = true;
            origin = reading;
        }
        const int64_t value = reading - origin;
        if (value < static_cast<int64_t>(last) || value > static_cast<int64_t>(last) + kLargestStepQs)
            origin = reading - static_cast<int64_t>(last);
        else
            last = static_cast<uint64_t>(value);
        return last + advanced;
    }
};

ProcessClock& processClock()
{
    static ProcessClock clock;
    return clock;
}

} // namespace

uint64_t time_qs()
{
    return processClock().read();
}

uint64_t time_ms()
{
    return time_qs() / 1000;
}

namespace test_clock {

void advance(uint64_t qs)
{
    ProcessClock& clock = processClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    clock.advanced += qs;
}

void stepUnderlying(int64_t qs)
{
    ProcessClock& clock = processClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    clock.underlyingOffset += qs;
}

void freeze(bool frozen)
{
    ProcessClock& clock = processClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    if (frozen == clock.frozen)
        return;
    if (frozen) {
        clock.frozenAt = monotonicQs();
    } else {
        // keep the underlying reading continuous when the real clock takes over again
        clock.underlyingOffset += clock.frozenAt - monotonicQs();
    }
    clock.frozen = frozen;
}

} // namespace test_clock
} // namespace hx::time
