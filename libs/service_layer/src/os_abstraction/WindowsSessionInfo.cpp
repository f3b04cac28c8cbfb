#include "os_abstraction/WindowsSessionInfo.h"

#include "presentation/Message.h"

namespace service {

void WindowsSessionInfo::set(const hx::threading::WindowsSessionInfo& system)
{
    sessionId = static_cast<hx::threading::LOGON_SESSION_ID>(static_cast<int32_t>(system.sessionId));
    userName = system.userName;
    domain = system.domain;
    winStationName = system.winStationName;
}

void WindowsSessionInfo::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "WindowsSessionInfo");
    message.WriteUnsignedInt(static_cast<unsigned int>(sessionId));
    message.WriteString(userName);
    message.WriteString(domain);
    message.WriteString(winStationName);
}

void WindowsSessionInfo::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    unsigned int id = 0;
    message.ReadUnsignedInt(id);
    sessionId = static_cast<hx::threading::LOGON_SESSION_ID>(static_cast<int32_t>(id));
    message.ReadString(userName);
    message.ReadString(domain);
    message.ReadString(winStationName);
}

} // namespace service
