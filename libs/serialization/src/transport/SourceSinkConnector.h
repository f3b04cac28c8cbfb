#pragma once
// One end of an in-process message channel and, at the same time, a hub for other such ends.
// The RPC server is the hub that the channels of a node join; each framed channel adapter
// and the recorder's connector are such channels. Two connectors are joined with the static
// connect, which makes each the sink of the other; a connector sends a package by firing its
// write event with a call address, and every sink the address selects (by behaviour filter
// and IsDestination of its channel id) receives its own copy through onWriteEvent.
//
// Threads: a connector may have a work thread (a call-queue thread). Joins and partings are
// queued on both connectors and run on each one's work thread (or on the calling thread when
// it has none, or when it is gone); onAddedConnector and onRemovedConnector run there too.
// The write event may be fired on any thread: a sink whose work thread is another call-queue
// thread gets the package posted there, so onWriteEvent always runs on the sink's work thread
// (on the firing thread for a sink without one, or for one that takes packages on any thread
// and crosses threads itself).
//
// Locks, in this order: the connector lock (sinks, masks, filters; recursive) of one
// connector at a time; the pending locks of two connectors, lower channel id first; the write
// event's slot table. onAddedConnector, onRemovedConnector and onWriteEvent are called with no
// lock of this class held, and a join or parting runs no sink callback under a lock.
//
// Lifetime: reference counted (virtual base, so a derived class with a second counted base
// has one count). The destructor leaves every hub it was joined to (each former sink gets
// onRemovedConnector, this one does not), waits up to 5 s (on the process clock) for its
// queued joins and partings and up to another 5 s for references taken meanwhile, running the
// calls queued on its own thread while it waits, then gives its channel id back; a processing
// call of it that runs later does nothing. A join queued for another connector
// holds this one alive until it has run. A derived class calls CallBack::disconnect_all()
// first in its destructor, so that no delivery reaches its half-destroyed part.

#include "ErrorID.h"
#include "delegate/Signals.h"
#include "mem/BitArray.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TransportProperties.h"
#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "threading/Threads.h"
#include "transport/ConnectorBehaviour.h"
#include "transport/VectorIdManager.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sl {

class AddressLabel;

// What a connector is made from.
struct ChannelAttributes {
    ConnectorBehaviour mBehaviour = RPC_SERVER_CONNECTOR;
    // Handed to the other side's onRemovedConnector when the two part.
    std::string mName;
    // May be empty: joins, partings and deliveries then run on the calling thread.
    SmartPtr<hx::threading::ThreadInfo> mWorkThread;
};

// The process-wide channel ids: 10 first, 2000 ms before a released id comes back.
extern VectorIdManager gConnectorIdManager;

class SourceSinkConnector : public hx::delegate::CallBack,
                            public hx::threading::Lockable,
                            public virtual hx::smart_ptr::Obj {
public:
    using PackagePtr = SmartPtr<SerialScatterGather>;

    // The write event: hands a package to every sink that a call address selects.
    class WriteEventType : public hx::delegate::signal1<const PackagePtr&> {
    public:
        // The number of sinks the package was handed to (called, or posted to their work
        // thread). Each posted delivery is counted on `confirmation` (when not empty) until
        // it has run. All sinks get the same pointer; each copies on receipt.
        unsigned operator()(const AddressLabel& label, const PackagePtr& package,
                            const SmartPtr<hx::threading::CountableEvent>& confirmation) const;
        // Connects the sink's receiving slot, bound to its work thread; false when it is
        // connected already.
        bool connect(SourceSinkConnector* sink);
        void disconnect(SourceSinkConnector* sink);
        void disconnect_all();
    };
    using ClosedEventType = hx::delegate::signal1<SourceSinkConnector*>;

    // Passed by firing callers that want no completion counting.
    static const SmartPtr<hx::threading::CountableEvent> gEmptyEvent;

    explicit SourceSinkConnector(const ChannelAttributes& attributes);
    ~SourceSinkConnector() override;
    SourceSinkConnector(const SourceSinkConnector&) = delete;
    SourceSinkConnector& operator=(const SourceSinkConnector&) = delete;

    // Joins a and b: each becomes a sink of the other. Joining twice changes nothing but
    // tells onAddedConnector again.
    static void connect(SourceSinkConnector& a, SourceSinkConnector& b);
    // Parts a and b: from this moment no package flows between them; the removals run
    // afterwards on each one's work thread. Parting two that were never joined does nothing.
    static void disconnect(SourceSinkConnector& a, SourceSinkConnector& b);
    // Parts this connector from every sink.
    void disconnectAll();

    // Replaces the work thread; call before the connector is joined or used across threads.
    void setWorkThread(const SmartPtr<hx::threading::ThreadInfo>& workThread) { mWorkThread = workThread; }
    const SmartPtr<hx::threading::ThreadInfo>& getWorkThread() const { return mWorkThread; }

    int getChannelId() const { return mChannelId; }
    ConnectorBehaviour getBehaviour() const { return mBehaviour; }
    const std::string& getName() const { return mName; }
    hx::ErrorID getLastError() const { return mLastError; }

    WriteEventType& getWriteEvent() { return mWriteEvent; }
    ClosedEventType& getClosedEvent() { return mClosedEvent; }

    // The channels of the sinks that pass the behaviour mask: a copy, taken under the lock.
    hx::StatBitArray getConnectedClientsMask(ConnectorBehaviour mask);
    // How many sinks pass the behaviour mask.
    unsigned getConnectedClients(ConnectorBehaviour mask);
    // The number of sinks connected to the write event.
    int getNumberConnections() const;
    // True while joins or partings are queued or a posted processing call has not run.
    bool isProcessingChannelCommands() const;

    // One entry of the channel table, as it was when the sink was added.
    struct ChannelEntry {
        SourceSinkConnector* connector = nullptr; // not owning; null when there is no such channel
        std::string name;
        ConnectorBehaviour behaviour = RPC_SERVER_CONNECTOR;
    };
    // The sink of that channel id, taken under the connector lock.
    ChannelEntry channelEntry(int channelId) const;
    // The lowest channel id whose sink has that name; -2 when none.
    int channelIdOf(const std::string& name) const;

    virtual void close(hx::ErrorID reason);
    // Bytes still queued at that priority.
    virtual unsigned getPendingBytes(PriorityLevel priority) const = 0;
    virtual void logProfile(PriorityLevel priority) = 0;
    virtual bool isConnected() const;
    virtual bool isClosed() const;

protected:
    // After a sink was added; on the work thread, with no lock held.
    virtual void onAddedConnector(int channelId) = 0;
    // After a sink was removed (not during this connector's destruction); on the work thread,
    // with no lock held. `name` is the sink's name as it was when it was added.
    virtual void onRemovedConnector(int channelId, const std::string& name) = 0;
    // One package addressed to this connector, owned by it; on the work thread.
    virtual void onWriteEvent(PackagePtr& package) = 0;
    // True: onWriteEvent runs on the firing thread whatever the work thread. Asked at joins.
    virtual bool takesPackagesOnAnyThread() const { return false; }

    // Runs the queued joins and partings, on the work thread.
    void processPendingChannels();
    void addSink(SourceSinkConnector& sink);
    void removeSink(SourceSinkConnector& sink);
    // The write-event slot of a sink: joins and partings first, then a copy of the package.
    void onWriteEventProxy(const PackagePtr& package);

    // The framed adapter merges its close reason here.
    hx::ErrorID mLastError = hx::NoError;
    ClosedEventType mClosedEvent;

private:
    enum Command { ADD = 0, REMOVE = 1, REMOVE_ALL = 2 };
    struct PendingChannel {
        Command mCommand;
        SourceSinkConnector* mOther;
        // An added connector stays alive until its join has run here.
        hx::smart_ptr::HoldAlive mPin;
    };
    struct ConnectorProperties {
        int mChannelId;
        SourceSinkConnector* mConnector; // not owning
        std::string mName;
        ConnectorBehaviour mBehaviour;
    };
    using PendingQueue = hx::threading::CreateLockableType<std::deque<PendingChannel>>;
    // What a processing call posted to the work thread reaches: the connector until its
    // destructor is done waiting. It outlives the connector, so a call that runs after the
    // destructor gave up waiting finds nobody; a call running meanwhile finishes before the
    // destructor goes on.
    struct PostTarget {
        std::recursive_mutex mLock;
        SourceSinkConnector* mConnector;
    };

    static void queue(SourceSinkConnector& a, SourceSinkConnector& b, Command command);
    void removeAllSinks();
    hx::StatBitArray& filterFor(ConnectorBehaviour mask);
    void waitWhile(bool (SourceSinkConnector::*busy)() const);
    bool isReferenced() const { return refCount() != 0; }
    bool onWorkThread() const;

    static void adjustMaskSize(hx::StatBitArray& mask, int bits);

    const ConnectorBehaviour mBehaviour;
    const std::string mName;
    SmartPtr<hx::threading::ThreadInfo> mWorkThread;
    const int mChannelId;
    WriteEventType mWriteEvent;
    std::map<int, ConnectorProperties> mSinks;
    hx::StatBitArray mConnectedMask;
    std::map<ConnectorBehaviour, hx::StatBitArray> mFilters;
    mutable PendingQueue mPending;
    SmartPtr<hx::threading::CountableEvent> mProcessingEvent;
    std::shared_ptr<PostTarget> mPostTarget;
};

} // namespace sl
