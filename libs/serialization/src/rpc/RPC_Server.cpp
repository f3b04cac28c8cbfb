#include "rpc/RPC_Server.h"

#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/IExternizable.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "presentation/XmlMessage.h"
#include "threading/Threads.h"

#include <cstdio>
#include <mutex>

namespace sl {

namespace {

constexpr unsigned cShutDownWaitMs = 25000;

// One call of the calling thread's queue of outgoing calls.
struct OutgoingSlot {
    AddressLabel label;
    SmartPtr<SerialScatterGather> package;
    SmartPtr<RPC_Server> server;
};

// The queue of the calling thread: its slots are reused, `used` of them belong to calls that
// are being serialized or wait for the outermost one.
struct OutgoingQueue {
    std::vector<OutgoingSlot> slots;
    size_t used = 0;
};

OutgoingQueue& outgoingQueue()
{
    thread_local OutgoingQueue queue;
    return queue;
}

} // namespace

// Access and outgoing-call scopes ----------------------------------------------------------

RPC_Server::AccessRpcServerContext::AccessRpcServerContext(const SmartPtr<RPC_Server>& server)
{
    if (!server || server->mShuttingDown.load())
        return;
    server->mAccesses.fetch_add(1);
    if (server->mShuttingDown.load()) {
        server->mAccesses.fetch_sub(1);
        return;
    }
    mServer = server;
}

RPC_Server::AccessRpcServerContext::~AccessRpcServerContext()
{
    if (mServer)
        mServer->mAccesses.fetch_sub(1);
}

RPC_Server::CreateAndSendMessageContext::CreateAndSendMessageContext(AddressLabel* label,
                                                                     const SmartPtr<RPC_Server>& server)
    : mContext(SerializationContext::GetSerializationContext()),
      mMessage(mContext->PushSerializingMessage(label)),
      mLabel(label),
      mServer(server)
{
    if (mServer)
        mSlot = mServer->onBeginSerialization();
}

RPC_Server::CreateAndSendMessageContext::~CreateAndSendMessageContext()
{
    if (mServer)
        mServer->onEndSerialization(*mMessage, mLabel, mSlot);
    mContext->PopSerializingMessage();
}

size_t RPC_Server::onBeginSerialization()
{
    OutgoingQueue& queue = outgoingQueue();
    if (queue.slots.size() == queue.used)
        queue.slots.emplace_back();
    queue.slots[queue.used].server = this;
    return queue.used++;
}

void RPC_Server::onEndSerialization(XmlMessage& message, AddressLabel* label, size_t slot)
{
    OutgoingQueue& queue = outgoingQueue();
    OutgoingSlot& call = queue.slots[slot];
    call.label = *label;
    if (message.hasContent()) {
        call.package = message.GetBinaryPackage();
        call.package->SetApplicationProperties(label->getTransportProperties());
    }
    label->setPackage(call.package);
    if (slot != 0)
        return;
    // The outermost call of the thread: every queued call leaves, in the order it began.
    const size_t used = queue.used;
    queue.used = 0;
    for (size_t i = 0; i < used; ++i) {
        OutgoingSlot& queued = queue.slots[i];
        if (queued.package)
            queued.server->send(queued.label, queued.package);
        queued.package.reset();
        queued.server.reset();
    }
}

void RPC_Server::send(const AddressLabel& label, const SmartPtr<SerialScatterGather>& package)
{
    getWriteEvent()(label, package, gEmptyEvent);
}

// Construction ---------------------------------------------------------------------------------

RPC_Server::RPC_Server(const std::string& name)
    : SourceSinkConnector(ChannelAttributes{RPC_SERVER_CONNECTOR, cChannelName, {}}),
      mNetworkAddress(name.empty() ? std::string() : name + "/")
{
}

RPC_Server::~RPC_Server()
{
    hx::delegate::CallBack::disconnect_all();
    ShutDown();
}

void RPC_Server::ShutDown()
{
    if (mShuttingDown.exchange(true))
        return;
    for (unsigned waited = 0; mAccesses.load() > 0 && waited < cShutDownWaitMs; ++waited)
        hx::threading::Sleep(1);
    std::set<std::string> paths;
    mObjects.getObjects(paths);
    for (const std::string& path : paths)
        removeObject(path);
    removeObject(static_cast<IExternizable*>(nullptr));
    disconnectAll();
}

// Objects ----------------------------------------------------------------------------------

bool RPC_Server::assignObject(IExternizable* object)
{
    if (mShuttingDown.load() || !mObjects.assignObject(object))
        return false;
    object->onRPC_ServerAdded(SmartPtr<RPC_Server>(this));
    return true;
}

bool RPC_Server::removeObject(const std::string& path)
{
    hx::smart_ptr::HoldAlive pin;
    IExternizable* removed;
    {
        hx::threading::LockableGuard guard(this);
        removed = mObjects.removeObject(pin, path);
    }
    if (!removed)
        return false;
    removed->onRPC_ServerRemoving();
    return true;
}

bool RPC_Server::removeObject(IExternizable* object)
{
    return removeObject(object ? object->getZozPath() : std::string(cNullObjectName));
}

bool RPC_Server::renameObject(IExternizable* object, const std::string& path)
{
    hx::delegate::comfort::WriteHold objectHold(*object);
    hx::delegate::comfort::WriteHold tableHold(mObjects);
    const std::string old = object->getZozPath();
    object->setZozPathElements(path);
    if (mObjects.renameObject(old, path, object))
        return true;
    object->setZozPathElements(old);
    return false;
}

IExternizable* RPC_Server::getIExternizableInstance(hx::smart_ptr::HoldAlive& pin, const std::string& path) const
{
    return mObjects.getIExternizableInstance(pin, path);
}

bool RPC_Server::hasObject(const std::string& path) const
{
    return mObjects.hasObject(path);
}

std::string RPC_Server::getNewObjName()
{
    static std::mutex generator;
    static const unsigned long process = static_cast<unsigned long>(hx::threading::GetCurrentProcessID());
    static unsigned long counter = 0;
    unsigned long number;
    {
        std::lock_guard<std::mutex> lock(generator);
        number = counter++;
    }
    char name[64];
    std::snprintf(name, sizeof name, "s%lx_%lx", process, number);
    return name;
}

// Naming -----------------------------------------------------------------------------------

std::string RPC_Server::getName() const
{
    return mNetworkAddress.empty() ? std::string() : mNetworkAddress.substr(0, mNetworkAddress.size() - 1);
}

int RPC_Server::subscribe(const IExternizable* object, const LifeCycleCfg&)
{
    hx::FullLog(hx::LogError) << "no route to the home of '" << object->getZozPath()
                              << "': this RPC server has no name resolution";
    return -2;
}

// Channels ---------------------------------------------------------------------------------

unsigned RPC_Server::getPendingBytes(PriorityLevel) const
{
    return 0;
}

void RPC_Server::logProfile(PriorityLevel) {}

std::vector<int> RPC_Server::existingChannels()
{
    const hx::StatBitArray joined = getConnectedClientsMask(ALL_CONNECTORS);
    std::vector<int> channels;
    for (int channel = 0; joined.height() > 0 && channel < joined.width(); ++channel)
        if (joined.IsSet(channel, 0))
            channels.push_back(channel);
    return channels;
}

void RPC_Server::connectedChannels(hx::StatBitArray& out)
{
    const hx::StatBitArray joined = getConnectedClientsMask(ALL_CONNECTORS);
    out.Reset();
    out.AssignUnion(0, joined.grid(), 0, 1);
}

void RPC_Server::onAddedConnector(int channelId)
{
    mAddedSinkConnector(channelId);
}

void RPC_Server::onRemovedConnector(int channelId, const std::string&)
{
    mRemovedSinkConnector(channelId);
}

void RPC_Server::onWriteEvent(PackagePtr& package)
{
    hx::FullLog(hx::LogError) << "RPC_Server: dispatch of received packages is not available; a package of channel "
                              << package->sourceChannel() << " is dropped";
}

// Timers -----------------------------------------------------------------------------------

void RPC_Server::subscribeTimer(unsigned long dueMs, IExternizable* object, const SmartPtr<LocalMessage>& message)
{
    hx::threading::LockableGuard guard(this);
    if (!mReportedTimers) {
        mReportedTimers = true;
        hx::FullLog(hx::LogError) << "RPC server '" << mNetworkAddress
                                  << "' keeps timer messages but has no timer that delivers them";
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

// References in incoming messages ------------------------------------------------------------

IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive& pin, const std::string& name)
{
    const SmartPtr<RPC_Server> server = SerializationContext::GetCurrentRPC_Server();
    if (!server || name == cNullObjectName || !AddressLabel::IsValidName(name))
        return nullptr;
    const IExternizable* current = SerializationContext::GetCurrentObject();
    return server->getIExternizableInstance(pin, (current ? current->getZozDirectory() : std::string()) + name);
}

} // namespace sl
