#pragma once
// The bottom layer of every transport stack: takes over one connected stream socket (TCP, or
// a Unix-domain socket for the local channels between the product's own processes) and gives
// the layers above a receive buffer, a send queue, the end-of-connection event and the state.
//
// Threads: made, used and destroyed on the thread that runs the socket's io service (the
// endpoint factory's network thread); that thread is also its worker thread. Only
// `trySendNow` comes from other threads: the send queue, the send in progress and the
// socket's opening and closing sit under a lock for it, so that a direct send never overtakes
// queued bytes, never follows the end of sending and never meets a closed descriptor.
// Lifetime: owns the socket. Socket completions carry a shared state word and return at once
// once it reads CLOSED or DESTROYED, so completions after the end or the destruction do
// nothing; a queued close is dropped with the layer.
//
// Ending: a close asked for from above ends gracefully. What was written before it still
// leaves, then the sending side is shut and the peer's late bytes are read and dropped until
// it closes too, at most cLingerMs in all. A socket closed with unread input resets the
// connection, and the reset throws away whatever the system still holds for the peer. A
// failing receive or send (the peer's end) closes at once.

#include "delegate/Signals.h"
#include "transport/Channels/TransportLayer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sl {

class TcpIpLayer : public TransportLayer, public hx::delegate::CallBack {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using LocalSocket = boost::asio::local::stream_protocol::socket;

    static constexpr size_t cReceiveAreaSize = 16384;
    static constexpr size_t cSendAreaSize = 8192;
    // The longest a close waits for the queued bytes to leave and for the peer's end.
    static constexpr unsigned int cLingerMs = 1000;

    struct OutputElement {
        hx::mem::MemoryAtomList data; // shares the writer's blocks; the sent part is removed
        WrittenCallback written;      // may be empty
    };

    // Takes the socket over; state CLOSED; starts no I/O.
    explicit TcpIpLayer(Socket* socket);
    explicit TcpIpLayer(LocalSocket* socket);
    ~TcpIpLayer() override;

    // accept, connect and start are the same: CONNECTED, the success callback queued, the
    // first receive started and data written before the open sent. The failure callback only
    // hears of a second open (sl_WrongState): a layer opens once.
    void accept(const SuccessCallback& success, const FailureCallback& failure) override;
    void connect(const SuccessCallback& success, const FailureCallback& failure) override;
    void start(const SuccessCallback& success, const FailureCallback& failure);
    // Queues the graceful end with this reason; returns at once. State CLOSING while it
    // lingers, CLOSED once the end is reported.
    void close(hx::ErrorID reason) override;
    hx::ErrorID read(uint64_t count, hx::mem::MemoryAtomList* destination) override;
    hx::ErrorID readAll(hx::mem::MemoryAtomList* destination) override;
    // Sent in chunks of at most 8192 bytes while CONNECTED, and during a close's linger when
    // a send is still running; kept queued otherwise.
    void write(const hx::mem::MemoryAtomList& data, const WrittenCallback& written) override;
    // Any thread: while CONNECTED and nothing is queued or being sent, one non-blocking send
    // on the calling thread; a part the socket does not take at once is queued for the
    // worker. False when the socket took nothing (full, or failing: the worker's write then
    // meets the failure) or when the bytes must queue behind others.
    bool trySendNow(const std::string& bytes) override;
    // While paused no new receive starts, so at most one more chunk arrives.
    void pauseReading(bool paused) override;
    // "TcpIpLayer scheduled: …, sent: …, rd: …, <rate>kByte/s" at LogProfile.
    void logProfile() override;
    State state() const override;
    // Passed up only while CONNECTED.
    void onReadable() override;
    // The end handling: closes the socket at once and, once no receive is pending, reports
    // the first non-zero reason up, once.
    void onClose(hx::ErrorID reason) override;

    uint32_t bytesAvailable() const { return mReceiveList.length(); }
    // True in the expected state; otherwise queues failure(sl_WrongState) when not empty.
    bool checkState(State expected, const FailureCallback& failure);

private:
    using StateWord = std::shared_ptr<std::atomic<State>>;

    void readSome();
    static void invoke_handle_read(TcpIpLayer* layer, const StateWord& word, const boost::system::error_code& error,
                                   size_t bytes);
    void handle_read(const boost::system::error_code& error, size_t bytes);
    void writeSome();
    // The next chunk of the queue copied into the send area and the send marked in progress;
    // none when the queue is empty.
    std::optional<uint32_t> takeNextChunk();
    void setSendInProgress(bool sending);
    // The worker's turn after a direct send left a part queued.
    void resumeSending();
    static void invoke_handle_write(TcpIpLayer* layer, const StateWord& word, const boost::system::error_code& error,
                                    size_t bytes);
    void handle_write(const boost::system::error_code& error, size_t bytes);
    void endGracefully(hx::ErrorID reason);
    void startLingerTimer();
    void tryCloseSocket();
    void set(State state);

    class StreamSocket;
    template <class AsioSocket>
    class StreamSocketOf;

    std::unique_ptr<StreamSocket> mSocket;
    std::mutex mSendLock; // mSendQueue, mSendInProgress, mDirectSendOpen and the socket's close
    bool mDirectSendOpen = false; // CONNECTED and not ending: direct sends allowed
    bool mSendInProgress = false;
    bool mReceiveInProgress = false;
    bool mReadPaused = false;
    bool mLingering = false;
    hx::mem::MemoryAtomList mReceiveList;
    std::deque<OutputElement> mSendQueue;
    std::array<unsigned char, cReceiveAreaSize> mReceiveArea;
    std::array<unsigned char, cSendAreaSize> mSendArea;
    StateWord mState;
    hx::ErrorID mLastError = hx::NoError;
    uint64_t mBytesReceived = 0;
    std::atomic<uint64_t> mBytesSent{0};
    std::atomic<uint64_t> mBytesScheduled{0};
    uint64_t mProfileTime = 0;
    uint64_t mBytesSentAtProfile = 0;
    std::unique_ptr<boost::asio::steady_timer> mLingerTimer;
    // The queued graceful end, bound to this layer so that it is dropped with it.
    hx::delegate::signal<void(hx::ErrorID)> mDeferredClose;
};

} // namespace sl
