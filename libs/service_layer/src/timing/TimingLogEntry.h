#pragma once
// One named time stamp of a timing log, on the clock of the process that added it. A plain
// value; written as a complex type "TimingLogEntry" of three strings: name, comment and the
// time as ISO 8601 UTC text with milliseconds.

#include "time/DateTime.h"

#include <string>

namespace sl {
class Message;
}

namespace service {

struct TimingLogEntry {
    std::string name;
    std::string comment;
    hx::time::DateTime time;

    void serialize(sl::Message& message) const;
    // A time text that does not parse reads as the zero time.
    void deserialize(sl::Message& message);
};

} // namespace service
