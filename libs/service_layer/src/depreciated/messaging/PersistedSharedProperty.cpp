#include "depreciated/messaging/PersistedSharedProperty.h"

#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "rpc/RPC_Server.h"

namespace service::messaging {

SharedPropertyRMI::PersistedSharedProperty::PersistedSharedProperty(const sl::IPersistable& source)
{
    leach(source);
}

SharedPropertyRMI::PersistedSharedProperty::~PersistedSharedProperty()
{
    disconnect_all();
}

void SharedPropertyRMI::PersistedSharedProperty::describe(sl::ClassDescription<PersistedSharedProperty>& c)
{
    c.base<sl::ObjectCfg>();
    c.property("mContent", &PersistedSharedProperty::mContent);
    c.property("mIsStayingAliveAfterDisconnect", &PersistedSharedProperty::mIsStayingAliveAfterDisconnect);
}

void SharedPropertyRMI::PersistedSharedProperty::leach(const sl::IPersistable& source)
{
    sl::ObjectCfg::leach(source);
    if (const auto* property = dynamic_cast<const SharedPropertyRMI*>(&source)) {
        if (&property->mSlots != &mContent)
            mContent = property->slotsSnapshot();
        mIsStayingAliveAfterDisconnect = property->isStayingAlive();
    }
}

sl::IPersistable* SharedPropertyRMI::PersistedSharedProperty::apply(sl::RPC_Server* server,
                                                                    hx::smart_ptr::HoldAlive& pin, hx::ErrorID& error)
{
    sl::IPersistable* made = sl::ObjectCfg::apply(server, pin, error);
    auto* property = dynamic_cast<SharedPropertyRMI*>(made);
    if (!property)
        return made;
    property->configureLifeTimeRequest(mIsStayingAliveAfterDisconnect);
    if (property->worksAs(sl::IS_CLIENT)) {
        property->mSubscribtionChangedEvent.connect(this, &PersistedSharedProperty::onSharedPropertyConnected);
        property->IExternizable::subscribe(mLifeCycle);
        onSharedPropertyConnected(property);
    } else {
        property->setSlotsLocal(mContent);
    }
    property->publishWeakReference();
    return made;
}

void SharedPropertyRMI::PersistedSharedProperty::onSharedPropertyConnected(sl::IExternizable* object)
{
    auto* property = dynamic_cast<SharedPropertyRMI*>(object);
    if (!property || !(property->getSubscribtionState() & Subscribed))
        return;
    bool offered = false;
    for (const auto& [name, value] : mContent) {
        if (isSlotName(name) && !property->hasSlot(name)) {
            property->setSlotBase(name, value.first, value.second);
            offered = true;
        }
    }
    // The home learns the offered slots at once, not after the sync period.
    if (auto* proxy = dynamic_cast<SharedPropertyClientProxy*>(property); proxy && offered)
        proxy->syncWithServer();
}

} // namespace service::messaging
