#include "support/PassedTimeOuts.h"

#include "time/TestClock.h"
#include "time/TimeOutTimer.h"

#include <chrono>
#include <future>
#include <memory>

namespace test_support {

bool passTimeOutsStartedBefore(unsigned delayMs)
{
    // Shared with the callback, which may fire after a failed wait has returned.
    const auto fired = std::make_shared<std::promise<void>>();
    std::future<void> firing = fired->get_future();
    hx::time::TimeOutTimer::start(
        static_cast<int>(delayMs), [fired] { fired->set_value(); }, "the test's marker of passed time-outs");
    hx::time::test_clock::advance((delayMs + 1000ull) * 1000);
    return firing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

} // namespace test_support
