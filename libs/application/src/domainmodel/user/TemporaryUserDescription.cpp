#include "domainmodel/user/TemporaryUserDescription.h"

#include "domainmodel/user/User.h"
#include "domainmodel/values/RecordVersion.h"
#include "presentation/Message.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "threading/Threads.h"

#include <sstream>

namespace application::dm {

namespace {

std::string roleName(melko::COMPONENT_ROLE role)
{
    std::ostringstream text;
    text << role;
    return text.str();
}

melko::COMPONENT_ROLE roleOfName(const std::string& name)
{
    std::istringstream text(name);
    melko::COMPONENT_ROLE role = melko::roleUndefined;
    if (name.empty() || !(text >> role))
        return melko::roleUndefined;
    return role;
}

} // namespace

SmartPtr<TemporaryUserDescription> TemporaryUserDescription::create(::service::ServiceRepository& services,
                                                                    const SmartPtr<User>& user,
                                                                    melko::COMPONENT_ROLE role)
{
    SmartPtr<TemporaryUserDescription> made(new TemporaryUserDescription);
    made->userIdentity = user->userIdentity();
    made->windowsSessionId = static_cast<int32_t>(user->windowsSessionId());
    made->levelableState = static_cast<int32_t>(user->levelableState());
    made->resourceIdentity = user->resourceIdentity();
    made->logonName = user->logonName();
    made->userType = user->getType();
    made->role = role;
    made->processId = static_cast<uint64_t>(hx::threading::GetCurrentProcessID());
    if (SmartPtr<::service::RpcService> rpc = services.instance<::service::RpcService>())
        made->creationTime = DateTime(rpc->currentServerTime());
    return made;
}

void TemporaryUserDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "AssignedComputer");
    message.WriteString(getVersion());
    message.WriteString(userIdentity);
    message.WriteString(resourceIdentity);
    message.WriteSignedInt(levelableState);
    message.WriteSignedInt(windowsSessionId);
    message.WriteString(userType);
    message.WriteString(logonName);
    message.WriteString(roleName(role));
    message.WriteUnsignedLong(processId);
    message.WriteString(creationTime.toISO8601_w_MS());
}

void TemporaryUserDescription::deserialize(sl::Message& message)
{
    TemporaryUserDescription read;
    read.creationTime = creationTime;
    {
        sl::Message::ReadComplexType complex(message);
        std::string version, text;
        message.ReadString(version);
        const melko::VersionInfo recordVersion = melko::VersionInfo::createMinVersion(version);
        message.ReadString(text);
        read.userIdentity = UserIdentity(text);
        message.ReadString(read.resourceIdentity);
        message.ReadSignedInt(read.levelableState);
        message.ReadSignedInt(read.windowsSessionId);
        if (versionReaches(recordVersion, "1.1"))
            message.ReadString(read.userType);
        if (versionReaches(recordVersion, "1.2"))
            message.ReadString(read.logonName);
        if (versionReaches(recordVersion, "1.3")) {
            message.ReadString(text);
            read.role = roleOfName(text);
        }
        if (versionReaches(recordVersion, "1.4")) {
            message.ReadUnsignedLong(read.processId);
            message.ReadString(text);
            read.creationTime = DateTime::fromISO8601(text);
        }
    }
    *this = read;
}

} // namespace application::dm
