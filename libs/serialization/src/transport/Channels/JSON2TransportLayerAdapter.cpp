#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include "delegate/QueuedCalls.h"
#include "delegate/Signals.h"

#include <sys/uio.h>

#include <vector>

namespace sl {

JSON2TransportLayerAdapter* JSON2TransportLayerAdapter::create()
{
    return new JSON2TransportLayerAdapter;
}

JSON2TransportLayerAdapter::~JSON2TransportLayerAdapter()
{
    disconnect_all();
}

void JSON2TransportLayerAdapter::connect(const SuccessCallback& onSuccess, const FailureCallback& onError)
{
    open(false, onSuccess, onError);
}

void JSON2TransportLayerAdapter::accept(const SuccessCallback& onSuccess, const FailureCallback& onError)
{
    open(true, onSuccess, onError);
}

void JSON2TransportLayerAdapter::open(bool accepting, const SuccessCallback& onSuccess, const FailureCallback& onError)
{
    if (!isWorkerThread()) {
        post2worker(hx::delegate::makeABind(hx::delegate::guardedCall(this, &JSON2TransportLayerAdapter::open),
                                            accepting, onSuccess, onError));
        return;
    }
    const SuccessCallback connected =
        hx::delegate::makeABind(hx::delegate::guardedCall(this, &JSON2TransportLayerAdapter::onConnected), onSuccess);
    if (accepting)
        TransportLayer::accept(connected, onError);
    else
        TransportLayer::connect(connected, onError);
}

void JSON2TransportLayerAdapter::onConnected(const SuccessCallback& onSuccess)
{
    if (!onSuccess.empty())
        onSuccess();
}

void JSON2TransportLayerAdapter::close(hx::ErrorID reason)
{
    mCloseHold->take(this);
    if (isWorkerThread())
        closeOnWorker(reason);
    else
        post2worker(
            hx::delegate::makeABind(hx::delegate::guardedCall(this, &JSON2TransportLayerAdapter::closeOnWorker), reason));
}

bool JSON2TransportLayerAdapter::isClosing() const
{
    return mCloseHold->isHeld();
}

void JSON2TransportLayerAdapter::closeOnWorker(hx::ErrorID reason)
{
    // A stack that is closed already reports no further end: nothing will let the hold go.
    const bool open = state() != CLOSED;
    TransportLayer::close(reason);
    if (!open)
        releaseSelfHold();
}

void JSON2TransportLayerAdapter::writeJson(const boost::shared_ptr<std::string>& text)
{
    // A posted write is dropped with the adapter.
    writeHereOrOnWorker(
        text->size() <= kMaxTextSentAtOnce,
        hx::delegate::makeABind(hx::delegate::guardedCall(this, &JSON2TransportLayerAdapter::writeText), text));
}

void JSON2TransportLayerAdapter::writeText(const boost::shared_ptr<std::string>& text)
{
    hx::mem::MemoryAtomList bytes;
    bytes.write(*text);
    write(bytes, WrittenCallback());
}

void JSON2TransportLayerAdapter::registerReceiver(const Receiver& receiver)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        mReceiver = receiver;
    }
    post2worker(hx::delegate::guardedCall(this, &JSON2TransportLayerAdapter::onReadable));
}

void JSON2TransportLayerAdapter::resetReceiver()
{
    std::lock_guard<std::mutex> guard(mLock);
    mReceiver.clear();
}

bool JSON2TransportLayerAdapter::hasSubscriber() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return !mReceiver.empty();
}

JSON2TransportLayerAdapter::Receiver JSON2TransportLayerAdapter::currentReceiver() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mReceiver;
}

void JSON2TransportLayerAdapter::onReadable()
{
    readAll(&mReadBuffer);
    if (!mReadBuffer.empty() && !mRefusedData) {
        std::vector<iovec> segments;
        mReadBuffer.get_data_segments(segments, -1);
        for (const iovec& segment : segments)
            mParseState.append(static_cast<const char*>(segment.iov_base), segment.iov_len);
    }
    mReadBuffer.clear();
    scanForJsonMsgs();
    tryDeliverJsonMsgs();
}

void JSON2TransportLayerAdapter::scanForJsonMsgs()
{
    while (boost::shared_ptr<std::string> message = mParseState.tryFindMsg()) {
        mQueuedBytes += message->size();
        mMessages.push_back(std::move(message));
    }
    if (mParseState.overflowed())
        refuseData();
}

void JSON2TransportLayerAdapter::tryDeliverJsonMsgs()
{
    const Receiver receiver = currentReceiver();
    if (receiver.empty()) {
        if (mQueuedBytes > kMaxQueuedBytes)
            refuseData();
        return;
    }
    std::deque<boost::shared_ptr<std::string>> messages;
    messages.swap(mMessages);
    mQueuedBytes = 0;
    for (const auto& message : messages)
        receiver(hx::NoError, message);
}

void JSON2TransportLayerAdapter::refuseData()
{
    if (mRefusedData)
        return;
    mRefusedData = true;
    close(hx::sl_DataContentError);
}

void JSON2TransportLayerAdapter::onClose(hx::ErrorID reason)
{
    const Receiver receiver = currentReceiver();
    if (!receiver.empty())
        receiver(reason, boost::shared_ptr<std::string>());
    releaseSelfHold();
}

void JSON2TransportLayerAdapter::releaseSelfHold()
{
    const SmartPtr<JSON2TransportLayerAdapter> hold = mCloseHold->release();
    if (hold)
        post2worker([hold] {});
}

void JSON2TransportLayerAdapter::CloseHold::take(JSON2TransportLayerAdapter* adapter)
{
    std::lock_guard<std::mutex> guard(mLock);
    mHeld = adapter;
}

SmartPtr<JSON2TransportLayerAdapter> JSON2TransportLayerAdapter::CloseHold::release()
{
    std::lock_guard<std::mutex> guard(mLock);
    SmartPtr<JSON2TransportLayerAdapter> held = mHeld;
    mHeld = SmartPtr<JSON2TransportLayerAdapter>();
    return held;
}

bool JSON2TransportLayerAdapter::CloseHold::isHeld() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return bool(mHeld);
}

} // namespace sl
