#pragma once
// Polls a condition on a worker thread, where the objects under test live, for up to twenty
// seconds of real time (or the seconds given): loopback round trips through the test connection
// server can take several seconds on a machine loaded by a parallel test run.

#include "support/Worker.h"

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

inline bool eventually(Worker& worker, const std::function<bool()>& condition, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        bool met = false;
        worker.run([&] { met = condition(); });
        if (met)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The same on the main thread, for the given seconds, turning the Qt event loop (and with it the
// thread's call queue) between the polls.
bool eventuallyOnMainThread(const std::function<bool()>& condition, int seconds = 20);

} // namespace test_support
