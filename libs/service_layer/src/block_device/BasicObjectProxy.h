#pragma once
// A local proxy of a remote object that shares one subscription with the other proxies of the
// same object (same hash on the same RPC server and type, paired by the ObjectCache). The
// master sends one remote call per distinct pending request, joins identical ones, records
// which proxy waits under which sequence, and hands every answering event to the waiting
// proxies with their own sequences. Slaves never talk to the remote object.
//
// Threads: events run on the master's owner thread and reach its slaves synchronously there.
// The tracker has its own lock; the slave set is changed under the object's write lock. Lock
// order: object cache, then proxy; nothing here calls into the cache while holding the proxy's
// lock.

#include "block_device/ActionTracker.h"
#include "block_device/ObjectProxyLCI.h"
#include "presentation/IExternizable.h"
#include "time/Clock.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace service::block_device {

template <class Base> class BasicObjectProxy : public ObjectProxyLCI, public Base {
public:
    BasicObjectProxy(const Base& parent, const std::string& name, const std::string& hash);
    explicit BasicObjectProxy(const SmartPtr<hx::threading::ThreadInfo>& thread);
    BasicObjectProxy();
    ~BasicObjectProxy() override;

    // ObjectProxyLCI ------------------------------------------------------------------------
    void setMaster(ObjectProxyLCI* master) override;
    void removeMaster() override;
    ObjectProxyLCI* getMaster() override;
    void declareAsMaster() override;
    void undeclareAsMaster() override;
    void addSlave(ObjectProxyLCI* slave) override;
    void removeSlave(ObjectProxyLCI* slave) override;
    const std::string& getHash() const override { return mHash; }
    bool isMaster() const override { return mMasterMark; }
    size_t hasSlaves() const override;
    bool isSlave() const override { return static_cast<bool>(mMaster); }
    int64_t getLastAccessMs() const override { return mLastAccessMs.load(); }
    uint64_t getInstanceSize() const override { return mInstanceSize.load(); }
    sl::IExternizable* getIExternizable() override { return this; }
    void setSizeCounter(const SmartPtr<hx::threading::SaveCounter>& counter) override;
    void resetSizeCounter() override;

    // sl::IExternizable ---------------------------------------------------------------------
    void onRPC_ServerRemoving() override;
    void callSubscribeRequest(const sl::AddressLabel& to, bool root) override;
    int callSubscribeRequestOverRpcServer(const sl::LifeCycleCfg& cfg) override;
    void callUpdateSubscribeStateRequest(bool root) override;
    void callUnsubscribeRequest(hx::ErrorID reason) override;
    void Copy(const sl::IExternizable& from) override;
    void OnSubscribeResponse(hx::ErrorID reason) override;
    void OnUnsubscribeEvent(hx::ErrorID reason) override;
    void onObjectHomeDisconnected(hx::ErrorID reason) override;

    virtual void setRequestPending(uint32_t key, int32_t transaction, const RequestRecord& record);

    // The proxy at the end of the master chain (this one when it is no slave).
    BasicObjectProxy* rootMaster();
    BasicActionTracker& actions() { return mActions; }
    ObjectProxyLCI* lastRequester() const { return mLastRequester; }
    // A snapshot of the slaves, taken under the object's read lock.
    std::set<ObjectProxyLCI*> slaves() const;

protected:
    // Joins a pending request of the same key, or starts a transaction; a local answer that
    // answers keeps the request from being sent.
    template <class X, class Local, class... P, class... A>
    void sequentialRequest(ObjectProxyLCI* requester, int32_t sequence, uint32_t key, void (X::*request)(int, P...),
                           Local local, const A&... args);
    // Always starts a transaction.
    template <class X, class Local, class... P, class... A>
    void parallelRequest(ObjectProxyLCI* requester, int32_t sequence, uint32_t key, void (X::*request)(int, P...),
                         Local local, const A&... args);
    // Hands the event to the proxies that wait for its transaction, each with its own
    // sequence; answers whether this proxy must handle the event itself (transaction then
    // holds its own sequence). The transaction ends with its final event; earlier pieces (a
    // long write's progress) leave it pending, so that the later ones find their requesters.
    template <class X, class R, class... P, class... A>
    bool processEvent(R (X::*event)(int, P...), int& transaction, bool final, const A&... args);

    // Runs visit(slave) for every slave of class X, all held alive until the last visit.
    template <class X, class Visit> void forEachSlave(Visit visit) const;
    // Every slave ends its subscription with the reason, as this master's did.
    void unsubscribeSlaves(hx::ErrorID reason);

    void addInstanceSize(int64_t delta);
    void touch() { mLastAccessMs = static_cast<int64_t>(hx::time::time_ms()); }
    // Leaves the object cache when paired; never under the object's lock.
    void leaveObjectCache();

    std::string mHash;

private:
    template <class X, class Local, class... P, class... A>
    void startRequest(ObjectProxyLCI* requester, int32_t sequence, uint32_t key, void (X::*request)(int, P...),
                      Local local, bool join, const A&... args);

    // Runs a local answer on this proxy as the class that declares it.
    template <class Y, class... Q, class... A> bool answerLocally(bool (Y::*local)(int, Q...), int t, const A&... args)
    {
        return (static_cast<Y*>(this)->*local)(t, args...);
    }

    std::atomic<int64_t> mLastAccessMs{0};
    std::atomic<uint64_t> mInstanceSize{0};
    SmartPtr<hx::threading::SaveCounter> mSizeCounter;
    SmartPtr<hx::smart_ptr::Obj> mMasterAlive; // keeps the master alive while this is its slave
    ObjectProxyLCI* mMaster = nullptr;
    std::set<ObjectProxyLCI*> mSlaves;
    ObjectProxyLCI* mLastRequester = nullptr;
    bool mMasterMark = false;
    BasicActionTracker mActions;
};

// ---------------------------------------------------------------------------------------

template <class Base>
template <class X, class Local, class... P, class... A>
void BasicObjectProxy<Base>::sequentialRequest(ObjectProxyLCI* requester, int32_t sequence, uint32_t key,
                                               void (X::*request)(int, P...), Local local, const A&... args)
{
    startRequest(requester, sequence, key, request, local, true, args...);
}

template <class Base>
template <class X, class Local, class... P, class... A>
void BasicObjectProxy<Base>::parallelRequest(ObjectProxyLCI* requester, int32_t sequence, uint32_t key,
                                             void (X::*request)(int, P...), Local local, const A&... args)
{
    startRequest(requester, sequence, key, request, local, false, args...);
}

template <class Base>
template <class X, class Local, class... P, class... A>
void BasicObjectProxy<Base>::startRequest(ObjectProxyLCI* requester, int32_t sequence, uint32_t key,
                                          void (X::*request)(int, P...), Local local, bool join, const A&... args)
{
    if (isSlave()) {
        auto* master = static_cast<BasicObjectProxy*>(mMaster);
        master->startRequest(requester, sequence, key, request, local, join, args...);
        return;
    }
    const RequestRecord record{static_cast<int64_t>(hx::time::time_ms()), requester, sequence};
    uint32_t pending = 0;
    if (join && mActions.has(pending, key)) {
        setRequestPending(key, static_cast<int32_t>(pending), record);
        return;
    }
    const auto transaction = static_cast<int32_t>(sl::AddressLabel::CreateTransactionId());
    setRequestPending(key, transaction, record);
    constexpr bool hasLocal = !std::is_same_v<Local, std::nullptr_t>;
    if (join || hasLocal)
        mLastRequester = requester;
    if constexpr (hasLocal) {
        if (answerLocally(local, transaction, args...))
            return;
    }
    this->remoteInvoke(sl::AddressLabel(), request, transaction, args...);
}

template <class Base>
template <class X, class R, class... P, class... A>
bool BasicObjectProxy<Base>::processEvent(R (X::*event)(int, P...), int& transaction, bool final, const A&... args)
{
    if (isSlave())
        return true;
    BasicActionTracker::Actions actions;
    const auto id = static_cast<uint32_t>(transaction);
    const bool known = transaction != -1
        && (final ? mActions.swapActions(actions, id) : mActions.getActions(actions, id));
    if (!known && transaction != -1)
        return false;
    // Every other requester is pinned before the first answer goes out: a listener may let go
    // of its stream inside an answer, and a later record may name that stream again (two reads
    // of one block). One that is already being destroyed gets no answer.
    std::vector<std::pair<hx::smart_ptr::HoldAlive, int32_t>> answers;
    bool own = false;
    for (const RequestRecord& record : actions.second) {
        if (!record.mRequester)
            continue;
        if (record.mRequester == this) {
            transaction = record.mSequence;
            own = true;
            continue;
        }
        answers.emplace_back(hx::smart_ptr::HoldAlive(record.mRequester->getIExternizable()), record.mSequence);
    }
    for (const auto& [pinned, sequence] : answers)
        if (auto* stream = dynamic_cast<X*>(pinned.get()))
            (stream->*event)(sequence, args...);
    if (transaction == -1) {
        forEachSlave<X>([&](X& stream) { (stream.*event)(-1, args...); });
        return true;
    }
    return own;
}

template <class Base>
template <class X, class Visit>
void BasicObjectProxy<Base>::forEachSlave(Visit visit) const
{
    // All are pinned before the first visit: a slave's listener may let go of another slave.
    std::vector<hx::smart_ptr::HoldAlive> pinned;
    for (ObjectProxyLCI* slave : slaves())
        pinned.emplace_back(slave->getIExternizable());
    for (const hx::smart_ptr::HoldAlive& slave : pinned)
        if (auto* target = dynamic_cast<X*>(slave.get()))
            visit(*target);
}

} // namespace service::block_device
