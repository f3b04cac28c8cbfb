// The RPC server's channels (queries, events, pending bytes), its tick with the timer
// messages and the keep-alive ping, its statistics and its dump.

#include "rpc/RPC_Server.h"

#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/IExternizable.h"
#include "presentation/IntrospectorServer.h"
#include "rpc/NameResolution.h"
#include "rpc/RPCServerBios.h"
#include "time/Clock.h"

#include <ios>
#include <ostream>

namespace sl {

// Channels ---------------------------------------------------------------------------------

SourceSinkConnector* RPC_Server::channel(int id) const
{
    return channelEntry(id).connector;
}

std::string RPC_Server::channelName(int id) const
{
    return channelEntry(id).name;
}

int RPC_Server::channelId(const std::string& name) const
{
    return channelIdOf(name);
}

int RPC_Server::channelState(int id) const
{
    hx::threading::LockableGuard guard(const_cast<RPC_Server*>(this));
    const SourceSinkConnector* connector = channel(id);
    if (!connector)
        return 0;
    if (!connector->isConnected())
        return 1;
    const SmartPtr<NameResolution> names = mNameResolution;
    return names && names->isChannelGranted(id) ? 3 : 2;
}

bool RPC_Server::isNetworkChannel(int id) const
{
    return id >= 0 && channelEntry(id).behaviour == NETWORK_CHANNEL_CONNECTOR;
}

int RPC_Server::channelState(const std::string& name) const
{
    return channelState(channelId(name));
}

bool RPC_Server::isConnected(int id)
{
    const hx::StatBitArray joined = getConnectedClientsMask(ALL_CONNECTORS);
    return id >= 0 && joined.height() > 0 && id < joined.width() && joined.IsSet(id, 0);
}

std::string RPC_Server::resolve(int id) const
{
    hx::threading::LockableGuard guard(const_cast<RPC_Server*>(this));
    const SmartPtr<NameResolution> names = mNameResolution;
    return names ? names->ResolveChannel(id) : std::string();
}

std::string RPC_Server::resolve(const std::string& name) const
{
    return resolve(channelId(name));
}

unsigned RPC_Server::getPendingBytes(PriorityLevel) const
{
    return 0;
}

unsigned RPC_Server::getPendingBytes(int id, PriorityLevel priority) const
{
    hx::threading::LockableGuard guard(const_cast<RPC_Server*>(this));
    const SourceSinkConnector* connector = channel(id);
    return connector ? connector->getPendingBytes(priority) : 0;
}

void RPC_Server::logProfile(PriorityLevel) {}

void RPC_Server::logProfile(int id, PriorityLevel priority) const
{
    hx::threading::LockableGuard guard(const_cast<RPC_Server*>(this));
    if (SourceSinkConnector* connector = channel(id))
        connector->logProfile(priority);
}

std::vector<int> RPC_Server::existingChannels()
{
    const hx::StatBitArray joined = getConnectedClientsMask(ALL_CONNECTORS);
    std::vector<int> channels;
    for (int id = 0; joined.height() > 0 && id < joined.width(); ++id)
        if (joined.IsSet(id, 0))
            channels.push_back(id);
    return channels;
}

void RPC_Server::connectedChannels(hx::StatBitArray& out)
{
    const hx::StatBitArray joined = getConnectedClientsMask(ALL_CONNECTORS);
    out.Reset();
    out.AssignUnion(0, joined.grid(), 0, 1);
}

void RPC_Server::onAddedConnector(int id)
{
    mAddedSinkConnector(id);
    mRouteEvent(id, channelName(id), CHANNEL_ADDED);
}

void RPC_Server::onRemovedConnector(int id, const std::string& name)
{
    mRemovedSinkConnector(id);
    mRouteEvent(id, name, CHANNEL_REMOVED);
}

void RPC_Server::onOnChangedRouteEvent(int id, bool granted)
{
    if (granted)
        mRouteEvent(id, channelName(id), CHANNEL_GRANTED);
}

// Timers -----------------------------------------------------------------------------------

void RPC_Server::subscribeTimer(unsigned long dueMs, IExternizable* object, const SmartPtr<LocalMessage>& message)
{
    hx::threading::LockableGuard guard(this);
    const auto entry = mTimers.insert({dueMs, {object, message}});
    mTimerIndex.insert({object, entry});
}

void RPC_Server::subscribeEarliestTimer(unsigned long dueMs, IExternizable* object,
                                        const SmartPtr<LocalMessage>& message)
{
    hx::threading::LockableGuard guard(this);
    const auto range = mTimerIndex.equal_range(object);
    for (auto it = range.first; it != range.second; ++it) {
        const TimerQueue::iterator pending = it->second;
        if (pending->second.second->mId != message->mId)
            continue;
        if (pending->first <= dueMs)
            return;
        mTimers.erase(pending);
        mTimerIndex.erase(it);
        break;
    }
    const auto entry = mTimers.insert({dueMs, {object, message}});
    mTimerIndex.insert({object, entry});
}

void RPC_Server::releaseTimers(const IExternizable* object)
{
    hx::threading::LockableGuard guard(this);
    const auto range = mTimerIndex.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        mTimers.erase(it->second);
    mTimerIndex.erase(range.first, range.second);
}

size_t RPC_Server::pendingTimers() const
{
    hx::threading::LockableGuard guard(const_cast<RPC_Server*>(this));
    return mTimers.size();
}

void RPC_Server::OnTimerEvent(void* server, const unsigned long&)
{
    // A server whose destruction has begun is not pinned and gets no tick.
    hx::smart_ptr::HoldAlive alive(static_cast<RPC_Server*>(server));
    if (alive.get())
        static_cast<RPC_Server*>(server)->handleTimerEvent();
}

void RPC_Server::handleTimerEvent()
{
    const uint64_t now = hx::time::time_ms();
    if (mSendPing && now >= mLastPingMs + cPingPeriodMs) {
        mLastPingMs = now;
        sendPing();
    }
    for (bool more = true; more;) {
        IExternizable* object;
        SmartPtr<LocalMessage> message;
        hx::smart_ptr::HoldAlive pin;
        {
            hx::threading::LockableGuard guard(this);
            if (mTimers.empty() || mTimers.begin()->first > now)
                return;
            const auto first = mTimers.begin();
            object = first->second.first;
            message = first->second.second;
            const auto range = mTimerIndex.equal_range(object);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == first) {
                    mTimerIndex.erase(it);
                    break;
                }
            }
            mTimers.erase(first);
            // Pinned under the lock: an object releases its timers, under the same lock, before
            // it goes.
            pin.set(object);
            more = !mTimers.empty();
        }
        if (pin.get())
            deliverTimer(*object, message);
    }
}

// Outside the server's lock: a thread that holds the object's lock may be waiting for the
// server's (a rename does), and the object's RPC server is read under the object's lock.
void RPC_Server::deliverTimer(IExternizable& object, const SmartPtr<LocalMessage>& message)
{
    // A fixed line: a log reader finds the record at the same place whatever this file's layout.
    constexpr int kShuttingDownLine = 1171;
    if (object.isShutDown())
        hx::FullLog(hx::LogError).site("libs/serialization/src/presentation/RPC_Server", kShuttingDownLine)
            << "Object is already shutting down ... ";
    if (object.getRpcServer())
        object.onPrivateLocalMessageEvent(message);
}

void RPC_Server::sendPing()
{
    const SmartPtr<RPCServerBios> bios = getRpcServerBios();
    if (!bios)
        return;
    AddressLabel label(-1);
    label.filterChannels(static_cast<ConnectorBehaviour>(RPC_SERVER_CONNECTOR << 1 | NETWORK_CHANNEL_CONNECTOR));
    bios->remoteInvoke(label, &RPCServerBios::Ping);
}

// Statistics and dump ------------------------------------------------------------------------

void RPC_Server::clearStatistic()
{
    hx::threading::LockableGuard guard(this);
    mStatistics.packagesSent = 0;
    mStatistics.bytesSent = 0;
    mStatistics.callsDispatched = 0;
    mStatistics.callsFailed = 0;
    mStatistics.eventsSent = 0;
    mStatistics.requestsSent = 0;
    mStatistics.responsesSent = 0;
    mStatistics.otherCallsSent = 0;
    mStatistics.bytesReceived = 0;
}

bool RPC_Server::equals(const RPC_Server& other) const
{
    hx::threading::LockableGuard mine(const_cast<RPC_Server*>(this));
    hx::threading::LockableGuard theirs(const_cast<RPC_Server*>(&other));
    return mObjects->equals(static_cast<const ObjectRepository&>(*other.mObjects));
}

std::ostream& operator<<(std::ostream& os, const RPC_Server& server)
{
    auto& self = const_cast<RPC_Server&>(server);
    hx::smart_ptr::HoldAlive alive(&self);
    {
        hx::threading::LockableGuard guard(&self);
        const hx::StatBitArray joined = self.getConnectedClientsMask(ALL_CONNECTORS);
        uint32_t mask = 0;
        for (int id = 0; joined.height() > 0 && id < joined.width() && id < 32; ++id)
            if (joined.IsSet(id, 0))
                mask |= 1u << id;
        os << "dump RPCServer, own id: " << self.getChannelId() << ", on transport layer connected to: 0x" << std::hex
           << mask << std::dec << "\n";
    }
    hx::delegate::comfort::ReadHold hold(*server.getObjectRepository());
    [[maybe_unused]] hx::LogIdent indent;
    return os << *server.getObjectRepository();
}

} // namespace sl
