#pragma once
// A point in calendar time (POSIX seconds and milliseconds) with its ISO 8601 text form.

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

namespace hx::time {

class DateTime {
public:
    int64_t seconds = 0;       // POSIX seconds since 1970-01-01T00:00:00Z
    uint32_t milliseconds = 0; // normally 0 to 999; not normalised

    static DateTime Current();
    // Milliseconds since the epoch; the milliseconds field is 0 to 999 on either side of it.
    static DateTime FromPosixValueMs(long ms);
    // Accepts "2020-03-05T09:07:03:042+01:00", "…T09:07:03Z", "…T09:07:03.5-05:30", "…T09:07".
    // On failure ok is false and the value is 1970-01-01T00:00:00Z.
    static DateTime FromISO8601(const std::string& text, bool& ok, bool warnWithoutZone = false);

    std::string ToISO8601(bool utc) const;
    std::string ToISO8601_w_MS(bool utc) const;
    std::string getISO8601_time(bool utc) const;
    std::string getISO8601_timezone(bool utc) const;
    std::string getISO8601_milliseconds() const;
    std::string ToSimpleDateString(bool utc) const;
    void ToTMStruct(tm& out, bool utc) const;
    // Seconds east of UTC that apply to this value's own date in local time.
    int64_t localOffset() const;

protected:
    // The UTC fields, or the local ones from the offset of the value's own date: every local
    // text form breaks a value down this way.
    tm brokenDown(bool utc) const;
};

// Seconds east of UTC in effect now (3600 in Central European winter time).
int64_t gettimezoneoffset();
// Field ranges of a broken-down time; the year may be anything.
bool IsValidTimeValue(const tm& value);
// The time the process started, taken before main.
const time_t& getProcessStartTime();

} // namespace hx::time

std::ostream& operator<<(std::ostream& os, const hx::time::DateTime& value);
bool operator==(const hx::time::DateTime& a, const hx::time::DateTime& b);
bool operator!=(const hx::time::DateTime& a, const hx::time::DateTime& b);
// "2020-3-5T9:7:3(No Daylight)"
std::ostream& operator<<(std::ostream& os, const tm& value);
