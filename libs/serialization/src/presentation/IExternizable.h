#pragma once
// The remotable object: the base of every object that is reached, called and mirrored across
// channels. It has a "/"-separated path (directory + instance name), registers itself with
// an RPC server under that path, belongs to a tree of root object and children, runs remote
// calls on its owner thread, writes itself into messages as a value or, for a peer that holds
// a synchronized copy, as a reference, and keeps the subscription rows of its channels.
//
// Threads: remote calls run on the owner thread of the Obj base (any thread for an object
// without one); the object lock (the virtual reader/writer base) guards paths, state and the
// trait caches, the children set and the subscription matrix have their own recursive
// mutexes. Lock order: object lock, RPC server lock, matrix mutex, children mutex.
// Lifetime: reference counted; the destructor tells its home and subscribers, leaves its
// server and unlinks its children. The server and the root object are not owned.

#include "delegate/Signals.h"
#include "presentation/AddressLabel.h"
#include "presentation/ClassRecord.h"
#include "presentation/ISerializable.h"
#include "presentation/RpcCall.h"
#include "presentation/SerializationContext.h"
#include "presentation/SerializationContextScopes.h"
#include "presentation/SubscribtionStateMatrix.h"
#include "rpc/RPC_Server.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class RPC_Server;

// A timed message an object schedules for itself through its RPC server.
class LocalMessage : public hx::smart_ptr::Obj {
public:
    explicit LocalMessage(int32_t id, uint64_t value = 0) : mId(id), mValue(value) {}
    int32_t mId;
    uint64_t mValue;
};

class IExternizable : public ISerializable,
                      public virtual hx::delegate::CallBack,
                      public virtual hx::threading::ReaderWriterLockable {
public:
    using ReflectedSelf = IExternizable;
    // A message carries a remotable value as a reference when the peer holds it already.
    static constexpr bool cReadByReference = true;

    enum SubscribtionState : int32_t { Unsubscribed = 1, Subscribing = 2, Subscribed = 4, RootSubscription = 8 };
    using SubscribtionStateMatrix = sl::SubscribtionStateMatrix;
    using PropertyKey = SubscribtionStateMatrix::PropertyKey;
    static constexpr PropertyKey Subscriber = SubscribtionStateMatrix::Subscriber;
    static constexpr PropertyKey RootSubscriber = SubscribtionStateMatrix::RootSubscriber;
    static constexpr PropertyKey WeakRootSubscriber = SubscribtionStateMatrix::WeakRootSubscriber;
    static constexpr PropertyKey ClientRootSubscriber = SubscribtionStateMatrix::ClientRootSubscriber;

    // The error of a local invocation and, for hx_AsyncExec, the thread that must run it.
    using InvokeResult = std::pair<hx::ErrorID, hx::threading::ThreadObj*>;

    // Life-cycle marks of the constructors and the destructor.
    static constexpr hx::LifeCycleState cNamedMark = 0x100;
    static constexpr hx::LifeCycleState cNamedOnThreadInfoMark = 0x200;
    static constexpr hx::LifeCycleState cOnThreadInfoMark = 0x400;
    static constexpr hx::LifeCycleState cCopyMark = 0x800;
    static constexpr hx::LifeCycleState cDefaultMark = 0x1000;
    static constexpr hx::LifeCycleState cUnnamedMark = 0x2000;
    static constexpr hx::LifeCycleState cNamedOnThreadMark = 0x4000;
    static constexpr hx::LifeCycleState cDestructionBeginsMark = 0x8000;
    static constexpr hx::LifeCycleState cDestructionEndsMark = 0x2000000;

    // Constructors without a path take a fresh name from the RPC server's name generator;
    // those with one register under it (registerAs).
    IExternizable();
    explicit IExternizable(const hx::Empty&);
    explicit IExternizable(const std::string& path);
    IExternizable(const std::string& path, const SmartPtr<hx::threading::ThreadInfo>& thread);
    explicit IExternizable(hx::threading::ThreadObj* thread);
    IExternizable(const std::string& path, hx::threading::ThreadObj* thread);
    explicit IExternizable(const SmartPtr<hx::threading::ThreadInfo>& thread);
    // A copy registered beside `other` under `name`; with copySubscribers the subscription
    // rows and response channel, with copyState the own subscription state.
    IExternizable(const IExternizable& other, const std::string& name, bool copySubscribers, bool copyState);
    IExternizable& operator=(const IExternizable&) = delete;
    ~IExternizable() override;

    // Reflection ---------------------------------------------------------------------------
    static TypeInfo* getStaticTypeInfo();
    static TypeInfo* GetTypeInfoLocation();
    static const std::string& GetDeclPos();
    static int GetDeclLine();
    static ISerializable* CreateClass_(const std::string& path, BehaviourTraitsConstants behaviour,
                                       bool autoLifeCycle, unsigned delayMs, unsigned retryMs);
    static void describe(ClassDescription<IExternizable>& c);
    // Derives the XML name shared by the role variants of one kind: the class name without
    // its role suffixes.
    static void onFinishReflectionSetup(TypeInfo* record);
    // Splits the first role suffix ("RMI", "Server", "Proxy", "Client", "Data") off `type`.
    static BehaviourTraitsConstants splitObjectType(std::string& base, std::string& appendix,
                                                    const std::string& type);
    // Splits a method name into prefix ("On"/"on"), name and suffix; answers its role flags.
    static int splitFooType(std::string& prefix, std::string& name, std::string& appendix, const std::string& method);

    // Virtual operations -------------------------------------------------------------------
    void serialize(Message& message) const override;
    IExternizable* deserialize(Message& message) override;
    IExternizable* rawDeserialize(Message& message) override;
    int32_t getWorkBehaviour() const override;
    void configure(const std::string& path, BehaviourTraitsConstants workBehaviour, bool autoLifeCycle,
                   unsigned delayMs, unsigned retryMs) override;
    const TypeInfo* initTypeInfo() const override;
    // Starts the own subscription to the home: over `channel`, or with -2 through the RPC
    // server, which finds the home from the path.
    virtual hx::ErrorID subscribe(int channel, const LifeCycleCfg& cfg);
    hx::ErrorID subscribe(const LifeCycleCfg& cfg) { return subscribe(-2, cfg); }
    // Ends the own subscription.
    virtual hx::ErrorID unsubscribe(hx::ErrorID reason);

    // Hooks of the subscription protocol for derived classes.
    virtual void onObjectHomeConnected() {}
    virtual void onSubscriberConnected(int channel) {}
    virtual void onSubscriberDisconnected(int channel, hx::ErrorID reason) {}
    virtual void onClientsChangingSubscribtion(bool hasClientRoot) {}
    // Whether a subscription from the channel is taken; a refused one is answered with
    // sl_InsufficientRights, and the channel's changes of its client-root flag are ignored.
    virtual bool acceptsSubscriber(int channel) const { return true; }
    virtual void onObjectHomeDisconnected(hx::ErrorID reason) {}
    // Runs after a received "Copy" was read into the object.
    virtual void Copy(const IExternizable& from) {}
    // For method names the type record does not hold; true when handled.
    virtual bool onFailedLocalInvoke(const std::string& method, Message& message) { return false; }
    virtual bool onFailedRawInvoke(const std::string& method, const ArgContainer& args) { return false; }

    virtual void onRPC_ServerAdded(SmartPtr<RPC_Server> server);
    virtual void onRPC_ServerRemoving();
    virtual void onAddedSinkConnector(int channel);
    virtual void onRemovedSinkConnector(int channel);
    // Just before the keep-alive pointer is released.
    virtual void onAnnounceResetAutoLifeCyclePointer() {}
    // A timer message the object scheduled, delivered by its RPC server's tick on the timer
    // thread once due: the life-cycle messages act when their condition still holds, then
    // every message goes to onLocalMessage.
    virtual void onPrivateLocalMessageEvent(const SmartPtr<LocalMessage>& message);
    virtual void onLocalMessage(const SmartPtr<LocalMessage>& message) {}

    virtual void callSubscribeRequest(const AddressLabel& to, bool root);
    // The channel the RPC server sent the subscription to; -3 when the path names this node,
    // -2 when no route is known.
    virtual int callSubscribeRequestOverRpcServer(const LifeCycleCfg& cfg);
    virtual void callUpdateSubscribeStateRequest(bool root);
    virtual void callUnsubscribeRequest(hx::ErrorID reason);
    // Remote methods of the subscription protocol.
    virtual void OnSubscribeResponse(hx::ErrorID reason);
    virtual void OnUnsubscribeEvent(hx::ErrorID reason);
    void SubscribeRequest(bool root);
    void UpdateSubscribeStateRequest(bool root);
    void UnsubscribeRequest(hx::ErrorID reason);
    // A subscription on behalf of a local channel (a recorder's connection): handled like a
    // subscription request that came in on `channel`, on the RPC server's work thread (posted
    // there from any other thread). Without an RPC server nothing can reach the channel: it is
    // refused with a log line.
    void asyncSubscribe(int channel, bool root);
    // Ends the channel's subscription with `reason`, telling the channel, on the same thread.
    void asyncUnsubscribe(int channel, hx::ErrorID reason);

    // Identity and path --------------------------------------------------------------------
    // Renames through the RPC server when registered; false when the server refuses.
    bool setZozPath(const std::string& path);
    bool setZozPath(const std::string& directory, const std::string& name);
    void setZozPathElements(const std::string& path);
    bool registerAs(const std::string& path);
    bool registerAs(const std::string& directory, const std::string& name);
    // The path by which another node reaches the object.
    std::string getRessourcePath() const;
    // Copies taken under the object lock.
    std::string getZozPath() const;
    std::string getZozDirectory() const;
    std::string getInstanceName() const;

    // Ownership tree -----------------------------------------------------------------------
    void setRootObj(IExternizable* root) { mRootObj = root; }
    IExternizable* getRootObj() const { return mRootObj; }
    void RegisterChild(IExternizable* child);
    void DeregisterChild(IExternizable* child);
    void RemoveRootObj(IExternizable* root);
    void localUnlinkFromRoot();
    void localUnlink();
    bool isOwnedByType(const std::string& cppTypeName) const;
    bool isOwnedByObject(const std::string& instanceName) const;
    // A snapshot of the children, taken under the children mutex.
    std::set<IExternizable*> getChildren() const;

    // Behaviour and configuration ----------------------------------------------------------
    BehaviourTraitsConstants getBehaviourTraits() const;
    void setWorkBehaviour(BehaviourTraitsConstants behaviour) { mWorkBehaviour = behaviour; }
    void setAutoLifeCycle(bool on, unsigned delayMs);
    bool hasAutoLifeCycle() const { return mAutoLifeCycle; }
    // The delay after the last client left and the subscription retry delay.
    LifeCycleCfg getLifeCycleCfg() const { return {mAutoLifeCycleDelay, mSubscribeRetry}; }
    void setSubscribeRetry(unsigned ms) { mSubscribeRetry = ms; }
    // Back to the constructor defaults; path, children, server and matrix stay.
    void init();
    bool checkConsistency() const { return true; }
    // The type record, cached on first use.
    const TypeInfo* getTypeInfo() const;

    // RPC server coupling ------------------------------------------------------------------
    void subscribeChannelEvents(bool want);
    // The server the object is registered with (empty when none), taken under the object lock.
    SmartPtr<RPC_Server> getRpcServer() const;

    // Invocation ---------------------------------------------------------------------------
    // Runs a received command on the owner thread; elsewhere hx_AsyncExec with that thread.
    InvokeResult localInvoke(const std::string& method, Message& message);
    // Runs a method with decoded arguments on the calling thread; answers what the method left.
    hx::ErrorID rawInvoke(const std::string& method, const ArgContainer& args);
    bool isWithinRequestContext() const;
    bool rpcServerIsActive() const;
    SmartPtr<hx::threading::ThreadInfo> getWorkingThreadInfo() const;

    // Sends the call of `method` with `args`; nothing without an RPC server. A label without
    // method takes the method's name, a label without path the object's path; the label is
    // completed from the method's role and finally holds the package made for the call.
    template <class X, class R, class... P>
    void remoteInvoke(const AddressLabel& label, R (X::*method)(P...), const std::decay_t<P>&... args) const;
    // remoteInvoke, then the same method on this object.
    template <class X, class R, class... P>
    void allInvoke(const AddressLabel& label, R (X::*method)(P...), const std::decay_t<P>&... args);

    // Serialization ------------------------------------------------------------------------
    // The members of the record and its bases, in a complex value; no naming, no reference.
    void rawSerialize(Message& message) const;
    void rawSerialize(Message& message, const TypeInfo* type, int depth) const;
    static IExternizable* rawDeserialize(IExternizable* object, Message& message, const TypeInfo* type);
    bool isSynchronizedWith(const AddressLabel* label) const;
    void setAsSynchronized(const AddressLabel* label, bool received);

    // Subscription state -------------------------------------------------------------------
    void setSubscribtionState(int32_t state, int homeChannel, bool propagate, hx::ErrorID error);
    int32_t getSubscribtionState() const { return mSubscribtionState; }
    int getHomeChannel() const { return mHomeChannel; }
    int getResponseChannel() const { return mResponseChannel; }
    // The channel whose incoming call made the object; -2 for one made outside a call.
    int getCreationChannel() const { return mCreationChannel; }
    hx::ErrorID getLastError() const { return mLastError; }
    uint64_t getStateChangeTime() const { return mStateChangeTime; }
    // The channels have been sent the object: they become subscribers.
    void onSubscriberConnected(const hx::StatBitArray& channels);
    // An object made at a channel's request lives while that channel stays connected: the
    // channel becomes its subscriber, root and client root. Nothing for a channel the RPC
    // server has not joined, or for -2 (no channel).
    void setRootSubscribedBy(int channel);
    // A subscriber channel, or all (-3), goes away.
    void onSubscriberDisconnecting(int channel, hx::ErrorID reason, bool notifyClients, bool notifySubscribers);
    // Ends the own subscription and every subscription of others on the object.
    void onObjectHomeDisconnecting(hx::ErrorID reason, bool notifyHome, bool notifySubscribers);
    // After the client-root row changed between empty and non-empty.
    void onClientsChangingSubscribtion(hx::ErrorID reason, bool notifyHome);
    // Sends the object and the answer to the channels of one row of `channels`.
    void SynchronizeWaitingSubscribers(hx::StatBitArray& channels, unsigned row);
    void evualateAutoLifeCycleMode(bool keepAlive);
    void setAutoLifeCyclePointer(bool force);
    void resetAutoLifeCyclePointer();
    // sl_ServerNotFound without an RPC server; due times are hx::time::time_ms values.
    hx::ErrorID scheduleLocalMessageEvent(unsigned long dueTimeMs, const SmartPtr<LocalMessage>& message) const;
    // One of the object's own life-cycle messages, at most one of each id pending: a peer that
    // subscribes and leaves over and over would otherwise pile up a message per turn.
    hx::ErrorID scheduleLifeCycleMessage(unsigned long dueTimeMs, int32_t id) const;

    int getNumberSubscribers() const { return mSubscribtionStateMatrix.getSetPositions(Subscriber); }
    int getNumberRootSubscribers() const { return mSubscribtionStateMatrix.getSetPositions(RootSubscriber); }
    int getNumberWeakRootSubscribers() const { return mSubscribtionStateMatrix.getSetPositions(WeakRootSubscriber); }
    int getNumberAtLeastWeakRootSubscribers() const;
    bool hasClientRootSubscriber() const { return mSubscribtionStateMatrix.hasClientRootSubscriber(); }
    bool hasClientRootSubscriber(int channel) const { return mSubscribtionStateMatrix.hasClientRootSubscriber(channel); }
    bool hasOrIsClientRootSubscriber() const;
    // The single channel of the label in the subscriber row, or the label's whole channel set.
    bool isSubscribedBy(const AddressLabel* label) const;

    // Timer message ids of the object's own life cycle.
    static constexpr int32_t cRemovedLastClientMessage = 4097;
    static constexpr int32_t cSubscribeRetryMessage = 4098;
    static constexpr int32_t cReleaseAutoLifeCycleMessage = 4099;
    static constexpr int32_t cSubscribeTimeOutMessage = 4100;
    // How long a proxy may stay Subscribing.
    static constexpr uint32_t cSubscribeTimeOutMs = 60000;

    // Public state -------------------------------------------------------------------------
    // (object, method name) after every local invocation.
    hx::delegate::signal2<IExternizable*, const std::string&> mInvokeEvent;
    // When the object becomes subscribed or unsubscribed and when its client-root state changes.
    hx::delegate::signal1<IExternizable*> mSubscribtionChangedEvent;
    mutable SubscribtionStateMatrix mSubscribtionStateMatrix;

protected:
    // Whether the call being run may answer or end the object's own subscription: one made
    // here, or one that came in on the home channel; another channel's is logged and refused.
    bool isFromHomeOrLocal(const char* method) const;

    // The channel of the incoming call on whose thread the object was made; -2 outside one.
    int mCreationChannel = -2;
    SmartPtr<RPC_Server> mRpcServer;
    mutable std::atomic<const TypeInfo*> mTypeInfo{nullptr};
    mutable uint32_t mBehaviourTraits = IS_UNINITIALIZED;
    mutable uint32_t mWorkBehaviour = IS_UNINITIALIZED;
    std::string mZozDirectory;
    std::string mInstanceName;
    std::string mZozPath;

private:
    using ChildSet = hx::threading::CreateLockableType<std::set<IExternizable*>>;

    void setDefaults();
    void takeNewName();
    // The server when it is active (AccessRpcServerContext), else empty.
    SmartPtr<RPC_Server> activeServer() const;
    // Runs `visit` for every child that is not shutting down, held alive during its call.
    template <class Visit> void forEachLiveChild(Visit visit);
    // Tells the waiting subscribers (answer) and the root subscribers (release) that their
    // subscription ended; called outside the matrix lock, as sending takes the RPC server's.
    void tellSubscriptionsEnded(const hx::StatBitArray* answer, const hx::StatBitArray* release,
                                hx::ErrorID reason) const;
    // The method record of the name in the type record, null when absent.
    const MethodInfo* findMethod(const std::string& name) const;
    // Writes and sends one call: completes the label (looking the method up by the label's
    // name when `record` is null) and writes the command, unless the label finds no channel.
    void sendCall(const SmartPtr<RPC_Server>& server, AddressLabel& label, const MethodInfo* record,
                  const SignatureInfo* signature, const ArgContainer& args) const;

    ChildSet mChildren;
    IExternizable* mRootObj = nullptr;

    int32_t mSubscribtionState = Unsubscribed;
    int mHomeChannel = -2;
    uint64_t mStateChangeTime = 0;
    hx::ErrorID mLastError = hx::NoError;
    uint32_t mAutoLifeCycleDelay = 0;
    uint32_t mSubscribeRetry = 0;
    // The caller channel of the last request: requests that run on the receiving thread and on
    // the owner thread set it from both.
    std::atomic<int> mResponseChannel{-2};
    bool mAutoLifeCycle = false;
    uint32_t mAutoLifeCyclePointerCount = 0;
    SmartPtr<IExternizable> mAutoLifeCyclePointer;
    uint32_t mChannelEventsState = 0;

    friend class CopyRpcCall;
};

// One dump line per object and, one level deeper, those of its children.
std::ostream& operator<<(std::ostream& os, const IExternizable& object);

// Orders objects by home channel, then by path; null pointers by address.
struct SortIExternizableForPath {
    bool operator()(const IExternizable* a, const IExternizable* b) const;
};

// ---------------------------------------------------------------------------------------

template <class Visit> void IExternizable::forEachLiveChild(Visit visit)
{
    hx::threading::LockableGuard guard(&mChildren);
    // A visit may end other children (a slave that goes takes its master along), so the
    // children are pinned first and visited from that list, never from the set itself.
    std::vector<std::pair<IExternizable*, hx::smart_ptr::HoldAlive>> live;
    live.reserve(mChildren.size());
    for (IExternizable* child : mChildren)
        if (!child->isShutDown())
            live.emplace_back(child, hx::smart_ptr::HoldAlive(child));
    for (const auto& [child, alive] : live)
        if (alive.get() && !child->isShutDown())
            visit(child);
}

template <class X, class R, class... P>
void IExternizable::remoteInvoke(const AddressLabel& label, R (X::*method)(P...), const std::decay_t<P>&... args) const
{
    const SmartPtr<RPC_Server> server = getRpcServer();
    if (!server)
        return;
    auto& call = const_cast<AddressLabel&>(label);
    const MethodInfo* record = call.method().empty() ? AddressLabel::AddMethod(call, method, this) : nullptr;
    ArgContainer container;
    ((container.mArgs[container.mCount++] = const_cast<std::decay_t<P>*>(&args)), ...);
    sendCall(server, call, record, MethodSignature<R (X::*)(P...)>::get(), container);
}

template <class X, class R, class... P>
void IExternizable::allInvoke(const AddressLabel& label, R (X::*method)(P...), const std::decay_t<P>&... args)
{
    remoteInvoke(label, method, args...);
    hx::smart_ptr::HoldAlive alive(this);
    {
        IExternizableAndRpcServerContext local(getRpcServer(), this, true);
        (static_cast<X*>(this)->*method)(args...);
    }
    mInvokeEvent(this, label.method());
}

template <class Method>
const MethodInfo* AddressLabel::AddMethod(AddressLabel& label, Method method, const IExternizable* target)
{
    using X = std::remove_const_t<typename MethodClass<Method>::type>;
    label.setStatic(false);
    const TypeInfo* record = nullptr;
    if constexpr (std::is_same_v<X, IExternizable>) {
        if (!target)
            return nullptr;
        record = target->getTypeInfo();
    } else {
        record = X::getStaticTypeInfo();
    }
    const MethodAddress address = MethodAddress::of(method);
    const std::string& name = record->GetMethodNameHelper_w_Message(address.data(), MethodAddress::cSize);
    label.setMethod(name);
    if (label.path().empty() && target)
        label.setPath(target->getZozPath());
    return record->GetMethod(name);
}

} // namespace sl
