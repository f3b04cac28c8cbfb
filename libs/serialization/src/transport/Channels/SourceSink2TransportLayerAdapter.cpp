#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

#include "delegate/QueuedCalls.h"
#include "presentation/AddressLabel.h"
#include "time/Clock.h"

namespace sl {

SmartPtr<SourceSink2TransportLayerAdapter>
SourceSink2TransportLayerAdapter::create_wCompression(ConnectorBehaviour behaviour, COMPRESSION_LEVEL level,
                                                      ProtocolVersion version)
{
    SmartPtr<SourceSink2TransportLayerAdapter> adapter(new SourceSink2TransportLayerAdapter(behaviour, version));
    adapter->enableCompression(level < 0 ? 0 : level);
    return adapter;
}

SmartPtr<SourceSink2TransportLayerAdapter>
SourceSink2TransportLayerAdapter::create_woCompression(ConnectorBehaviour behaviour, ProtocolVersion version)
{
    SmartPtr<SourceSink2TransportLayerAdapter> adapter(new SourceSink2TransportLayerAdapter(behaviour, version));
    adapter->disableCompression();
    return adapter;
}

SourceSink2TransportLayerAdapter::SourceSink2TransportLayerAdapter(ConnectorBehaviour behaviour,
                                                                   ProtocolVersion version)
    : SourceSinkConnector(ChannelAttributes{behaviour, cChannelName,
                                            SmartPtr<hx::threading::ThreadInfo>(new hx::threading::ThreadInfo())}),
      mExchange(*this, version, -1)
{
    installTimoutCheck();
}

SourceSink2TransportLayerAdapter::~SourceSink2TransportLayerAdapter()
{
    mTimeOutTimer.awaitLastCallAndStop();
    disconnect_all();
}

void SourceSink2TransportLayerAdapter::enableCompression(COMPRESSION_LEVEL level)
{
    mExchange.enableCompression(level);
}

void SourceSink2TransportLayerAdapter::disableCompression()
{
    mExchange.disableCompression();
}

SourceSink2TransportLayerAdapter::COMPRESSION_LEVEL SourceSink2TransportLayerAdapter::compressionLevel() const
{
    return mExchange.streams() ? mExchange.streams()->level() : 0;
}

void SourceSink2TransportLayerAdapter::installTimoutCheck()
{
    mTimeOutTimer.start(hx::delegate::makeFunctorBox([this] { onCheckTimeOut(this); }, context().threadInfo()),
                        kTimeOutCheckPeriodMs, "void sl::SourceSink2TransportLayerAdapter::installTimoutCheck()",
                        hx::time::LayerTimer::QUEUE_MIDDLE);
}

void SourceSink2TransportLayerAdapter::onCheckTimeOut(SourceSink2TransportLayerAdapter* adapter)
{
    const bool watched = adapter->isConnected() || adapter->mOpening;
    if (watched && adapter->mExchange.idleTimedOut(hx::time::time_ms())) {
        SmartPtr<SourceSink2TransportLayerAdapter> self(adapter);
        adapter->post2worker([self] { self->close(hx::sl_TimeOut); });
    }
}

void SourceSink2TransportLayerAdapter::connect(const SuccessCallback& done, const FailureCallback& failed)
{
    open(false, done, failed);
}

void SourceSink2TransportLayerAdapter::accept(const SuccessCallback& done, const FailureCallback& failed)
{
    open(true, done, failed);
}

void SourceSink2TransportLayerAdapter::open(bool accepting, const SuccessCallback& done, const FailureCallback& failed)
{
    if (!isWorkerThread()) {
        SmartPtr<SourceSink2TransportLayerAdapter> self(this);
        post2worker([self, accepting, done, failed] { self->open(accepting, done, failed); });
        return;
    }
    std::lock_guard<StackLock> hold(*stackLock());
    // A connection starts with nothing of an earlier one: no partly read frame, no message
    // under assembly, fresh zlib streams on both sides.
    mExchange.startConnection();
    // The callbacks stay here, not below: one that holds this adapter is let go as soon as the
    // open has ended either way.
    mOpenDone = done;
    mOpenFailed = failed;
    mOpening = true;
    const SuccessCallback connected = [this] { onConnected(); };
    const FailureCallback failure = [this](hx::ErrorID reason) { onOpenFailed(reason); };
    if (accepting)
        TransportLayer::accept(connected, failure);
    else
        TransportLayer::connect(connected, failure);
}

void SourceSink2TransportLayerAdapter::onConnected()
{
    SuccessCallback done;
    FailureCallback failed;
    done.swap(mOpenDone);
    failed.swap(mOpenFailed);
    mOpening = false;
    mConnectionState = CONNECTED;
    mExchange.onConnected();
    if (done)
        done();
    releaseLater(done, failed);
}

void SourceSink2TransportLayerAdapter::onOpenFailed(hx::ErrorID reason)
{
    SuccessCallback done;
    FailureCallback failed;
    done.swap(mOpenDone);
    failed.swap(mOpenFailed);
    mOpening = false;
    if (failed)
        failed(reason);
    releaseLater(done, failed);
}

void SourceSink2TransportLayerAdapter::releaseLater(const SuccessCallback& done, const FailureCallback& failed)
{
    // A callback may hold the last reference to this adapter: it must not go inside a call
    // that comes from the layers below.
    post2worker([done, failed] {});
}

void SourceSink2TransportLayerAdapter::close(hx::ErrorID reason)
{
    if (!isWorkerThread()) {
        SmartPtr<SourceSink2TransportLayerAdapter> self(this);
        post2worker([self, reason] { self->close(reason); });
        return;
    }
    TransportLayer::close(reason);
}

void SourceSink2TransportLayerAdapter::onWriteEvent(SmartPtr<SerialScatterGather>& message)
{
    // Large messages are framed (and compressed) on the worker thread, not the sender's.
    const bool small = message && uint64_t{message->textPart().length()} + message->binaryPart().length() <=
                                      kMaxMessageSentAtOnce;
    SmartPtr<SourceSink2TransportLayerAdapter> self(this);
    SmartPtr<SerialScatterGather> sent = message;
    writeHereOrOnWorker(small, [self, sent] { self->send(sent); });
}

void SourceSink2TransportLayerAdapter::send(const SmartPtr<SerialScatterGather>& message)
{
    // Nothing leaves a channel that is not open.
    if (!message || !isConnected())
        return;
    if (hx::ErrorID error = mExchange.send(*message))
        close(error);
}

void SourceSink2TransportLayerAdapter::onReadable()
{
    if (hx::ErrorID error = mExchange.onReadable())
        close(error);
}

void SourceSink2TransportLayerAdapter::onClose(hx::ErrorID reason)
{
    mExchange.renewActivity();
    mConnectionState = CLOSED;
    hx::merge(&mLastError, reason);
    mClosedEvent(static_cast<SourceSinkConnector*>(this));
}

void SourceSink2TransportLayerAdapter::onAddedConnector(int)
{
    mDelivering = 1;
    processReceiveQueue();
}

void SourceSink2TransportLayerAdapter::onRemovedConnector(int, const std::string&)
{
    if (getNumberConnections() == 0)
        mDelivering = 0;
}

void SourceSink2TransportLayerAdapter::onMessage(const SmartPtr<SerialScatterGather>& message)
{
    message->setSourceChannel(getChannelId());
    mReceiveQueue.push_back(message);
    processReceiveQueue();
}

void SourceSink2TransportLayerAdapter::processReceiveQueue()
{
    const AddressLabel everyChannel(AddressLabel::cAllChannels);
    while (mDelivering && !mReceiveQueue.empty()) {
        SmartPtr<SerialScatterGather> message = mReceiveQueue.front();
        mReceiveQueue.pop_front();
        getWriteEvent()(everyChannel, message, gEmptyEvent);
    }
}

void SourceSink2TransportLayerAdapter::holdReading(bool held)
{
    if (!isWorkerThread()) {
        // Released by a write that left on a sending thread: reading resumes where it runs,
        // unless the exchange held it again meanwhile.
        SmartPtr<SourceSink2TransportLayerAdapter> self(this);
        post2worker([self] {
            if (!self->mExchange.readingHeld())
                self->holdReading(false);
        });
        return;
    }
    pauseReading(held);
    if (!held)
        onReadable();
}

unsigned SourceSink2TransportLayerAdapter::getPendingBytes(PriorityLevel level) const
{
    const uint64_t pending = mExchange.flowControl().getPendingBytes(level);
    return pending > UINT32_MAX ? UINT32_MAX : static_cast<unsigned>(pending);
}

void SourceSink2TransportLayerAdapter::logProfile(PriorityLevel level)
{
    if (!isWorkerThread()) {
        SmartPtr<SourceSink2TransportLayerAdapter> self(this);
        post2worker([self, level] { self->logProfile(level); });
        return;
    }
    mExchange.flowControl().logProfile(level);
    TransportLayer::logProfile();
}

bool SourceSink2TransportLayerAdapter::isConnected() const
{
    return mConnectionState == CONNECTED;
}

bool SourceSink2TransportLayerAdapter::isClosed() const
{
    return mConnectionState == CLOSED;
}

hx::ErrorID SourceSink2TransportLayerAdapter::readBytes(uint32_t n, hx::mem::MemoryAtomList& to)
{
    return read(n, &to);
}

void SourceSink2TransportLayerAdapter::writeBytes(const hx::mem::MemoryAtomList& frame,
                                                  const boost::function<void(hx::ErrorID)>& written)
{
    write(frame, written);
}

} // namespace sl
