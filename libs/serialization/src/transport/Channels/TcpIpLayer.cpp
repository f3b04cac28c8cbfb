#include "transport/Channels/TcpIpLayer.h"

#include "log/FullLog.h"
#include "time/Clock.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>

namespace sl {

namespace {

// The pieces of a socket write as asio's buffer sequence: the operation keeps this sequence,
// which names the layer's own pieces rather than a copy of them.
class PieceSequence {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = boost::asio::const_buffer;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = value_type;

        explicit iterator(const iovec* at) : mAt(at) {}
        value_type operator*() const { return boost::asio::const_buffer(mAt->iov_base, mAt->iov_len); }
        iterator& operator++()
        {
            ++mAt;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++mAt;
            return before;
        }
        bool operator==(const iterator& other) const { return mAt == other.mAt; }
        bool operator!=(const iterator& other) const { return mAt != other.mAt; }

    private:
        const iovec* mAt;
    };
    using value_type = boost::asio::const_buffer;
    using const_iterator = iterator;

    explicit PieceSequence(const std::vector<iovec>* pieces) : mPieces(pieces) {}
    iterator begin() const { return iterator(mPieces->data()); }
    iterator end() const { return iterator(mPieces->data() + mPieces->size()); }

private:
    const std::vector<iovec>* mPieces;
};

} // namespace

// The few socket operations the layer needs, the same for both kinds of stream socket.
class TcpIpLayer::StreamSocket {
public:
    using Completion = std::function<void(const boost::system::error_code&, size_t)>;
    virtual ~StreamSocket() = default;
    virtual void readSome(unsigned char* area, size_t size, const Completion& done) = 0;
    // The pieces must stay as they are until the completion.
    virtual void writeSome(const std::vector<iovec>& pieces, const Completion& done) = 0;
    virtual bool isOpen() const = 0;
    virtual int nativeHandle() = 0;
    virtual void shutdownSending() = 0;
    virtual void closeBothWays() = 0;
    virtual std::unique_ptr<boost::asio::steady_timer> makeTimer() = 0;
};

template <class AsioSocket>
class TcpIpLayer::StreamSocketOf : public TcpIpLayer::StreamSocket {
public:
    explicit StreamSocketOf(AsioSocket* socket) : mSocket(socket) {}
    void readSome(unsigned char* area, size_t size, const Completion& done) override
    {
        mSocket->async_read_some(boost::asio::buffer(area, size), done);
    }
    void writeSome(const std::vector<iovec>& pieces, const Completion& done) override
    {
        mSocket->async_write_some(PieceSequence{&pieces}, done);
    }
    bool isOpen() const override { return mSocket->is_open(); }
    int nativeHandle() override { return mSocket->native_handle(); }
    void shutdownSending() override
    {
        boost::system::error_code ignored;
        mSocket->shutdown(AsioSocket::shutdown_send, ignored);
    }
    std::unique_ptr<boost::asio::steady_timer> makeTimer() override
    {
        return std::make_unique<boost::asio::steady_timer>(mSocket->get_executor());
    }
    void closeBothWays() override
    {
        boost::system::error_code ignored;
        mSocket->cancel(ignored);
        mSocket->shutdown(AsioSocket::shutdown_both, ignored);
        mSocket->close(ignored);
    }

private:
    std::unique_ptr<AsioSocket> mSocket;
};

TcpIpLayer::TcpIpLayer(Socket* socket)
    : mSocket(new StreamSocketOf<Socket>(socket)), mReceiveArea(new unsigned char[cReceiveAreaSize]),
      mGatherArea(new unsigned char[cMaxWriteBytes]), mState(std::make_shared<std::atomic<State>>(CLOSED))
{
    mDeferredClose.connect(this, &TcpIpLayer::endGracefully);
}

TcpIpLayer::TcpIpLayer(LocalSocket* socket)
    : mSocket(new StreamSocketOf<LocalSocket>(socket)), mReceiveArea(new unsigned char[cReceiveAreaSize]),
      mGatherArea(new unsigned char[cMaxWriteBytes]), mState(std::make_shared<std::atomic<State>>(CLOSED))
{
    mDeferredClose.connect(this, &TcpIpLayer::endGracefully);
}

TcpIpLayer::~TcpIpLayer()
{
    const State last = state();
    // A stack whose close is still under way is destroyed when the factory that built it goes
    // first: an ordinary end, not an error.
    if (last == CLOSING)
        hx::FullLog(hx::LogProfile) << "destroy a CLOSING TcpIpLayer";
    else if (last != CLOSED)
        hx::FullLog(hx::LogError) << "destroy an OPEN TcpIpLayer ";
    disconnect_all();
    set(DESTROYED);
    mSendQueue.clear();
    mReceiveList.clear();
    mLingerTimer.reset();
    mSocket.reset();
}

void TcpIpLayer::accept(const SuccessCallback& success, const FailureCallback& failure)
{
    start(success, failure);
}

void TcpIpLayer::connect(const SuccessCallback& success, const FailureCallback& failure)
{
    start(success, failure);
}

void TcpIpLayer::start(const SuccessCallback& success, const FailureCallback& failure)
{
    // A layer opens once: not while open, not after its end.
    if (state() != CLOSED || mLastError != hx::NoError) {
        failLater(failure, hx::sl_WrongState);
        return;
    }
    set(CONNECTED);
    if (!success.empty())
        post2worker(success);
    if (!mReadPaused)
        readSome();
    // Data written before the open leaves now rather than waiting for the next write.
    if (!mSendInProgress)
        writeSome();
}

void TcpIpLayer::close(hx::ErrorID reason)
{
    post2worker(hx::delegate::makeABind(mDeferredClose, reason));
}

hx::ErrorID TcpIpLayer::read(uint64_t count, hx::mem::MemoryAtomList* destination)
{
    if (count > mReceiveList.length() || !destination)
        return state() == CONNECTED ? hx::sl_WrongState : hx::hx_CouldNotReadFile;
    if (count == 0)
        return hx::NoError;
    return mReceiveList.pop_front(*destination, static_cast<uint32_t>(count));
}

hx::ErrorID TcpIpLayer::readAll(hx::mem::MemoryAtomList* destination)
{
    return read(mReceiveList.length(), destination);
}

void TcpIpLayer::write(const hx::mem::MemoryAtomList& data, const WrittenCallback& written)
{
    mBytesScheduled += data.length();
    if (!isWorkerThread()) {
        writeFromOtherThread(data, written);
        return;
    }
    mSendQueue.push_back(OutputElement{data, written});
    if (state() == CONNECTED && !mSendInProgress)
        writeSome();
}

// The sender's thread spares the worker thread a wake-up: the bytes go straight into the
// socket, and only what it does not take at once waits for the worker thread. The data is
// copied only when some of it has to wait: a copy of its list took every small message twice
// through the byte buffers' allocator, whose one lock the receiving thread needs as well. What
// waits is a copy of the list's descriptors: an assigned list would share the caller's chain,
// which taking the sent bytes off would cut under the caller.
void TcpIpLayer::writeFromOtherThread(const hx::mem::MemoryAtomList& data, const WrittenCallback& written)
{
    const bool idle = state() == CONNECTED && !mSendInProgress && mSendQueue.empty();
    const bool alone = !mSentByOtherThread || data.length() >= cLargeWriteBytes;
    if (idle && alone) {
        mSentByOtherThread = true;
        if (sendHere(data, written))
            return;
    } else {
        mSendQueue.push_back(OutputElement{data, written});
    }
    if (!mSendInProgress)
        postQueuedWrites();
}

bool TcpIpLayer::sendHere(const hx::mem::MemoryAtomList& data, const WrittenCallback& written)
{
    const size_t taken = sendOnce(data);
    hx::mem::MemoryAtomList rest;
    if (taken < data.length()) {
        data.peek(rest);
        rest.pop_front(static_cast<uint32_t>(taken));
        if (taken == mGatheredBytes)
            sendWithoutWaiting(rest);
    }
    mBytesSent += data.length() - rest.length();
    if (!rest.empty()) {
        mSendQueue.push_back(OutputElement{rest, written});
        return false;
    }
    if (!written.empty())
        written(hx::NoError);
    return true;
}

// The writes queued until the worker thread runs leave together, so one wake-up serves them.
void TcpIpLayer::postQueuedWrites()
{
    if (mQueuedWritesPosted)
        return;
    mQueuedWritesPosted = true;
    // A layer destroyed meanwhile (on the worker thread) has left DESTROYED behind.
    StateWord word = mState;
    post2worker([this, word] {
        if (word->load() == DESTROYED)
            return;
        mQueuedWritesPosted = false;
        writeQueuedOnWorker();
    });
}

bool TcpIpLayer::gather(const hx::mem::MemoryAtomList& data)
{
    data.get_data_segments(mStretches, cMaxGatheredStretches);
    size_t taken = 0;
    for (const iovec& stretch : mStretches) {
        const size_t length = std::min(stretch.iov_len, cMaxWriteBytes - mGatheredBytes);
        if (!addPiece(static_cast<unsigned char*>(stretch.iov_base), length))
            return false;
        mGatheredBytes += length;
        taken += length;
        if (mGatheredBytes == cMaxWriteBytes)
            return false;
    }
    // What follows a list not gathered whole must wait for the next write.
    return taken == data.length();
}

bool TcpIpLayer::addPiece(unsigned char* bytes, size_t length)
{
    if (length <= cCopiedStretchBytes) {
        // The area holds a whole write: the gathered bytes never exceed cMaxWriteBytes.
        unsigned char* copy = mGatherArea.get() + mGatherAreaUsed;
        const bool follows = !mPieces.empty() &&
                             static_cast<unsigned char*>(mPieces.back().iov_base) + mPieces.back().iov_len == copy;
        if (!follows && mPieces.size() == cMaxWritePieces)
            return false;
        std::memcpy(copy, bytes, length);
        mGatherAreaUsed += length;
        if (follows) {
            mPieces.back().iov_len += length;
            return true;
        }
        bytes = copy;
    } else if (mPieces.size() == cMaxWritePieces) {
        return false;
    }
    mPieces.push_back(iovec{bytes, length});
    return true;
}

void TcpIpLayer::clearGathered()
{
    mPieces.clear();
    mGatheredBytes = 0;
    mGatherAreaUsed = 0;
}

// A refusal (a full socket, or the peer's end) takes nothing and is left to the worker thread's
// own send.
size_t TcpIpLayer::sendOnce(const hx::mem::MemoryAtomList& data)
{
    clearGathered();
    if (data.empty())
        return 0;
    gather(data);
    msghdr message{};
    message.msg_iov = mPieces.data();
    message.msg_iovlen = mPieces.size();
    const ssize_t sent = ::sendmsg(mSocket->nativeHandle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent > 0 ? static_cast<size_t>(sent) : 0;
}

void TcpIpLayer::sendWithoutWaiting(hx::mem::MemoryAtomList& data)
{
    while (!data.empty()) {
        const size_t sent = sendOnce(data);
        if (sent == 0)
            return;
        data.pop_front(static_cast<uint32_t>(sent));
        if (sent < mGatheredBytes)
            return;
    }
}

// As a write made here: during a close's linger, no send running means the sending side is shut
// already, and a send into it would fail and end the linger before the peer's late bytes are read.
void TcpIpLayer::writeQueuedOnWorker()
{
    if (state() == CONNECTED && !mSendInProgress)
        writeSome();
}

void TcpIpLayer::pauseReading(bool paused)
{
    mReadPaused = paused;
    if (!paused && state() == CONNECTED && !mReceiveInProgress)
        readSome();
}

void TcpIpLayer::logProfile()
{
    const uint64_t now = hx::time::time_ms();
    const uint64_t elapsed = std::max<uint64_t>(now - mProfileTime, 1);
    hx::FullLog(hx::LogProfile) << "TcpIpLayer scheduled: " << mBytesScheduled << ", sent: " << mBytesSent
                                << ", rd: " << mBytesReceived << ", " << (mBytesSent - mBytesSentAtProfile) / elapsed
                                << "kByte/s";
    mProfileTime = now;
    mBytesSentAtProfile = mBytesSent;
}

State TcpIpLayer::state() const
{
    return mState->load();
}

void TcpIpLayer::onReadable()
{
    if (state() == CONNECTED)
        TransportLayer::onReadable();
}

void TcpIpLayer::endGracefully(hx::ErrorID reason)
{
    if (mLingering)
        return; // the first close's reason stands
    if (state() != CONNECTED) {
        onClose(reason);
        return;
    }
    hx::merge(&mLastError, reason == hx::NoError ? hx::sl_ConnectionClosed : reason);
    mLingering = true;
    set(CLOSING);
    startLingerTimer();
    // Sends what is queued, then shuts the sending side.
    if (!mSendInProgress)
        writeSome();
    // Reads on, paused or not: the peer's late bytes must not stay unread.
    if (!mReceiveInProgress)
        readSome();
}

void TcpIpLayer::startLingerTimer()
{
    mLingerTimer = mSocket->makeTimer();
    mLingerTimer->expires_after(std::chrono::milliseconds(cLingerMs));
    StateWord word = mState;
    mLingerTimer->async_wait([this, word, lock = stackLock()](const boost::system::error_code& error) {
        std::lock_guard<StackLock> hold(*lock);
        const State state = word->load();
        if (!error && state != CLOSED && state != DESTROYED)
            onClose(mLastError);
    });
}

void TcpIpLayer::onClose(hx::ErrorID reason)
{
    hx::FullLog(hx::LogProfile) << "onClose - " << reason;
    if (state() == CLOSED) {
        hx::FullLog(hx::LogProfile) << "is already closed";
        return;
    }
    hx::merge(&mLastError, reason == hx::NoError ? hx::sl_ConnectionClosed : reason);
    mLingering = false;
    if (mLingerTimer)
        mLingerTimer->cancel();
    tryCloseSocket();
    if (mReceiveInProgress) {
        set(CLOSING); // the cancelled receive completes and runs this again
        return;
    }
    set(CLOSED);
    TransportLayer::onClose(mLastError);
}

bool TcpIpLayer::checkState(State expected, const FailureCallback& failure)
{
    if (state() == expected)
        return true;
    failLater(failure, hx::sl_WrongState);
    return false;
}

void TcpIpLayer::readSome()
{
    mReceiveInProgress = true;
    StateWord word = mState;
    mSocket->readSome(mReceiveArea.get(), cReceiveAreaSize,
                      [this, word, lock = stackLock()](const boost::system::error_code& error, size_t bytes) {
                          std::lock_guard<StackLock> hold(*lock);
                          invoke_handle_read(this, word, error, bytes);
                      });
}

void TcpIpLayer::invoke_handle_read(TcpIpLayer* layer, const StateWord& word, const boost::system::error_code& error,
                                    size_t bytes)
{
    const State state = word->load();
    if (state == CLOSED || state == DESTROYED)
        return;
    layer->handle_read(error, bytes);
}

void TcpIpLayer::handle_read(const boost::system::error_code& error, size_t bytes)
{
    mReceiveInProgress = false;
    mSentByOtherThread = false;
    if (error) {
        onClose(hx::sl_ConnectionClosed);
        return;
    }
    if (mLingering) {
        readSome(); // dropped: nobody above reads any more
        return;
    }
    if (bytes != 0) {
        mReceiveList.push_back(mReceiveArea.get(), static_cast<uint32_t>(bytes));
        mBytesReceived += bytes;
    }
    StateWord word = mState;
    onReadable();
    if (word->load() == DESTROYED)
        return; // an upper layer released the stack
    // The upper layer may have resumed reading from its event, which started the receive.
    if (!mReadPaused && !mReceiveInProgress)
        readSome();
}

void TcpIpLayer::writeSome()
{
    if (mSendQueue.empty()) {
        if (mLingering)
            mSocket->shutdownSending();
        return;
    }
    mSendInProgress = true;
    clearGathered();
    for (const OutputElement& element : mSendQueue)
        if (!gather(element.data))
            break;
    StateWord word = mState;
    mSocket->writeSome(mPieces, [this, word, lock = stackLock()](const boost::system::error_code& error, size_t bytes) {
        std::lock_guard<StackLock> hold(*lock);
        invoke_handle_write(this, word, error, bytes);
    });
}

void TcpIpLayer::invoke_handle_write(TcpIpLayer* layer, const StateWord& word, const boost::system::error_code& error,
                                     size_t bytes)
{
    const State state = word->load();
    if (state == CLOSED || state == DESTROYED)
        return;
    layer->handle_write(error, bytes);
}

void TcpIpLayer::handle_write(const boost::system::error_code& error, size_t bytes)
{
    mSentByOtherThread = false;
    if (error) {
        mSendInProgress = false;
        onClose(hx::sl_ConnectionClosed); // what is still queued stays, its callbacks uncalled
        return;
    }
    mBytesSent += bytes;
    // The bytes may end several writes; each one's callback runs in turn, and a write made in
    // one only queues, the send being still "in progress".
    while (!mSendQueue.empty()) {
        OutputElement& first = mSendQueue.front();
        const auto part = static_cast<uint32_t>(std::min<size_t>(bytes, first.data.length()));
        first.data.pop_front(part);
        bytes -= part;
        if (!first.data.empty())
            break;
        WrittenCallback written = first.written;
        mSendQueue.pop_front();
        if (!written.empty()) {
            StateWord word = mState;
            written(hx::NoError);
            if (word->load() == DESTROYED)
                return; // the callback released the stack
        }
    }
    mSendInProgress = false;
    writeSome();
}

void TcpIpLayer::tryCloseSocket()
{
    if (mSocket->isOpen())
        mSocket->closeBothWays();
}

void TcpIpLayer::set(State state)
{
    mState->store(state);
    hx::FullLog(hx::LogProfile) << "set state to " << state;
}

} // namespace sl
