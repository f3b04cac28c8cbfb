#include "time/PeriodicTimer.h"

#include "threading/Posting.h"

namespace hx::time {
namespace {

// The timer's call behind its gate: once the gate is closed, posted copies do nothing.
class GatedCall : public delegate::Foo_w_ArgsBase {
public:
    GatedCall(const PeriodicTimer::Call& call, const SmartPtr<delegate::comfort::ConnectionToken>& gate)
        : Foo_w_ArgsBase(call->threadContext()), mCall(call), mGate(gate)
    {
    }

    void deliver() const override
    {
        delegate::comfort::CallScope call(mGate.get());
        if (call)
            mCall->deliver();
    }

private:
    PeriodicTimer::Call mCall;
    SmartPtr<delegate::comfort::ConnectionToken> mGate;
};

} // namespace

PeriodicTimer::~PeriodicTimer()
{
    awaitLastCallAndStop();
}

void PeriodicTimer::start(const Call& call, unsigned int periodMs, const std::string& name,
                          LayerTimer::QUEUE_POSITION position)
{
    start_wo_initialCall(call, periodMs, name, position);
    post(mPosted);
}

void PeriodicTimer::start_wo_initialCall(const Call& call, unsigned int periodMs, const std::string& name,
                                         LayerTimer::QUEUE_POSITION position)
{
    if (!call)
        return;
    if (mHandle != LayerTimer::INVALID_HANDLE)
        stopTimer();
    if (!mGate)
        mGate = new delegate::comfort::ConnectionToken;
    mCall = call;
    mPosted = new GatedCall(call, mGate);
    mPeriodMs = periodMs;
    mName = name;
    mPosition = position;
    const int periodTicks = static_cast<int>(LayerTimer::getTicksFromPeriodMs(periodMs));
    // The entry keeps the posted call alive, so a tick that comes after a removal that was
    // not confirmed in time finds it still there (and closed).
    mHandle = LayerTimer::instance()->SetTimer(position, 0, &PeriodicTimer::onPeriodicTimer, mPosted.get(),
                                               periodTicks, nullptr, name, SmartPtr<smart_ptr::Obj>(mPosted));
}

void PeriodicTimer::stopTimer()
{
    if (LayerTimer* timer = LayerTimer::GetSingletonPtr())
        timer->KillTimer(mHandle);
    mHandle = LayerTimer::INVALID_HANDLE;
    mPeriodMs = kStopped;
    mCall.reset();
    mPosted.reset();
}

void PeriodicTimer::changePeriod(unsigned int periodMs)
{
    if (periodMs == mPeriodMs || !mCall)
        return;
    const Call call = mCall;
    stopTimer();
    start(call, periodMs, mName, mPosition);
}

void PeriodicTimer::awaitLastCallAndStop()
{
    stopTimer();
    if (!mGate)
        return;
    mGate->cut();
    mGate->awaitCallsOfOtherThreads();
    mGate.reset();
}

bool PeriodicTimer::isRunning() const
{
    return mPeriodMs != kStopped && mHandle != LayerTimer::INVALID_HANDLE && mCall;
}

bool PeriodicTimer::post(const Call& call)
{
    return call && threading::post(call);
}

void PeriodicTimer::onPeriodicTimer(void* postedCall, const unsigned long&)
{
    post(Call(static_cast<delegate::Foo_w_ArgsBase*>(postedCall)));
}

} // namespace hx::time
