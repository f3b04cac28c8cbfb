// One connection through the tunnel gateway as a tx::Socket. The gateway takes one request of a
// connection at a time, in order: each transfer request carries every byte written since the
// previous one and its answer brings what the destination sent. Writes are taken while a request
// is under way, so the writer fills the next request meanwhile. The next request leaves one poll
// interval after the previous answer; the interval shrinks to the minimal one while bytes move
// and grows the longer the line stays idle.
#pragma once

#include "tunnel/Context.h"
#include "tunnel/HttpContext.h"
#include "tunnel/Socket.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

namespace tx {

class QuvTunnelPostBackend;

class QuvTunnelPostSocket : public Socket, public CallableBase {
public:
    enum State : std::int32_t { Created = 0, Waiting = 1, TransferInFlight = 2, CloseInFlight = 3, Closed = 4, Failed = 5 };

    // Polling pauses while this much is buffered and nobody reads it.
    static constexpr std::size_t receiveLimit = 1 << 20;
    // A write is confirmed at once while less than this waits for the next request; the write
    // that reaches it is confirmed when its bytes leave.
    static constexpr std::size_t sendLimit = 1 << 20;

    // The first poll leaves one minimal poll interval from now.
    QuvTunnelPostSocket(QuvTunnelPostBackend& backend, unsigned int handle);
    ~QuvTunnelPostSocket() override;

    // Buffered bytes are delivered with the next answer of the gateway. A read that takes a full
    // buffer lets polling go on, at the due time the last answer set.
    void read(int maximum, const ReadCallback& callback) override;
    // New data skips a wait for the next poll longer than the fast send interval; otherwise it
    // leaves with that poll. Bytes taken before a failure are lost with the connection; the
    // failure reaches the next read and write.
    void write(const boost::shared_ptr<ByteArray>& data, const WriteCallback& callback) override;
    // The gateway knows no half-open connections: ends the whole connection.
    void writeEof() override;
    // Pending bytes leave before the close request. A failed socket answers at once with its error;
    // a close during a transfer whose answer ends the socket is answered with that end, and no
    // close request follows.
    void close(const CloseCallback& callback) override;
    void dumpDebug(std::ostream& out) const override;

    // The larger of the minimal interval and a quarter of the old one with traffic; the smaller of
    // the maximal interval and twice the old one when idle.
    void adjustPollInterval(bool traffic);
    int pollInterval() const { return pollInterval_; }
    State state() const { return state_; }

private:
    void onTimerHit(const boost::system::error_code& error, std::uint64_t poll);
    void onHttpTransferResponse(const HttpContext::Response& response);
    void onHttpCloseResponse(const HttpContext::Response& response);
    void timeNextRequest();
    void armPollTimer();
    void overrideNextRequest();
    void doNextRequest();
    void handleOpenCallbacks();
    // NoError for a closed socket, the cause for a failed one.
    ErrorMessage closeAnswer() const;
    void useKeptBody(HttpContext::Request& request);
    void takeWaitingBytes(ByteArray& body);
    void fail(const ErrorMessage& error);
    template <typename Handler>
    void post(Handler handler);

    QuvTunnelPostBackend& backend_;
    const std::uint32_t handle_;
    State state_ = Created;
    std::int32_t readMaximum_ = -1;
    ReadCallback readCallback_;
    WriteCallback writeCallback_;
    CloseCallback closeCallback_;
    // Written bytes for the next request, kept as the writer's buffers: they are copied once,
    // into the request body.
    std::vector<boost::shared_ptr<ByteArray>> waitingWrites_;
    std::size_t waitingBytes_ = 0;
    // Request bodies are used again once the transfer that carried them has let go: a fresh
    // megabyte for every request would be faulted in, page by zeroed page, each time.
    boost::shared_ptr<ByteArray> keptBodies_[2];
    std::uint64_t heldWriteSize_ = 0; // of the write whose callback waits for its bytes to leave
    ByteArray receiveBuffer_;
    std::size_t bytesInFlight_ = 0;
    bool requestCarriedData_ = false;
    std::int32_t pollInterval_;
    // Null while no poll is armed: while a request is under way, and while polling is paused for
    // a full buffer (the due time stays that of the last answer).
    std::unique_ptr<Timer> pollTimer_;
    std::uint64_t armedPoll_ = 0; // counts the polls armed; a completion names its own
    LoopClock::time_point dueTime_;
    ErrorMessage storedError_;
    bool endOfStreamAsked_ = false;
    bool toBeClosed_ = false;
};

} // namespace tx
