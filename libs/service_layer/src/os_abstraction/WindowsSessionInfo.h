#pragma once
// One login session of the computer as peers receive it: its id, the user logged on in it,
// that user's domain and the session's station name. Its record "WindowsSessionInfo" carries
// the id as an unsigned number, so the invalid session -1 travels as 4294967295. A plain value.

#include "threading/LoginSessions.h"

#include <string>

namespace sl {
class Message;
}

namespace service {

struct WindowsSessionInfo {
    hx::threading::LOGON_SESSION_ID sessionId = hx::threading::InvalidSessionId;
    std::string userName;
    std::string domain;
    std::string winStationName;

    WindowsSessionInfo() = default;
    // Takes all but the connection state.
    explicit WindowsSessionInfo(const hx::threading::WindowsSessionInfo& system) { set(system); }
    void set(const hx::threading::WindowsSessionInfo& system);

    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);
};

} // namespace service
