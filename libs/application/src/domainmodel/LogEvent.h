#pragma once
// One event for the log of the running support session: its event number and the texts that
// fill the event's text. A plain value, copied to receivers on other threads.

#include <cstdint>
#include <string>
#include <vector>

namespace application::dm {

// The number of a session-log event; the named numbers come with the session log.
using LogID = int32_t;

struct LogEvent {
    LogID id = 0;
    std::vector<std::string> parameters;
};

} // namespace application::dm
