#include "time/Clock.h"
#include "time/TestClock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace hx::time {
namespace {

constexpr int64_t kLargestStepQs = 1000000;
// Readings of other threads may overtake a reading taken a moment earlier: a value this much
// behind the last answer is such a race, not a step of the clock.
constexpr int64_t kRaceSlackQs = 100000;

// The underlying clock is CLOCK_BOOTTIME: it does not follow changes of the system time, and
// it goes on while the computer sleeps, so that a sleep is a step, as a stop of the process is.
int64_t underlyingQs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Read on every wait and every queued call, so reading takes no lock: the last answer only
// grows (compare-and-swap to the larger value). Steps of the underlying clock, the first
// reading and the test seam take the lock.
struct ProcessClock {
    std::mutex lock;
    std::atomic<bool> started{false};
    // The underlying reading of the first answer; origin moves on at every absorbed step.
    std::atomic<int64_t> start{0};
    std::atomic<int64_t> origin{0};
    std::atomic<uint64_t> last{0};
    // test seam
    std::atomic<int64_t> underlyingOffset{0};
    std::atomic<uint64_t> advanced{0};
    std::atomic<bool> frozen{false};
    std::atomic<int64_t> frozenAt{0};

    int64_t underlying() const { return (frozen.load() ? frozenAt.load() : underlyingQs()) + underlyingOffset.load(); }

    // Raises the last answer to `value` when it lies within a step of it; false otherwise.
    bool advanceTo(int64_t value, uint64_t& answer)
    {
        uint64_t seen = last.load();
        for (;;) {
            if (value < static_cast<int64_t>(seen) || value > static_cast<int64_t>(seen) + kLargestStepQs)
                return false;
            if (static_cast<uint64_t>(value) == seen || last.compare_exchange_weak(seen, static_cast<uint64_t>(value))) {
                answer = static_cast<uint64_t>(value);
                return true;
            }
        }
    }

    uint64_t read()
    {
        uint64_t answer = 0;
        if (started.load() && advanceTo(underlying() - origin.load(), answer))
            return answer + advanced.load();
        std::lock_guard<std::mutex> guard(lock);
        const int64_t reading = underlying();
        if (!started.load()) {
            start.store(reading);
            origin.store(reading);
            started.store(true);
        }
        const int64_t value = reading - origin.load();
        if (advanceTo(value, answer))
            return answer + advanced.load();
        const uint64_t held = last.load();
        if (value < static_cast<int64_t>(held) && static_cast<int64_t>(held) - value < kRaceSlackQs)
            return held + advanced.load();
        origin.store(reading - static_cast<int64_t>(held)); // a step: time goes on from the last answer
        return held + advanced.load();
    }

    // The underlying clock since the first answer, its steps counted.
    int64_t passed()
    {
        read(); // the first reading fixes the start
        return underlying() - start.load() + static_cast<int64_t>(advanced.load());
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

int64_t time_passed_ms()
{
    return processClock().passed() / 1000;
}

namespace test_clock {

void advance(uint64_t qs)
{
    ProcessClock& clock = processClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    clock.advanced.fetch_add(qs);
}

void stepUnderlying(int64_t qs)
{
    ProcessClock& clock = processClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    clock.underlyingOffset.fetch_add(qs);
}

void freeze(bool frozen)
{
    ProcessClock& clock = processClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    if (frozen == clock.frozen.load())
        return;
    if (frozen) {
        clock.frozenAt.store(underlyingQs());
    } else {
        // keep the underlying reading continuous when the real clock takes over again
        clock.underlyingOffset.fetch_add(clock.frozenAt.load() - underlyingQs());
    }
    clock.frozen.store(frozen);
}

} // namespace test_clock
} // namespace hx::time
