#pragma once
// The top layer of a framed channel stack and, at the same time, a member of the channel hub.
// Towards the hub it takes and hands up whole messages; towards the layers below it speaks
// the framed protocol (FramedExchange). It also ends a connection on which nothing arrived
// for 15 seconds: complete messages and pieces with payload count, empty pieces, greetings
// and acknowledgements do not. While the peer leaves the acknowledgements and greeting
// responses unread, the socket below is not read either (FramedExchange's back-pressure).
//
// Made only by the framed channel factory's stack builders, on the factory's network thread,
// which becomes the worker thread of the whole stack. connect, accept, close and logProfile
// may be called from any thread: elsewhere they post themselves to the worker thread. The hub
// hands messages over on the sending thread: when the stack lock is free and no message
// posted earlier still waits, that thread frames and writes a message of up to 64 KiB itself,
// sparing the worker thread a wake-up; else the message is posted there. Messages from one thread leave
// in their order either way. The events of the layer below and the hub's join and part calls
// arrive on the worker thread; getPendingBytes, isConnected and isClosed answer on any thread.
//
// Received messages are handed to the hub while a peer is joined and wait in order until one
// is. A frame the protocol refuses closes the connection with sl_DataContentError (100002),
// a zlib stream that cannot be set up with dl_CompressionError (100408); the idle time-out
// closes it with sl_TimeOut (100001). The end reaches the hub's closedEvent with the first
// reason. The same time-out bounds an open: a stack whose layers below have not opened (a
// handshake the peer never completes) is closed with sl_TimeOut, which fails the open and
// lets the stack and its socket go.
//
// Lives while referenced (by its builder's caller and by the hub); destroyed on the worker
// thread, where its time-out check is stopped first and its hub part then leaves every hub.

#include "presentation/SerialScatterGather.h"
#include "time/PeriodicTimer.h"
#include "transport/Channels/FramedExchange.h"
#include "transport/Channels/TransportLayer.h"
#include "transport/SourceSinkConnector.h"

#include <atomic>
#include <cstdint>
#include <deque>

namespace sl {

class SourceSink2TransportLayerAdapter : public SourceSinkConnector,
                                         public TransportLayer,
                                         private FramedExchange::Link {
public:
    // The framing written: 0 whole messages, 1 acknowledged pieces with greeting.
    using ProtocolVersion = int;
    // The zlib compression level.
    using COMPRESSION_LEVEL = int;
    using ProtocolCommand = FramedProtocol::Command;
    // One frame, sent or received (FramedCommands.h).
    using Command = FramedCommand;

    static constexpr const char* cChannelName = "SourceSink2TransportLayerAdapter";
    static constexpr unsigned int kTimeOutCheckPeriodMs = 1000;
    // The largest message (text and appendix) a sending thread frames and writes itself.
    static constexpr uint64_t kMaxMessageSentAtOnce = FramedExchange::kMaxWriteBytes;

    static SmartPtr<SourceSink2TransportLayerAdapter> create_wCompression(ConnectorBehaviour behaviour,
                                                                          COMPRESSION_LEVEL level,
                                                                          ProtocolVersion version);
    static SmartPtr<SourceSink2TransportLayerAdapter> create_woCompression(ConnectorBehaviour behaviour,
                                                                           ProtocolVersion version);
    ~SourceSink2TransportLayerAdapter() override;

    // Compression on at the zlib level (streams made afresh), or off; on the worker thread,
    // before the stack opens. Both ends of a connection must be set alike: whether a text is
    // compressed is not marked on the wire.
    void enableCompression(COMPRESSION_LEVEL level);
    void disableCompression();

    // Opens the stack below in the connecting or accepting role; `done` runs once the
    // connection is up (after a version-1 channel has written its greeting), `failed` gets
    // the failure of the layers below.
    void connect(const SuccessCallback& done, const FailureCallback& failed) override;
    void accept(const SuccessCallback& done, const FailureCallback& failed) override;
    void close(hx::ErrorID reason) override;

    void onWriteEvent(SmartPtr<SerialScatterGather>& message) override;
    bool takesPackagesOnAnyThread() const override { return true; }
    void onAddedConnector(int channelId) override;
    void onRemovedConnector(int channelId, const std::string& name) override;
    unsigned getPendingBytes(PriorityLevel level) const override;
    // The flow control's records of that priority, then the traffic line of the layer below.
    void logProfile(PriorityLevel level) override;
    using TransportLayer::logProfile;
    bool isConnected() const override;
    bool isClosed() const override;

    void onReadable() override;
    void onClose(hx::ErrorID reason) override;

    ProtocolVersion protocolVersion() const { return mExchange.version(); }
    bool compressionEnabled() const { return mExchange.compressing(); }
    // 0 without compression.
    COMPRESSION_LEVEL compressionLevel() const;
    const FlowControl& flowControl() const { return mExchange.flowControl(); }
    // Received messages waiting for a hub peer.
    size_t queuedMessages() const { return mReceiveQueue.size(); }

private:
    // Without compression until it is enabled.
    SourceSink2TransportLayerAdapter(ConnectorBehaviour behaviour, ProtocolVersion version);

    void open(bool accepting, const SuccessCallback& done, const FailureCallback& failed);
    void onConnected();
    void onOpenFailed(hx::ErrorID reason);
    void releaseLater(const SuccessCallback& done, const FailureCallback& failed);
    void installTimoutCheck();
    static void onCheckTimeOut(SourceSink2TransportLayerAdapter* adapter);
    void processReceiveQueue();
    // Under the stack lock.
    void send(const SmartPtr<SerialScatterGather>& message);

    // FramedExchange::Link
    hx::ErrorID readBytes(uint32_t n, hx::mem::MemoryAtomList& to) override;
    void writeBytes(const hx::mem::MemoryAtomList& frame, const boost::function<void(hx::ErrorID)>& written) override;
    void onMessage(const SmartPtr<SerialScatterGather>& message) override;
    void holdReading(bool held) override;

    std::atomic<uint32_t> mDelivering{0};
    std::atomic<State> mConnectionState{CLOSED};
    FramedExchange mExchange;
    std::deque<SmartPtr<SerialScatterGather>> mReceiveQueue;
    // The callbacks of an open that has not ended yet.
    SuccessCallback mOpenDone;
    FailureCallback mOpenFailed;
    bool mOpening = false;
    hx::time::PeriodicTimer mTimeOutTimer;
};

} // namespace sl
