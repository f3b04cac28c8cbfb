#include "block_device/BasicObjectProxy.h"

#include "block_device/ObjectCache.h"
#include "delegate/CallBack.h"
#include "presentation/SerializationContextScopes.h"

namespace service::block_device {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

namespace {

// A slave's subscription follows its master's, whichever channel the call that moved the master
// came in on: the slave hears of the end as of a call made here.
void endSubscriptionHere(sl::IExternizable& proxy, hx::ErrorID reason)
{
    const sl::CallerChannelScope here(sl::SerializationContext::cNoChannel);
    proxy.OnUnsubscribeEvent(reason);
}

} // namespace

template <class Base>
BasicObjectProxy<Base>::BasicObjectProxy(const Base& parent, const std::string& name, const std::string& hash)
    : Base(parent, name, false, true), mHash(hash)
{
}

template <class Base>
BasicObjectProxy<Base>::BasicObjectProxy(const SmartPtr<hx::threading::ThreadInfo>& thread) : Base(thread)
{
}

template <class Base> BasicObjectProxy<Base>::BasicObjectProxy() = default;

template <class Base> BasicObjectProxy<Base>::~BasicObjectProxy()
{
    leaveObjectCache();
}

template <class Base> void BasicObjectProxy<Base>::leaveObjectCache()
{
    if (isMaster() || isSlave())
        ObjectCache::unregisterObj(this);
}

template <class Base> void BasicObjectProxy<Base>::setMaster(ObjectProxyLCI* master)
{
    mMaster = master;
    mMasterAlive = SmartPtr<hx::smart_ptr::Obj>(master ? master->getIExternizable() : nullptr);
}

template <class Base> void BasicObjectProxy<Base>::removeMaster()
{
    mMaster = nullptr;
    mMasterAlive = SmartPtr<hx::smart_ptr::Obj>();
}

template <class Base> ObjectProxyLCI* BasicObjectProxy<Base>::getMaster()
{
    return mMaster;
}

template <class Base> void BasicObjectProxy<Base>::declareAsMaster()
{
    mMasterMark = true;
}

template <class Base> void BasicObjectProxy<Base>::undeclareAsMaster()
{
    mMasterMark = false;
}

template <class Base> void BasicObjectProxy<Base>::addSlave(ObjectProxyLCI* slave)
{
    WriteHold hold(*this);
    mSlaves.insert(slave);
}

template <class Base> void BasicObjectProxy<Base>::removeSlave(ObjectProxyLCI* slave)
{
    {
        WriteHold hold(*this);
        mSlaves.erase(slave);
    }
    mActions.eraseActions(slave, nullptr, nullptr);
}

template <class Base> size_t BasicObjectProxy<Base>::hasSlaves() const
{
    ReadHold hold(*this);
    return mSlaves.size();
}

template <class Base> std::set<ObjectProxyLCI*> BasicObjectProxy<Base>::slaves() const
{
    ReadHold hold(*this);
    return mSlaves;
}

template <class Base>
void BasicObjectProxy<Base>::setSizeCounter(const SmartPtr<hx::threading::SaveCounter>& counter)
{
    mSizeCounter = counter;
    if (mSizeCounter)
        mSizeCounter->add(static_cast<int64_t>(mInstanceSize.load()));
}

template <class Base> void BasicObjectProxy<Base>::resetSizeCounter()
{
    if (mSizeCounter)
        mSizeCounter->add(-static_cast<int64_t>(mInstanceSize.load()));
    mSizeCounter = SmartPtr<hx::threading::SaveCounter>();
}

template <class Base> void BasicObjectProxy<Base>::addInstanceSize(int64_t delta)
{
    mInstanceSize.fetch_add(static_cast<uint64_t>(delta));
    if (mSizeCounter)
        mSizeCounter->add(delta);
}

template <class Base> BasicObjectProxy<Base>* BasicObjectProxy<Base>::rootMaster()
{
    BasicObjectProxy* proxy = this;
    while (proxy->isSlave())
        proxy = static_cast<BasicObjectProxy*>(proxy->mMaster);
    return proxy;
}

template <class Base>
void BasicObjectProxy<Base>::setRequestPending(uint32_t key, int32_t transaction, const RequestRecord& record)
{
    mActions.insert(key, static_cast<uint32_t>(transaction), record);
}

template <class Base> void BasicObjectProxy<Base>::onRPC_ServerRemoving()
{
    leaveObjectCache();
    Base::onRPC_ServerRemoving();
}

template <class Base> void BasicObjectProxy<Base>::callSubscribeRequest(const sl::AddressLabel& to, bool root)
{
    if (!mHash.empty() && !isMaster() && !isSlave())
        ObjectCache::registerObj(this);
    if (!isSlave()) {
        Base::callSubscribeRequest(to, root);
        return;
    }
    sl::IExternizable* master = mMaster->getIExternizable();
    const int32_t state = master->getSubscribtionState();
    if (state & sl::IExternizable::Unsubscribed)
        endSubscriptionHere(*this, hx::sl_ConnectionRefused);
    else if (state & sl::IExternizable::Subscribed)
        OnSubscribeResponse(hx::NoError);
}

template <class Base> int BasicObjectProxy<Base>::callSubscribeRequestOverRpcServer(const sl::LifeCycleCfg& cfg)
{
    if (!mHash.empty() && !isMaster() && !isSlave())
        ObjectCache::registerObj(this);
    if (!isSlave())
        return Base::callSubscribeRequestOverRpcServer(cfg);
    sl::IExternizable* master = mMaster->getIExternizable();
    if (master->getSubscribtionState() & sl::IExternizable::Unsubscribed)
        master->subscribe(cfg);
    if (master->getSubscribtionState() & sl::IExternizable::Subscribed) {
        Copy(*master);
        OnSubscribeResponse(hx::NoError);
    }
    return master->getHomeChannel();
}

template <class Base> void BasicObjectProxy<Base>::callUpdateSubscribeStateRequest(bool root)
{
    if (!isSlave())
        Base::callUpdateSubscribeStateRequest(root);
}

template <class Base> void BasicObjectProxy<Base>::callUnsubscribeRequest(hx::ErrorID reason)
{
    if (!isSlave()) {
        Base::callUnsubscribeRequest(reason);
        return;
    }
    ObjectCache::unregisterObj(this);
    endSubscriptionHere(*this, reason);
}

template <class Base> void BasicObjectProxy<Base>::Copy(const sl::IExternizable& from)
{
    if (isSlave()) {
        if (const auto* proxy = dynamic_cast<const ObjectProxyLCI*>(&from))
            syncWith(proxy);
        this->setSubscribtionState(from.getSubscribtionState(), from.getHomeChannel(), false, from.getLastError());
    }
    Base::Copy(from);
}

template <class Base> void BasicObjectProxy<Base>::OnSubscribeResponse(hx::ErrorID reason)
{
    if (isMaster()) {
        forEachSlave<BasicObjectProxy>([&](BasicObjectProxy& slave) {
            if (reason == hx::NoError)
                slave.Copy(*this);
            slave.OnSubscribeResponse(reason);
        });
    }
    Base::OnSubscribeResponse(reason);
}

template <class Base> void BasicObjectProxy<Base>::unsubscribeSlaves(hx::ErrorID reason)
{
    if (isMaster())
        forEachSlave<sl::IExternizable>([&](sl::IExternizable& slave) { endSubscriptionHere(slave, reason); });
}

template <class Base> void BasicObjectProxy<Base>::OnUnsubscribeEvent(hx::ErrorID reason)
{
    if (!this->isFromHomeOrLocal("OnUnsubscribeEvent"))
        return;
    unsubscribeSlaves(reason);
    Base::OnUnsubscribeEvent(reason);
}

template <class Base> void BasicObjectProxy<Base>::onObjectHomeDisconnected(hx::ErrorID reason)
{
    unsubscribeSlaves(reason);
    Base::onObjectHomeDisconnected(reason);
}

template class BasicObjectProxy<sl::IExternizable>;

} // namespace service::block_device
