#include "block_device/BlockDeviceStreamServer.h"

#include "ClassVersion.h"
#include "block_device/ObjectCache.h"
#include "deflate/CompressState.h"
#include "delegate/CallBack.h"
#include "delegate/QueuedCalls.h"
#include "log/FullLog.h"
#include "presentation/SerializationContext.h"
#include "rpc/RPC_Server.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "time/LayerTimer.h"
#include "transport/WorkerThread.h"

#include <zlib.h>

#include <cstdio>

namespace service::filesystem {
const char FileRMI_WorkerThread_Type[] = "FileRMI_WorkerThread";
}

namespace service::block_device {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;
using hx::time::LayerTimer;
using FileWorker = sl::WorkerThread<filesystem::FileRMI_WorkerThread_Type>;

namespace {

constexpr uint64_t cLargestWireOffset = 0xFFFFFFFFull;

SmartPtr<hx::threading::ThreadInfo> workerThreadInfo()
{
    const SmartPtr<FileWorker> worker = FileWorker::getSingleton();
    return worker ? worker->GetThreadInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

// The bytes as one complete zlib stream at level 1, made with the calling thread's state.
void compressBlock(hx::mem::MemoryAtomList& list)
{
    hx::CompressState* state = hx::CompressStateSingleton::get();
    state->initializeCompressionStates(1);
    list.compress(state->stream(), Z_FINISH);
}

} // namespace

void BlockDeviceStreamServer::describe(sl::ClassDescription<BlockDeviceStreamServer>& c)
{
    c.base<BlockDeviceStreamRMI>();
    c.behaviour(sl::IS_SERVER);
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "BlockDeviceStreamServer",
                                          sl::cClassRevision, sl::cClassRevision);
    c.record().SetClassVersion(&version);
}

BlockDeviceStreamServer::BlockDeviceStreamServer(const sl::IExternizable& parent, const std::string& hash,
                                                 const SmartPtr<BlockDeviceLCI>& device, SHARE_PROPERTIES share,
                                                 bool autoLifeCycle, const std::string& name,
                                                 bool rootSubscriberFromCall)
    : BlockDeviceStreamRMI(parent, hash, share, autoLifeCycle, name), mObserverTimer(LayerTimer::INVALID_HANDLE),
      mDevice(device)
{
    if (rootSubscriberFromCall)
        setRootSubscribedBy(sl::SerializationContext::GetCallerChannel());
    if (!mHash.empty() && !isMaster() && !isSlave())
        ObjectCache::registerObj(this);
    if (mDevice && !isSlave())
        mDevice->registerNotify(this, hx::io::Notify::Changed);
}

BlockDeviceStreamServer::BlockDeviceStreamServer()
    : BlockDeviceStreamRMI(workerThreadInfo()), mObserverTimer(LayerTimer::INVALID_HANDLE)
{
}

BlockDeviceStreamServer::~BlockDeviceStreamServer()
{
    if (mObserverTimer != LayerTimer::INVALID_HANDLE)
        LayerTimer::instance()->KillTimer(mObserverTimer);
    // No events any more: nobody can receive them from an object that is going.
    if (mDevice && !isSlave()) {
        if (mOpenMode & (cReadAccess | cWriteAccess))
            mDevice->close();
        mDevice->unregisterNotify(this);
    }
    disconnect_all();
}

bool BlockDeviceStreamServer::onOwnerThread(const boost::function<void()>& fn)
{
    // Without an owner thread the object works on its RPC server's work thread, from where
    // its events reach the channels.
    SmartPtr<hx::threading::ThreadInfo> target;
    if (hx::threading::ThreadObj* owner = ownerThread())
        target = owner->GetThreadInfo();
    else if (const SmartPtr<sl::RPC_Server> server = getRpcServer())
        target = server->getWorkThread();
    if (!target || pthread_equal(target->GetSystemId(), pthread_self())) {
        fn();
        return true;
    }
    SmartPtr<BlockDeviceStreamServer> alive(this);
    return hx::threading::post2thread(target, hx::delegate::makeFunctorBox([alive, fn] { fn(); }));
}

bool BlockDeviceStreamServer::isCanceled(int transaction) const
{
    ReadHold hold(*this);
    return mCanceledInSequences.count(transaction) != 0;
}

size_t BlockDeviceStreamServer::canceledCount() const
{
    ReadHold hold(*this);
    return mCanceledInSequences.size();
}

bool BlockDeviceStreamServer::isObserving() const
{
    ReadHold hold(*this);
    return mObserverTimer != LayerTimer::INVALID_HANDLE;
}

// Request intake ------------------------------------------------------------------------

void BlockDeviceStreamServer::openAsyncRequest(int transaction, AccessMode mode)
{
    if (isCanceled(transaction))
        return;
    {
        WriteHold hold(*this);
        if (mOpenCount == mCloseCount)
            ++mOpenCount;
        else
            ++mReopenCount;
        mCanceledInSequences.clear();
    }
    setRequestOutSequence(transaction);
    sequentialRequest(this, transaction, getOpenRequestEnum(mode), &BlockDeviceStreamRMI::openAsyncRequest,
                      &BlockDeviceStreamServer::open, mode);
}

void BlockDeviceStreamServer::readBlockRequest(int transaction, unsigned block)
{
    if (isCanceled(transaction))
        return;
    setRequestOutSequence(transaction);
    sequentialRequest(this, transaction, cReadBytesRequest + block, &BlockDeviceStreamRMI::readBlockRequest,
                      &BlockDeviceStreamServer::readBlock, block);
}

void BlockDeviceStreamServer::writeBytesRequest(int transaction, unsigned offset, const hx::mem::MemoryAtomList& data,
                                                bool compressed)
{
    if (isCanceled(transaction))
        return;
    setRequestOutSequence(transaction);
    sequentialRequest(this, transaction, WriteBytes, &BlockDeviceStreamRMI::writeBytesRequest,
                      &BlockDeviceStreamServer::writeBytes, offset, data, compressed);
}

void BlockDeviceStreamServer::truncateRequest(int transaction, unsigned length)
{
    if (isCanceled(transaction))
        return;
    setRequestOutSequence(transaction);
    sequentialRequest(this, transaction, Truncate, &BlockDeviceStreamRMI::truncateRequest,
                      &BlockDeviceStreamServer::truncate, length);
}

void BlockDeviceStreamServer::closeRequest(int transaction)
{
    SmartPtr<BlockDeviceStreamServer> self(this);
    onOwnerThread([self, transaction] {
        {
            WriteHold hold(*self);
            ++self->mCloseCount;
        }
        self->setRequestOutSequence(transaction);
        self->sequentialRequest(self.get(), transaction, Close, &BlockDeviceStreamRMI::closeRequest,
                                &BlockDeviceStreamServer::close);
    });
}

void BlockDeviceStreamServer::abortRequest(int transaction, const std::set<int>& transactions, bool all)
{
    if (!ownerThread() || isCurrentThread()) {
        setRequestOutSequence(transaction);
        sequentialRequest(this, transaction, Abort, &BlockDeviceStreamRMI::abortRequest,
                          &BlockDeviceStreamServer::abort, transactions, all);
        return;
    }
    {
        // The cancelling takes effect now, while the owner thread may still be busy.
        WriteHold hold(*this);
        // A named id can only still match a request already on its way to the owner thread,
        // and a reader names a few at a time: ids of earlier aborts are forgotten rather than
        // kept until the next open once a peer's aborts would pass the bound.
        if (mCanceledInSequences.size() + transactions.size() > cMaxCanceledIds)
            mCanceledInSequences.clear();
        mCanceledInSequences.insert(transactions.begin(), transactions.end());
        root()->actions().eraseActions(this, all ? nullptr : &transactions, nullptr);
    }
    SmartPtr<BlockDeviceStreamServer> self(this);
    onOwnerThread([self, transaction, transactions, all] { self->abortRequest(transaction, transactions, all); });
}

void BlockDeviceStreamServer::onClientsChangingSubscribtion(bool hasClientRoot)
{
    sl::IExternizable::onClientsChangingSubscribtion(hasClientRoot);
    if (hasClientRoot || !isOpen())
        return;
    abortRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId()), {}, true);
    closeRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId()));
}

// Executors -----------------------------------------------------------------------------

BlockDeviceLCI* BlockDeviceStreamServer::openDevice(int t)
{
    if (!mDevice) {
        sendIOErrorEvent(t, hx::sl_WrongState);
        return nullptr;
    }
    if (!mDevice->isOpened()) {
        sendIOErrorEvent(t, hx::hx_FileNotOpen);
        return nullptr;
    }
    return mDevice.get();
}

bool BlockDeviceStreamServer::open(int t, AccessMode mode)
{
    if (tryCachedOpenAsyncRequest(t, mode))
        return true;
    if (!mDevice) {
        sendIOErrorEvent(t, hx::sl_WrongState);
        return true;
    }
    const hx::ErrorID error = mDevice->open(mode);
    if (error != hx::NoError) {
        sendIOErrorEvent(t, error);
        return true;
    }
    raise(&BlockDeviceStreamRMI::onIOResultEvent, t, std::string(getOpenEventType(mode | mOpenMode)), hx::NoError);
    return true;
}

bool BlockDeviceStreamServer::readBlock(int t, unsigned block)
{
    BlockDeviceLCI* device = openDevice(t);
    if (!device)
        return true;
    // A block starting past 4 GiB - 1 lies outside what the 32-bit wire can address.
    if (uint64_t{cChunkSize} * block > cLargestWireOffset) {
        sendIOErrorEvent(t, hx::hx_NotSupportedFormat);
        return true;
    }
    if (tryCachedReadBlockRequest(t, block))
        return true;
    if (mWrittenSinceRead) {
        device->flush();
        mWrittenSinceRead = false;
    }
    const hx::ErrorID error = device->seek(static_cast<int64_t>(cChunkSize) * block, hx::io::SEEK_MODE_BEGIN);
    if (error != hx::NoError) {
        sendIOErrorEvent(t, error);
    } else {
        uint32_t remaining = cChunkSize;
        bool first = true;
        bool more = true;
        while (more) {
            hx::mem::MemoryAtomList piece;
            const uint32_t asked = remaining;
            const uint32_t got = device->read(piece, asked);
            remaining -= std::min(got, remaining);
            more = got == asked && remaining > 0;
            compressBlock(piece);
            const int properties = (first ? events::BLOCK_START : 0) | (more ? 0 : events::LAST_PIECE);
            raiseReadBytes(t, static_cast<int>(block), piece, true, static_cast<EVENT_PROPERTIES>(properties));
            first = false;
        }
    }
    startFileObserver();
    return true;
}

bool BlockDeviceStreamServer::writeBytes(int t, unsigned offset, const hx::mem::MemoryAtomList& data, bool compressed)
{
    BlockDeviceLCI* device = openDevice(t);
    if (!device)
        return true;
    hx::mem::MemoryAtomList bytes(data);
    if (compressed) {
        hx::CompressState* state = hx::CompressStateSingleton::get();
        state->initializeDecompressionStates(hx::CompressState::kWindowBits);
        const hx::ErrorID error = state->inflate(bytes, 0);
        if (error != hx::NoError) {
            sendIOErrorEvent(t, error);
            return true;
        }
    }
    if (offset + static_cast<uint64_t>(bytes.length()) > cLargestWireOffset + 1) {
        sendIOErrorEvent(t, hx::hx_NotSupportedFormat);
        return true;
    }
    if (!mWrittenSinceRead) {
        sendResetCacheEvent();
        device->flush();
        mWrittenSinceRead = true;
    }
    const hx::ErrorID error = device->seek(offset, hx::io::SEEK_MODE_BEGIN);
    if (error != hx::NoError) {
        sendIOErrorEvent(t, error);
        return true;
    }
    unsigned long written = 0;
    bool more = true;
    while (more) {
        hx::mem::MemoryAtomList piece;
        const uint32_t asked = std::min(cChunkSize, bytes.length());
        bytes.pop_front(piece, asked);
        const uint32_t wrote = device->write(piece);
        written += wrote;
        const bool shortWrite = wrote < asked;
        more = !shortWrite && !bytes.empty();
        const unsigned long remaining = bytes.length() + (asked - std::min(wrote, asked));
        // A short write is no success: its last progress is not final, an error ends it.
        const int properties = (more || shortWrite) ? 0 : events::LAST_PIECE;
        raise(&BlockDeviceStreamRMI::onOutputProgressEvent, t, std::string(events::outputProgressEvent), remaining,
              written, static_cast<EVENT_PROPERTIES>(properties));
        if (shortWrite)
            sendIOErrorEvent(t, hx::hx_CouldNotWriteFile);
    }
    return true;
}

bool BlockDeviceStreamServer::truncate(int t, unsigned length)
{
    BlockDeviceLCI* device = openDevice(t);
    if (!device)
        return true;
    hx::ErrorID error = device->seek(length, hx::io::SEEK_MODE_BEGIN);
    if (error != hx::NoError) {
        sendIOErrorEvent(t, error);
        return true;
    }
    error = device->truncate();
    if (error != hx::NoError)
        hx::FullLog(hx::LogError) << "failed at truncate due to: " << error;
    else
        sendResetCacheEvent();
    // A failed truncation answers its error: the requester must not take it for done.
    raise(&BlockDeviceStreamRMI::onIOResultEvent, t, std::string(events::truncateEvent), error);
    return true;
}

bool BlockDeviceStreamServer::close(int t)
{
    if (t != -1 && scheduleCloseRequest(t))
        return true;
    if (!mDevice) {
        sendIOErrorEvent(t, hx::sl_WrongState);
        return true;
    }
    mDevice->close();
    raise(&BlockDeviceStreamRMI::onIOResultEvent, t, std::string(events::closeEvent), hx::NoError);
    return true;
}

bool BlockDeviceStreamServer::abort(int t, const std::set<int>&, bool)
{
    raise(&BlockDeviceStreamRMI::onIOResultEvent, t, std::string(events::cancelEvent), hx::hx_UserCanceldAction);
    return true;
}

// File observer -------------------------------------------------------------------------

void BlockDeviceStreamServer::startFileObserver()
{
    WriteHold hold(*this);
    mObserverDeadlineMs = static_cast<int64_t>(hx::time::time_ms()) + cObserverWatchMs;
    if (mObserverTimer != LayerTimer::INVALID_HANDLE)
        return;
    char name[256];
    std::snprintf(name, sizeof name, "%s (Line %d), ObjId: %u, this: %p",
                  "void service::block_device::BlockDeviceStreamServer::startFileObserver()", 558,
                  static_cast<unsigned>(serial()), static_cast<void*>(this));
    mObserverTimer = LayerTimer::instance()->SetTimer(
        LayerTimer::QUEUE_MIDDLE, 0, &BlockDeviceStreamServer::onTimer, this,
        static_cast<int>(LayerTimer::getTicksFromPeriodMs(cObserverPeriodMs)), nullptr, name);
}

void BlockDeviceStreamServer::onTimer(void* context, const unsigned long&)
{
    auto* server = static_cast<BlockDeviceStreamServer*>(context);
    // The tick may have begun just as the last release began deleting the server, whose
    // destructor waits for this tick to end: a server nobody holds any more is left alone.
    // While pinned it cannot come to its last release, so the references that the calls
    // below take from the plain pointer hold a living server.
    hx::smart_ptr::HoldAlive alive;
    alive.setIfHeld(server);
    if (!alive.get())
        return;
    server->inspectChanges();
    int64_t deadline = 0;
    {
        ReadHold hold(*server);
        deadline = server->mObserverDeadlineMs;
    }
    if (static_cast<int64_t>(hx::time::time_ms()) > deadline)
        server->stopFileObserver();
}

void BlockDeviceStreamServer::stopFileObserver()
{
    {
        WriteHold hold(*this);
        if (mObserverTimer == LayerTimer::INVALID_HANDLE)
            return;
        LayerTimer::instance()->KillTimer(mObserverTimer);
    }
    sendResetCacheEvent();
}

void BlockDeviceStreamServer::inspectChanges()
{
    SmartPtr<BlockDeviceStreamServer> self(this);
    onOwnerThread([self] {
        if (self->mDevice)
            self->mDevice->inspectChanges();
    });
}

void BlockDeviceStreamServer::onChange(hx::io::Notify)
{
    sendResetCacheEvent();
}

void BlockDeviceStreamServer::sendResetCacheEvent()
{
    SmartPtr<BlockDeviceStreamServer> self(this);
    onOwnerThread([self] { self->raise(&BlockDeviceStreamRMI::onClearCacheEvent); });
}

} // namespace service::block_device
