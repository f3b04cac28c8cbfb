#pragma once
// The remotable file stream "FileStream": the common base of the stream server (the home that
// owns the data) and the stream client (a proxy on another peer). It publishes the requests
// and events of the remote contract, turns open, read, write, truncate, close and abort calls
// into requests with transaction ids, keeps per proxy which of its own requests are still
// unanswered, matches the answering events to them, keeps a read cache of blocks on the
// master, defers a close while other proxies of the same file still use it, and passes events
// on to its own subscribers when it serves others (server and relay roles).
//
// Threads: events run on the master's owner thread and reach the slaves synchronously there.
// State changes happen under the object's write lock; the cache and the tracker have their own
// locks. Only the master talks to the home: requests are sent through slaves.
//
// Peer input: an event for a transaction this proxy did not ask for is dropped before it can
// reach the cache; an event with transaction -1 is taken only as a "close" result from the
// home channel; a block piece larger than a compressed block can be ends its request with
// sl_DataContentError.

#include "block_device/BasicObjectProxy.h"
#include "block_device/BlockCache.h"
#include "block_device/StreamEvents.h"
#include "io/File.h"
#include "mem/MemoryAtomList.h"
#include "presentation/ClassRecord.h"

#include <set>
#include <string>

namespace service::block_device {

// Whether stream proxies share their properties; kept for the constructors' signature.
enum SHARE_PROPERTIES : int32_t { SHARE_NOTHING = 0, SHARE_ALL = 63 };

class BlockDeviceStreamRMI : public BasicObjectProxy<sl::IExternizable> {
    SL_REFLECTED_CLASS(BlockDeviceStreamRMI, "service::block_device::BlockDeviceStreamRMI")
public:
    using Cache = BlockCache;
    using AccessMode = hx::io::File::AccessMode;
    using EVENT_PROPERTIES = events::EVENT_PROPERTIES;

    static constexpr uint32_t cChunkSize = BlockCache::cChunkSize;
    static constexpr int32_t cFileClosed = 0;
    static constexpr int32_t cReadAccess = 1;
    static constexpr int32_t cWriteAccess = 2;
    static constexpr int32_t cCreateIfNotExists = 4;
    static constexpr int32_t cTruncateUponOpening = 8;
    // Request key of a block read: block index plus this.
    static constexpr uint32_t cReadBytesRequest = 268435456;
    // The largest piece a peer may send for one block: its compressed form can be a little
    // larger than the block.
    static constexpr uint32_t cMaxBlockPiece = cChunkSize + 1024;

    enum StreamOperationConstants : int32_t {
        OpenRead = 0,
        OpenWrite = 1,
        OpenReadWrite = 2,
        Close = 3,
        ComputeHash = 4,
        Truncate = 5,
        WriteBytes = 6,
        Abort = 7,
        EventIOError = 8,
        EventIOResult = 9,
        EventOutputProgress = 10,
        EventClearCache = 11,
        EventReadBytes = 12,
    };

    BlockDeviceStreamRMI(const sl::IExternizable& parent, const std::string& hash, SHARE_PROPERTIES share,
                         bool autoLifeCycle, const std::string& name);
    explicit BlockDeviceStreamRMI(const SmartPtr<hx::threading::ThreadInfo>& thread);
    BlockDeviceStreamRMI();
    ~BlockDeviceStreamRMI() override;

    static void describe(sl::ClassDescription<BlockDeviceStreamRMI>& c);

    // ObjectProxyLCI and proxy base -------------------------------------------------------
    void syncWith(const ObjectProxyLCI*) override {}
    BlockDeviceStreamRMI* getMaster() override;
    void removeSlave(ObjectProxyLCI* slave) override;
    uint32_t freeContent(uint32_t bytes) override;
    void onObjectHomeDisconnected(hx::ErrorID reason) override;

    // Requests (executed by the home) -------------------------------------------------------
    virtual void openAsyncRequest(int transaction, AccessMode mode) {}
    virtual void closeRequest(int transaction) {}
    virtual void abortRequest(int transaction, const std::set<int>& transactions, bool all) {}
    virtual void readBlockRequest(int transaction, unsigned block) {}
    // Declared but not published: no peer can send or receive it.
    virtual void computeHashRequest(int transaction, int a, int b) {}
    virtual void truncateRequest(int transaction, unsigned length) {}
    virtual void writeBytesRequest(int transaction, unsigned offset, const hx::mem::MemoryAtomList& data,
                                   bool compressed) {}

    // Events ----------------------------------------------------------------------------------
    virtual void onIOErrorEvent(int transaction, const std::string& type, const std::string& text, hx::ErrorID error,
                                EVENT_PROPERTIES properties);
    virtual void onIOResultEvent(int transaction, const std::string& type, hx::ErrorID error);
    virtual void onOutputProgressEvent(int transaction, const std::string& type, unsigned long remaining,
                                       unsigned long written, EVENT_PROPERTIES properties);
    virtual void onClearCacheEvent();
    // Answers whether the event was this proxy's own.
    virtual bool onReadBytesEvent(int transaction, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                                  EVENT_PROPERTIES properties);

    using sl::IExternizable::subscribe;
    hx::ErrorID subscribe(int channel, const sl::LifeCycleCfg& cfg) override;
    hx::ErrorID unsubscribe(hx::ErrorID reason) override;
    void onClientsChangingSubscribtion(bool hasClientRoot) override;

    // Request operations of a proxy, each under the caller's sequence -----------------------
    void callOpen(int sequence, int32_t mode);
    void callReadBlockRequest(int sequence, uint32_t block);
    void callWriteBytesRequest(int sequence, uint32_t offset, const hx::mem::MemoryAtomList& data, bool compressed);
    void callTruncateRequest(int sequence, uint32_t length);
    // The sequence, or -1 (nothing sent) when the stream is not open.
    int callCloseRequest(int sequence);
    void callAbortRequest(int sequence, const std::set<int>& sequences, bool all);

    // Local answers, run on the master; true when the request is answered here.
    bool tryCachedOpenAsyncRequest(int transaction, AccessMode mode);
    bool tryCachedReadBlockRequest(int transaction, unsigned block);
    bool scheduleCloseRequest(int transaction);
    bool tryHandleAbortRequest(int transaction, const std::set<int>& orphaned, bool all);

    int setRequestOutSequence(int sequence);
    int setRequestOutSequence();
    void setEventInSequence(int sequence, int32_t operation, bool final, hx::ErrorID error);
    void setApprovedSequence(int transaction, int sequence);
    bool awaitingEventOutIdLessOrEqual(int sequence) const;
    void scheduleTryPendingClose();
    void tryPendingClose();
    void resetPendingCloseRequest();
    void sendIOErrorEvent(int sequence, hx::ErrorID error);
    void reset();
    void init();

    static std::string createHash(const std::string& a, const std::string& b);
    static const char* getOpenEventType(int32_t mode);
    static uint32_t getOpenRequestEnum(int32_t mode);

    // State -----------------------------------------------------------------------------------
    bool isOpen() const;
    int32_t openMode() const { return mOpenMode; }
    uint32_t openCount() const { return mOpenCount; }
    uint32_t closeCount() const { return mCloseCount; }
    uint32_t reopenCount() const { return mReopenCount; }
    int approvedTransaction() const { return mApprovedTransaction; }
    int approvedSequence() const { return mApprovedSequence; }
    int eventInSequence() const { return mEventInSequence; }
    int pendingCloseAwait() const { return mPendingCloseAwait; }
    int pendingCloseTransaction() const { return mPendingCloseTransaction; }
    uint32_t cacheHits() const { return mCacheHits; }
    uint32_t cacheMisses() const { return mCacheMisses; }
    hx::ErrorID lastError() const { return mLastError; }
    const std::string& lastEventType() const { return mLastEventType; }
    size_t outstandingCount() const;
    Cache& cache() { return mCache; }

protected:
    // After every locally invoked method: retries deferred closes when asked to.
    void onFinishInvokeEvent(sl::IExternizable* object, const std::string& method);
    // Runs one event method on this object as a local invocation, then the finish step.
    template <class... P, class... A> void raise(void (BlockDeviceStreamRMI::*event)(P...), const A&... args);
    bool raiseReadBytes(int transaction, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                        EVENT_PROPERTIES properties);
    // Whether the event was raised on this object, handed down by its master or came from the
    // home channel or this process; no other peer answers the requests or clears the cache.
    bool raisedHereOrFromHome(const char* method) const;
    // Whether an event may be taken: one from outside with transaction -1 only when it is a
    // close result from the home channel.
    bool acceptsEvent(const char* method, int transaction, const char* closeType) const;
    bool reemits() const;
    void markPendingClose() { scheduleTryPendingClose(); }
    BlockDeviceStreamRMI* root() { return static_cast<BlockDeviceStreamRMI*>(rootMaster()); }

    Cache mCache;
    int32_t mOpenMode = cFileClosed;
    uint32_t mCloseCount = 0;
    uint32_t mOpenCount = 0;
    uint32_t mReopenCount = 0;
    int mPendingCloseAwait = -1;
    int mPendingCloseTransaction = -1;
    bool mWrittenSinceRead = false;
    std::multiset<int> mOutstanding;
    int mEventInSequence = -1;
    int mApprovedTransaction = -1;
    int mApprovedSequence = -1;
    bool mLastEventFinal = false;
    bool mPendingCloseCheck = false;
    int32_t mLastOperation = EventClearCache;
    uint32_t mCacheHits = 0;
    uint32_t mCacheMisses = 0;
    hx::ErrorID mLastError = hx::NoError;
    std::string mLastErrorText;
    std::string mLastEventType;
    // Depth of local raises on this thread's call into the object.
    int mLocalRaise = 0;

private:
    void setUp();
    void answerClose(int transaction);
};

template <class... P, class... A>
void BlockDeviceStreamRMI::raise(void (BlockDeviceStreamRMI::*event)(P...), const A&... args)
{
    hx::smart_ptr::HoldAlive alive(this);
    ++mLocalRaise;
    (this->*event)(args...);
    --mLocalRaise;
    onFinishInvokeEvent(this, std::string());
}

} // namespace service::block_device
