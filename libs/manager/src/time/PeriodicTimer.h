#pragma once
// A queued call posted every period to the thread the call names (its thread context), or,
// when it names none, to the timer thread. The timer holds no reference to what its call
// works on: its owner stops it, at the latest by destroying it.

#include "delegate/CallBack.h"
#include "delegate/QueuedCalls.h"
#include "time/LayerTimer.h"

#include <string>

namespace hx::time {

class PeriodicTimer {
public:
    using Call = SmartPtr<delegate::Foo_w_ArgsBase>;
    static constexpr unsigned int kStopped = 0xFFFFFFFF;

    PeriodicTimer() = default;
    // Stops the timer; posted calls that have not run yet are dropped (see awaitLastCallAndStop).
    virtual ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // start_wo_initialCall, then posts the call once at once.
    void start(const Call& call, unsigned int periodMs, const std::string& name,
               LayerTimer::QUEUE_POSITION position = LayerTimer::QUEUE_MIDDLE);
    // Posts the call every period (whole ticks, at least one); the first time after 0 to
    // period - 1 ticks. An empty call leaves the timer as it is; a running timer is stopped
    // first.
    void start_wo_initialCall(const Call& call, unsigned int periodMs, const std::string& name,
                              LayerTimer::QUEUE_POSITION position = LayerTimer::QUEUE_MIDDLE);
    // No period call is posted after it returns (once the timer thread confirmed the
    // removal); calls posted before may still run.
    void stopTimer();
    // With another period: restarts and posts the call once at once. Only for a running timer.
    void changePeriod(unsigned int periodMs);
    // Stops the timer and drops the posted calls that have not run yet; waits only for a call
    // that is running on another thread at that moment. Never waits for a thread's queue, so
    // a target thread that waits for the caller cannot deadlock it.
    void awaitLastCallAndStop();
    bool isRunning() const;
    unsigned int periodMs() const { return mPeriodMs; }

    // An empty call is ignored; a call with a thread context goes to that thread, otherwise
    // to the calling thread. False when nobody took it.
    static bool post(const Call& call);
    // The entry's callback on the timer thread: posts the timer's call.
    static void onPeriodicTimer(void* postedCall, const unsigned long& nowQs);

private:
    Call mCall;
    // What is posted: the call behind the gate, which awaitLastCallAndStop closes.
    Call mPosted;
    SmartPtr<delegate::comfort::ConnectionToken> mGate;
    unsigned int mPeriodMs = kStopped;
    LayerTimer::QUEUE_POSITION mPosition = LayerTimer::QUEUE_MIDDLE;
    std::string mName;
    unsigned int mHandle = LayerTimer::INVALID_HANDLE;
};

} // namespace hx::time
