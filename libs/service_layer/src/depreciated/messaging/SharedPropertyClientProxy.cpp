#include "depreciated/messaging/SharedPropertyClientProxy.h"

#include "ClassVersion.h"
#include "time/Clock.h"

namespace service::messaging {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

void SharedPropertyClientProxy::describe(sl::ClassDescription<SharedPropertyClientProxy>& c)
{
    c.base<SharedPropertyRMI>();
    c.behaviour(sl::IS_PROXY | sl::IS_CLIENT);
    c.xmlName("SharedProperty");
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "SharedPropertyClientProxy",
                                          sl::cClassRevision, sl::cClassRevision);
    c.record().SetClassVersion(&version);
}

SharedPropertyClientProxy::SharedPropertyClientProxy()
{
    subscribeChannelEvents(true);
}

SharedPropertyClientProxy::SharedPropertyClientProxy(const std::string& name, bool stayAlive, unsigned int syncPeriodMs)
    : SharedPropertyRMI(name, stayAlive), mSyncPeriodMs(syncPeriodMs)
{
    subscribeChannelEvents(true);
}

SharedPropertyClientProxy::~SharedPropertyClientProxy()
{
    disconnect_all();
}

void SharedPropertyClientProxy::setSlotBase(const std::string& name, DataFormat::DataFormatTypes type,
                                            const SlotBlocks& value)
{
    gather(name, SlotValue(type, value));
}

void SharedPropertyClientProxy::gather(const std::string& name, const SlotValue& value)
{
    WriteHold hold(*this);
    putSlot(mPendingSlots, name, value);
    scheduleSyncUnlessScheduled();
}

void SharedPropertyClientProxy::scheduleSyncUnlessScheduled()
{
    if (!mSyncScheduled || mSyncPeriodMs == 0)
        scheduleLocalMessageEvent(mSyncPeriodMs);
}

void SharedPropertyClientProxy::addSlots(const SharedPropertyRMI& other)
{
    WriteHold hold(*this);
    addSlots(other.slotsSnapshot());
}

void SharedPropertyClientProxy::addSlots(const SlotMap& slots)
{
    WriteHold hold(*this);
    for (const auto& [name, value] : slots)
        if (mPendingSlots.count(name) == 0)
            putSlot(mPendingSlots, name, value);
    scheduleSyncUnlessScheduled();
}

void SharedPropertyClientProxy::localAddSlots(const SharedPropertyRMI& other)
{
    WriteHold hold(*this);
    insertSlots(other.slotsSnapshot());
}

void SharedPropertyClientProxy::clear()
{
    {
        WriteHold hold(*this);
        mPendingSlots.clear();
    }
    remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::ClearRequest);
}

hx::ErrorID SharedPropertyClientProxy::scheduleLocalMessageEvent(unsigned int ms)
{
    if (ms == 0 || (getSubscribtionState() & Unsubscribed)) {
        syncWithServer();
        return hx::NoError;
    }
    WriteHold hold(*this);
    mSyncScheduled = true;
    const SmartPtr<sl::LocalMessage> message(new sl::LocalMessage(cSyncMessageId, ++mSyncBatch));
    return IExternizable::scheduleLocalMessageEvent(hx::time::time_ms() + ms, message);
}

void SharedPropertyClientProxy::syncWithServer()
{
    WriteHold hold(*this);
    if (!mPendingSlots.empty()) {
        SetSlotsRequest(sl::AddressLabel::CreateTransactionId(), mPendingSlots);
        mPendingSlots.clear();
    }
    mSyncScheduled = false;
}

void SharedPropertyClientProxy::onLocalMessage(const SmartPtr<sl::LocalMessage>& message)
{
    WriteHold hold(*this);
    // The message of a batch that left earlier (with a save, say) must not cut the next one short.
    if (message && message->mId == cSyncMessageId && mSyncScheduled && message->mValue == mSyncBatch)
        syncWithServer();
}

void SharedPropertyClientProxy::setSyncPeriod(unsigned int ms)
{
    mSyncPeriodMs = ms;
}

SlotMap SharedPropertyClientProxy::pendingSlots() const
{
    ReadHold hold(*this);
    return mPendingSlots;
}

void SharedPropertyClientProxy::save(PersistenceOptions options)
{
    syncWithServer();
    saveRequest(sl::AddressLabel::CreateTransactionId(), options);
}

void SharedPropertyClientProxy::load(PersistenceOptions options, bool keep)
{
    loadRequest(sl::AddressLabel::CreateTransactionId(), options, keep);
}

void SharedPropertyClientProxy::remove(PersistenceOptions options)
{
    removeRequest(sl::AddressLabel::CreateTransactionId(), options);
}

void SharedPropertyClientProxy::configureLifeTime(bool stay)
{
    configureLifeTimeRequest(stay);
}

} // namespace service::messaging
