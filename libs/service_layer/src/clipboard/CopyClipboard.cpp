#include "clipboard/CopyClipboard.h"

#include "block_device/StreamEvents.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "delegate/CallBack.h"
#include "rpc/NameResolution.h"
#include "rpc/RPC_Server.h"

#include <algorithm>

namespace service {

using block_device::BlockDeviceStreamClient;
using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

namespace {

// The stream is opened for reading only.
const char* const cReadMode = "read";

} // namespace

CopyClipboard::CopyClipboard(uint64_t maxCopySize) : Job(cClipboardTransfer), mMaxCopySize(maxCopySize) {}

CopyClipboard::~CopyClipboard()
{
    if (mStream) {
        WriteHold hold(*mStream);
        mStream->mStreamEvent = nullptr;
    }
    if (mRemoteSource)
        mRemoteSource->unsubscribeClipboardEvents(this);
}

hx::ErrorID CopyClipboard::getLastError() const
{
    std::lock_guard<std::mutex> hold(mProgressLock);
    return mLastError;
}

void CopyClipboard::recordError(hx::ErrorID error)
{
    std::lock_guard<std::mutex> hold(mProgressLock);
    if (error != hx::NoError && mLastError == hx::NoError && mState != Done)
        mLastError = error;
}

void CopyClipboard::getProgress(unsigned int& first, unsigned int& succeeded, unsigned long& progress,
                                unsigned long& total) const
{
    std::lock_guard<std::mutex> hold(mProgressLock);
    first = 0;
    succeeded = mState == Done && mLastError == hx::NoError ? 1 : 0;
    progress = mData.length();
    total = mTotalSize;
}

hx::mem::MemoryAtomList CopyClipboard::data() const
{
    std::lock_guard<std::mutex> hold(mProgressLock);
    return mData;
}

void CopyClipboard::cancel()
{
    mCanceled = true;
}

// Setup ------------------------------------------------------------------------------------

hx::ErrorID CopyClipboard::start(sl::RPC_Server* server, const ClipboardRMI::OwnerRef& source,
                                 const std::string& format, uint32_t contentId)
{
    int expected = mState;
    if ((expected != Idle && expected != Done) || !mState.compare_exchange_strong(expected, Starting))
        return hx::sl_WrongState;
    if (mStream) {
        WriteHold hold(*mStream);
        mStream->mStreamEvent = nullptr;
    }
    mStream = {};
    mCanceled = false;
    mEndReached = false;
    mFormat = format;
    mContentId = contentId;
    mReadOffset = 0;
    mLocalServer = nullptr;
    mRemoteSource = nullptr;
    {
        std::lock_guard<std::mutex> hold(mProgressLock);
        mData = hx::mem::MemoryAtomList();
        mLastError = hx::NoError;
        mTotalSize = 0;
        mPendingTransactions.clear();
    }
    mPendingReads.clear();
    const hx::ErrorID found = server ? acquireSource(*server, source) : hx::sl_NotConnectedToServer;
    if (found != hx::NoError) {
        finalize(found);
        return found;
    }
    if (mLocalServer) {
        hx::mem::MemoryAtomList bytes;
        const hx::ErrorID result = mLocalServer->getData(bytes, mFormat);
        {
            std::lock_guard<std::mutex> hold(mProgressLock);
            mData = bytes;
        }
        finalize(result);
        return hx::NoError;
    }
    return startRemote();
}

hx::ErrorID CopyClipboard::acquireSource(sl::RPC_Server& server, const ClipboardRMI::OwnerRef& source)
{
    const SmartPtr<sl::NameResolution> names = server.getNameResolution();
    if (!names || !source)
        return hx::sl_CannotResolveRoute;
    sl::BehaviourTraitsConstants where = sl::IS_UNKNOWN;
    const std::string path = names->ResolveWeakReference(&where, source);
    if (where == sl::IS_SERVER) {
        auto* local = dynamic_cast<ClipboardServer*>(server.getIExternizableInstance(mSourceHold, path));
        if (!local || (local->getWorkBehaviour() & sl::IS_SERVER) == 0)
            return hx::sl_WrongType;
        mLocalServer = local;
        return hx::NoError;
    }
    if (where != sl::IS_CLIENT)
        return hx::sl_CannotResolveRoute;
    // An object already under the path that is no clipboard client is left alone.
    const auto made = server.createRawPtr(mSourceHold, path, ClipboardClient::getStaticTypeInfo()->GetXmlName(),
                                          sl::IS_CLIENT, true, sl::LifeCycleCfg());
    auto* remote = dynamic_cast<ClipboardClient*>(made.second);
    if (!remote)
        return made.first != hx::NoError ? made.first : hx::sl_WrongType;
    if (made.first != hx::NoError)
        return made.first;
    mRemoteSource = remote;
    return hx::NoError;
}

hx::ErrorID CopyClipboard::startRemote()
{
    mRemoteSource->subscribeClipboardEvents(this);
    const auto subscribed = sl::IExternizable::Subscribing | sl::IExternizable::Subscribed;
    if ((mRemoteSource->getSubscribtionState() & subscribed) == 0)
        mRemoteSource->subscribe(sl::LifeCycleCfg());
    if ((mRemoteSource->getSubscribtionState() & subscribed) == 0) {
        finalize(hx::sl_ConnectionClosed);
        return hx::sl_ConnectionClosed;
    }
    readRemote(hx::NoError);
    return hx::NoError;
}

// Events -------------------------------------------------------------------------------------

void CopyClipboard::onResultResponse(uint32_t id, hx::ErrorID result)
{
    {
        std::lock_guard<std::mutex> hold(mProgressLock);
        if (mPendingTransactions.erase(id) == 0)
            return;
    }
    readRemote(result);
}

void CopyClipboard::onRenderResponse(uint32_t id, const ClipboardRMI::Sizes& sizes)
{
    bool pending = false;
    {
        std::lock_guard<std::mutex> hold(mProgressLock);
        pending = mPendingTransactions.erase(id) != 0;
        for (const auto& [format, size] : sizes)
            if (format == mFormat)
                mTotalSize = size;
    }
    if (pending)
        readRemote(hx::NoError);
}

void CopyClipboard::onFileStreamIOErrorEvent(int, const std::string&, const std::string&, int error,
                                             events::EVENT_PROPERTIES)
{
    readRemote(static_cast<hx::ErrorID>(error));
}

void CopyClipboard::onFileStreamIOResultEvent(int, const std::string& type, hx::ErrorID error)
{
    // A cancel may be the last word of an aborted stream: the step decides whether the run
    // is over.
    if (type == events::cancelEvent || type == events::closeEvent)
        readRemote(error);
}

void CopyClipboard::onReadBytesEvent(int, int, const hx::mem::MemoryAtomList&, bool, events::EVENT_PROPERTIES)
{
    readRemote(hx::NoError);
}

// The read step ------------------------------------------------------------------------------

void CopyClipboard::readRemote(hx::ErrorID error)
{
    recordError(error);
    hx::smart_ptr::HoldAlive pin(this);
    if (mReentry.fetch_add(1) != 0)
        return;
    do
        readStep();
    while (mReentry.fetch_sub(1) != 1);
}

void CopyClipboard::readStep()
{
    if (mState == Starting && !hasError())
        openStream();
    if (mState == Reading && !hasError() && isCanceled()) {
        // The abort gives every read of the stream up.
        recordError(hx::hx_UserCanceldAction);
        mStream->abort();
        mPendingReads.clear();
        mState = Aborting;
    }
    if (mState == Reading && !hasError()) {
        do {
            savePendingData();
            if (!mEndReached && !issueReads())
                break;
            savePendingData();
        } while (mState == Reading && mPendingReads.empty() && !mEndReached);
    }
    if (mState == Reading || mState == Aborting || (mState == Starting && hasError()))
        if (mPendingReads.empty() || mEndReached || hasError())
            closeWhenOver();
}

void CopyClipboard::openStream()
{
    uint32_t created = ClipboardRMI::cNoId;
    std::tie(mStream, created) = mRemoteSource->createStream(mFormat, mContentId);
    if (!mStream) {
        recordError(mRemoteSource->lastClipboardError());
        return finalize(getLastError() != hx::NoError ? getLastError() : hx::sl_CannotResolveRoute);
    }
    {
        WriteHold hold(*mStream);
        mStream->mStreamEvent = this;
    }
    {
        std::lock_guard<std::mutex> hold(mProgressLock);
        mPendingTransactions.insert(created);
    }
    // The render answer carries the size the copy may reach.
    const uint32_t rendering = mRemoteSource->renderDataAsync({mFormat});
    {
        std::lock_guard<std::mutex> hold(mProgressLock);
        if (mRemoteSource->lastClipboardError() == hx::NoError)
            mPendingTransactions.insert(rendering);
    }
    mState = Reading;
    if (mStream->open(cReadMode) < 0)
        recordError(hx::hx_CouldNotOpenFile);
}

bool CopyClipboard::issueReads()
{
    while (mPendingReads.size() < cReadsInFlight) {
        const int id = mStream->read(mReadOffset, cReadSize);
        if (id < 0) {
            recordError(hx::hx_CouldNotReadFile);
            return false;
        }
        mPendingReads.push_back(id);
        mReadOffset += cReadSize;
    }
    return true;
}

void CopyClipboard::savePendingData()
{
    while (!mPendingReads.empty()) {
        const int id = mPendingReads.front();
        hx::mem::MemoryAtomList bytes;
        hx::ErrorID result = hx::NoError;
        {
            ReadHold hold(*mStream);
            const auto finished = mStream->getFinishedReadRequest(id);
            if (!finished.first && finished.second == hx::hx_FileDoesNotExists)
                return;
            if (finished.first)
                bytes = *finished.first;
            result = finished.second;
        }
        mStream->removeFinishedReadRequest(id);
        mPendingReads.pop_front();
        // What was asked for beyond the end answers whatever it likes.
        if (mEndReached)
            continue;
        recordError(result);
        if (bytes.length() < cReadSize)
            mEndReached = true;
        append(bytes);
    }
}

void CopyClipboard::append(const hx::mem::MemoryAtomList& bytes)
{
    std::lock_guard<std::mutex> hold(mProgressLock);
    // A size of 0 is no announcement.
    const uint64_t limit = mTotalSize != 0 ? std::min<uint64_t>(mTotalSize, mMaxCopySize) : mMaxCopySize;
    if (mData.length() + static_cast<uint64_t>(bytes.length()) > limit) {
        if (mLastError == hx::NoError)
            mLastError = hx::sl_DataContentError;
        return;
    }
    hx::mem::MemoryAtomList shared(bytes);
    mData.push_back(shared);
}

void CopyClipboard::closeWhenOver()
{
    if (mStream && (mStream->isOpen() || mStream->outstandingCount() > 0))
        mStream->close();
    // A stream still closing ends the run with its "close" result.
    if (!mStream || (!mStream->isOpen() && mStream->outstandingCount() == 0))
        finalize(getLastError());
}

// The end ------------------------------------------------------------------------------------

void CopyClipboard::finalize(hx::ErrorID error)
{
    hx::smart_ptr::HoldAlive pin(this);
    hx::smart_ptr::HoldAlive listenerPin;
    IJobEvent* told = nullptr;
    hx::ErrorID result = hx::NoError;
    {
        hx::threading::LockableGuard hold(this);
        if (mState >= Finishing)
            return;
        mState = Finishing;
        if (error == hx::NoError)
            error = getLastError();
        if (mRemoteSource)
            detachRemote(error != hx::NoError);
        mSourceHold.clear();
        mLocalServer = nullptr;
        mRemoteSource = nullptr;
        recordError(error);
        told = listener(listenerPin);
        result = getLastError();
    }
    if (told)
        told->onJobIOResultEvent(SmartPtr<Job>(this), result);
    mState = Done;
}

void CopyClipboard::detachRemote(bool failed)
{
    if (mStream) {
        WriteHold hold(*mStream);
        mStream->mStreamEvent = nullptr;
    }
    mRemoteSource->unsubscribeClipboardEvents(this);
    std::lock_guard<std::mutex> hold(mProgressLock);
    if (failed)
        mData = hx::mem::MemoryAtomList();
    mPendingReads.clear();
    mPendingTransactions.clear();
}

} // namespace service
