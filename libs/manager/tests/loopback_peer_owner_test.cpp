// Who holds the other end of an accepted loopback connection, as the SOCKS5 relay asks before it
// reads a byte. Run as root, the peers are children that take another user's id.
#include "threading/unix/UnixTools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using hx::threading::unix_tools::loopbackPeerOwner;

constexpr uid_t cOtherUser = 65534;

class LoopbackListener {
public:
    LoopbackListener() : mFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(mFd, 4);
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&mAddress), &length);
    }
    ~LoopbackListener() { ::close(mFd); }

    const sockaddr_in& address() const { return mAddress; }

    // The owner of the accepted connection's other end, as the relay asks for it.
    std::optional<uid_t> acceptAndAskOwner() const
    {
        const int accepted = ::accept(mFd, nullptr, nullptr);
        sockaddr_in peer{}, local{};
        socklen_t peerLength = sizeof peer, localLength = sizeof local;
        ::getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        ::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &localLength);
        const std::optional<uid_t> owner = loopbackPeerOwner(peer, local);
        ::close(accepted);
        return owner;
    }

private:
    int mFd;
    sockaddr_in mAddress{};
};

// A child under another user's id connects, sends a line and, when asked to, closes at once;
// otherwise it holds the connection for a while.
pid_t connectAsOtherUser(const sockaddr_in& to, bool closeAtOnce)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (::setgid(cOtherUser) != 0 || ::setuid(cOtherUser) != 0)
        ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        ::_exit(3);
    ::send(fd, "\x05\x01\x00", 3, MSG_NOSIGNAL);
    if (!closeAtOnce)
        std::this_thread::sleep_for(std::chrono::seconds(2));
    ::close(fd);
    ::_exit(0);
}

void endChild(pid_t child)
{
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(LoopbackPeerOwner, AConnectionOfThisProcessIsThisUsers)
{
    LoopbackListener listener;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&listener.address()), sizeof listener.address()), 0);
    EXPECT_EQ(listener.acceptAndAskOwner(), std::optional<uid_t>(::geteuid()));
    ::close(fd);
}

// A root process must not take a peer that has already closed for one of its own: the kernel
// shows a socket no process holds any more as root's.
TEST(LoopbackPeerOwner, AnotherUsersPeerIsNeverRootsWhetherItStillHoldsItsSocketOrNot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    for (const bool closeAtOnce : {false, true}) {
        SCOPED_TRACE(closeAtOnce ? "closed before the lookup" : "held during the lookup");
        LoopbackListener listener;
        const pid_t child = connectAsOtherUser(listener.address(), closeAtOnce);
        if (closeAtOnce) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // Time for a closed peer's socket to pass into its waiting form, which keeps no owner.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::optional<uid_t> owner = listener.acceptAndAskOwner();
        if (closeAtOnce)
            EXPECT_FALSE(owner.has_value()) << "owner " << *owner;
        else
            EXPECT_EQ(owner, std::optional<uid_t>(cOtherUser));
        if (!closeAtOnce)
            endChild(child);
    }
}

} // namespace
