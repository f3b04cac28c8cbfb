#pragma once
// The configuration record of a shared property: the general object configuration plus the
// slot set and the stay-alive flag. Applied on an RPC server it makes the object again: a home
// starts with the stored slots and announces them; a client subscribes to its home again and,
// at every connection, offers the stored slots that the home lacks (the home's own values win).
//
// Threads: used by one thread at a time; the object's subscription-state signal reaches the
// record on the emitting thread. Lifetime: reference counted; it disconnects itself when it goes.

#include "delegate/CallBack.h"
#include "depreciated/messaging/SharedPropertyRMI.h"
#include "presentation/ObjectCfg.h"

namespace service::messaging {

class SharedPropertyRMI::PersistedSharedProperty : public sl::ObjectCfg, public hx::delegate::CallBack {
    SL_REFLECTED_CLASS(PersistedSharedProperty, "service::messaging::SharedPropertyRMI::PersistedSharedProperty")
public:
    PersistedSharedProperty() = default;
    explicit PersistedSharedProperty(const sl::IPersistable& source);
    ~PersistedSharedProperty() override;
    static void describe(sl::ClassDescription<PersistedSharedProperty>& c);

    void leach(const sl::IPersistable& source) override;
    sl::IPersistable* apply(sl::RPC_Server* server, hx::smart_ptr::HoldAlive& pin, hx::ErrorID& error) override;
    // Offers the stored slots the home lacks once the object's subscription is connected.
    void onSharedPropertyConnected(sl::IExternizable* object);

    SlotMap mContent;
    bool mIsStayingAliveAfterDisconnect = cDefaultStayingAliveAfterDisconnect;
};

} // namespace service::messaging
