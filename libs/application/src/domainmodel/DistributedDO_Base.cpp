/*
 * Gives a distributed object its address, RPC service, state word and JSON form. onCreationDone
 * fetches the RPC service, whose home then completes the address of an owned object; a copy with
 * an explicit address answers with that one unchanged. The JSON calls wrap the serialize and
 * deserialize of the concrete class.
 */
#include "domainmodel/DistributedDO_Base.h"

#include "EnumNames.h"
#include "presentation/JsonMessage.h"
#include "service/ServiceRepository.h"
#include "startup/VersionInfo.h"

#include <istream>
#include <ostream>

namespace application::dm {

const hx::EnumNames& enumNames(HomeState)
{
    static const hx::EnumNames names("HomeState", {{HOME_ONLINE, "HOME_ONLINE"}, {HOME_OFFLINE, "HOME_OFFLINE"}});
    return names;
}

std::ostream& operator<<(std::ostream& os, HomeState value)
{
    enumNames(value).print(os, static_cast<int64_t>(value));
    return os;
}

std::istream& operator>>(std::istream& is, HomeState& value)
{
    int32_t read = static_cast<int32_t>(value);
    if (enumNames(value).parse(is, read))
        value = static_cast<HomeState>(read);
    return is;
}

DistributedDO_Base::~DistributedDO_Base()
{
    disconnect_all();
}

void DistributedDO_Base::onCreationDone()
{
    DomainObjectTraits<4>::onCreationDone();
    // Without a service repository mRpc stays null, and getAddr then builds the address with an
    // empty home.
    if (serviceRepository())
        mRpc = serviceRepository()->instance<::service::RpcService>();
}

void DistributedDO_Base::onShutdownBegin()
{
    DomainObjectTraits<4>::onShutdownBegin();
}

void DistributedDO_Base::deserialize(sl::Message& message, const melko::VersionInfo&)
{
    // The version is dropped here; a class that needs it to read its stored form overrides this
    // overload.
    deserialize(message);
}

std::string DistributedDO_Base::getAddr() const
{
    if (mExplicitAddress)
        return mAddress.addr();
    return ::service::middleware::Addr(mRpc ? mRpc->home() : std::string(), getIdentity()).addr();
}

std::string DistributedDO_Base::asJsonString() const
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    serialize(*message);
    return message->asCompactString();
}

void DistributedDO_Base::fromJsonString(const std::string& json, const std::string& version)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    message->reset(json);
    melko::VersionInfo versionInfo;
    versionInfo.initMin(version);
    deserialize(*message, versionInfo);
}

void DistributedDO_Base::setAddress(const ::service::middleware::Addr& address, bool explicitAddress)
{
    mAddress = address;
    mExplicitAddress = explicitAddress;
}

void DistributedDO_Base::setStateWord(uint32_t state)
{
    if (state == mState)
        return;
    // Stored before the announcement, so an observer that reads stateWord sees the new word.
    mState = state;
    notifyChange();
}

bool inSync(const SmartPtr<DistributedDO_Base>& object)
{
    // All three bits must be set, 1 + 2 + 4 = 7; a word of 3 lacks cConnected and gives false, as
    // does a null object.
    return object && object->stateWord() == DistributedDO_Base::cInSync;
}

} // namespace application::dm
