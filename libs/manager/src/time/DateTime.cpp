#include "time/DateTime.h"

#include "tools/NumericLocale.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <sys/time.h>

namespace hx::time {
namespace {

const time_t gProcessStartTime = ::time(nullptr);

// Years within which the milliseconds between two times, with any parsed millisecond field and
// zone offset added, fit in 64 bits (100 million years are about 3.2e15 s, the limit for the
// span between two times about 4.6e15 s), and the calendar fields of the C library stay within
// an int.
constexpr int cFewestYear = -100000000, cMostYear = 100000000;

std::string twoDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string zoneText(int64_t offset)
{
    if (offset == 0)
        return "Z";
    const int64_t magnitude = offset < 0 ? -offset : offset;
    return std::string(offset < 0 ? "-" : "+") + twoDigits(static_cast<int>(magnitude / 3600)) + ":" +
           twoDigits(static_cast<int>(magnitude % 3600 / 60));
}

// Splits text at the first '+', else the first '-', else the first 'Z'.
size_t findZoneMarker(const std::string& clock)
{
    for (char marker : {'+', '-', 'Z'}) {
        size_t at = clock.find(marker);
        if (at != std::string::npos)
            return at;
    }
    return std::string::npos;
}

// The seconds' fraction is read with the point, not the decimal sign of the person's locale.
bool parseClock(const std::string& text, int& hour, int& minute, int& second, int& ms)
{
    const tools::CNumericScope pointForm;
    float seconds = 0;
    char rest = 0;
    ms = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%f:%d%c", &hour, &minute, &seconds, &ms, &rest) == 4 ||
        std::sscanf(text.c_str(), "%d:%d:%f%c", &hour, &minute, &seconds, &rest) == 3) {
        if (!(seconds >= 0 && seconds < 61))
            return false;
        second = static_cast<int>(seconds);
    } else if (std::sscanf(text.c_str(), "%d:%d%c", &hour, &minute, &rest) == 2) {
        second = 0;
        ms = 0;
    } else {
        return false;
    }
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && ms >= 0;
}

// Seconds east of UTC in local time at the moment t.
int64_t offsetAt(time_t t)
{
    tm local{};
    return localtime_r(&t, &local) ? static_cast<int64_t>(local.tm_gmtoff) : 0;
}

} // namespace

DateTime DateTime::Current()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return {static_cast<int64_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec / 1000)};
}

DateTime DateTime::FromPosixValueMs(long ms)
{
    // floor division: before the epoch the milliseconds stay within 0..999 too
    const long seconds = ms >= 0 ? ms / 1000 : -((-(ms + 1)) / 1000) - 1;
    return {seconds, static_cast<uint32_t>(ms - seconds * 1000)};
}

DateTime DateTime::FromISO8601(const std::string& text, bool& ok, bool)
{
    ok = false;
    const size_t t = text.find('T');
    if (t == std::string::npos || t > 31)
        return {};
    const std::string datePart = text.substr(0, t);
    std::string timePart = text.substr(t + 1, text.find('\n', t + 1) - (t + 1));
    if (timePart.size() > 31)
        return {};

    int year = 0, month = 0, day = 0;
    char rest = 0;
    if (std::sscanf(datePart.c_str(), "%d-%d-%d%c", &year, &month, &day, &rest) != 3 || month < 1 ||
        month > 12 || day < 1 || day > 31)
        return {};

    const size_t marker = findZoneMarker(timePart);
    const std::string clock = timePart.substr(0, marker);
    int zoneHours = 0, zoneMinutes = 0;
    if (marker != std::string::npos && timePart[marker] != 'Z') {
        // A zone lies within a day; a peer's text beyond it is no time (and its hours could
        // not even be turned round).
        if (std::sscanf(timePart.c_str() + marker + 1, "%d:%d", &zoneHours, &zoneMinutes) != 2 || zoneHours < 0 ||
            zoneHours > 23 || zoneMinutes < 0 || zoneMinutes > 59)
            return {};
        if (timePart[marker] == '-') {
            zoneHours = -zoneHours;
            zoneMinutes = -zoneMinutes;
        }
    }

    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!parseClock(clock, hour, minute, second, ms))
        return {};

    // Years so far off that the milliseconds between two times would not fit in 64 bits are
    // not read: every user of the value counts in milliseconds.
    if (year < cFewestYear || year > cMostYear)
        return {};
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const time_t utc = timegm(&fields);
    ok = true;
    return {static_cast<int64_t>(utc) - (int64_t(zoneHours) * 3600 + int64_t(zoneMinutes) * 60),
            static_cast<uint32_t>(ms)};
}

int64_t DateTime::localOffset() const
{
    return offsetAt(static_cast<time_t>(seconds));
}

tm DateTime::brokenDown(bool utc) const
{
    // Local texts use the offset of the value's own date, so dates across a daylight-saving
    // change print their own offset.
    const time_t t = static_cast<time_t>(seconds + (utc ? 0 : localOffset()));
    tm fields{};
    if (!gmtime_r(&t, &fields))
        std::memset(&fields, 0, sizeof fields);
    return fields;
}

std::string DateTime::ToSimpleDateString(bool utc) const
{
    const tm f = brokenDown(utc);
    return std::to_string(f.tm_year + 1900) + "-" + twoDigits(f.tm_mon + 1) + "-" + twoDigits(f.tm_mday);
}

std::string DateTime::getISO8601_time(bool utc) const
{
    const tm f = brokenDown(utc);
    return ToSimpleDateString(utc) + "T" + twoDigits(f.tm_hour) + ":" + twoDigits(f.tm_min) + ":" +
           twoDigits(f.tm_sec);
}

std::string DateTime::getISO8601_timezone(bool utc) const
{
    return zoneText(utc ? 0 : localOffset());
}

std::string DateTime::getISO8601_milliseconds() const
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%03u", milliseconds);
    return buffer;
}

std::string DateTime::ToISO8601(bool utc) const
{
    return getISO8601_time(utc) + getISO8601_timezone(utc);
}

std::string DateTime::ToISO8601_w_MS(bool utc) const
{
    return getISO8601_time(utc) + ":" + getISO8601_milliseconds() + getISO8601_timezone(utc);
}

void DateTime::ToTMStruct(tm& out, bool utc) const
{
    const time_t t = static_cast<time_t>(seconds);
    if (!(utc ? gmtime_r(&t, &out) : localtime_r(&t, &out)))
        std::memset(&out, 0, sizeof out);
}

int64_t gettimezoneoffset()
{
    return offsetAt(::time(nullptr));
}

bool IsValidTimeValue(const tm& v)
{
    auto u = [](int field) { return static_cast<unsigned>(field); };
    return u(v.tm_sec) <= 59 && u(v.tm_min) <= 59 && u(v.tm_hour) <= 23 && v.tm_mday >= 1 && u(v.tm_mday) <= 31 &&
           u(v.tm_mon) <= 11 && u(v.tm_wday) <= 6 && u(v.tm_yday) <= 365;
}

const time_t& getProcessStartTime()
{
    return gProcessStartTime;
}

} // namespace hx::time

std::ostream& operator<<(std::ostream& os, const hx::time::DateTime& value)
{
    return os << value.ToISO8601(true);
}

bool operator==(const hx::time::DateTime& a, const hx::time::DateTime& b)
{
    return a.seconds * 1000 + a.milliseconds == b.seconds * 1000 + b.milliseconds;
}

bool operator!=(const hx::time::DateTime& a, const hx::time::DateTime& b)
{
    return !(a == b);
}

std::ostream& operator<<(std::ostream& os, const tm& v)
{
    os << v.tm_year + 1900 << "-" << v.tm_mon + 1 << "-" << v.tm_mday << "T" << v.tm_hour << ":" << v.tm_min << ":"
       << v.tm_sec;
    if (v.tm_isdst > 0)
        os << "(Daylight)";
    else if (v.tm_isdst == 0)
        os << "(No Daylight)";
    else
        os << "(Dayligt n.A.)";
    return os;
}
