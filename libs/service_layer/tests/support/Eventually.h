#pragma once
// Polls a condition on a worker thread, where the objects under test live, for up to five
// seconds of real time.

#include "support/Worker.h"

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

inline bool eventually(Worker& worker, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        bool met = false;
        worker.run([&] { met = condition(); });
        if (met)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace test_support
