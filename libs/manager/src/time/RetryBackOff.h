#pragma once
// One retry at a time of a server question that timed out. A server that keeps timing out is
// likely overloaded: the pause doubles with each further time-out up to a cap, and starts at
// the first again once its owner has heard an answer (or begins anew, on a new connection).
// The call is its owner's thread-bound call; the owner's end stops an armed one. A timer that has
// fired has handed the call on to the owner's thread, where it still comes after a stop.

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
    // The armed call runs: the next time-out arms again. False for the late call of a retry
    // stopped after its timer had fired: the owner has asked anew since, and a retry armed
    // since stays armed.
    bool fired();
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
    // The calls still to come of retries stopped after their timers had fired.
    int mLateCalls = 0;
};

} // namespace hx::time
