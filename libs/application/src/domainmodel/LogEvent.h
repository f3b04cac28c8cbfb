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

namespace application::dm {

// The session-log events of the user objects.
constexpr LogID LOG_SESSION_PARTICIPANT_ADDED = 6;
constexpr LogID LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE = 7;
constexpr LogID LOG_SESSION_PARTICIPANT_LEFT = 8;
constexpr LogID LOG_SESSION_PARTICIPANT_ACCEPTED_AGB = 10;
constexpr LogID LOG_SESSION_RH_ACCESS_REQUEST = 16;
constexpr LogID LOG_SESSION_PRESENT_REQUEST = 17;
constexpr LogID LOG_SESSION_INSTALL_RH_START = 34;
constexpr LogID LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED = 37;

} // namespace application::dm
