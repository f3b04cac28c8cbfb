#pragma once
// What to start in an OS session and how: the program, its arguments, its working directory,
// the elevation, the account, the login session and the creation flags. Sent as the first
// argument of a session resource's "runAs", written as nine bare values (no type name, no
// version). A plain value.
//
// The account never travels: its three texts (user, domain, password) are written empty, so
// no password reaches the wire or a log, and a reader takes whatever texts a peer put there
// and drops them. A received start therefore runs as the user logged on in the target
// session; the account serves only a caller in the same process.

#include "os_abstraction/SystemAccount.h"
#include "threading/LoginSessions.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class ExecutableOptions {
public:
    ExecutableOptions() = default;
    ExecutableOptions(const std::string& executable, const std::string& commandLine,
                      hx::threading::LOGON_SESSION_ID session)
        : executable(executable), commandLine(commandLine), consoleSession(session)
    {
    }
    virtual ~ExecutableOptions() = default;

    virtual void serialize(sl::Message& message) const;
    // Reads the nine values or, when the message throws, leaves these options unchanged.
    virtual void deserialize(sl::Message& message);

    std::string executable;
    std::string commandLine;
    // Empty leaves the working directory to the process layer.
    std::string workingDir;
    // Elevation and creation flags pass through to the process start unchanged.
    int32_t elevationType = 1;
    // Empty user: the user logged on in the target session.
    ::service::SystemAccount account;
    hx::threading::LOGON_SESSION_ID consoleSession = hx::threading::CurrentSessionId;
    int32_t applicationFlags = 1;

protected:
    void writeFields(sl::Message& message) const;
    void readFields(sl::Message& message);
};

} // namespace application::dm
