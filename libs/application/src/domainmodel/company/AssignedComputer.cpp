#include "domainmodel/company/AssignedComputer.h"

#include "Reflection.h"
#include "domainmodel/ServerTime.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/values/RecordVersion.h"
#include "service/ServiceRepository.h"

#include <QString>

#include <algorithm>

namespace application::dm {

namespace {

using Names = std::deque<std::string>;

int localeAwareCompare(const std::string& a, const std::string& b)
{
    return QString::fromUtf8(a.data(), static_cast<int>(a.size()))
        .localeAwareCompare(QString::fromUtf8(b.data(), static_cast<int>(b.size())));
}

int32_t withDefaultFlag(int32_t policy)
{
    return policy <= 0 ? IODevicesDefault : policy;
}

} // namespace

// Hierarchy -------------------------------------------------------------------------------------

bool AssignedComputer::Hierarchy::startWith(const Hierarchy& prefix) const
{
    return path.size() >= prefix.path.size() && std::equal(prefix.path.begin(), prefix.path.end(), path.begin());
}

void AssignedComputer::Hierarchy::replace(const Hierarchy& from, const Hierarchy& to)
{
    path.erase(path.begin(), path.begin() + static_cast<long>(std::min(from.path.size(), path.size())));
    path.insert(path.begin(), to.path.begin(), to.path.end());
}

bool AssignedComputer::Hierarchy::operator<(const Hierarchy& other) const
{
    const size_t common = std::min(path.size(), other.path.size());
    for (size_t i = 0; i < common; ++i)
        if (const int order = localeAwareCompare(path[i], other.path[i]))
            return order < 0;
    return path.size() < other.path.size();
}

void AssignedComputer::Hierarchy::serialize(sl::Message& message) const
{
    sl::RpcProperty<Names>::serialize(message, const_cast<Names*>(&path));
}

void AssignedComputer::Hierarchy::deserialize(sl::Message& message)
{
    Names read;
    sl::RpcProperty<Names>::deserialize(&read, message);
    path.swap(read);
}

// Entry -------------------------------------------------------------------------------------------

SmartPtr<AssignedComputer> AssignedComputer::create(const ComputerIdentity& identity, AssignedComputers* owner,
                                                    ::service::ServiceRepository& services)
{
    SmartPtr<AssignedComputer> entry(new AssignedComputer);
    entry->computerIdentity = identity;
    entry->creationTime = serverTimeOf(&services);
    entry->owner = owner;
    return entry;
}

void AssignedComputer::setComputerIoDevicePolicy(int add, int remove)
{
    int32_t policy = withDefaultFlag(ioDevicesPolicy) & ~remove;
    ioDevicesPolicy = withDefaultFlag(policy) | add;
    updateInThisInAssignedComputers();
}

void AssignedComputer::addAnIoDevicePolicy(int flags)
{
    ioDevicesPolicy = withDefaultFlag(ioDevicesPolicy) | flags;
}

void AssignedComputer::removeAnIoDevicePolicy(int flags)
{
    ioDevicesPolicy = withDefaultFlag(ioDevicesPolicy) & ~flags;
}

void AssignedComputer::updateInThisInAssignedComputers()
{
    if (owner)
        owner->update(SmartPtr<AssignedComputer>(this));
}

void AssignedComputer::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "AssignedComputer");
    message.WriteString(getVersion());
    message.WriteString(computerIdentity);
    message.WriteString(firstText);
    message.WriteString(secondText);
    hierarchy.serialize(message);
    creationTime.serialize(message);
    message.WriteSignedInt(ioDevicesPolicy);
    message.WriteSignedInt(accessPolicy);
    message.WriteString(thirdText);
    message.WriteString(std::string());
    message.WriteSignedInt(sessionEndPolicy);
    sl::RpcProperty<PasswordPair>::serialize(message, const_cast<PasswordPair*>(&textPair));
}

void AssignedComputer::deserialize(sl::Message& message)
{
    AssignedComputer read;
    {
        sl::Message::ReadComplexType complex(message);
        std::string version, text;
        message.ReadString(version);
        const melko::VersionInfo recordVersion = melko::VersionInfo::createMinVersion(version);
        message.ReadString(text);
        read.computerIdentity = ComputerIdentity(text);
        message.ReadString(read.firstText);
        message.ReadString(read.secondText);
        read.hierarchy.deserialize(message);
        read.creationTime.deserialize(message);
        message.ReadSignedInt(read.ioDevicesPolicy);
        message.ReadSignedInt(read.accessPolicy);
        message.ReadString(read.thirdText);
        if (versionReaches(recordVersion, "1.1"))
            message.ReadString(text);
        if (versionReaches(recordVersion, "1.2"))
            message.ReadSignedInt(read.sessionEndPolicy);
        if (versionReaches(recordVersion, "1.3"))
            sl::RpcProperty<PasswordPair>::deserialize(&read.textPair, message);
    }
    read.owner = owner;
    *this = read;
}

} // namespace application::dm
