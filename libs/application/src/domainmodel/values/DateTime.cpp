#include "domainmodel/values/DateTime.h"

#include "presentation/Message.h"

#include <cstdio>

namespace application::dm {

namespace {

template <class... A> std::string format(const char* pattern, A... values)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

} // namespace

DateTime::DateTime(int64_t seconds, uint32_t milliseconds) : hx::time::DateTime{seconds, milliseconds} {}

DateTime DateTime::Current()
{
    return DateTime(hx::time::DateTime::Current());
}

DateTime DateTime::fromISO8601(const std::string& text)
{
    bool parsed = false;
    const hx::time::DateTime read = hx::time::DateTime::FromISO8601(text, parsed, false);
    return DateTime(hx::time::DateTime::FromPosixValueMs(static_cast<long>(DateTime(read).totalMs())));
}

std::string DateTime::formatElapsedSeconds(unsigned int seconds)
{
    return format("%02u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

std::string DateTime::toISO8601_w_MS() const
{
    return ToISO8601_w_MS(true);
}

void DateTime::serialize(sl::Message& message) const
{
    message.WriteString(toISO8601_w_MS());
}

void DateTime::deserialize(sl::Message& message)
{
    std::string text;
    message.ReadString(text);
    bool parsed = false;
    static_cast<hx::time::DateTime&>(*this) = hx::time::DateTime::FromISO8601(text, parsed, false);
}

void DateTime::addMs(long ms)
{
    static_cast<hx::time::DateTime&>(*this) = hx::time::DateTime::FromPosixValueMs(static_cast<long>(totalMs() + ms));
}

void DateTime::substractMs(long ms)
{
    addMs(-ms);
}

int DateTime::h() const
{
    tm local{};
    ToTMStruct(local, false);
    return local.tm_hour;
}

int DateTime::m() const
{
    tm local{};
    ToTMStruct(local, false);
    return local.tm_min;
}

void DateTime::ToTMStruct(tm& out, bool utc) const
{
    const time_t value = static_cast<time_t>(seconds);
    out = tm{};
    if (utc)
        gmtime_r(&value, &out);
    else
        localtime_r(&value, &out);
}

std::string DateTime::ToSimpleTimeString(bool utc) const
{
    const tm t = brokenDown(utc);
    return format("%d:%02d", t.tm_hour, t.tm_min);
}

std::string DateTime::ToSimpleTimeString_wSec(bool utc) const
{
    const tm t = brokenDown(utc);
    return format("%d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

std::string DateTime::toSessionLogFormat(bool utc) const
{
    const tm t = brokenDown(utc);
    return format("%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

std::string DateTime::toCompactTimeFormat(bool utc) const
{
    const tm t = brokenDown(utc);
    return format("%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

} // namespace application::dm
