#pragma once
// A point in calendar time with milliseconds as the domain model stores it in server records,
// distributed entries and remote calls: written as one ISO 8601 UTC text with milliseconds.
// Adds comparison, millisecond arithmetic and the short text forms of the views. A plain
// value; local forms use the zone offset of the value's own date, as the base class's do.

#include "time/DateTime.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class DateTime : public hx::time::DateTime {
public:
    DateTime() = default;
    DateTime(int64_t seconds, uint32_t milliseconds);
    explicit DateTime(const hx::time::DateTime& time) : hx::time::DateTime(time) {}
    virtual ~DateTime() = default;

    static DateTime Current();
    // Normalised; a text that does not parse gives the zero time.
    static DateTime fromISO8601(const std::string& text);
    // "hh:mm:ss" with at least two digits for the hours.
    static std::string formatElapsedSeconds(unsigned int seconds);

    std::string toISO8601_w_MS() const;
    virtual void serialize(sl::Message& message) const;
    // The parsed seconds and milliseconds as they are; the zero time when the text does not parse.
    virtual void deserialize(sl::Message& message);

    int64_t totalMs() const { return seconds * 1000 + static_cast<int64_t>(milliseconds); }
    bool operator==(const DateTime& other) const { return totalMs() == other.totalMs(); }
    bool operator!=(const DateTime& other) const { return totalMs() != other.totalMs(); }
    bool operator<(const DateTime& other) const { return totalMs() < other.totalMs(); }
    bool operator>(const DateTime& other) const { return totalMs() > other.totalMs(); }
    bool operator<=(const DateTime& other) const { return totalMs() <= other.totalMs(); }

    // Seconds minus the other's seconds; milliseconds do not count.
    int64_t differenceInSeconds(const DateTime& other) const { return seconds - other.seconds; }
    void addMs(long ms);
    void substractMs(long ms);
    bool empty() const { return seconds == 0 && milliseconds == 0; }

    // Hour and minute of the local time.
    int h() const;
    int m() const;
    void ToTMStruct(tm& out, bool utc) const;

    std::string ToSimpleTimeString(bool utc) const;      // 9:05
    std::string ToSimpleTimeString_wSec(bool utc) const; // 9:05:07
    std::string toSessionLogFormat(bool utc) const;      // 2024-03-05T09:05:07
    std::string toCompactTimeFormat(bool utc) const;     // 090507
};

} // namespace application::dm
