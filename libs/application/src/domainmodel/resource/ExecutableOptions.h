#pragma once
// What to start in an OS session and where: the program, its arguments, its working directory
// and the login session. Sent as the first argument of a session resource's "runAs", written
// as bare values (no type name, no version). The start account is not carried: its three
// texts are written empty, so no password travels with the options. A plain value.

#include "threading/LoginSessions.h"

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
    virtual void deserialize(sl::Message& message);

    std::string executable;
    std::string commandLine;
    std::string workingDir;
    int32_t elevationType = 1;
    hx::threading::LOGON_SESSION_ID consoleSession = hx::threading::CurrentSessionId;
    int32_t applicationFlags = 1;

protected:
    void writeFields(sl::Message& message) const;
    void readFields(sl::Message& message);
};

} // namespace application::dm
