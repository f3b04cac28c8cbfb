#include "block_device/BlockDeviceStreamClient.h"

#include "ClassVersion.h"
#include "block_device/ObjectCache.h"
#include "delegate/CallBack.h"
#include "rpc/RPC_Server.h"

#include <algorithm>

namespace service::block_device {

using hx::delegate::comfort::ReadHold;
using hx::delegate::comfort::WriteHold;

namespace {

constexpr uint64_t cWireRange = 0x100000000ull; // offsets and lengths travel as 32-bit values
// Finished reads nobody collects are dropped, oldest first, beyond this many.
constexpr size_t cMaxFinishedReads = 256;

int newId()
{
    return static_cast<int>(sl::AddressLabel::CreateTransactionId());
}

} // namespace

// Pending reads -------------------------------------------------------------------------

BlockDeviceStreamClient::PendingReadRequest::PendingReadRequest(int id, uint32_t offset, uint32_t length)
    : mRequestId(id), mFirstBlock(offset / cChunkSize),
      mEndBlock(static_cast<uint32_t>((uint64_t{offset} + length + cChunkSize - 1) / cChunkSize)),
      mOutstandingBlocks(static_cast<int>(mEndBlock - mFirstBlock)), mByteOffset(offset), mByteLength(length)
{
}

bool BlockDeviceStreamClient::PendingReadRequest::append(uint32_t block, const hx::mem::MemoryAtomList& bytes,
                                                         bool compressed, bool first, bool last)
{
    if (block < mFirstBlock || block >= mEndBlock)
        return false;
    const SmartPtr<DataChunk> before = mBlockCache.find(block);
    const bool wasComplete = before && before->mComplete;
    mBlockCache.append(block, bytes, compressed, first, last);
    if (last && !wasComplete)
        --mOutstandingBlocks;
    return true;
}

std::pair<uint32_t, uint32_t> BlockDeviceStreamClient::PendingReadRequest::getRequestProgress() const
{
    const uint32_t blocks = mEndBlock - mFirstBlock;
    const uint64_t done = uint64_t{blocks - static_cast<uint32_t>(mOutstandingBlocks)} * cChunkSize;
    return {static_cast<uint32_t>(std::min<uint64_t>(mByteLength, done)),
            static_cast<uint32_t>(std::min<uint64_t>(uint64_t{blocks} * cChunkSize, UINT32_MAX))};
}

hx::ErrorID BlockDeviceStreamClient::PendingReadRequest::move(hx::mem::MemoryAtomList& out)
{
    hx::mem::MemoryAtomList all;
    const hx::ErrorID error = mBlockCache.move(all);
    if (error != hx::NoError)
        return error;
    const uint64_t skip = mByteOffset - uint64_t{mFirstBlock} * cChunkSize;
    all.pop_front(static_cast<uint32_t>(std::min<uint64_t>(all.length(), skip)));
    if (all.length() > mByteLength)
        all.pop_back(all.length() - mByteLength);
    out.push_back(all);
    return hx::NoError;
}

// Client --------------------------------------------------------------------------------

void BlockDeviceStreamClient::describe(sl::ClassDescription<BlockDeviceStreamClient>& c)
{
    c.base<BlockDeviceStreamRMI>();
    c.behaviour(sl::IS_CLIENT);
    static const sl::ClassVersion version(sl::ClassVersion::ReflectedClass, "BlockDeviceStreamClient",
                                          sl::cClassRevision, sl::cClassRevision);
    c.record().SetClassVersion(&version);
}

BlockDeviceStreamClient::BlockDeviceStreamClient(const sl::IExternizable& parent, const std::string& hash)
    : BlockDeviceStreamRMI(parent, hash, SHARE_ALL, false, sl::RPC_Server::getNewObjName())
{
    if (!mHash.empty() && !isMaster() && !isSlave())
        ObjectCache::registerObj(this);
}

BlockDeviceStreamClient::BlockDeviceStreamClient() = default;

BlockDeviceStreamClient::~BlockDeviceStreamClient()
{
    addLifeCycleMark(0x20000);
    callCloseRequest(newId());
    disconnect_all();
}

BlockDeviceStreamClient::IStreamEvent* BlockDeviceStreamClient::listener(hx::smart_ptr::HoldAlive& alive) const
{
    ReadHold hold(*this);
    alive.set(mStreamEvent);
    return mStreamEvent;
}

// Requests ------------------------------------------------------------------------------

int BlockDeviceStreamClient::open(const std::string& mode)
{
    if (isOpen())
        return -1;
    const int id = newId();
    callOpen(id, StreamMode::accessMode(mode));
    return id;
}

int BlockDeviceStreamClient::refuseRead(hx::ErrorID error)
{
    const int id = newId();
    SmartPtr<FinishedReadRequest> finished(new FinishedReadRequest);
    finished->mError = error;
    WriteHold hold(*this);
    mFinishedReadRequests.emplace(id, finished);
    return id;
}

int BlockDeviceStreamClient::read(uint64_t offset, uint64_t length)
{
    SmartPtr<PendingReadRequest> request;
    {
        WriteHold hold(*this);
        if (mCloseCount >= mOpenCount || length == 0)
            return -1;
    }
    if (offset + length > cWireRange)
        return refuseRead(hx::hx_NotSupportedFormat);
    const int id = newId();
    request = new PendingReadRequest(id, static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    {
        WriteHold hold(*this);
        mPendingReadRequests.emplace(id, request);
    }
    for (uint32_t block = request->mFirstBlock; block < request->mEndBlock; ++block)
        callReadBlockRequest(id, block);
    return id;
}

int BlockDeviceStreamClient::write(uint64_t offset, const hx::mem::MemoryAtomList& bytes, bool compressed)
{
    if (!isOpen())
        return -1;
    const int id = newId();
    if (offset + (compressed ? 0 : bytes.length()) > cWireRange) {
        hx::smart_ptr::HoldAlive alive;
        if (IStreamEvent* events = listener(alive))
            events->onFileStreamIOErrorEvent(id, events::ioErrorEvent, "hx_NotSupportedFormat",
                                             hx::hx_NotSupportedFormat, events::NO_PROPERTIES);
        return id;
    }
    callWriteBytesRequest(id, static_cast<uint32_t>(offset), bytes, compressed);
    return id;
}

int BlockDeviceStreamClient::truncate(uint64_t length)
{
    if (!isOpen())
        return -1;
    const int id = newId();
    if (length >= cWireRange) {
        hx::smart_ptr::HoldAlive alive;
        if (IStreamEvent* events = listener(alive))
            events->onFileStreamIOErrorEvent(id, events::ioErrorEvent, "hx_NotSupportedFormat",
                                             hx::hx_NotSupportedFormat, events::NO_PROPERTIES);
        return id;
    }
    callTruncateRequest(id, static_cast<uint32_t>(length));
    return id;
}

int BlockDeviceStreamClient::close()
{
    return callCloseRequest(newId());
}

int BlockDeviceStreamClient::abort()
{
    if (!isOpen())
        return -1;
    callAbortRequest(newId(), {}, true);
    return callCloseRequest(newId());
}

// Results -------------------------------------------------------------------------------

std::pair<uint32_t, uint32_t> BlockDeviceStreamClient::getRequestProgress(int requestId) const
{
    ReadHold hold(*this);
    const auto finished = mFinishedReadRequests.find(requestId);
    if (finished != mFinishedReadRequests.end())
        return {finished->second->mData.length(), finished->second->mData.length()};
    const auto pending = mPendingReadRequests.find(requestId);
    if (pending != mPendingReadRequests.end())
        return pending->second->getRequestProgress();
    return {0, 0};
}

std::pair<const hx::mem::MemoryAtomList*, hx::ErrorID>
BlockDeviceStreamClient::getFinishedReadRequest(int requestId) const
{
    ReadHold hold(*this);
    const auto finished = mFinishedReadRequests.find(requestId);
    if (finished == mFinishedReadRequests.end())
        return {nullptr, hx::hx_FileDoesNotExists};
    return {&finished->second->mData, finished->second->mError};
}

void BlockDeviceStreamClient::removeFinishedReadRequest(int requestId)
{
    WriteHold hold(*this);
    mFinishedReadRequests.erase(requestId);
}

void BlockDeviceStreamClient::finishPendingReadRequest(std::map<int, SmartPtr<PendingReadRequest>>::iterator entry,
                                                       hx::ErrorID error)
{
    PendingReadRequest& pending = *entry->second;
    SmartPtr<FinishedReadRequest> finished(new FinishedReadRequest);
    finished->mError = error;
    if (pending.mOutstandingBlocks > 0) {
        if (error == hx::NoError)
            finished->mError = hx::sl_ConnectionClosed;
    } else if (const hx::ErrorID moved = pending.move(finished->mData); moved != hx::NoError) {
        finished->mError = moved;
        finished->mData.clear();
    }
    mFinishedReadRequests.emplace(pending.mRequestId, finished);
    mPendingReadRequests.erase(entry);
    while (mFinishedReadRequests.size() > cMaxFinishedReads)
        mFinishedReadRequests.erase(mFinishedReadRequests.begin());
}

int BlockDeviceStreamClient::ownRequestId(int transaction) const
{
    ReadHold hold(*this);
    return transaction != -1 && transaction == mApprovedTransaction ? mApprovedSequence : -1;
}

bool BlockDeviceStreamClient::onReadBytesEvent(int transaction, int block, const hx::mem::MemoryAtomList& data,
                                               bool compressed, EVENT_PROPERTIES properties)
{
    int request = -1;
    {
        WriteHold hold(*this);
        if (!BlockDeviceStreamRMI::onReadBytesEvent(transaction, block, data, compressed, properties))
            return false;
        request = ownRequestId(transaction);
        if (request == -1)
            return true;
        const auto entry = mPendingReadRequests.find(request);
        if (entry != mPendingReadRequests.end()
            && entry->second->append(static_cast<uint32_t>(block), data, compressed,
                                     properties & events::BLOCK_START, properties & events::LAST_PIECE)
            && entry->second->mOutstandingBlocks == 0)
            finishPendingReadRequest(entry, hx::NoError);
    }
    hx::smart_ptr::HoldAlive alive;
    if (IStreamEvent* events = listener(alive))
        events->onReadBytesEvent(request, block, data, compressed, properties);
    return true;
}

void BlockDeviceStreamClient::onIOResultEvent(int transaction, const std::string& type, hx::ErrorID error)
{
    BlockDeviceStreamRMI::onIOResultEvent(transaction, type, error);
    // A close with transaction -1 (the home is lost) ends every pending read.
    const bool lost = transaction == -1 && type == events::closeEvent;
    const int request = ownRequestId(transaction);
    if (request == -1 && !lost)
        return;
    if (type == events::closeEvent) {
        WriteHold hold(*this);
        for (auto entry = mPendingReadRequests.begin(); entry != mPendingReadRequests.end();) {
            auto current = entry++;
            if (lost || error != hx::NoError || current->first <= request)
                finishPendingReadRequest(current, error);
        }
    }
    hx::smart_ptr::HoldAlive alive;
    if (IStreamEvent* events = listener(alive))
        events->onFileStreamIOResultEvent(request, type, error);
}

void BlockDeviceStreamClient::onIOErrorEvent(int transaction, const std::string& type, const std::string& text,
                                             hx::ErrorID error, EVENT_PROPERTIES properties)
{
    BlockDeviceStreamRMI::onIOErrorEvent(transaction, type, text, error, properties);
    const int request = ownRequestId(transaction);
    if (request == -1)
        return;
    {
        WriteHold hold(*this);
        const auto entry = mPendingReadRequests.find(request);
        if (entry != mPendingReadRequests.end())
            finishPendingReadRequest(entry, error);
    }
    hx::smart_ptr::HoldAlive alive;
    if (IStreamEvent* events = listener(alive))
        events->onFileStreamIOErrorEvent(request, type, text, static_cast<int>(error), properties);
}

} // namespace service::block_device
