#pragma once
// One retry at a time of a server question that timed out. A server that keeps timing out is
// likely overloaded: the pause doubles with each further time-out up to a cap, and starts at
// the first again once its owner has heard an answer (or begins anew, on a new connection).
// The call is its owner's thread-bound call; the owner's end stops an armed one.

#include <boost/function.hpp>

namespace hx::time {

class RetryBackOff {
public:
    static constexpr int cFirstPauseMs = 2000;
    static constexpr int cLongestPauseMs = 60000;

    // The name is the timer's, for the timer thread's log.
    explicit RetryBackOff(const char* name) : mName(name) {}
    ~RetryBackOff() { stop(); }
    RetryBackOff(const RetryBackOff&) = delete;
    RetryBackOff& operator=(const RetryBackOff&) = delete;

    // Arms the call after the current pause, unless a retry is armed already.
    void arm(const boost::function<void()>& call);
    // The armed call runs: the next time-out arms again.
    void fired() { mTimer = 0; }
    // A retry still armed does not run.
    void stop();
    // The next time-out waits the first pause again.
    void resetPause() { mPauseMs = cFirstPauseMs; }
    // What the retry was for has changed (the connection, what the owner looks up), and the
    // owner asks anew itself.
    void stopAndResetPause()
    {
        stop();
        resetPause();
    }

private:
    const char* mName;
    long mTimer = 0;
    int mPauseMs = cFirstPauseMs;
};

} // namespace hx::time
