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
    // The account's user, domain and password: not carried.
    message.WriteString(std::string());
    message.WriteString(std::string());
    message.WriteString(std::string());
    message.WriteSignedInt(consoleSession);
    message.WriteSignedInt(applicationFlags);
}

void ExecutableOptions::readFields(sl::Message& message)
{
    ExecutableOptions read;
    std::string ignored;
    int32_t session = 0;
    message.ReadString(read.executable);
    message.ReadString(read.commandLine);
    message.ReadString(read.workingDir);
    message.ReadSignedInt(read.elevationType);
    message.ReadString(ignored);
    message.ReadString(ignored);
    message.ReadString(ignored);
    message.ReadSignedInt(session);
    message.ReadSignedInt(read.applicationFlags);
    read.consoleSession = hx::threading::LOGON_SESSION_ID(session);
    executable = read.executable;
    commandLine = read.commandLine;
    workingDir = read.workingDir;
    elevationType = read.elevationType;
    consoleSession = read.consoleSession;
    applicationFlags = read.applicationFlags;
}

} // namespace application::dm
