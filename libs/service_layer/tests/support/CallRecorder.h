#pragma once
// Records the outcomes of calls as they arrive on any thread: results in order and failures
// in order, read back by the test with a bounded wait. What is recorded lives as long as the
// last callback: a case that stops at a failed check ends its recorder while the caller still
// holds the callbacks, and the caller's end then answers them.

#include "ErrorID.h"

#include <boost/function.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class CallRecorder {
public:
    boost::function<void(const std::string&)> onResult()
    {
        return [outcomes = mOutcomes](const std::string& result) {
            std::lock_guard<std::mutex> hold(outcomes->lock);
            outcomes->results.push_back(result);
            outcomes->changed.notify_all();
        };
    }
    boost::function<void(hx::ErrorID)> onFailure()
    {
        return [outcomes = mOutcomes](hx::ErrorID code) {
            std::lock_guard<std::mutex> hold(outcomes->lock);
            outcomes->failures.push_back(code);
            outcomes->changed.notify_all();
        };
    }
    std::vector<std::string> results()
    {
        std::lock_guard<std::mutex> hold(mOutcomes->lock);
        return mOutcomes->results;
    }
    std::vector<hx::ErrorID> failures()
    {
        std::lock_guard<std::mutex> hold(mOutcomes->lock);
        return mOutcomes->failures;
    }
    // Waits up to five seconds (or as long as given) until that many results and failures
    // have arrived in all.
    bool waitForOutcomes(size_t count, int seconds = 5)
    {
        std::unique_lock<std::mutex> hold(mOutcomes->lock);
        return mOutcomes->changed.wait_for(hold, std::chrono::seconds(seconds), [&] {
            return mOutcomes->results.size() + mOutcomes->failures.size() >= count;
        });
    }

private:
    struct Outcomes {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::string> results;
        std::vector<hx::ErrorID> failures;
    };
    std::shared_ptr<Outcomes> mOutcomes = std::make_shared<Outcomes>();
};

} // namespace test_support
