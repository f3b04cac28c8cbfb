#include "transport/private/unix/OwnUserRelay.h"

#include "threading/unix/UnixTools.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace sl {

namespace {

constexpr size_t kRelayBufferBytes = 64 * 1024;
// Qt's proxy, the RPC connection, the file transfers and remote sessions hold a few dozen at
// most; more are closed at once, so that no local program can make the relay hold without end.
constexpr size_t kMostRelayedConnections = 256;

bool wouldWait()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// The accept failed for the client it was to take (which went away, or whose handshake failed),
// not for the listener: the next client is another.
bool lostItsClient()
{
    return errno == ECONNABORTED || errno == EPROTO;
}

// The bytes on their way from one socket of a connection to the other; the end of what the
// source sends is passed on as the end of what the target receives.
class RelayStream {
public:
    RelayStream(int from, int to) : mFrom(from), mTo(to) {}

    short wantedOfSource() const { return !mSourceEnded && mEnd < kRelayBufferBytes ? POLLIN : 0; }
    short wantedOfTarget() const { return mBegin < mEnd ? POLLOUT : 0; }
    bool ended() const { return mPassedOn; }

    // Reads and writes what the sockets take without waiting; false when either fails.
    bool advance()
    {
        if (wantedOfSource()) {
            const ssize_t count = ::recv(mFrom, mBytes.get() + mEnd, kRelayBufferBytes - mEnd, 0);
            if (count > 0)
                mEnd += static_cast<size_t>(count);
            else if (count == 0)
                mSourceEnded = true;
            else if (!wouldWait())
                return false;
        }
        while (mBegin < mEnd) {
            const ssize_t count = ::send(mTo, mBytes.get() + mBegin, mEnd - mBegin, MSG_NOSIGNAL);
            if (count < 0)
                return wouldWait();
            mBegin += static_cast<size_t>(count);
        }
        mBegin = mEnd = 0;
        if (mSourceEnded && !mPassedOn) {
            ::shutdown(mTo, SHUT_WR);
            mPassedOn = true;
        }
        return true;
    }

private:
    const int mFrom;
    const int mTo;
    std::unique_ptr<char[]> mBytes{new char[kRelayBufferBytes]};
    size_t mBegin = 0;
    size_t mEnd = 0;
    bool mSourceEnded = false;
    bool mPassedOn = false;
};

// One accepted TCP connection and its connection to the Unix-domain socket.
class RelayedConnection {
public:
    RelayedConnection(int tcp, int local) : mTcp(tcp), mLocal(local), mUp(tcp, local), mDown(local, tcp) {}
    ~RelayedConnection()
    {
        ::close(mTcp);
        ::close(mLocal);
    }
    RelayedConnection(const RelayedConnection&) = delete;
    RelayedConnection& operator=(const RelayedConnection&) = delete;

    // A socket that waits for nothing is left out (fd -1), so that one which has hung up
    // cannot wake the loop over and over while its partner is slow.
    void fillPoll(pollfd* both) const
    {
        fill(both[0], mTcp, mUp.wantedOfSource() | mDown.wantedOfTarget());
        fill(both[1], mLocal, mDown.wantedOfSource() | mUp.wantedOfTarget());
    }
    // False once the connection is over: both sides have ended, or either failed.
    bool carry(const pollfd* both)
    {
        if ((both[0].revents | both[1].revents) & (POLLERR | POLLNVAL))
            return false;
        return mUp.advance() && mDown.advance() && !(mUp.ended() && mDown.ended());
    }

private:
    static void fill(pollfd& entry, int fd, int events)
    {
        entry.fd = events ? fd : -1;
        entry.events = static_cast<short>(events);
        entry.revents = 0;
    }

    const int mTcp;
    const int mLocal;
    RelayStream mUp;
    RelayStream mDown;
};

// The step that failed and its errno, when the relay could not begin.
struct RelayFailure {
    const char* step = nullptr;
    int error = 0;

    int failed(const char* what)
    {
        step = what;
        error = errno;
        return -1;
    }
};

int loopbackListener(int port, RelayFailure& failure)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failure.failed("socket");
    // The port's last connections may still wait out their end in TIME_WAIT after a reconnect.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound || ::listen(fd, 64) != 0) {
        failure.failed(bound ? "listen" : "bind");
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the connection's other end is a socket of this user's: looked up by both addresses,
// as the accepted socket carries no credentials of its peer.
bool fromThisUser(int tcp)
{
    sockaddr_in peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    if (::getpeername(tcp, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        ::getsockname(tcp, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || peer.sin_family != AF_INET)
        return false;
    const std::optional<uid_t> owner = hx::threading::unix_tools::loopbackPeerOwner(peer, local);
    return owner && *owner == ::geteuid();
}

} // namespace

class OwnUserRelay::Loop {
public:
    Loop(int port, const std::string& socketPath)
        : mListener(loopbackListener(port, mFailure)), mSocketPath(socketPath)
    {
        if (mListener < 0)
            return;
        if (::pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0) {
            mFailure.failed("pipe");
            return;
        }
        // Without a thread (a process or address-space limit) the relay is not listening.
        try {
            mThread = std::thread([this] { run(); });
        } catch (const std::system_error& error) {
            mFailure.step = "thread";
            mFailure.error = error.code().value();
        }
    }
    ~Loop()
    {
        if (mThread.joinable()) {
            const char stop = 0;
            while (::write(mWake[1], &stop, 1) < 0 && errno == EINTR)
                ;
            mThread.join();
        }
        mConnections.clear();
        for (const int fd : {mListener, mWake[0], mWake[1]})
            if (fd >= 0)
                ::close(fd);
        ::unlink(mSocketPath.c_str());
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    bool listening() const { return mThread.joinable(); }
    const RelayFailure& failure() const { return mFailure; }

private:
    void run()
    {
        std::vector<pollfd> polled;
        for (;;) {
            polled.assign(2 + 2 * mConnections.size(), pollfd{});
            polled[0] = {mWake[0], POLLIN, 0};
            // A client left in the backlog by a shortage or a refusal keeps the listener readable,
            // and an accept at once would fail again at once: the listener waits out the pause
            // instead.
            polled[1] = {mShort ? -1 : mListener, POLLIN, 0};
            for (size_t i = 0; i < mConnections.size(); ++i)
                mConnections[i]->fillPoll(&polled[2 + 2 * i]);
            if (::poll(polled.data(), polled.size(), mShort ? cAcceptRetryWaitMs : -1) < 0 && errno != EINTR)
                return;
            if (polled[0].revents)
                return;
            carryAll(polled);
            if (mShort || polled[1].revents)
                acceptAll();
        }
    }

    void carryAll(const std::vector<pollfd>& polled)
    {
        for (size_t i = 0; i < mConnections.size(); ++i) {
            const pollfd* both = &polled[2 + 2 * i];
            if ((both[0].revents || both[1].revents) && !mConnections[i]->carry(both))
                mConnections[i].reset();
        }
        mConnections.erase(std::remove(mConnections.begin(), mConnections.end(), nullptr), mConnections.end());
    }

    // A shortage, a refusal or another error of the listener would fail the next accept at once
    // again, with the client still in the backlog: it is waited out. So is a lost client right
    // after another one, as an error that lasts would otherwise keep the thread accepting for
    // good; a single one costs the next client no wait.
    void acceptAll()
    {
        for (;;) {
            const int tcp = ::accept4(mListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (tcp >= 0) {
                mShort = mLostOne = false;
                admit(tcp);
            } else if (errno == EINTR) {
                continue;
            } else if (wouldWait()) {
                mShort = mLostOne = false;
                return;
            } else if (lostItsClient() && !mLostOne) {
                mLostOne = true;
            } else {
                mShort = true;
                return;
            }
        }
    }

    // Another user's connection is closed before anything of it is read.
    void admit(int tcp)
    {
        const int local = mConnections.size() < kMostRelayedConnections && fromThisUser(tcp) ? connectToSocket() : -1;
        if (local < 0) {
            ::close(tcp);
            return;
        }
        mConnections.push_back(std::make_unique<RelayedConnection>(tcp, local));
    }

    // A socket in a full backlog (EAGAIN) is treated as one that does not answer.
    int connectToSocket() const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (mSocketPath.size() >= sizeof address.sun_path)
            return -1;
        std::memcpy(address.sun_path, mSocketPath.c_str(), mSocketPath.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    RelayFailure mFailure;
    const int mListener;
    int mWake[2] = {-1, -1};
    const std::string mSocketPath;
    std::vector<std::unique_ptr<RelayedConnection>> mConnections;
    bool mShort = false; // the last accept failed so that the next would fail at once
    bool mLostOne = false; // the last accept lost its client
    std::thread mThread;
};

OwnUserRelay::OwnUserRelay(int port, const std::string& socketPath) : mLoop(new Loop(port, socketPath)) {}

OwnUserRelay::~OwnUserRelay() = default;

bool OwnUserRelay::listening() const
{
    return mLoop->listening();
}

int OwnUserRelay::failure() const
{
    return mLoop->failure().error;
}

std::string OwnUserRelay::failureText() const
{
    const RelayFailure& failure = mLoop->failure();
    if (!failure.step)
        return {};
    return std::string(failure.step) + ": " + std::strerror(failure.error);
}

} // namespace sl
