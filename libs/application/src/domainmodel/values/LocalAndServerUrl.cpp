#include "domainmodel/values/LocalAndServerUrl.h"

#include "presentation/Message.h"

namespace application::dm {

bool LocalAndServerUrl::equals(const LocalAndServerUrl& other) const
{
    return mLocal.equals(other.mLocal) && mRemote.equals(other.mRemote);
}

bool LocalAndServerUrl::isValidAddress() const
{
    return mLocal.isValidAddress() && mRemote.isValidAddress();
}

void LocalAndServerUrl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "LocalAndServerUrl");
    message.WriteString(getVersion());
    mLocal.serialize(message);
    mRemote.serialize(message);
}

void LocalAndServerUrl::deserialize(sl::Message& message)
{
    std::string version;
    Url local, remote;
    {
        sl::Message::ReadComplexType complex(message);
        message.ReadString(version);
        local.deserialize(message);
        remote.deserialize(message);
    }
    mLocal = local;
    mRemote = remote;
}

} // namespace application::dm
