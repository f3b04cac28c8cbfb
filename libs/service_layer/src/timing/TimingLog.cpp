#include "timing/TimingLog.h"

#include "Reflection.h"
#include "transport/Channels/WallClock.h"

namespace service {

namespace {

int64_t totalMs(const hx::time::DateTime& time)
{
    return time.seconds * 1000 + static_cast<int64_t>(time.milliseconds);
}

} // namespace

void TimingLog::add(const std::string& name, const std::string& comment)
{
    mEntries.push_back({name, comment, sl::WallClock::now()});
}

int64_t TimingLog::durationMs() const
{
    return mEntries.empty() ? 0 : totalMs(stopTime()) - totalMs(startTime());
}

hx::time::DateTime TimingLog::startTime() const
{
    return mEntries.empty() ? hx::time::DateTime() : mEntries.front().time;
}

hx::time::DateTime TimingLog::stopTime() const
{
    return mEntries.empty() ? hx::time::DateTime() : mEntries.back().time;
}

TimingLog TimingLog::translate(int offsetMs) const
{
    TimingLog moved(*this);
    for (TimingLogEntry& entry : moved.mEntries) {
        entry.time = hx::time::DateTime::FromPosixValueMs(static_cast<long>(totalMs(entry.time) + offsetMs));
    }
    return moved;
}

bool TimingLog::olderThan(int ms) const
{
    return olderThan(ms, sl::WallClock::now());
}

bool TimingLog::olderThan(int ms, const hx::time::DateTime& now) const
{
    return !mEntries.empty() && totalMs(now) - totalMs(startTime()) > ms;
}

void TimingLog::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "TimingLog");
    sl::RpcProperty<Entries>::serialize(message, const_cast<Entries*>(&mEntries));
}

void TimingLog::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    sl::RpcProperty<Entries>::deserialize(&mEntries, message);
}

} // namespace service
