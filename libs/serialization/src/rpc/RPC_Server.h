#pragma once
// The RPC endpoint of one node: the channel hub that the node's channels and other RPC
// servers join, the table of its remotable objects, the dispatch of every received package to
// object methods, the outgoing-call scope that sends the calls of a thread in the order they
// began, the timer messages objects schedule and the keep-alive ping, the channel queries and
// events, and the statistics. It owns the node's name resolution ("NameResolution") and its
// system object ("RpcServerBios").
//
// Life cycle: Create() hands out a server that keeps itself alive until Destroy(); Destroy()
// shuts it down on the hub's work thread (refusing new accesses, waiting up to 25 s for running
// ones, removing its tick from the process timer, removing every object, waiting up to 25 s for
// an empty table, parting every channel). A server whose tick could not be removed for certain
// is not torn down and keeps itself alive, since a tick may still run on it; a later Destroy
// finishes it. Every user holds an AccessRpcServerContext while it works with the server.
//
// Threads: any thread; packages are dispatched on the hub's work thread (the delivering
// thread without one); the tick runs every 48 ms on the process timer thread. The server lock
// (the hub's connector lock) guards the timers, the statistics reset and the table walk; it is
// taken before the object table's lock. Reference counted.

#include "ErrorID.h"
#include "delegate/Signals.h"
#include "mem/BitArray.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/ObjectRepository.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "transport/SourceSinkConnector.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class AddressLabel;
class IExternizable;
class LocalMessage;
class NameResolution;
class RPCServerBios;
class SerialScatterGather;
class SerializationContext;
class TypeRepository;
class XmlMessage;
namespace presentation {
class IntrospectorServer;
}

class RPC_Server : public SourceSinkConnector {
public:
    // The channel name of a server built without channel attributes.
    static constexpr const char* cChannelName = "RPC_Server";
    static constexpr unsigned cTickMs = 48;
    static constexpr unsigned cPingPeriodMs = 2500;
    // Bound of each of the two waits of ShutDown.
    static constexpr unsigned cShutDownWaitMs = 25000;

    // Diagnostic counters; written without the server lock.
    struct Statistics {
        std::atomic<uint32_t> packagesSent{0};
        std::atomic<uint64_t> bytesSent{0};
        std::atomic<uint32_t> callsDispatched{0};
        std::atomic<uint32_t> callsFailed{0};
        std::atomic<uint32_t> eventsSent{0};
        std::atomic<uint32_t> requestsSent{0};
        std::atomic<uint32_t> responsesSent{0};
        std::atomic<uint32_t> otherCallsSent{0};
        std::atomic<uint64_t> bytesReceived{0};
    };

    // A new server that holds itself until Destroy. `isRootNode` and `noRoutePropagation`
    // go to the name resolution; `sendPing` pings the transport channels every 2500 ms; an
    // empty type repository is replaced by a new one.
    static RPC_Server* Create(const std::string& name, bool isRootNode, bool sendPing, bool noRoutePropagation,
                              const SmartPtr<TypeRepository>& types, ChannelAttributes attributes);
    // Shuts the server down and drops its hold on itself, on the hub's work thread: from
    // another thread posted there (counted on `done` until it has run), else at once. The
    // hold stays while ShutDown stopped short.
    static void Destroy(RPC_Server* server);
    static void Destroy(RPC_Server* server, const SmartPtr<hx::threading::CountableEvent>& done);
    static void asyncDestroy(RPC_Server* server);

    RPC_Server(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRootNode, bool sendPing,
               bool noRoutePropagation, ChannelAttributes attributes);
    // A new type repository, behaviour 1, channel name "RPC_Server", no work thread.
    explicit RPC_Server(const std::string& name, bool isRootNode = false, bool sendPing = false,
                        bool noRoutePropagation = false);
    ~RPC_Server() override;
    RPC_Server(const RPC_Server&) = delete;
    RPC_Server& operator=(const RPC_Server&) = delete;

    // Owns one server: creates it (or takes one made by Create) and destroys it at its end.
    class Holder {
    public:
        explicit Holder(RPC_Server* server) : mServer(server) {}
        Holder(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRootNode, bool sendPing,
               ChannelAttributes attributes);
        // Behaviour 1 and the channel name "RPC_Server", on the given work thread.
        Holder(const std::string& name, const SmartPtr<TypeRepository>& types, bool isRootNode, bool sendPing,
               const SmartPtr<hx::threading::ThreadInfo>& thread);
        // A new type repository and the default channel attributes.
        Holder(const std::string& name, bool isRootNode, bool sendPing);
        ~Holder();
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

        RPC_Server* get() const { return mServer; }
        RPC_Server* operator->() const { return mServer; }
        // Destroys the server now and forgets it.
        void Destroy();
        // The host-based default server name of the name resolution.
        static std::string getDefaultName();

    private:
        RPC_Server* mServer;
    };

    // Yields the server only while it is active, and counts the access on its access event.
    class AccessRpcServerContext {
    public:
        explicit AccessRpcServerContext(const SmartPtr<RPC_Server>& server);
        ~AccessRpcServerContext();
        AccessRpcServerContext(const AccessRpcServerContext&) = delete;
        AccessRpcServerContext& operator=(const AccessRpcServerContext&) = delete;

        RPC_Server* get() const { return mServer.get(); }
        RPC_Server* operator->() const { return mServer.get(); }
        explicit operator bool() const { return static_cast<bool>(mServer); }

    private:
        SmartPtr<RPC_Server> mServer;
        SmartPtr<hx::threading::CountableEvent> mEvent;
    };

    // One outgoing call: a serializing message of the thread's pool with the label; at its end
    // the package is made, stored into the label, and sent with the thread's outermost call.
    class CreateAndSendMessageContext {
    public:
        CreateAndSendMessageContext(AddressLabel* label, const SmartPtr<RPC_Server>& server);
        ~CreateAndSendMessageContext();
        CreateAndSendMessageContext(const CreateAndSendMessageContext&) = delete;
        CreateAndSendMessageContext& operator=(const CreateAndSendMessageContext&) = delete;

        XmlMessage& message() const { return *mMessage; }

    private:
        SerializationContext* mContext;
        XmlMessage* mMessage;
        AddressLabel* mLabel;
        AccessRpcServerContext mAccess;
        size_t mSlot = 0;
    };

    // Life cycle -----------------------------------------------------------------------------
    // Refuses new accesses, waits for running ones, removes the tick, removes every object,
    // parts every channel, releases the system objects. When the tick's removal is not
    // confirmed (a tick may still be running on the server) it stops short, tears nothing
    // down and answers false; a later call goes on from there. Otherwise true, also for a call
    // that finds the shutdown done or under way.
    bool ShutDown();
    // True until ShutDown begins.
    bool isConnected() const override;

    // Objects ------------------------------------------------------------------------------
    // Finds the object of the path or makes one of the type; 100133 for an empty path, 100132
    // for behaviour 1 or traits that do not match, 100131 for another type (object kept).
    std::pair<hx::ErrorID, IExternizable*> createRawPtr(hx::smart_ptr::HoldAlive& pin, const std::string& path,
                                                        const std::string& xmlType, BehaviourTraitsConstants behaviour,
                                                        bool autoLifeCycle, const LifeCycleCfg& lifeCycle);
    // createRawPtr with a temporary pin; the object is handed out for 0, 100003, 100005 and
    // 100239 only.
    SmartPtr<IExternizable> Create(hx::ErrorID* error, const std::string& path, const std::string& xmlType,
                                   BehaviourTraitsConstants behaviour, const LifeCycleCfg& lifeCycle);
    SmartPtr<IExternizable> EvualuateCreateRawResult(hx::ErrorID* error,
                                                     const std::pair<hx::ErrorID, IExternizable*>& result) const;
    // Enters the object under its path and tells it so; false while shutting down or when
    // the table refuses.
    bool assignObject(IExternizable* object);
    // Takes the live object of the path out and tells it; false when none was removed.
    bool removeObject(const std::string& path);
    // Null removes "NULL".
    bool removeObject(IExternizable* object);
    // Moves the object to `path`; the old path stays when the table refuses.
    bool renameObject(IExternizable* object, const std::string& path);
    IExternizable* getIExternizableInstance(hx::smart_ptr::HoldAlive& pin, const std::string& path) const;
    bool hasObject(const std::string& path) const;
    const std::string& getXmlTypeOfObject(const std::string& path) const;
    // The object table, the server's introspection service; it lives as long as the server.
    ObjectRepository* getObjectRepository();
    const ObjectRepository* getObjectRepository() const;
    const SmartPtr<presentation::IntrospectorServer>& getIntrospector() const { return mObjects; }
    const SmartPtr<TypeRepository>& getTypeRepository() const { return mTypes; }
    SmartPtr<NameResolution> getNameResolution() const;
    SmartPtr<RPCServerBios> getRpcServerBios() const;
    // A name unique in the process: "s", the process id and a counter, in hexadecimal.
    static std::string getNewObjName();
    // Sends the proxy's subscription towards its home through the name resolution; the
    // channel it went to, -3 when the path names this node, -2 when no route is known.
    int subscribe(const IExternizable* object, const LifeCycleCfg& lifeCycle);

    // Naming -------------------------------------------------------------------------------
    // The registered name followed by "/"; empty once the name resolution is released.
    std::string getNetworkAddress() const;
    // The network address without its "/".
    std::string getName() const;
    std::string getRootRpcServerName() const;
    std::string getRootRpcServerNetworkAddress() const;
    std::string retrievePath2NearestRootNode(const std::string& path) const;
    bool isRootServer() const;

    // Channels -----------------------------------------------------------------------------
    // The connector of the channel, null when the hub has none.
    SourceSinkConnector* channel(int id) const;
    std::string channelName(int id) const;
    // The first channel of that name, -2 when none.
    int channelId(const std::string& name) const;
    // 0 no such channel, 1 not connected, 2 connected, 3 connected and granted.
    int channelState(int id) const;
    int channelState(const std::string& name) const;
    // Whether the channel leads to another node (not another RPC server of this process).
    bool isNetworkChannel(int id) const;
    // Whether the hub counts the channel as joined.
    bool isConnected(int id);
    // The peer name the name resolution knows for the channel, "" when none.
    std::string resolve(int id) const;
    std::string resolve(const std::string& name) const;
    unsigned getPendingBytes(PriorityLevel priority) const override;
    unsigned getPendingBytes(int channel, PriorityLevel priority) const;
    void logProfile(PriorityLevel priority) override;
    void logProfile(int channel, PriorityLevel priority) const;
    hx::delegate::signal1<int>* getAddedSinkConnectorEvent() { return &mAddedSinkConnector; }
    hx::delegate::signal1<int>* getRemovedSinkConnectorEvent() { return &mRemovedSinkConnector; }
    hx::delegate::signal3<int, const std::string&, ConnectorState>* getOnChangedRouteEvent() { return &mRouteEvent; }
    // Connected to the name resolution's channel-changed signal.
    void onOnChangedRouteEvent(int id, bool granted);
    hx::threading::Lockable& serverLock() { return *this; }
    // The joined channels in ascending order.
    std::vector<int> existingChannels();
    // The joined channels, as row 0 of `out` (cleared first).
    void connectedChannels(hx::StatBitArray& out);

    // Timers -------------------------------------------------------------------------------
    void subscribeTimer(unsigned long dueMs, IExternizable* object, const SmartPtr<LocalMessage>& message);
    // The same, keeping at most one message of the message's id for the object: the earlier
    // one stays, and a later due time is dropped (the handler of the earlier one looks again).
    void subscribeEarliestTimer(unsigned long dueMs, IExternizable* object, const SmartPtr<LocalMessage>& message);
    void releaseTimers(const IExternizable* object);
    size_t pendingTimers() const;
    static void OnTimerEvent(void* server, const unsigned long& nowQs);
    // The tick: the ping when due, then every due timer message in due order.
    void handleTimerEvent();

    // Statistics ---------------------------------------------------------------------------
    const Statistics& statistics() const { return mStatistics; }
    void clearStatistic();
    // Whether both object tables hold equal objects.
    bool equals(const RPC_Server& other) const;

protected:
    // Raise the channel events.
    void onAddedConnector(int channelId) override;
    void onRemovedConnector(int channelId, const std::string& name) override;
    // Runs every command of the package on its target.
    void onWriteEvent(PackagePtr& package) override;

private:
    using TimerQueue = std::multimap<unsigned long, std::pair<IExternizable*, SmartPtr<LocalMessage>>>;

    // Dispatches the commands of the package from the command `first` on (those before it ran
    // on another thread already).
    void dispatch(PackagePtr& package, size_t first);
    // One instance call; false when the command and the rest went to the object's owner thread.
    bool dispatchInstanceCall(PackagePtr& package, size_t index, XmlMessage& message, const std::string& relative,
                              const std::string& path, const std::string& method, bool fromNetwork);
    void dispatchStaticCall(XmlMessage& message, const std::string& relative, const std::string& path,
                            const std::string& method, bool fromNetwork);
    void countSuccess(const PackagePtr& package);

    // A new slot of the calling thread's queue of outgoing calls.
    size_t onBeginSerialization();
    // Makes the package of the slot's call; the thread's outermost call (slot 0) sends the
    // queue, in slot order.
    void onEndSerialization(XmlMessage& message, AddressLabel* label, size_t slot);
    void send(const AddressLabel& label, const SmartPtr<SerialScatterGather>& package);
    void sendPing();
    void deliverTimer(IExternizable& object, const SmartPtr<LocalMessage>& message);
    void waitForAccesses(const SmartPtr<hx::threading::CountableEvent>& accesses);
    // False, with a log line, while the tick's removal is not confirmed; the id is kept so
    // that a later call asks again.
    bool removeTick();
    void tearDown();
    void waitForEmptyTable();

    SmartPtr<presentation::IntrospectorServer> mObjects;
    SmartPtr<TypeRepository> mTypes;
    SmartPtr<NameResolution> mNameResolution;
    SmartPtr<RPCServerBios> mRpcServerBios;
    hx::delegate::signal1<int> mAddedSinkConnector;
    hx::delegate::signal1<int> mRemovedSinkConnector;
    hx::delegate::signal3<int, const std::string&, ConnectorState> mRouteEvent;
    // Counts the accesses in progress; emptied when ShutDown begins.
    SmartPtr<hx::threading::CountableEvent> mAccessEvent;
    // Set while ShutDown stopped short; the call that resumes clears it. Under mAccessEventLock.
    bool mShutDownStopped = false;
    mutable hx::threading::Lockable mAccessEventLock;
    Statistics mStatistics;
    unsigned mTimerId;
    const bool mSendPing;
    uint64_t mLastPingMs;
    SmartPtr<RPC_Server> mSelf;
    TimerQueue mTimers;
    std::multimap<const IExternizable*, TimerQueue::iterator> mTimerIndex;
};

// "dump RPCServer, own id: <id>, on transport layer connected to: 0x<mask>", then the table.
std::ostream& operator<<(std::ostream& os, const RPC_Server& server);

// The object a reference read from an incoming message names: among the siblings of the
// object whose call is being read, in the thread's current RPC server. Null for "NULL", a name
// that is no plain name, and outside a server.
IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive& pin, const std::string& name);

} // namespace sl
