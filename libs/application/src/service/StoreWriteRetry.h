#pragma once
// One retry at a time of a write that the server's key-value store timed out on. Such a store
// may take the write a moment later, and one that keeps timing out is likely overloaded: the
// pause doubles with each further time-out up to a cap and starts anew after a write the store
// took. The call is its owner's thread-bound call; the owner's end stops an armed one.

#include <boost/function.hpp>

namespace application::service {

class StoreWriteRetry {
public:
    static constexpr int cFirstPauseMs = 2000;
    static constexpr int cLongestPauseMs = 60000;

    // The name is the timer's, for the timer thread's log.
    explicit StoreWriteRetry(const char* name) : mName(name) {}
    ~StoreWriteRetry();
    StoreWriteRetry(const StoreWriteRetry&) = delete;
    StoreWriteRetry& operator=(const StoreWriteRetry&) = delete;

    // Arms the call after the current pause, unless a retry is armed already.
    void arm(const boost::function<void()>& call);
    // The armed call runs: the next time-out arms again.
    void fired() { mTimer = 0; }
    // The store took a write: the next time-out waits the first pause again.
    void succeeded() { mPauseMs = cFirstPauseMs; }

private:
    const char* mName;
    long mTimer = 0;
    int mPauseMs = cFirstPauseMs;
};

} // namespace application::service
