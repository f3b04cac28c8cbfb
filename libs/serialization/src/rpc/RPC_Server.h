#pragma once
// The RPC endpoint of one node, as far as the remotable objects need it yet: the channel hub
// that the node's channels join (behaviour 1, channel name "RPC_Server"), the table of its
// objects (register, rename, remove, find), the access scope that refuses a server that shuts
// down, the outgoing-call scope that turns each call into a package and hands the packages of
// a thread's outermost call to the hub's write event in the order the calls began, the channel
// events objects follow, and the timer messages objects schedule.
//
// Stand-in: the dispatch of received packages, the name resolution (names of other nodes,
// routes, remote subscriptions) and the timer tick belong to the RPC server proper, which
// replaces this class. Until then a received package is dropped with one log record each,
// `subscribe` finds no route (with a log record), timer messages are kept but not delivered,
// and the server's own network name is the one given to its constructor.
//
// Threads: any thread; channels and timers are guarded by the connector lock (the server
// lock), the object table by its own lock, taken after the server lock. Reference counted;
// objects registered with the server hold it. Threads and lifetime of the hub:
// SourceSinkConnector.h.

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
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class AddressLabel;
class IExternizable;
class LocalMessage;
class SerialScatterGather;
class SerializationContext;
class XmlMessage;

class RPC_Server : public SourceSinkConnector {
public:
    // The channel name of a server built without channel attributes.
    static constexpr const char* cChannelName = "RPC_Server";

    // Behaviour 1, the channel name above, no work thread. `name`: this node's name; its
    // network address is the name followed by "/" (empty without a name).
    explicit RPC_Server(const std::string& name = std::string());
    ~RPC_Server() override;
    RPC_Server(const RPC_Server&) = delete;
    RPC_Server& operator=(const RPC_Server&) = delete;

    // Yields the server only while it is active, and counts the access meanwhile.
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
        SmartPtr<RPC_Server> mServer;
        size_t mSlot = 0;
    };

    // Objects ------------------------------------------------------------------------------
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
    ObjectRepository* getObjectRepository() { return &mObjects; }
    const ObjectRepository* getObjectRepository() const { return &mObjects; }
    // A name unique in the process: "s", the process id and a counter, in hexadecimal.
    static std::string getNewObjName();

    // Naming -------------------------------------------------------------------------------
    const std::string& getNetworkAddress() const { return mNetworkAddress; }
    // The network address without its "/".
    std::string getName() const;
    // The naming of other nodes needs the name resolution: empty here.
    std::string getRootRpcServerName() const { return std::string(); }
    std::string getRootRpcServerNetworkAddress() const { return std::string(); }
    std::string retrievePath2NearestRootNode(const std::string&) const { return std::string(); }
    bool isRootServer() const { return false; }
    // The channel of the object's home: -2 here, no route is known without the name resolution.
    int subscribe(const IExternizable* object, const LifeCycleCfg& lifeCycle);

    // Channels -----------------------------------------------------------------------------
    // From construction until ShutDown.
    bool isConnected() const override { return !mShuttingDown.load(); }
    unsigned getPendingBytes(PriorityLevel priority) const override;
    void logProfile(PriorityLevel priority) override;
    hx::delegate::signal1<int>* getAddedSinkConnectorEvent() { return &mAddedSinkConnector; }
    hx::delegate::signal1<int>* getRemovedSinkConnectorEvent() { return &mRemovedSinkConnector; }
    hx::threading::Lockable& serverLock() { return *this; }
    // The joined channels in ascending order.
    std::vector<int> existingChannels();
    // The joined channels, as row 0 of `out` (cleared first).
    void connectedChannels(hx::StatBitArray& out);

    // Timers -------------------------------------------------------------------------------
    void subscribeTimer(unsigned long dueMs, IExternizable* object, const SmartPtr<LocalMessage>& message);
    void releaseTimers(const IExternizable* object);
    size_t pendingTimers() const;

    // Refuses new accesses, waits for running ones, removes every object, parts every channel.
    void ShutDown();

protected:
    // Raise the channel events.
    void onAddedConnector(int channelId) override;
    void onRemovedConnector(int channelId, const std::string& name) override;
    void onWriteEvent(PackagePtr& package) override;

private:
    using TimerQueue = std::multimap<unsigned long, std::pair<IExternizable*, SmartPtr<LocalMessage>>>;

    // A new slot of the calling thread's queue of outgoing calls.
    size_t onBeginSerialization();
    // Makes the package of the slot's call; the thread's outermost call (slot 0) sends the
    // queue, in slot order.
    void onEndSerialization(XmlMessage& message, AddressLabel* label, size_t slot);
    void send(const AddressLabel& label, const SmartPtr<SerialScatterGather>& package);

    ObjectRepository mObjects;
    std::string mNetworkAddress;
    std::atomic<bool> mShuttingDown{false};
    std::atomic<int32_t> mAccesses{0};
    hx::delegate::signal1<int> mAddedSinkConnector;
    hx::delegate::signal1<int> mRemovedSinkConnector;
    TimerQueue mTimers;
    bool mReportedTimers = false;
    std::multimap<const IExternizable*, TimerQueue::iterator> mTimerIndex;
};

// The object a reference read from an incoming message names: among the siblings of the
// object whose call is being read, in the thread's current RPC server. Null for "NULL", a name
// that is no plain name, and outside a server.
IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive& pin, const std::string& name);

} // namespace sl
