#include "domainmodel/session/SessionArchive.h"

#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/values/RecordVersion.h"
#include "presentation/Message.h"

#include <stdexcept>

namespace application::dm {

namespace {

SmartPtr<RemoteAccessConfigurationValue> copyOf(const SmartPtr<RemoteAccessConfigurationValue>& configuration)
{
    SmartPtr<RemoteAccessConfigurationValue> copy = RemoteAccessConfigurationValue::createWithDefaults();
    if (configuration)
        static_cast<RemoteAccessConfigurationFields&>(*copy) = *configuration;
    return copy;
}

} // namespace

SessionArchive::SessionArchive() : mConfiguration(RemoteAccessConfigurationValue::createWithDefaults()) {}

SmartPtr<SessionArchive> SessionArchive::create(const SmartPtr<Session>& session)
{
    SmartPtr<SessionArchive> archive(new SessionArchive);
    archive->mConfiguration = copyOf(session->remoteAccessConfig());
    archive->mName = session->sessionNameIdentity();
    archive->mChat = session->sessionChatIdentity();
    archive->mLockCode = session->sessionNameLockCode();
    archive->mCreated = session->creationTime();
    return archive;
}

void SessionArchive::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, getType().c_str());
    message.WriteString(getVersion());
    message.WriteString(mName);
    message.WriteString(mChat);
    message.WriteString(mLockCode);
    mConfiguration->serialize(message);
    mCreated.serialize(message);
}

void SessionArchive::deserialize(sl::Message& message)
{
    std::string name, chat, lockCode;
    SmartPtr<RemoteAccessConfigurationValue> configuration = RemoteAccessConfigurationValue::createWithDefaults();
    DateTime created;
    {
        sl::Message::ReadComplexType complex(message);
        std::string versionText;
        message.ReadString(versionText);
        const melko::VersionInfo version = melko::VersionInfo::createMinVersion(versionText);
        message.ReadString(name);
        message.ReadString(chat);
        message.ReadString(lockCode);
        if (versionReaches(version, "1.1") && !configuration->deserialize(message))
            throw std::runtime_error("session archive: configuration not read");
        if (versionReaches(version, "1.2"))
            created.deserialize(message);
    }
    mName = SessionNameIdentity(name);
    mChat = ChatIdentity(chat);
    mLockCode = lockCode;
    mConfiguration = configuration;
    mCreated = created;
}

} // namespace application::dm
