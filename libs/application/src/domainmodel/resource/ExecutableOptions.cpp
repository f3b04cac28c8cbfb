#include "domainmodel/resource/ExecutableOptions.h"

#include "presentation/Message.h"

namespace application::dm {

void ExecutableOptions::serialize(sl::Message& message) const
{
    writeFields(message);
}

void ExecutableOptions::deserialize(sl::Message& message)
{
    readFields(message);
}

void ExecutableOptions::writeFields(sl::Message& message) const
{
    message.WriteString(executable);
    message.WriteString(commandLine);
    message.WriteString(workingDir);
    message.WriteSignedInt(elevationType);
    // The account's user, domain and password, in that order: never carried.
    for (int text = 0; text < 3; ++text)
        message.WriteString(std::string());
    message.WriteSignedInt(consoleSession);
    message.WriteSignedInt(applicationFlags);
}

void ExecutableOptions::readFields(sl::Message& message)
{
    ExecutableOptions read;
    std::string dropped;
    int32_t session = read.consoleSession;
    message.ReadString(read.executable);
    message.ReadString(read.commandLine);
    message.ReadString(read.workingDir);
    message.ReadSignedInt(read.elevationType);
    for (int text = 0; text < 3; ++text)
        message.ReadString(dropped);
    message.ReadSignedInt(session);
    message.ReadSignedInt(read.applicationFlags);
    read.consoleSession = hx::threading::LOGON_SESSION_ID(session);
    // The account of the read options is empty, whatever the peer sent.
    *this = read;
}

} // namespace application::dm
