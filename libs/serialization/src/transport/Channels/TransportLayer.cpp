#include "transport/Channels/TransportLayer.h"

#include "threading/QueueLock.h"

#include <utility>
#include <vector>

namespace sl {

// The writes other threads leave to the worker thread, in their order. One queued call runs
// all that were handed over until it runs: a sender that keeps finding the stack busy costs
// the worker's queue one call per turn, not one per message.
class TransportLayer::HandedWrites {
public:
    // True when nothing was waiting: the caller must then queue a call of runAll.
    bool add(const boost::function<void()>& write)
    {
        ++mWaiting;
        std::lock_guard<std::mutex> hold(mMutex);
        mWrites.push_back(write);
        return mWrites.size() == 1;
    }
    void runAll()
    {
        std::vector<boost::function<void()>> writes;
        {
            std::lock_guard<std::mutex> hold(mMutex);
            writes.swap(mWrites);
        }
        for (const boost::function<void()>& write : writes) {
            write();
            --mWaiting;
        }
    }
    // The writes of a call that the worker thread never takes are dropped with it, as any
    // posted call is: kept here, a write would hold its adapter, which holds this, and with it
    // the whole stack for good.
    void dropUnrun()
    {
        std::vector<boost::function<void()>> dropped; // released after the mutex
        std::lock_guard<std::mutex> hold(mMutex);
        dropped.swap(mWrites);
    }
    // Handed over and not yet run.
    bool waiting() const { return mWaiting != 0; }

private:
    std::atomic<uint32_t> mWaiting{0};
    std::mutex mMutex;
    std::vector<boost::function<void()>> mWrites;
};

// The one queued call that runs the handed writes; dropped without running (the worker thread
// has ended or takes no calls), it drops them.
class TransportLayer::HandedWritesCall {
public:
    explicit HandedWritesCall(std::shared_ptr<HandedWrites> handed) : mHanded(std::move(handed)) {}
    HandedWritesCall(const HandedWritesCall&) = delete;
    HandedWritesCall& operator=(const HandedWritesCall&) = delete;
    ~HandedWritesCall()
    {
        if (!mRan)
            mHanded->dropUnrun();
    }
    void run()
    {
        mRan = true;
        mHanded->runAll();
    }

private:
    const std::shared_ptr<HandedWrites> mHanded;
    bool mRan = false;
};

TransportLayer::TransportLayer()
    : mStackLock(std::make_shared<StackLock>()), mHandedWrites(std::make_shared<HandedWrites>())
{
    // Released on another thread, a layer goes on its worker thread in a queue turn of its
    // own: a socket completion running there meanwhile must not meet it half destroyed.
    moveToThread(mContext.threadInfo());
}

// A lower layer that someone else still holds no longer reports to this one.
TransportLayer::~TransportLayer()
{
    if (mLowerLayer)
        mLowerLayer->mUpperLayer = nullptr;
}

// A layer without a lower layer (a stack not yet built) answers as a closed connection,
// without touching anything; an event without an upper layer goes nowhere.

void TransportLayer::accept(const SuccessCallback& success, const FailureCallback& failure)
{
    if (mLowerLayer)
        mLowerLayer->accept(success, failure);
    else
        failLater(failure, hx::sl_WrongState);
}

void TransportLayer::connect(const SuccessCallback& success, const FailureCallback& failure)
{
    if (mLowerLayer)
        mLowerLayer->connect(success, failure);
    else
        failLater(failure, hx::sl_WrongState);
}

void TransportLayer::close(hx::ErrorID reason)
{
    if (mLowerLayer)
        mLowerLayer->close(reason);
}

hx::ErrorID TransportLayer::read(uint64_t count, hx::mem::MemoryAtomList* destination)
{
    if (mLowerLayer)
        return mLowerLayer->read(count, destination);
    return count == 0 ? hx::NoError : hx::hx_CouldNotReadFile;
}

hx::ErrorID TransportLayer::readAll(hx::mem::MemoryAtomList* destination)
{
    return mLowerLayer ? mLowerLayer->readAll(destination) : hx::NoError;
}

void TransportLayer::write(const hx::mem::MemoryAtomList& data, const WrittenCallback& written)
{
    if (mLowerLayer)
        mLowerLayer->write(data, written);
}

void TransportLayer::pauseReading(bool paused)
{
    if (mLowerLayer)
        mLowerLayer->pauseReading(paused);
}

void TransportLayer::logProfile()
{
    if (mLowerLayer)
        mLowerLayer->logProfile();
}

State TransportLayer::state() const
{
    return mLowerLayer ? mLowerLayer->state() : CLOSED;
}

void TransportLayer::onReadable()
{
    if (mUpperLayer)
        mUpperLayer->onReadable();
}

void TransportLayer::onClose(hx::ErrorID reason)
{
    if (mUpperLayer)
        mUpperLayer->onClose(reason);
}

void TransportLayer::failLater(const FailureCallback& failure, hx::ErrorID reason)
{
    if (!failure.empty())
        post2worker([failure, reason] { failure(reason); });
}

void TransportLayer::append(const SmartPtr<TransportLayer>& layer)
{
    if (!layer)
        return;
    TransportLayer* bottom = this;
    while (bottom->mLowerLayer)
        bottom = bottom->mLowerLayer.get();
    layer->mUpperLayer = bottom;
    bottom->mLowerLayer = layer;
    for (TransportLayer* below = layer.get(); below; below = below->mLowerLayer.get())
        below->mStackLock = mStackLock;
}

std::unique_lock<TransportLayer::StackLock> TransportLayer::tryStackLock() const
{
    // The worker thread mostly holds it only for the rest of a socket completion, a few
    // microseconds (a try takes about 30 ns). A sender that finds it held longer posts its
    // write instead: a worker inside a completion is awake and runs the write after it
    // without a wake-up, and a holder that is off its CPU on a busy machine would keep a
    // spinning sender waiting far longer. The worker never waits for a sender.
    constexpr int kTries = 150;
    std::unique_lock<StackLock> hold(*mStackLock, std::try_to_lock);
    for (int attempt = 0; attempt < kTries && !hold.owns_lock(); ++attempt) {
        hx::threading::cpuRelax();
        hold.try_lock();
    }
    return hold;
}

void TransportLayer::writeHereOrOnWorker(bool hereIfFree, const boost::function<void()>& write)
{
    if (isWorkerThread()) {
        std::lock_guard<StackLock> hold(*mStackLock);
        write();
        return;
    }
    if (hereIfFree && !mHandedWrites->waiting()) {
        const std::unique_lock<StackLock> hold = tryStackLock();
        if (hold.owns_lock() && !mHandedWrites->waiting()) {
            write();
            return;
        }
    }
    // Nothing would run them any more: dropped, as posted calls are.
    if (!mContext.threadInfo()->isAlive())
        return;
    if (mHandedWrites->add(write))
        post2worker([call = std::make_shared<HandedWritesCall>(mHandedWrites)] { call->run(); });
}

void TransportLayer::post2worker(const boost::function<void()>& call)
{
    mContext.post([lock = mStackLock, call] {
        std::lock_guard<StackLock> hold(*lock);
        call();
    });
}

} // namespace sl
