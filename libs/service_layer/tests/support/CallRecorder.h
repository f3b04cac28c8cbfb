#pragma once
// Records the outcomes of calls as they arrive on any thread: results in order and failures
// in order, read back by the test with a bounded wait.

#include "ErrorID.h"

#include <boost/function.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class CallRecorder {
public:
    boost::function<void(const std::string&)> onResult()
    {
        return [this](const std::string& result) {
            std::lock_guard<std::mutex> hold(mLock);
            mResults.push_back(result);
            mChanged.notify_all();
        };
    }
    boost::function<void(hx::ErrorID)> onFailure()
    {
        return [this](hx::ErrorID code) {
            std::lock_guard<std::mutex> hold(mLock);
            mFailures.push_back(code);
            mChanged.notify_all();
        };
    }
    std::vector<std::string> results()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mResults;
    }
    std::vector<hx::ErrorID> failures()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mFailures;
    }
    // Waits up to five seconds (or as long as given) until that many results and failures
    // have arrived in all.
    bool waitForOutcomes(size_t count, int seconds = 5)
    {
        std::unique_lock<std::mutex> hold(mLock);
        return mChanged.wait_for(hold, std::chrono::seconds(seconds),
                                 [&] { return mResults.size() + mFailures.size() >= count; });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mResults;
    std::vector<hx::ErrorID> mFailures;
};

} // namespace test_support
