#pragma once
// One layer of a transport stack: a top adapter, optional handshake layers, a TCP layer at
// the bottom. Requests (accept, connect, close, read, readAll, write, logProfile, state)
// travel down, events (onReadable, onClose) travel up; the base passes both through.
//
// Ownership runs downwards: users hold the top layer, each layer holds its lower layer, the
// upper-layer pointer is a plain pointer. Releasing the top layer releases the stack; a layer
// whose last reference goes on another thread is destroyed on its worker thread.
//
// Threads: the constructing thread is the layer's worker thread (for factory-built stacks
// the factory's network thread). Every request and event runs there. Only top adapters are
// called from other threads: they check `isWorkerThread()` and forward themselves with
// `post2worker`, or, holding the stack lock, send at once (the framed and the JSON adapter).
// The stack lock is one recursive mutex for the whole stack: the worker thread holds it
// around every call posted with `post2worker` and every socket completion, so another thread
// that holds it has the stack to itself. Such a thread only tries it for a moment
// (tryStackLock), never waits for it, and calls nothing upwards while it holds it. A stack is
// built (appended) before it is used.

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "smart_ptr/SmartPtr.h"
#include "transport/Channels/State.h"
#include "transport/Channels/TransportLayerContext.h"

#include <boost/function.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace sl {

class TransportLayer : public virtual hx::smart_ptr::Obj {
public:
    using SuccessCallback = boost::function<void()>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;
    using WrittenCallback = boost::function<void(hx::ErrorID)>;

    // The calling thread becomes the worker thread.
    TransportLayer();
    ~TransportLayer() override;

    // Opens the connection in the server (accept) or client (connect) role. Ends in exactly
    // one of the two callbacks, on the worker thread. Each layer is opened once.
    virtual void accept(const SuccessCallback& success, const FailureCallback& failure);
    virtual void connect(const SuccessCallback& success, const FailureCallback& failure);
    // Asks the stack to end; returns at once. What was written before still leaves first.
    // The end is reported later, exactly once, by onClose climbing up from the TCP layer with
    // the first non-zero reason (sl_ConnectionClosed when only NoError was given).
    virtual void close(hx::ErrorID reason);
    // All or nothing: moves exactly `count` buffered bytes to the end of `destination`
    // (NoError), or moves nothing and answers sl_WrongState while CONNECTED,
    // hx_CouldNotReadFile otherwise. A count of 0 always succeeds.
    virtual hx::ErrorID read(uint64_t count, hx::mem::MemoryAtomList* destination);
    // Moves every buffered byte (possibly none); always NoError.
    virtual hx::ErrorID readAll(hx::mem::MemoryAtomList* destination);
    // Queues a shared copy of `data` (the caller may change its list at once); bytes leave in
    // call order. `written` (may be empty) gets NoError on the worker thread once the last
    // byte is handed to the socket; never called when the connection ends first.
    virtual void write(const hx::mem::MemoryAtomList& data, const WrittenCallback& written);
    // Stops (true) or resumes (false) taking bytes from the connection, so that a reader that
    // cannot keep up holds the peer back instead of buffering without bound. A receive already
    // on its way still completes; bytes already buffered stay readable and raise no new event.
    virtual void pauseReading(bool paused);
    // Writes the TCP layer's traffic counters to the log.
    virtual void logProfile();
    // The state of the nearest layer below that keeps one.
    virtual State state() const;
    // New bytes were buffered. Raised once per received chunk, not repeated for bytes left
    // unread. Events run inside the TCP layer's completion: never block in them.
    virtual void onReadable();
    // The connection has ended; raised once.
    virtual void onClose(hx::ErrorID reason);

    // Attaches `layer` below the bottom of the chain that starts here; an existing lower
    // layer is never replaced. Appending on the top layer builds the stack top down.
    void append(const SmartPtr<TransportLayer>& layer);
    // Queues the call on the worker thread (always queued, also from the worker thread), to
    // run under the stack lock; dropped without a report when that thread has ended.
    void post2worker(const boost::function<void()>& call);
    using StackLock = std::recursive_mutex;
    // Shared with every layer appended below; outlives the stack while a completion holds it.
    const std::shared_ptr<StackLock>& stackLock() const { return mStackLock; }
    // Whether the calling thread is the worker thread.
    bool isWorkerThread() const { return mContext.isWorkerThread(); }

    TransportLayer* lowerLayer() const { return mLowerLayer.get(); }
    TransportLayer* upperLayer() const { return mUpperLayer; }
    const TransportLayerContext& context() const { return mContext; }

protected:
    // Queues failure(reason) on the worker thread when the callback is not empty.
    void failLater(const FailureCallback& failure, hx::ErrorID reason);
    // Runs the write under the stack lock: at once on the worker thread, and on another thread
    // when `hereIfFree` and the lock comes free within a moment and no write handed over earlier
    // waits; else handed to the worker thread, where one queued call runs all the writes handed
    // over until it runs. The writes of one thread keep their order.
    void writeHereOrOnWorker(bool hereIfFree, const boost::function<void()>& write);

    SmartPtr<TransportLayer> mLowerLayer;
    TransportLayer* mUpperLayer = nullptr;
    TransportLayerContext mContext;

private:
    // Tried for a moment, never waited for; not owned when the worker thread kept it.
    std::unique_lock<StackLock> tryStackLock() const;

    class HandedWrites;
    class HandedWritesCall;

    std::shared_ptr<StackLock> mStackLock;
    // Writes handed to the worker thread by writeHereOrOnWorker; shared with the posted calls.
    std::shared_ptr<HandedWrites> mHandedWrites;
};

} // namespace sl
