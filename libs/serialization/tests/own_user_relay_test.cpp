// The relay of the server connection's SOCKS5 port against a Unix-domain echo server of the
// test's own: bytes both ways, the end of each side passed on, and what is left after it.
// That another account's connection is closed unread is seen end to end (connect_e2e).
#include "transport/private/unix/OwnUserRelay.h"

#include "support/CpuSeconds.h"
#include "support/DescriptorLimit.h"
#include "support/FilteredCalls.h"
#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// Serves one connection: echoes what comes until its end, or (echoing false) closes at once.
// Replaces the socket an earlier server left at the path. An accept takes its descriptor as it
// begins, before any connection comes: begun while a test has none left, it is tried again.
class UnixEchoOnce {
public:
    UnixEchoOnce(const std::string& path, bool echoing) : mListener(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::unlink(path.c_str()); // an earlier server's socket
        ::bind(mListener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(mListener, 1);
        mServing = std::thread([this, echoing] {
            int peer = -1;
            while ((peer = ::accept(mListener, nullptr, nullptr)) < 0 && errno == EMFILE)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            char block[4096];
            for (ssize_t count; echoing && (count = ::recv(peer, block, sizeof block, 0)) > 0;)
                ::send(peer, block, static_cast<size_t>(count), MSG_NOSIGNAL);
            ::close(peer);
        });
    }
    ~UnixEchoOnce()
    {
        ::shutdown(mListener, SHUT_RDWR); // ends the wait for a connection that never came
        mServing.join();
        ::close(mListener);
    }

private:
    int mListener;
    std::thread mServing;
};

int connectToLoopback(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// The same from an IPv6 (dual-stack) socket, at 127.0.0.1's v4-mapped address.
int connectToMappedLoopback(unsigned short port)
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Everything until the end of the stream; "(silent)" follows what came before five seconds of
// silence.
std::string readToEnd(int fd)
{
    std::string text;
    char block[65536];
    for (pollfd wait{fd, POLLIN, 0};;) {
        if (::poll(&wait, 1, 5000) != 1)
            return text + "(silent)";
        const ssize_t count = ::recv(fd, block, sizeof block, 0);
        if (count <= 0)
            return text;
        text.append(block, static_cast<size_t>(count));
    }
}

bool isSocket(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

struct OwnUserRelayTest : testing::Test {
    test_support::TempFolder folder;
    const std::string socket = folder / "socks";
    const unsigned short port = test_support::freeLoopbackPort();
};

// In a child whose relay's accepts fail while failing holds: 0 when a client that came meanwhile
// is carried once the step clears it, and the relay took less than a quarter of the processor's
// time meanwhile; 2 when the client is not carried, 3 when the processor was taken.
int carriesAClientThatCameWhileAcceptsFailed(std::atomic<bool>& failing)
{
    const test_support::TempFolder folder;
    const std::string socket = folder / "socks";
    const unsigned short port = test_support::freeLoopbackPort();
    sl::OwnUserRelay relay(port, socket);
    UnixEchoOnce echo(socket, true);
    const int client = connectToLoopback(port);
    const double before = test_support::processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double spent = test_support::processCpuSeconds() - before;
    failing = false;
    ::send(client, "ping", 4, MSG_NOSIGNAL);
    ::shutdown(client, SHUT_WR);
    const bool carried = client >= 0 && readToEnd(client) == "ping";
    ::close(client);
    return !relay.listening() || !carried ? 2 : spent >= 0.25 ? 3 : 0;
}

} // namespace

TEST_F(OwnUserRelayTest, CarriesMoreThanItsBufferBothWaysAndPassesTheClientsEndOn)
{
    sl::OwnUserRelay relay(port, socket);
    ASSERT_TRUE(relay.listening());
    UnixEchoOnce echo(socket, true);
    const int client = connectToLoopback(port);
    ASSERT_GE(client, 0);
    // Several times the relay's buffer, sent while the echo comes back.
    std::string sent(1 << 20, 'x');
    for (size_t i = 0; i < sent.size(); i += 4093)
        sent[i] = static_cast<char>('a' + i % 26);
    std::thread sending([&] {
        ::send(client, sent.data(), sent.size(), MSG_NOSIGNAL);
        ::shutdown(client, SHUT_WR);
    });
    const std::string echoed = readToEnd(client);
    sending.join();
    ::close(client);
    EXPECT_EQ(echoed.size(), sent.size());
    EXPECT_TRUE(echoed == sent) << "the echo came back changed";
}

TEST_F(OwnUserRelayTest, CarriesThisUsersClientsOfIpv4AndOfDualStackSockets)
{
    sl::OwnUserRelay relay(port, socket);
    ASSERT_TRUE(relay.listening());
    const struct {
        const char* name;
        int (*connect)(unsigned short);
    } clients[] = {{"IPv4 socket to 127.0.0.1", connectToLoopback},
                   {"IPv6 socket to ::ffff:127.0.0.1", connectToMappedLoopback}};
    for (const auto& client : clients) {
        SCOPED_TRACE(client.name);
        UnixEchoOnce echo(socket, true);
        const int fd = client.connect(port);
        ASSERT_GE(fd, 0);
        ::send(fd, "ping", 4, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(readToEnd(fd), "ping");
        ::close(fd);
    }
}

TEST_F(OwnUserRelayTest, ClosesWhatTheSocketDoesNotTakeAndLeavesNeitherPortNorSocketBehind)
{
    {
        sl::OwnUserRelay relay(port, socket);
        ASSERT_TRUE(relay.listening());
        EXPECT_FALSE(sl::OwnUserRelay(port, socket).listening()) << "the port is taken";
        // No socket yet: closed at once.
        int client = connectToLoopback(port);
        ASSERT_GE(client, 0);
        EXPECT_EQ(readToEnd(client), "");
        ::close(client);
        // A server that ends the connection at once: the end reaches the client.
        UnixEchoOnce closing(socket, false);
        client = connectToLoopback(port);
        ASSERT_GE(client, 0);
        EXPECT_EQ(readToEnd(client), "");
        ::close(client);
        EXPECT_TRUE(isSocket(socket));
    }
    EXPECT_FALSE(isSocket(socket));
    EXPECT_LT(connectToLoopback(port), 0);
}

// A relay that cannot begin names the step and the system's reason, so that the forwarding
// tells a port another socket holds from a process out of descriptors.
TEST_F(OwnUserRelayTest, ARelayThatCannotBeginNamesTheStepAndItsReason)
{
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    {
        sl::OwnUserRelay taken(port, socket);
        EXPECT_FALSE(taken.listening());
        EXPECT_EQ(taken.failure(), EADDRINUSE);
        EXPECT_EQ(taken.failureText(), std::string("bind: ") + std::strerror(EADDRINUSE));
    }
    ::close(holder);

    // Out of descriptors, in a child, as the limit is the whole process's.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit few{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0)
            _exit(3);
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        const sl::OwnUserRelay relay(port, socket);
        _exit(!relay.listening() && relay.failure() == EMFILE &&
                      relay.failureText() == std::string("socket: ") + std::strerror(EMFILE)
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "out of descriptors, the relay named no socket failure";

    sl::OwnUserRelay free(port, socket);
    EXPECT_TRUE(free.listening());
    EXPECT_EQ(free.failure(), 0);
    EXPECT_EQ(free.failureText(), "");
}

// A relay short of descriptors as a client comes leaves that client waiting in the backlog
// without trying its accept again and again meanwhile, which fails at once each time and kept
// the relay's thread busy, and carries the client once a descriptor is free.
TEST_F(OwnUserRelayTest, ARelayShortOfDescriptorsWaitsWithoutSpinningAndCarriesTheClientLater)
{
    sl::OwnUserRelay relay(port, socket);
    ASSERT_TRUE(relay.listening());
    UnixEchoOnce echo(socket, true);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0); // made while descriptors are left
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    double spent = 0;
    {
        const test_support::NoDescriptorsLeft full;
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const double before = test_support::processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        spent = test_support::processCpuSeconds() - before;
    }
    EXPECT_LT(spent, 0.25) << "processor seconds taken while waiting for a descriptor";
    ::send(client, "ping", 4, MSG_NOSIGNAL);
    ::shutdown(client, SHUT_WR);
    EXPECT_EQ(readToEnd(client), "ping");
    ::close(client);
}

// Every accept refused, as by a filter of the process's calls or a security hook for as long as
// it lasts, keeps the client in the backlog and the listener readable: the relay waits between
// its accepts without taking the processor, and carries the client once the refusal ends.
TEST(OwnUserRelayAcceptErrors, ARefusalOfEveryAcceptIsWaitedOutWithoutSpinning)
{
    auto refused = std::make_shared<std::atomic<bool>>(true);
    // The relay accepts with accept4, the echoing server with accept, which is left alone.
    const int code = test_support::exitCodeWithAcceptsAnswered(
        [refused](const seccomp_notif& call) {
            return call.data.nr == __NR_accept4 && refused->load() ? EPERM : 0;
        },
        [refused] { return carriesAClientThatCameWhileAcceptsFailed(*refused); });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "this system lets no process filter its own calls";
    EXPECT_EQ(code, 0) << "2: the client not carried after the refusal, 3: the processor taken";
}

// A client that went away before the relay took it (ECONNABORTED, or EPROTO of a failed
// handshake) fails only its own accept: the next is tried at once, without the pause that a
// shortage or a refusal gets (no wait of the relay's poll). So do losses apart, with a client
// taken or an empty backlog between them. An accept that keeps failing so is still waited out
// without spinning, and the client that waited is carried once it ends.
TEST(OwnUserRelayAcceptErrors, AClientLostBeforeItsAcceptCostsNoPauseAndALastingLossNoSpin)
{
#ifndef __NR_poll
    GTEST_SKIP() << "the relay's waits are seen in its poll calls";
#else
    enum class Loss { Once, Apart, Lasting };
    const struct {
        Loss loss;
        const char* what;
    } losses[] = {{Loss::Once, "once"}, {Loss::Apart, "apart"}, {Loss::Lasting, "lasting"}};
    for (const int error : {ECONNABORTED, EPROTO}) {
        for (const auto& c : losses) {
            SCOPED_TRACE(std::string(std::strerror(error)) + ", " + c.what);
            const Loss loss = c.loss;
            const bool lasting = loss == Loss::Lasting;
            auto failing = std::make_shared<std::atomic<bool>>(true);
            auto waited = std::make_shared<std::atomic<bool>>(false);
            auto accepts = std::make_shared<std::atomic<int>>(0);
            // The relay accepts with accept4 and waits in poll; the echoing server accepts with
            // accept, and the test's own polls wait longer than the relay's pause. Apart, the
            // relay's accepts answer: lost, an empty backlog, lost, the client, lost, and then
            // as they come.
            const int code = test_support::exitCodeWithCallsAnswered(
                {__NR_accept4, __NR_poll},
                [failing, waited, accepts, loss, error](const seccomp_notif& call) {
                    if (call.data.nr == __NR_poll) {
                        if (static_cast<int>(call.data.args[2]) == sl::OwnUserRelay::cAcceptRetryWaitMs)
                            *waited = true;
                        return 0;
                    }
                    const int accept = (*accepts)++;
                    if (loss == Loss::Apart)
                        return accept == 1 ? EAGAIN : accept % 2 == 0 && accept <= 4 ? error : 0;
                    return (loss == Loss::Lasting ? failing->load() : failing->exchange(false)) ? error : 0;
                },
                [failing, waited, lasting] {
                    const int carried = carriesAClientThatCameWhileAcceptsFailed(*failing);
                    return carried != 0 ? carried : *waited == lasting ? 0 : 4;
                });
            if (code == test_support::cNoCallFilter)
                GTEST_SKIP() << "this system lets no process filter its own calls";
            EXPECT_EQ(code, 0) << "2: the client not carried, 3: the processor taken, 4: a pause after one loss, "
                                  "or none for a lasting one";
        }
    }
#endif
}
