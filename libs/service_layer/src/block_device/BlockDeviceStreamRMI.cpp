#include "block_device/BlockDeviceStreamRMI.h"

#include "ClassVersion.h"
#include "delegate/CallBack.h"
#include "presentation/SerializationContext.h"

#include <algorithm>
#include <sstream>

namespace service::block_device {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

namespace {

std::string errorName(hx::ErrorID error)
{
    std::ostringstream text;
    text << error;
    return text.str();
}

// The published constants, as the ints they travel as.
const int32_t gChunkSize = static_cast<int32_t>(BlockDeviceStreamRMI::cChunkSize);
const int32_t gFileClosed = BlockDeviceStreamRMI::cFileClosed;
const int32_t gReadAccess = BlockDeviceStreamRMI::cReadAccess;
const int32_t gWriteAccess = BlockDeviceStreamRMI::cWriteAccess;
const int32_t gCreateIfNotExists = BlockDeviceStreamRMI::cCreateIfNotExists;
const int32_t gTruncateUponOpening = BlockDeviceStreamRMI::cTruncateUponOpening;

constexpr int32_t cReadWriteBits = BlockDeviceStreamRMI::cReadAccess | BlockDeviceStreamRMI::cWriteAccess;

} // namespace

void BlockDeviceStreamRMI::describe(sl::ClassDescription<BlockDeviceStreamRMI>& c)
{
    using Label = sl::AddressLabel;
    c.base<sl::IExternizable>();
    c.behaviour(sl::IS_INTERFACE);
    c.xmlName("FileStream");
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "BlockDeviceStreamRMI", sl::cClassRevision,
                                          sl::cClassRevision);
    c.record().SetClassVersion(&version);
    c.method<&BlockDeviceStreamRMI::closeRequest>("closeRequest", Label::REQUEST);
    // An abort must take effect while the owner thread is still busy with the requests it
    // gives up: it runs on the thread that decodes it.
    c.method<&BlockDeviceStreamRMI::abortRequest>("abortRequest", Label::REQUEST | sl::RoleOnReceivingThread);
    c.method<&BlockDeviceStreamRMI::openAsyncRequest>("openAsyncRequest", Label::REQUEST);
    c.method<&BlockDeviceStreamRMI::readBlockRequest>("readBlockRequest", Label::REQUEST);
    c.method<&BlockDeviceStreamRMI::truncateRequest>("truncateRequest", Label::REQUEST);
    c.method<&BlockDeviceStreamRMI::writeBytesRequest>("writeBytesRequest", Label::REQUEST);
    c.method<&BlockDeviceStreamRMI::onOutputProgressEvent>("onOutputProgressEvent", Label::EVENT);
    c.method<&BlockDeviceStreamRMI::onIOErrorEvent>("onIOErrorEvent", Label::EVENT);
    c.method<&BlockDeviceStreamRMI::onIOResultEvent>("onIOResultEvent", Label::EVENT);
    c.method<&BlockDeviceStreamRMI::onReadBytesEvent>("onReadBytesEvent", Label::EVENT);
    c.method<&BlockDeviceStreamRMI::onClearCacheEvent>("onClearCacheEvent", Label::EVENT);
    c.staticProperty("cChunkSize", &gChunkSize);
    c.staticProperty("cFileClosed", &gFileClosed);
    c.staticProperty("cReadAccess", &gReadAccess);
    c.staticProperty("cWriteAccess", &gWriteAccess);
    c.staticProperty("cCreateIfNotExists", &gCreateIfNotExists);
    c.staticProperty("cTruncateUponOpening", &gTruncateUponOpening);
}

BlockDeviceStreamRMI::BlockDeviceStreamRMI(const sl::IExternizable& parent, const std::string& hash,
                                           SHARE_PROPERTIES, bool autoLifeCycle, const std::string& name)
    : BasicObjectProxy(parent, name, hash)
{
    setAutoLifeCycle(autoLifeCycle, 0);
    setUp();
}

BlockDeviceStreamRMI::BlockDeviceStreamRMI(const SmartPtr<hx::threading::ThreadInfo>& thread)
    : BasicObjectProxy(thread)
{
    setUp();
}

BlockDeviceStreamRMI::BlockDeviceStreamRMI()
{
    setUp();
}

void BlockDeviceStreamRMI::setUp()
{
    reset();
    mInvokeEvent.connect(this, &BlockDeviceStreamRMI::onFinishInvokeEvent);
    subscribeChannelEvents(true);
}

BlockDeviceStreamRMI::~BlockDeviceStreamRMI()
{
    addLifeCycleMark(0x10000);
    if (isSlave())
        callUnsubscribeRequest(hx::sl_RemovedLastClient);
    leaveObjectCache();
    disconnect_all();
}

void BlockDeviceStreamRMI::init()
{
    {
        WriteHold hold(*this);
        mLastEventFinal = false;
        mLastError = hx::NoError;
        mOpenMode = cFileClosed;
        mWrittenSinceRead = false;
        mCacheHits = 0;
        mCacheMisses = 0;
    }
    setUp();
}

void BlockDeviceStreamRMI::reset()
{
    WriteHold hold(*this);
    if (!isSlave())
        actions().clear();
    mLastErrorText.clear();
    mLastEventType.clear();
    mOutstanding.clear();
    mApprovedTransaction = mApprovedSequence = mEventInSequence = -1;
    mPendingCloseAwait = mPendingCloseTransaction = -1;
    mOpenCount = mCloseCount = mReopenCount = 0;
    mPendingCloseCheck = false;
}

// Helpers -------------------------------------------------------------------------------

std::string BlockDeviceStreamRMI::createHash(const std::string& a, const std::string& b)
{
    std::string hash = b + "@" + a;
    std::replace(hash.begin(), hash.end(), '\\', '/');
    return hash;
}

const char* BlockDeviceStreamRMI::getOpenEventType(int32_t mode)
{
    const bool read = mode & cReadAccess;
    const bool write = mode & cWriteAccess;
    if (read && write)
        return events::openRdWrEvent;
    if (write)
        return events::openWrEvent;
    return read ? events::openRdEvent : events::closeEvent;
}

uint32_t BlockDeviceStreamRMI::getOpenRequestEnum(int32_t mode)
{
    if ((mode & cReadWriteBits) == cReadWriteBits)
        return OpenReadWrite;
    return (mode & cWriteAccess) ? OpenWrite : OpenRead;
}

bool BlockDeviceStreamRMI::isOpen() const
{
    ReadHold hold(*this);
    return mCloseCount < mOpenCount;
}

size_t BlockDeviceStreamRMI::outstandingCount() const
{
    ReadHold hold(*this);
    return mOutstanding.size();
}

BlockDeviceStreamRMI* BlockDeviceStreamRMI::getMaster()
{
    return static_cast<BlockDeviceStreamRMI*>(BasicObjectProxy::getMaster());
}

bool BlockDeviceStreamRMI::reemits() const
{
    return (getWorkBehaviour() & (sl::IS_SERVER | sl::IS_PROXY)) != 0;
}

bool BlockDeviceStreamRMI::raisedHereOrFromHome(const char* method) const
{
    return mLocalRaise > 0 || isSlave() || isFromHomeOrLocal(method);
}

bool BlockDeviceStreamRMI::acceptsEvent(const char* method, int transaction, const char* closeType) const
{
    if (!raisedHereOrFromHome(method))
        return false;
    if (transaction != -1 || mLocalRaise > 0 || isSlave())
        return true;
    return closeType && std::string(closeType) == events::closeEvent
        && sl::SerializationContext::GetCallerChannel() == getHomeChannel();
}

// Sequences -----------------------------------------------------------------------------

int BlockDeviceStreamRMI::setRequestOutSequence(int sequence)
{
    if (sequence != -1) {
        WriteHold hold(*this);
        mOutstanding.insert(sequence);
    }
    return sequence;
}

int BlockDeviceStreamRMI::setRequestOutSequence()
{
    return setRequestOutSequence(static_cast<int>(sl::AddressLabel::CreateTransactionId()));
}

void BlockDeviceStreamRMI::setEventInSequence(int sequence, int32_t operation, bool final, hx::ErrorID error)
{
    WriteHold hold(*this);
    mLastOperation = operation;
    mLastError = error;
    if (sequence == -1)
        return;
    mEventInSequence = sequence;
    mLastEventFinal = final;
    if (final) {
        const auto entry = mOutstanding.find(sequence);
        if (entry != mOutstanding.end())
            mOutstanding.erase(entry);
    }
}

void BlockDeviceStreamRMI::setApprovedSequence(int transaction, int sequence)
{
    if (transaction == -1)
        return;
    mApprovedTransaction = transaction;
    mApprovedSequence = sequence;
}

bool BlockDeviceStreamRMI::awaitingEventOutIdLessOrEqual(int sequence) const
{
    ReadHold hold(*this);
    return sequence != -1 && !mOutstanding.empty() && *mOutstanding.begin() <= sequence;
}

void BlockDeviceStreamRMI::sendIOErrorEvent(int sequence, hx::ErrorID error)
{
    raise(&BlockDeviceStreamRMI::onIOErrorEvent, sequence, std::string(events::ioErrorEvent), errorName(error), error,
          events::NO_PROPERTIES);
}

bool BlockDeviceStreamRMI::raiseReadBytes(int transaction, int block, const hx::mem::MemoryAtomList& data,
                                          bool compressed, EVENT_PROPERTIES properties)
{
    hx::smart_ptr::HoldAlive alive(this);
    ++mLocalRaise;
    const bool own = onReadBytesEvent(transaction, block, data, compressed, properties);
    --mLocalRaise;
    onFinishInvokeEvent(this, std::string());
    return own;
}

// Requests ------------------------------------------------------------------------------

void BlockDeviceStreamRMI::callOpen(int sequence, int32_t mode)
{
    if (!getMaster())
        return;
    const uint32_t key = getOpenRequestEnum(mode);
    bool join = true;
    {
        WriteHold hold(*this);
        if (mCloseCount == mOpenCount)
            ++mOpenCount;
        else
            ++mReopenCount;
        BasicActionTracker& tracker = root()->actions();
        uint32_t open = 0, close = 0, abort = 0;
        const bool opening = tracker.has(open, key);
        const bool closing = tracker.has(close, Close);
        const bool aborting = tracker.has(abort, Abort);
        if (closing || aborting)
            join = opening && (!closing || open >= close) && (!aborting || open >= abort);
        resetPendingCloseRequest();
    }
    setRequestOutSequence(sequence);
    const auto access = static_cast<AccessMode>(mode);
    if (join)
        sequentialRequest(this, sequence, key, &BlockDeviceStreamRMI::openAsyncRequest,
                          &BlockDeviceStreamRMI::tryCachedOpenAsyncRequest, access);
    else
        parallelRequest(this, sequence, key, &BlockDeviceStreamRMI::openAsyncRequest, nullptr, access);
}

void BlockDeviceStreamRMI::callReadBlockRequest(int sequence, uint32_t block)
{
    if (!getMaster())
        return;
    setRequestOutSequence(sequence);
    sequentialRequest(this, sequence, cReadBytesRequest + block, &BlockDeviceStreamRMI::readBlockRequest,
                      &BlockDeviceStreamRMI::tryCachedReadBlockRequest, static_cast<unsigned>(block));
}

void BlockDeviceStreamRMI::callWriteBytesRequest(int sequence, uint32_t offset, const hx::mem::MemoryAtomList& data,
                                                 bool compressed)
{
    if (!getMaster())
        return;
    setRequestOutSequence(sequence);
    parallelRequest(this, sequence, WriteBytes, &BlockDeviceStreamRMI::writeBytesRequest, nullptr,
                    static_cast<unsigned>(offset), data, compressed);
}

void BlockDeviceStreamRMI::callTruncateRequest(int sequence, uint32_t length)
{
    if (!getMaster())
        return;
    setRequestOutSequence(sequence);
    parallelRequest(this, sequence, Truncate, &BlockDeviceStreamRMI::truncateRequest, nullptr,
                    static_cast<unsigned>(length));
}

int BlockDeviceStreamRMI::callCloseRequest(int sequence)
{
    {
        WriteHold hold(*this);
        if (mCloseCount >= mOpenCount)
            return -1;
        mPendingCloseAwait = mOutstanding.empty() ? -1 : *mOutstanding.rbegin();
        mPendingCloseTransaction = -1;
        ++mCloseCount;
    }
    setRequestOutSequence(sequence);
    parallelRequest(this, sequence, Close, &BlockDeviceStreamRMI::closeRequest,
                    &BlockDeviceStreamRMI::scheduleCloseRequest);
    return sequence;
}

void BlockDeviceStreamRMI::callAbortRequest(int sequence, const std::set<int>& sequences, bool all)
{
    std::set<int32_t> orphaned;
    root()->actions().eraseActions(this, all ? nullptr : &sequences, &orphaned);
    {
        WriteHold hold(*this);
        if (all)
            mOutstanding.clear();
        else
            for (const int s : sequences)
                mOutstanding.erase(s);
    }
    setRequestOutSequence(sequence);
    parallelRequest(this, sequence, Abort, &BlockDeviceStreamRMI::abortRequest,
                    &BlockDeviceStreamRMI::tryHandleAbortRequest, orphaned, all);
}

void BlockDeviceStreamRMI::removeSlave(ObjectProxyLCI* slave)
{
    std::set<int32_t> orphaned;
    size_t cleared = 0;
    {
        WriteHold hold(*this);
        cleared = root()->actions().eraseActions(slave, nullptr, &orphaned);
        BasicObjectProxy::removeSlave(slave);
    }
    if (cleared > 0) {
        const int sequence = static_cast<int>(sl::AddressLabel::CreateTransactionId());
        parallelRequest(this, sequence, Abort, &BlockDeviceStreamRMI::abortRequest, nullptr, orphaned, false);
    }
}

// Local answers -------------------------------------------------------------------------

bool BlockDeviceStreamRMI::tryCachedOpenAsyncRequest(int transaction, AccessMode mode)
{
    int32_t open = 0;
    {
        ReadHold hold(*this);
        open = mOpenMode;
    }
    if ((open & cReadWriteBits) == 0)
        return false;
    if (mode & cTruncateUponOpening) {
        sendIOErrorEvent(transaction, hx::sl_ObjectInUse);
        return true;
    }
    if ((mode & cReadWriteBits & ~open) != 0)
        return false;
    raise(&BlockDeviceStreamRMI::onIOResultEvent, transaction, std::string(getOpenEventType(open)), hx::NoError);
    return true;
}

bool BlockDeviceStreamRMI::tryCachedReadBlockRequest(int transaction, unsigned block)
{
    const SmartPtr<DataChunk> chunk = mCache.find(block);
    if (!chunk) {
        WriteHold hold(*this);
        ++mCacheMisses;
        return false;
    }
    // Under the cache's lock: its clean-up on the timer thread reads the time to pick its victims.
    mCache.touch(block);
    const int properties = events::FROM_CACHE | events::BLOCK_START | (chunk->mComplete ? events::LAST_PIECE : 0);
    {
        WriteHold hold(*this);
        ++mCacheHits;
    }
    raiseReadBytes(transaction, static_cast<int>(block), chunk->mContent, chunk->mCompressed,
                   static_cast<EVENT_PROPERTIES>(properties));
    return true;
}

bool BlockDeviceStreamRMI::scheduleCloseRequest(int transaction)
{
    auto* requester = dynamic_cast<BlockDeviceStreamRMI*>(lastRequester() ? lastRequester()->getIExternizable()
                                                                           : nullptr);
    bool othersOpen = false;
    forEachSlave<BlockDeviceStreamRMI>([&](const BlockDeviceStreamRMI& slave) { othersOpen = othersOpen || slave.isOpen(); });
    if (!othersOpen) {
        // The close goes to the home; the requester still waits for its earlier answers.
        if (requester) {
            WriteHold hold(*requester);
            requester->mPendingCloseAwait = requester->mPendingCloseTransaction = -1;
        }
        return false;
    }
    if (requester && requester->mPendingCloseAwait != -1
        && requester->awaitingEventOutIdLessOrEqual(requester->mPendingCloseAwait)) {
        WriteHold hold(*requester);
        requester->mPendingCloseTransaction = transaction;
        return true;
    }
    if (requester) {
        WriteHold hold(*requester);
        requester->mPendingCloseAwait = requester->mPendingCloseTransaction = -1;
    }
    answerClose(transaction);
    return true;
}

// The close result of a transaction of this master, for whoever asked for it.
void BlockDeviceStreamRMI::answerClose(int transaction)
{
    int t = transaction;
    ++mLocalRaise;
    processEvent(&BlockDeviceStreamRMI::onIOResultEvent, t, true, std::string(events::closeEvent), hx::NoError);
    --mLocalRaise;
}

bool BlockDeviceStreamRMI::tryHandleAbortRequest(int transaction, const std::set<int>& orphaned, bool)
{
    if (!orphaned.empty())
        return false;
    raise(&BlockDeviceStreamRMI::onIOResultEvent, transaction, std::string(events::cancelEvent),
          hx::hx_UserCanceldAction);
    return true;
}

// Deferred closes -----------------------------------------------------------------------

void BlockDeviceStreamRMI::scheduleTryPendingClose()
{
    BlockDeviceStreamRMI* master = root();
    WriteHold hold(*master);
    master->mPendingCloseCheck = true;
}

void BlockDeviceStreamRMI::onFinishInvokeEvent(sl::IExternizable*, const std::string&)
{
    {
        WriteHold hold(*this);
        if (!mPendingCloseCheck)
            return;
        mPendingCloseCheck = false;
    }
    forEachSlave<BlockDeviceStreamRMI>([](BlockDeviceStreamRMI& slave) { slave.tryPendingClose(); });
    tryPendingClose();
}

void BlockDeviceStreamRMI::tryPendingClose()
{
    int transaction = -1;
    {
        WriteHold hold(*this);
        if (mPendingCloseAwait == -1 || awaitingEventOutIdLessOrEqual(mPendingCloseAwait))
            return;
        transaction = mPendingCloseTransaction;
        mPendingCloseAwait = mPendingCloseTransaction = -1;
    }
    if (transaction == -1)
        return;
    if (!isSlave())
        raise(&BlockDeviceStreamRMI::onIOResultEvent, transaction, std::string(events::closeEvent), hx::NoError);
    else
        getMaster()->answerClose(transaction);
}

void BlockDeviceStreamRMI::resetPendingCloseRequest()
{
    WriteHold hold(*this);
    if (mPendingCloseAwait == -1)
        return;
    std::set<int> awaited{mPendingCloseAwait};
    root()->actions().eraseActions(this, &awaited, nullptr);
    mPendingCloseAwait = mPendingCloseTransaction = -1;
}

// Events --------------------------------------------------------------------------------

void BlockDeviceStreamRMI::onIOResultEvent(int transaction, const std::string& type, hx::ErrorID error)
{
    if (!acceptsEvent("onIOResultEvent", transaction, type.c_str()))
        return;
    const int received = transaction;
    const bool handled = processEvent(&BlockDeviceStreamRMI::onIOResultEvent, transaction, true, type, error);
    if (!handled && !isMaster())
        return;
    {
        WriteHold hold(*this);
        if (handled) {
            setApprovedSequence(received, transaction);
            setEventInSequence(transaction, EventIOResult, true, error);
        }
        if (type == events::openRdEvent || type == events::openWrEvent || type == events::openRdWrEvent) {
            const int32_t bits = type == events::openRdEvent ? cReadAccess
                : type == events::openWrEvent                ? cWriteAccess
                                                             : cReadWriteBits;
            mOpenMode = isMaster() ? (mOpenMode | bits) : bits;
        } else if (type == events::closeEvent) {
            mOpenMode &= ~cReadWriteBits;
            if (transaction == -1)
                reset();
            else if (transaction == mPendingCloseAwait)
                resetPendingCloseRequest();
        }
        if (!handled)
            return;
        mLastEventType = type;
    }
    if (reemits())
        remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOResultEvent, mEventInSequence, type, error);
    markPendingClose();
}

void BlockDeviceStreamRMI::onIOErrorEvent(int transaction, const std::string& type, const std::string& text,
                                          hx::ErrorID error, EVENT_PROPERTIES properties)
{
    if (!acceptsEvent("onIOErrorEvent", transaction, nullptr))
        return;
    const int received = transaction;
    if (!processEvent(&BlockDeviceStreamRMI::onIOErrorEvent, transaction, true, type, text, error, properties))
        return;
    {
        WriteHold hold(*this);
        setApprovedSequence(received, transaction);
        mLastErrorText = text;
        setEventInSequence(transaction, EventIOError, true, error);
    }
    if (reemits())
        remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOErrorEvent, mEventInSequence, type, text, error,
                     properties);
    markPendingClose();
}

void BlockDeviceStreamRMI::onOutputProgressEvent(int transaction, const std::string& type, unsigned long remaining,
                                                 unsigned long written, EVENT_PROPERTIES properties)
{
    if (!acceptsEvent("onOutputProgressEvent", transaction, nullptr))
        return;
    const int received = transaction;
    const auto forward = static_cast<EVENT_PROPERTIES>(properties & ~events::FROM_CACHE);
    WriteHold hold(*this);
    if (!processEvent(&BlockDeviceStreamRMI::onOutputProgressEvent, transaction, events::isFinal(properties), type,
                      remaining, written, forward))
        return;
    setApprovedSequence(received, transaction);
    mLastEventType = type;
    setEventInSequence(transaction, EventOutputProgress, events::isFinal(properties), hx::NoError);
    if (reemits())
        remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onOutputProgressEvent, mEventInSequence, type,
                     remaining, written, properties);
    markPendingClose();
}

bool BlockDeviceStreamRMI::onReadBytesEvent(int transaction, int block, const hx::mem::MemoryAtomList& data,
                                            bool compressed, EVENT_PROPERTIES properties)
{
    if (!acceptsEvent("onReadBytesEvent", transaction, nullptr))
        return false;
    // Only the block a pending read of this proxy asked for may reach its cache.
    BasicActionTracker::Actions asked;
    const bool known = transaction != -1 && !isSlave() && actions().getActions(asked, static_cast<uint32_t>(transaction));
    if (known && asked.first != cReadBytesRequest + static_cast<uint32_t>(block))
        return false; // bytes of another block than the one asked for: not an answer
    const bool pending = known;
    if (pending && data.length() > cMaxBlockPiece) {
        ++mLocalRaise;
        onIOErrorEvent(transaction, events::ioErrorEvent, errorName(hx::sl_DataContentError), hx::sl_DataContentError,
                       events::NO_PROPERTIES);
        --mLocalRaise;
        return false;
    }
    if (isMaster() && pending) {
        if (properties & events::FROM_CACHE) {
            mCache.touch(static_cast<uint32_t>(block));
        } else {
            mCache.append(static_cast<uint32_t>(block), data, compressed, properties & events::BLOCK_START,
                          properties & events::LAST_PIECE);
            WriteHold hold(*this);
            addInstanceSize(data.length());
        }
        touch();
    }
    const int received = transaction;
    const auto forward = static_cast<EVENT_PROPERTIES>(properties & ~events::FROM_CACHE);
    if (!processEvent(&BlockDeviceStreamRMI::onReadBytesEvent, transaction, events::isFinal(properties), block, data,
                      compressed, forward))
        return false;
    {
        WriteHold hold(*this);
        setApprovedSequence(received, transaction);
        mLastEventType = (properties & events::LAST_PIECE) ? events::completedEvent : events::progressEvent;
        setEventInSequence(transaction, EventReadBytes, events::isFinal(properties), hx::NoError);
    }
    if (reemits())
        remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onReadBytesEvent, mEventInSequence, block, data,
                     compressed, properties);
    markPendingClose();
    return true;
}

void BlockDeviceStreamRMI::onClearCacheEvent()
{
    if (!raisedHereOrFromHome("onClearCacheEvent"))
        return;
    {
        WriteHold hold(*this);
        if (isMaster())
            addInstanceSize(-static_cast<int64_t>(mCache.clear()));
        mLastOperation = EventClearCache;
        mLastError = hx::NoError;
    }
    if (reemits())
        remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onClearCacheEvent);
    forEachSlave<BlockDeviceStreamRMI>([](BlockDeviceStreamRMI& slave) { slave.onClearCacheEvent(); });
    markPendingClose();
}

uint32_t BlockDeviceStreamRMI::freeContent(uint32_t bytes)
{
    WriteHold hold(*this);
    const uint32_t freed = mCache.freeContent(bytes);
    addInstanceSize(-static_cast<int64_t>(freed));
    return freed;
}

// Subscription ----------------------------------------------------------------------------

void BlockDeviceStreamRMI::onObjectHomeDisconnected(hx::ErrorID reason)
{
    hx::smart_ptr::HoldAlive alive(this);
    {
        WriteHold hold(*this);
        if (!isSlave())
            raise(&BlockDeviceStreamRMI::onIOResultEvent, -1, std::string(events::closeEvent), reason);
    }
    unsubscribeSlaves(reason);
    sl::IExternizable::onObjectHomeDisconnected(reason);
}

void BlockDeviceStreamRMI::onClientsChangingSubscribtion(bool hasClientRoot)
{
    sl::IExternizable::onClientsChangingSubscribtion(hasClientRoot);
    if (hasClientRoot || !isOpen())
        return;
    callAbortRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId()), {}, true);
    callCloseRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId()));
}

hx::ErrorID BlockDeviceStreamRMI::subscribe(int channel, const sl::LifeCycleCfg& cfg)
{
    if (BlockDeviceStreamRMI* master = getMaster())
        return master->subscribe(channel, cfg);
    return sl::IExternizable::subscribe(channel, cfg);
}

hx::ErrorID BlockDeviceStreamRMI::unsubscribe(hx::ErrorID reason)
{
    if (BlockDeviceStreamRMI* master = getMaster())
        return master->unsubscribe(reason);
    return sl::IExternizable::unsubscribe(reason);
}

} // namespace service::block_device
