#include "tunnel/QuvTunnelPostSocket.h"

#include "tunnel/Log.h"
#include "tunnel/QuvTunnelPostBackend.h"

#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>

namespace tx {

QuvTunnelPostSocket::QuvTunnelPostSocket(QuvTunnelPostBackend& backend, unsigned int handle)
    : CallableBase(backend.context()), backend_(backend), handle_(handle), pollInterval_(backend.minimalPollInterval())
{
    timeNextRequest();
}

QuvTunnelPostSocket::~QuvTunnelPostSocket() = default;

template <typename Handler>
void QuvTunnelPostSocket::post(Handler handler)
{
    boost::asio::post(context().ioService(), std::move(handler));
}

void QuvTunnelPostSocket::read(int maximum, const ReadCallback& callback)
{
    readMaximum_ = maximum;
    readCallback_ = callback;
    TX_LOG(Debug, "Pending data during read", receiveBuffer_.size());
    if (state_ == Closed || state_ == Failed)
        handleOpenCallbacks();
    else if (state_ == Waiting && !pollTimer_)
        armPollTimer(); // polling paused for a full buffer goes on at the due time it kept; the answer delivers it
}

void QuvTunnelPostSocket::write(const boost::shared_ptr<ByteArray>& data, const WriteCallback& callback)
{
    if (storedError_.code != error::NoError) {
        post(boost::bind(callback, storedError_, 0));
        return;
    }
    if (state_ == Closed) {
        post(boost::bind(callback, ErrorMessage(error::SocketClosed, "Socket is closed"), 0));
        return;
    }
    if (!data || data->empty()) {
        post(boost::bind(callback, ErrorMessage(), 0));
        return;
    }
    waitingWrites_.push_back(data);
    waitingBytes_ += data->size();
    if (waitingBytes_ < sendLimit) {
        post(boost::bind(callback, ErrorMessage(), static_cast<std::uint64_t>(data->size())));
    } else {
        writeCallback_ = callback;
        heldWriteSize_ = data->size();
    }
    if (state_ != Waiting)
        return;
    if (!pollTimer_)
        armPollTimer(); // waiting bytes end a pause for a full buffer
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(dueTime_ - LoopClock::now()).count() / 1000;
    if (left > backend_.fastSendInterval())
        overrideNextRequest();
}

void QuvTunnelPostSocket::writeEof()
{
    endOfStreamAsked_ = true;
    TX_LOG(Info, "QUV Tunnel does not support half-open connections, will close now");
    close(CloseCallback());
}

void QuvTunnelPostSocket::close(const CloseCallback& callback)
{
    if (state_ == Closed || state_ == Failed) {
        // A failed socket sends nothing more; its closer still hears back.
        if (callback)
            post(boost::bind(callback, closeAnswer()));
        return;
    }
    toBeClosed_ = true;
    closeCallback_ = callback;
    overrideNextRequest();
}

void QuvTunnelPostSocket::dumpDebug(std::ostream& out) const
{
    out << "quvpost (state=" << state_ << " bufsize rx=" << receiveBuffer_.size()
        << " tx=" << waitingBytes_ << " eof=" << (endOfStreamAsked_ ? 1 : 0)
        << " tbc=" << (toBeClosed_ ? 1 : 0) << " ival=" << pollInterval_ << " quvid=" << handle_ << ")";
}

void QuvTunnelPostSocket::adjustPollInterval(bool traffic)
{
    if (traffic) {
        const float quarter = static_cast<float>(pollInterval_) * 0.25f;
        const int minimal = backend_.minimalPollInterval();
        pollInterval_ = static_cast<double>(minimal) > static_cast<double>(quarter) ? minimal
                                                                                      : static_cast<int>(quarter);
    } else {
        // Doubled in 64 bits: an interval above half the int range saturates at the maximum.
        pollInterval_ = static_cast<std::int32_t>(
            std::min<std::int64_t>(backend_.maximalPollInterval(), std::int64_t{2} * pollInterval_));
    }
}

void QuvTunnelPostSocket::timeNextRequest()
{
    dueTime_ = LoopClock::now() + std::chrono::milliseconds(pollInterval_);
    armPollTimer();
}

void QuvTunnelPostSocket::armPollTimer()
{
    // A due time that has passed fires on the loop's next turn.
    pollTimer_ = std::make_unique<Timer>(context().ioService());
    pollTimer_->expires_at(dueTime_);
    const std::uint64_t poll = ++armedPoll_;
    pollTimer_->async_wait(
        CheckCall(*this, [this, poll](const boost::system::error_code& e) { onTimerHit(e, poll); }));
    state_ = Waiting;
}

void QuvTunnelPostSocket::onTimerHit(const boost::system::error_code& error, std::uint64_t poll)
{
    // A timer that had run out before an override cancelled it still completes without error:
    // only the poll armed last, and still awaited, may send.
    if (error || !pollTimer_ || poll != armedPoll_ || state_ != Waiting)
        return;
    pollTimer_.reset();
    doNextRequest();
}

void QuvTunnelPostSocket::overrideNextRequest()
{
    if (state_ != Waiting)
        return;
    TX_LOG(Debug, "Overriding timeout");
    pollTimer_.reset(); // destroying the timer cancels its wait
    doNextRequest();
}

void QuvTunnelPostSocket::doNextRequest()
{
    TX_LOG(Debug, "Doing next Request");
    HttpContext::Request request("");
    if (!toBeClosed_ || waitingBytes_ > 0) {
        QuvTunnelPostBackend::formatTransferRequest(backend_.tunnelServer(), handle_, &request);
        useKeptBody(request);
        takeWaitingBytes(*request.body);
        backend_.httpContext().request(
            request, CheckCall(*this, [this](const HttpContext::Response& r) { onHttpTransferResponse(r); }));
        state_ = TransferInFlight;
    } else {
        QuvTunnelPostBackend::formatCloseRequest(backend_.tunnelServer(), handle_, &request);
        backend_.httpContext().request(
            request, CheckCall(*this, [this](const HttpContext::Response& r) { onHttpCloseResponse(r); }));
        state_ = CloseInFlight;
    }
}

void QuvTunnelPostSocket::useKeptBody(HttpContext::Request& request)
{
    // A body still held by libcurl, or by a transfer that has not let go of it yet, is not touched.
    for (auto& kept : keptBodies_) {
        if (!kept) {
            kept = request.body;
            return;
        }
        if (kept.use_count() == 1) {
            kept->assign(request.body->begin(), request.body->end());
            request.body = kept;
            return;
        }
    }
}

void QuvTunnelPostSocket::takeWaitingBytes(ByteArray& body)
{
    bytesInFlight_ = waitingBytes_;
    requestCarriedData_ = waitingBytes_ > 0;
    body.reserve(body.size() + waitingBytes_);
    for (const auto& write : waitingWrites_)
        body.append(write->data(), write->size());
    waitingWrites_.clear();
    waitingBytes_ = 0;
    // The held write's bytes are on their way: its writer may fill the next request meanwhile.
    if (writeCallback_) {
        post(boost::bind(writeCallback_, ErrorMessage(), heldWriteSize_));
        writeCallback_.clear();
    }
}

void QuvTunnelPostSocket::fail(const ErrorMessage& error)
{
    storedError_ = error;
    state_ = Failed;
}

void QuvTunnelPostSocket::onHttpTransferResponse(const HttpContext::Response& response)
{
    ByteArray& body = *response.body;
    if (response.error.code != error::NoError) {
        fail(response.error.prepend(error::TunnelHttpError, "Could not connect for transfer.cgi"));
    } else if (response.httpCode == 200) {
        // The finished transfer's body is ours: an empty buffer takes it over without a copy.
        const std::size_t received = body.size();
        if (receiveBuffer_.empty())
            receiveBuffer_.swap(body);
        else
            receiveBuffer_.append(body.data(), body.size());
        const bool traffic = requestCarriedData_ || received > 0;
        adjustPollInterval(traffic);
        TX_LOG(Debug, "rx/tx", received, bytesInFlight_, "interval:", pollInterval_);
        timeNextRequest();
    } else if (response.httpCode == 500 && std::string(body.begin(), body.end()) == "close") {
        TX_LOG(Info, "Tunnelserver closed the connection");
        state_ = Closed;
        storedError_ = ErrorMessage(error::SocketClosed, "Tunnel closed connection");
    } else if (response.httpCode == 500) {
        fail(ErrorMessage(error::BadTunnelReply, "Tunnel sent wired 500 result"));
    } else {
        fail(response.error.prepend(error::TunnelHttpError, "Tunnel sent != 200" + std::to_string(response.httpCode)));
    }
    handleOpenCallbacks();
    // Back-pressure: a slow reader stops the polling until it has taken the buffer.
    if (state_ == Waiting && receiveBuffer_.size() >= receiveLimit && waitingBytes_ == 0 && !toBeClosed_)
        pollTimer_.reset();
}

void QuvTunnelPostSocket::onHttpCloseResponse(const HttpContext::Response& response)
{
    if (response.error.code != error::NoError) {
        TX_LOG(Notice, "Could not connect tunnel for close");
        storedError_ = response.error.prepend(error::TunnelHttpError, "Error closing, could not connect close.cgi");
    }
    TX_LOG(Debug, "Connection closed");
    state_ = Closed;
    handleOpenCallbacks();
}

ErrorMessage QuvTunnelPostSocket::closeAnswer() const
{
    return state_ == Closed ? ErrorMessage() : storedError_;
}

void QuvTunnelPostSocket::handleOpenCallbacks()
{
    if (readCallback_) {
        if (!receiveBuffer_.empty()) {
            auto delivered = boost::make_shared<ByteArray>();
            if (readMaximum_ < 0 || static_cast<std::size_t>(readMaximum_) > receiveBuffer_.size()) {
                delivered->swap(receiveBuffer_);
            } else {
                delivered->append(receiveBuffer_.data(), static_cast<std::size_t>(readMaximum_));
                receiveBuffer_.l_truncate(static_cast<unsigned long>(readMaximum_));
            }
            TX_LOG(Debug, "Notifying the user about read, bytes:", delivered->size());
            post(boost::bind(readCallback_, ErrorMessage(), delivered));
            readCallback_.clear();
        } else if (state_ == Closed) {
            TX_LOG(Debug, "Notifying the user about closed state");
            post(boost::bind(readCallback_, ErrorMessage(error::SocketClosed, "Socket closed"),
                             boost::shared_ptr<ByteArray>()));
            readCallback_.clear();
        } else if (state_ == Failed) {
            TX_LOG(Debug, "Notifying the user about internal error");
            post(boost::bind(readCallback_, storedError_, boost::shared_ptr<ByteArray>()));
            readCallback_.clear();
        }
    }
    // A write still held when the connection ends never leaves, nor do the bytes waiting with it.
    if (state_ == Failed || state_ == Closed) {
        if (writeCallback_) {
            post(boost::bind(writeCallback_, state_ == Failed ? storedError_ : ErrorMessage(error::SocketClosed),
                             std::uint64_t{0}));
            writeCallback_.clear();
        }
        waitingWrites_.clear();
        waitingBytes_ = 0;
        // A close asked for while a transfer was under way is answered by the end that transfer
        // brought: the socket sends nothing more, not even its close request.
        if (closeCallback_) {
            post(boost::bind(closeCallback_, closeAnswer()));
            closeCallback_.clear();
        }
    }
}

} // namespace tx
