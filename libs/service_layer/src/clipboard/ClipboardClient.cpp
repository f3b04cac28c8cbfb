#include "clipboard/ClipboardClient.h"

#include "ClassVersion.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"

namespace service {

using block_device::BlockDeviceStreamClient;

void ClipboardClient::describe(sl::ClassDescription<ClipboardClient>& c)
{
    c.base<ClipboardRMI>();
    c.behaviour(sl::IS_CLIENT);
    c.xmlName("ZozClipboardClient");
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "ClipboardClient", sl::cClassRevision,
                                          sl::cClassRevision);
    c.record().SetClassVersion(&version);
}

ClipboardClient::~ClipboardClient()
{
    disconnect_all();
}

void ClipboardClient::configureTypeRepository(sl::TypeRepository& types)
{
    types.SetType(getStaticTypeInfo());
    types.SetType(BlockDeviceStreamClient::getStaticTypeInfo());
    types.SetType(sl::presentation::WeakReferenceData::getStaticTypeInfo());
}

bool ClipboardClient::isUnbound(const BlockDeviceStreamClient& master)
{
    return (master.getSubscribtionState() & (Subscribing | Subscribed)) == 0;
}

std::pair<ClipboardClient::Stream, uint32_t> ClipboardClient::createStream(const std::string& format,
                                                                           uint32_t contentId)
{
    // The object cache pairs the stream clients under its own lock and the master's; this
    // object's lock is not held meanwhile, so the lock order stays cache, then proxy.
    const uint32_t id = beginEntry();
    const std::string key = createHash(format, contentId);
    Stream first(new BlockDeviceStreamClient(*this, key));
    auto* master = first->isSlave() ? dynamic_cast<BlockDeviceStreamClient*>(first->getMaster()) : nullptr;
    if (master) {
        if (isUnbound(*master)) {
            master->setSubscribtionState(Subscribed | RootSubscription, getHomeChannel(), false, hx::NoError);
            createStreamRequest(id, master->getInstanceName(), format, contentId);
        }
        return {first, id};
    }
    createStreamRequest(id, first->getInstanceName(), format, contentId);
    // The first client became the master (or stayed unpaired without a connection): the
    // caller gets a slave of it, which keeps the master alive.
    return {Stream(new BlockDeviceStreamClient(*this, key)), id};
}

} // namespace service
