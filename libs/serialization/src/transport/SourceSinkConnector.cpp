#include "transport/SourceSinkConnector.h"

#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "threading/Posting.h"
#include "time/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace sl {

VectorIdManager gConnectorIdManager(10, 2000);

const SmartPtr<hx::threading::CountableEvent> SourceSinkConnector::gEmptyEvent;

namespace {

constexpr hx::LifeCycleState cConstructedMark = 0x4;
constexpr hx::LifeCycleState cDestructionStartMark = 0x8000;
constexpr hx::LifeCycleState cDestructionEndMark = 0x2000000;
constexpr uint64_t cDestructorWaitMs = 5000;

using WriteSlot = hx::delegate::detail::ClosurePtrBase<void, const SourceSinkConnector::PackagePtr&>;

} // namespace

// ---------------------------------------------------------------------------------------
// The write event

unsigned SourceSinkConnector::WriteEventType::operator()(const AddressLabel& label, const PackagePtr& package,
                                                         const SmartPtr<hx::threading::CountableEvent>& confirmation) const
{
    unsigned handed = 0;
    const pthread_t self = pthread_self();
    mObserver->forEachLiveSlot([&](const hx::delegate::comfort::ComplexMemento& slot) {
        // Inside the call the sink cannot get past the disconnection in its destructor.
        hx::delegate::comfort::CallScope call(slot.token());
        if (!call)
            return;
        const auto* sink = static_cast<const SourceSinkConnector*>(slot.receiver());
        if (!passesBehaviourFilter(label.getChannelFilter(), sink->mBehaviour) || !label.IsDestination(sink->mChannelId))
            return;
        const SmartPtr<hx::threading::ThreadInfo>& target = slot.target();
        if (target && target->GetThreadObj() && !pthread_equal(target->GetSystemId(), self)) {
            const SmartPtr<hx::delegate::Foo_w_ArgsBase> delivery(bind(slot, package, target, confirmation));
            if (hx::threading::post(delivery))
                ++handed;
            return;
        }
        WriteSlot::invoke(slot, package);
        ++handed;
    });
    return handed;
}

bool SourceSinkConnector::WriteEventType::connect(SourceSinkConnector* sink)
{
    mObserver->disconnect_empties();
    return mObserver->connect(WriteSlot::fromMember<SourceSinkConnector>(sink, &SourceSinkConnector::onWriteEventProxy),
                              sink->takesPackagesOnAnyThread() ? SmartPtr<hx::threading::ThreadInfo>()
                                                               : sink->mWorkThread);
}

void SourceSinkConnector::WriteEventType::disconnect(SourceSinkConnector* sink)
{
    mObserver->disconnect(static_cast<hx::delegate::CallBack*>(sink));
}

void SourceSinkConnector::WriteEventType::disconnect_all()
{
    mObserver->disconnect_all();
}

// ---------------------------------------------------------------------------------------
// Life cycle

SourceSinkConnector::SourceSinkConnector(const ChannelAttributes& attributes)
    : mBehaviour(attributes.mBehaviour),
      mName(attributes.mName),
      mWorkThread(attributes.mWorkThread),
      mChannelId(gConnectorIdManager.AllocateId()),
      mProcessingEvent(new hx::threading::CountableEvent(1)),
      mPostTarget(std::make_shared<PostTarget>())
{
    mPostTarget->mConnector = this;
    addLifeCycleMark(cConstructedMark);
}

SourceSinkConnector::~SourceSinkConnector()
{
    addLifeCycleMark(cDestructionStartMark);
    hx::delegate::CallBack::disconnect_all();
    disconnectAll();
    waitWhile(&SourceSinkConnector::isProcessingChannelCommands);
    waitWhile(&SourceSinkConnector::isReferenced);
    if (isProcessingChannelCommands())
        hx::FullLog(hx::LogError) << "have still pending channel commands!";
    {
        std::lock_guard<std::recursive_mutex> hold(mPostTarget->mLock);
        mPostTarget->mConnector = nullptr;
    }
    gConnectorIdManager.ReleaseId(mChannelId);
    addLifeCycleMark(cDestructionEndMark);
    hx::delegate::CallBack::disconnect_all();
}

// Waits at most cDestructorWaitMs. A call-queue thread runs its queued calls meanwhile, so that
// work queued on this very thread (this connector's or another's) can finish.
void SourceSinkConnector::waitWhile(bool (SourceSinkConnector::*busy)() const)
{
    const uint64_t deadline = hx::time::time_ms() + cDestructorWaitMs;
    hx::threading::ThreadObj* self = hx::threading::ThreadObj::currentThreadObj();
    while ((this->*busy)() && hx::time::time_ms() < deadline) {
        if (!self || self->WaitEx(1) == hx::threading::kWaitFinish)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool SourceSinkConnector::onWorkThread() const
{
    return mWorkThread && pthread_equal(mWorkThread->GetSystemId(), pthread_self());
}

// ---------------------------------------------------------------------------------------
// Joining and parting

void SourceSinkConnector::queue(SourceSinkConnector& a, SourceSinkConnector& b, Command command)
{
    // Two pending locks are always taken lower channel id first.
    const bool aFirst = a.mChannelId <= b.mChannelId;
    hx::threading::LockableGuard first(aFirst ? &a.mPending : &b.mPending);
    hx::threading::LockableGuard second(aFirst ? &b.mPending : &a.mPending);
    a.mPending.push_back(PendingChannel{command, &b, {}});
    b.mPending.push_back(PendingChannel{command, &a, {}});
    if (command == ADD) {
        a.mPending.back().mPin.set(&b);
        b.mPending.back().mPin.set(&a);
    }
}

void SourceSinkConnector::connect(SourceSinkConnector& a, SourceSinkConnector& b)
{
    queue(a, b, ADD);
    a.processPendingChannels();
    b.processPendingChannels();
}

void SourceSinkConnector::disconnect(SourceSinkConnector& a, SourceSinkConnector& b)
{
    // The slots go first, outside the pending locks: a delivery that is running meanwhile
    // may take them, and the detachment waits for it.
    a.mWriteEvent.disconnect(&b);
    b.mWriteEvent.disconnect(&a);
    queue(a, b, REMOVE);
    a.processPendingChannels();
    b.processPendingChannels();
}

void SourceSinkConnector::disconnectAll()
{
    {
        hx::threading::LockableGuard guard(&mPending);
        mPending.push_back(PendingChannel{REMOVE_ALL, nullptr, {}});
    }
    processPendingChannels();
}

void SourceSinkConnector::processPendingChannels()
{
    {
        hx::threading::LockableGuard guard(&mPending);
        if (mPending.empty())
            return;
    }
    if (mWorkThread && !onWorkThread()) {
        const std::shared_ptr<PostTarget> target = mPostTarget;
        auto call = hx::delegate::makeFunctorBox(
            [target] {
                std::lock_guard<std::recursive_mutex> hold(target->mLock);
                if (target->mConnector)
                    target->mConnector->processPendingChannels();
            },
            mWorkThread, mProcessingEvent);
        if (hx::threading::post2thread(mWorkThread, call))
            return;
        // The work thread is gone: the commands run here.
    }
    for (;;) {
        std::deque<PendingChannel> local;
        {
            hx::threading::LockableGuard guard(&mPending);
            if (mPending.empty())
                return;
            local.swap(mPending);
        }
        for (PendingChannel& command : local) {
            switch (command.mCommand) {
            case ADD:
                addSink(*command.mOther);
                break;
            case REMOVE:
                removeSink(*command.mOther);
                break;
            case REMOVE_ALL:
                removeAllSinks();
                break;
            }
            command.mPin.clear();
        }
    }
}

void SourceSinkConnector::removeAllSinks()
{
    std::vector<SourceSinkConnector*> sinks;
    {
        hx::threading::LockableGuard guard(this);
        for (const auto& entry : mSinks)
            sinks.push_back(entry.second.mConnector);
    }
    for (SourceSinkConnector* sink : sinks)
        disconnect(*this, *sink);
}

void SourceSinkConnector::adjustMaskSize(hx::StatBitArray& mask, int bits)
{
    const int width = (bits + 31) / 32 * 32;
    if (mask.width() < width || mask.height() < 1)
        mask.Resize(hx::Point(std::max(mask.width(), width), 1));
}

void SourceSinkConnector::addSink(SourceSinkConnector& sink)
{
    const int id = sink.mChannelId;
    {
        hx::threading::LockableGuard guard(this);
        adjustMaskSize(mConnectedMask, id + 1);
        mSinks.try_emplace(id, ConnectorProperties{id, &sink, sink.mName, sink.mBehaviour});
        mConnectedMask.Set(id, 0);
        for (auto& [mask, filter] : mFilters) {
            adjustMaskSize(filter, id + 1);
            if (passesBehaviourFilter(mask, sink.mBehaviour))
                filter.Set(id, 0);
        }
        mWriteEvent.connect(&sink);
    }
    if (!isShutDown())
        onAddedConnector(id);
}

void SourceSinkConnector::removeSink(SourceSinkConnector& sink)
{
    mWriteEvent.disconnect(&sink);
    int id = -1;
    std::string name;
    {
        hx::threading::LockableGuard guard(this);
        auto entry = mSinks.begin();
        while (entry != mSinks.end() && entry->second.mConnector != &sink)
            ++entry;
        if (entry == mSinks.end())
            return;
        id = entry->first;
        name = entry->second.mName;
        if (id < mConnectedMask.width())
            mConnectedMask.Reset(id, 0);
        for (auto& filter : mFilters)
            if (id < filter.second.width())
                filter.second.Reset(id, 0);
        mSinks.erase(entry);
    }
    if (!isShutDown())
        onRemovedConnector(id, name);
}

// ---------------------------------------------------------------------------------------
// Receiving

void SourceSinkConnector::onWriteEventProxy(const PackagePtr& package)
{
    processPendingChannels();
    PackagePtr own(new SerialScatterGather(*package));
    onWriteEvent(own);
}

// ---------------------------------------------------------------------------------------
// Queries

hx::StatBitArray& SourceSinkConnector::filterFor(ConnectorBehaviour mask)
{
    auto found = mFilters.find(mask);
    if (found != mFilters.end())
        return found->second;
    hx::StatBitArray filter(hx::Point((mConnectedMask.width() + 31) / 32 * 32, 1));
    for (const auto& entry : mSinks)
        if (passesBehaviourFilter(mask, entry.second.mBehaviour))
            filter.Set(entry.first, 0);
    return mFilters.insert_or_assign(mask, std::move(filter)).first->second;
}

hx::StatBitArray SourceSinkConnector::getConnectedClientsMask(ConnectorBehaviour mask)
{
    hx::threading::LockableGuard guard(this);
    return filterFor(mask);
}

unsigned SourceSinkConnector::getConnectedClients(ConnectorBehaviour mask)
{
    hx::threading::LockableGuard guard(this);
    return static_cast<unsigned>(filterFor(mask).count());
}

int SourceSinkConnector::getNumberConnections() const
{
    return static_cast<int>(mWriteEvent.GetNumberConnectedSlots());
}

bool SourceSinkConnector::isProcessingChannelCommands() const
{
    hx::threading::LockableGuard guard(&mPending);
    return !mPending.empty() || mProcessingEvent->getCount() > 0;
}

void SourceSinkConnector::close(hx::ErrorID) {}

bool SourceSinkConnector::isConnected() const
{
    return false;
}

bool SourceSinkConnector::isClosed() const
{
    return false;
}

SourceSinkConnector::ChannelEntry SourceSinkConnector::channelEntry(int channelId) const
{
    hx::threading::LockableGuard guard(const_cast<SourceSinkConnector*>(this));
    const auto entry = mSinks.find(channelId);
    if (entry == mSinks.end())
        return {};
    return {entry->second.mConnector, entry->second.mName, entry->second.mBehaviour};
}

int SourceSinkConnector::channelIdOf(const std::string& name) const
{
    hx::threading::LockableGuard guard(const_cast<SourceSinkConnector*>(this));
    for (const auto& entry : mSinks)
        if (entry.second.mName == name)
            return entry.first;
    return -2;
}

} // namespace sl
