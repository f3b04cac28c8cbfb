#pragma once
// The instant whose local time reads as a text like "2015-03-02T10:11:12", whatever zone the
// process runs in: the offset is read from the domain model's own local form, so tests of
// session-log names and entries compare against fixed texts.

#include "domainmodel/values/DateTime.h"

#include <ctime>
#include <string>

namespace test_support {

inline application::dm::DateTime localTime(const char* text)
{
    const auto secondsOf = [](const std::string& form) {
        tm fields{};
        strptime(form.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
        return static_cast<int64_t>(timegm(&fields));
    };
    const int64_t utc = secondsOf(text);
    using application::dm::DateTime;
    return DateTime(utc - (secondsOf(DateTime(utc, 0).toSessionLogFormat(false)) - utc), 0);
}

} // namespace test_support
