#pragma once
// The bottom layer of every transport stack: takes over one connected stream socket (TCP, or
// a Unix-domain socket for the local channels between the product's own processes) and gives
// the layers above a receive buffer, a send queue, the end-of-connection event and the state.
//
// Threads: made, used and destroyed on the thread that runs the socket's io service (the
// endpoint factory's network thread); that thread is also its worker thread, and its socket
// completions run under the stack lock. Only `write` may also come from another thread that
// holds the stack lock: with nothing queued and no send on its way, that thread sends the
// bytes itself, and the rest, if the socket takes less, leaves from the worker thread. Once
// such a thread has sent, the next write from another thread before the worker thread's next
// socket completion is left to the worker thread, woken once, unless it holds cLargeWriteBytes
// or more: a thread that writes many small messages in a row would otherwise pay a system call
// for each, while the worker thread gathers what queues during its own send into the next one.
// Nothing waits for more data.
// Sending: one socket write gathers the queued data of consecutive writes up to
// cMaxWriteBytes in at most cMaxWritePieces pieces; stretches of up to cCopiedStretchBytes are
// copied together into the layer's gather area, larger ones go straight from their blocks.
// What the socket does not take goes with the next write, from where it stopped. A receive
// takes up to cReceiveAreaSize bytes.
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

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace sl {

class TcpIpLayer : public TransportLayer, public hx::delegate::CallBack {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using LocalSocket = boost::asio::local::stream_protocol::socket;

    static constexpr size_t cReceiveAreaSize = 262144;
    // Bounds of one socket write: loopback carries TCP in packets of up to 64 KiB, and asio
    // hands at most 64 stretches to one system call.
    static constexpr size_t cMaxWriteBytes = 65536;
    static constexpr size_t cMaxWritePieces = 64;
    // A write of this size leaves from the sending thread even right after another: few of them
    // fill a socket write, so gathering would save little, and the hand-over would delay it
    // behind whatever the worker thread is waiting for (a sender busy compressing the next one).
    static constexpr size_t cLargeWriteBytes = cMaxWriteBytes / 4;
    // Small frames come in several short stretches each (header, head, text): copied together
    // they cost one piece, so that one write carries hundreds of them.
    static constexpr size_t cCopiedStretchBytes = 512;
    // The most stretches of one queued write looked at for one socket write.
    static constexpr int cMaxGatheredStretches = 1024;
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
    // Sent while CONNECTED, and during a close's linger when a send is still running; kept
    // queued otherwise. `written` runs once the data's last byte has left, after those of
    // the writes before it. From another thread (holding the stack lock) it runs there at
    // once when the socket took every byte at once.
    void write(const hx::mem::MemoryAtomList& data, const WrittenCallback& written) override;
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
    // Adds the stretches of `data` to the pieces of the next socket write as far as its bounds
    // allow; false once they are reached.
    bool gather(const hx::mem::MemoryAtomList& data);
    // Adds one stretch, copied when short; false when no piece is left for it.
    bool addPiece(unsigned char* bytes, size_t length);
    void clearGathered();
    // One socket write without waiting of as much of the start of `data` as one write gathers;
    // the bytes the socket took.
    size_t sendOnce(const hx::mem::MemoryAtomList& data);
    // Sends from the start of `data` what the socket takes without waiting and removes it.
    void sendWithoutWaiting(hx::mem::MemoryAtomList& data);
    void writeFromOtherThread(const hx::mem::MemoryAtomList& data, const WrittenCallback& written);
    // Sends from the calling thread, which is not the worker thread; false when the worker
    // thread must send the data.
    bool sendHere(const hx::mem::MemoryAtomList& data, const WrittenCallback& written);
    // Wakes the worker thread once for the writes queued from other threads.
    void postQueuedWrites();
    void writeQueuedOnWorker();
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
    bool mSendInProgress = false;
    bool mReceiveInProgress = false;
    bool mReadPaused = false;
    bool mLingering = false;
    // Another thread has sent since the worker thread's last socket completion.
    bool mSentByOtherThread = false;
    // The worker thread has been asked to send what other threads queued.
    bool mQueuedWritesPosted = false;
    hx::mem::MemoryAtomList mReceiveList;
    std::deque<OutputElement> mSendQueue;
    std::unique_ptr<unsigned char[]> mReceiveArea;
    // The pieces of the socket write being made, the stretches of one list meanwhile, and the
    // copies of the short stretches; all kept until the write completes.
    std::vector<iovec> mPieces;
    std::vector<iovec> mStretches;
    size_t mGatheredBytes = 0;
    std::unique_ptr<unsigned char[]> mGatherArea;
    size_t mGatherAreaUsed = 0;
    StateWord mState;
    hx::ErrorID mLastError = hx::NoError;
    uint64_t mBytesReceived = 0;
    uint64_t mBytesSent = 0;
    uint64_t mBytesScheduled = 0;
    uint64_t mProfileTime = 0;
    uint64_t mBytesSentAtProfile = 0;
    std::unique_ptr<boost::asio::steady_timer> mLingerTimer;
    // The queued graceful end, bound to this layer so that it is dropped with it.
    hx::delegate::signal<void(hx::ErrorID)> mDeferredClose;
};

} // namespace sl
