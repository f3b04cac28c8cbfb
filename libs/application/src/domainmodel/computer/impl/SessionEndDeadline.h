#pragma once
// The time a support session may stay out of the open state before the session-end policy
// applies. It runs on the monotonic process clock, so a changed system clock neither shortens
// nor lengthens it. It fires once per start: after firing it keeps running until cleared, and a
// running deadline is never restarted. A new deadline counts as fired, so nothing fires before
// the first start. Main thread only.

#include <cstdint>

namespace application::dm {

class SessionEndDeadline {
public:
    static constexpr int64_t cDurationMs = 180000;

    // Starts the full duration unless it is running already.
    void start();
    void clear();
    // True exactly once per start, at the first check at or after the deadline.
    bool checkExpiry();

    bool isRunning() const { return mRunning; }

private:
    uint64_t mStartMs = 0;
    bool mExpired = true;
    bool mRunning = false;
};

} // namespace application::dm
