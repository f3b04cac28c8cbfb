// Who holds the other end of an accepted loopback connection, as the SOCKS5 relay asks before it
// reads a byte: for clients of IPv4 sockets and of IPv6 (dual-stack) sockets at 127.0.0.1's
// v4-mapped address, from the kernel's socket diagnostics and from the tables in /proc/net alone.
// Run as root, the peers are children that take another user's id.
#include "threading/unix/UnixTools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace {

using hx::threading::unix_tools::loopbackPeerOwner;

constexpr uid_t cOtherUser = 65534;

// The socket a client reaches the listener's 127.0.0.1 from: an IPv4 one, or an IPv6 one at the
// v4-mapped address, which the kernel keeps among its IPv6 sockets.
enum class ClientFamily { Ipv4, Ipv6Mapped };

const char* nameOf(ClientFamily family)
{
    return family == ClientFamily::Ipv4 ? "IPv4 client" : "IPv6 client at ::ffff:127.0.0.1";
}

int connectedClient(ClientFamily family, const sockaddr_in& to)
{
    if (family == ClientFamily::Ipv4) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
            return fd;
        ::close(fd);
        return -1;
    }
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = to.sin_port;
    mapped.sin6_addr.s6_addr[10] = 0xff;
    mapped.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&mapped.sin6_addr.s6_addr[12], &to.sin_addr, sizeof to.sin_addr);
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Makes every later netlink socket of this process fail, so that the lookup has only the tables
// in /proc/net: a filter that cannot be lifted, for a child only.
bool refuseNetlinkSockets()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof *filter), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return false;
    const int probe = ::socket(AF_NETLINK, SOCK_DGRAM, 0);
    if (probe < 0)
        return true;
    ::close(probe);
    return false;
}

// Where the lookup may look: the kernel's socket diagnostics first, as on any kernel that has
// them, or the tables in /proc/net alone, as on one without.
enum class Lookup { Diagnostics, TablesAlone };

const char* nameOf(Lookup lookup)
{
    return lookup == Lookup::Diagnostics ? "socket diagnostics" : "/proc/net tables alone";
}

// Answered by a child that may open no netlink socket: the owner, -1 for none, -2 when the
// child could not be kept from the diagnostics.
int64_t ownerFromTheTablesAlone(const sockaddr_in& peer, const sockaddr_in& local)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return -2;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        int64_t owner = -2;
        if (refuseNetlinkSockets()) {
            const std::optional<uid_t> found = loopbackPeerOwner(peer, local);
            owner = found ? static_cast<int64_t>(*found) : -1;
        }
        const bool written = ::write(answer[1], &owner, sizeof owner) == static_cast<ssize_t>(sizeof owner);
        ::_exit(written ? 0 : 1);
    }
    ::close(answer[1]);
    int64_t owner = -2;
    if (child < 0 || ::read(answer[0], &owner, sizeof owner) != static_cast<ssize_t>(sizeof owner))
        owner = -2;
    ::close(answer[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return owner;
}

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

    // The owner of the accepted connection's other end, as the relay asks for it: -1 for none.
    int64_t acceptAndAskOwner(Lookup lookup) const
    {
        const int accepted = ::accept(mFd, nullptr, nullptr);
        sockaddr_in peer{}, local{};
        socklen_t peerLength = sizeof peer, localLength = sizeof local;
        ::getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        ::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &localLength);
        int64_t owner = -1;
        if (lookup == Lookup::TablesAlone) {
            owner = ownerFromTheTablesAlone(peer, local);
        } else if (const std::optional<uid_t> found = loopbackPeerOwner(peer, local)) {
            owner = static_cast<int64_t>(*found);
        }
        ::close(accepted);
        return owner;
    }

private:
    int mFd;
    sockaddr_in mAddress{};
};

// A child under another user's id connects, sends a line and, when asked to, closes at once;
// otherwise it holds the connection for a while.
pid_t connectAsOtherUser(ClientFamily family, const sockaddr_in& to, bool closeAtOnce)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (::setgid(cOtherUser) != 0 || ::setuid(cOtherUser) != 0)
        ::_exit(2);
    const int fd = connectedClient(family, to);
    if (fd < 0)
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

constexpr ClientFamily cFamilies[] = {ClientFamily::Ipv4, ClientFamily::Ipv6Mapped};
constexpr Lookup cLookups[] = {Lookup::Diagnostics, Lookup::TablesAlone};

TEST(LoopbackPeerOwner, AConnectionOfThisProcessIsThisUsersFromEitherFamily)
{
    for (const ClientFamily family : cFamilies)
        for (const Lookup lookup : cLookups) {
            SCOPED_TRACE(std::string(nameOf(family)) + ", " + nameOf(lookup));
            LoopbackListener listener;
            const int fd = connectedClient(family, listener.address());
            ASSERT_GE(fd, 0);
            EXPECT_EQ(listener.acceptAndAskOwner(lookup), static_cast<int64_t>(::geteuid()));
            ::close(fd);
        }
}

// A root process must not take a peer that has already closed for one of its own: the kernel
// shows a socket no process holds any more as root's.
TEST(LoopbackPeerOwner, AnotherUsersPeerIsNeverRootsWhetherItStillHoldsItsSocketOrNot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    for (const ClientFamily family : cFamilies)
        for (const Lookup lookup : cLookups)
            for (const bool closeAtOnce : {false, true}) {
                SCOPED_TRACE(std::string(nameOf(family)) + ", " + nameOf(lookup) +
                             (closeAtOnce ? ", closed before the lookup" : ", held during the lookup"));
                LoopbackListener listener;
                const pid_t child = connectAsOtherUser(family, listener.address(), closeAtOnce);
                if (closeAtOnce) {
                    int status = 0;
                    ASSERT_EQ(::waitpid(child, &status, 0), child);
                    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                }
                // Time for a closed peer's socket to pass into its waiting form, which keeps no owner.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const int64_t owner = listener.acceptAndAskOwner(lookup);
                if (!closeAtOnce)
                    endChild(child);
                EXPECT_EQ(owner, closeAtOnce ? -1 : static_cast<int64_t>(cOtherUser));
            }
}

} // namespace
