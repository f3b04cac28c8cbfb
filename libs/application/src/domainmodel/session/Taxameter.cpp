#include "domainmodel/session/Taxameter.h"

#include "FuncAndLine.h"
#include "domainmodel/ServerTime.h"
#include "domainmodel/values/RecordVersion.h"
#include "presentation/Message.h"
#include "threading/Posting.h"
#include "threading/Threads.h"

#include <cmath>
#include <exception>
#include <limits>

namespace application::dm {

namespace {

// NaN, infinities and negative numbers count as no seconds.
double countable(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

} // namespace

void Taxameter::onShutdownBegin()
{
    disconnect_all();
    setState(TAXAMETER_STOPPED);
    stopTimer();
    DistributedDO::onShutdownBegin();
    disconnect_all();
}

// Record ----------------------------------------------------------------------------------------

void Taxameter::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "Taxameter");
    message.WriteDouble(mElapsed);
    message.WriteSignedInt(state());
    message.WriteDouble(mSecondsOffset);
}

void Taxameter::deserialize(sl::Message& message, const melko::VersionInfo& version)
{
    double elapsed = 0;
    int state = TAXAMETER_STOPPED;
    double offset = mSecondsOffset;
    try {
        sl::Message::ReadComplexType complex(message);
        message.ReadDouble(elapsed);
        message.ReadSignedInt(state);
        if (versionReaches(version, "1.1"))
            message.ReadDouble(offset);
    } catch (const std::exception&) {
        // Only whole records count: one that breaks off leaves the meter as it was.
        return;
    }
    setElapsedSeconds(elapsed);
    setState(static_cast<TaxameterState>(state));
    mSecondsOffset = countable(offset);
}

// Operations ------------------------------------------------------------------------------------

void Taxameter::start()
{
    if (isRunning())
        return;
    mLastReading = currentServerTime();
    mRestMs = 0;
    createAndStartTimer();
    setState(TAXAMETER_RUNNING);
}

void Taxameter::stop()
{
    stopTimer();
}

void Taxameter::stopTimer()
{
    setState(TAXAMETER_STOPPED);
    mTimer.stopTimer();
}

void Taxameter::reset()
{
    stopTimer();
    setElapsedSeconds(0);
    mSecondsOffset = 0;
}

int64_t Taxameter::elapsedSeconds() const
{
    // Both parts are finite and not negative; their sum may still pass the largest count.
    const double total = mElapsed + mSecondsOffset + 0.5;
    if (!(total < 0x1p63))
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(total);
}

void Taxameter::setElapsedSeconds(double seconds)
{
    const double counted = countable(seconds);
    if (counted == mElapsed)
        return;
    mElapsed = counted;
    notifyChange();
}

void Taxameter::setState(TaxameterState state)
{
    if (state == mState)
        return;
    mState = state;
    notifyChange();
}

void Taxameter::set(double secondsOffset)
{
    mSecondsOffset = countable(secondsOffset);
}

DateTime Taxameter::currentServerTime() const
{
    return serverTimeOf(rpcService());
}

// Ticks -----------------------------------------------------------------------------------------

void Taxameter::createAndStartTimer()
{
    const SmartPtr<hx::threading::ThreadInfo> owner =
        DO_Binder::ownerThread() ? DO_Binder::ownerThread()->GetThreadInfo() : hx::threading::currentThreadInfo();
    mTimer.start(hx::delegate::makeFunctorBox(hx::delegate::guardedCall(this, &Taxameter::onTimer), owner), cTickMs,
                 MakeMSVCLikeFuncAndLine("void application::dm::Taxameter::createAndStartTimer()", 118),
                 hx::time::LayerTimer::QUEUE_MIDDLE);
}

// Adds the whole seconds since the previous reading, rounded half up. What the rounding left
// over counts with the next tick: the timer's period is a whole number of its ticks, a little
// over or under a second, and a rest dropped on every tick would let the count fall behind the
// server clock (about half a minute an hour). A server clock that went back gives a negative
// number of seconds and leaves no rest.
void Taxameter::onTimer()
{
    const DateTime reading = currentServerTime();
    const int64_t sinceMs = reading.totalMs() - mLastReading.totalMs();
    mLastReading = reading;
    const int64_t countedMs = sinceMs < 0 ? sinceMs : sinceMs + mRestMs;
    const int64_t seconds = (countedMs + 500) / 1000;
    mRestMs = sinceMs < 0 ? 0 : countedMs - seconds * 1000;
    addElapsedSeconds(static_cast<double>(seconds));
}

} // namespace application::dm
