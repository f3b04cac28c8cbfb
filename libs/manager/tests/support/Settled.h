#pragma once
// A count of what a process holds, read once it has stopped changing: threads and descriptors
// of work just ended go a moment later, so a count read at once may still hold them.

#include <chrono>
#include <functional>

namespace test_support {

// The value `read` gives once it has stayed the same for a second, `pause` (a sleep or a turn
// of an event loop) between the reads; the last one read when it has not settled in 30 s.
template <class Value>
Value settled(const std::function<Value()>& read, const std::function<void()>& pause)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    Value last = read();
    auto since = Clock::now();
    while (Clock::now() - since < std::chrono::seconds(1) && Clock::now() < deadline) {
        pause();
        const Value now = read();
        if (!(now == last))
            last = now, since = Clock::now();
    }
    return last;
}

} // namespace test_support
