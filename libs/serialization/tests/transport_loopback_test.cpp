// Factory-built TCP stacks on loopback, against a real socat echo and against a second factory.

#include "transport/Channels/TcpIpLayer.h"

#include "support/LoopbackPeers.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <numeric>
#include <string>
#include <vector>

extern char** environ;

using hx::ErrorID;
using hx::mem::MemoryAtomList;
using sl::TcpSocket;
using sl::Url;
using test_support::RecordingTop;
using test_support::ready;

namespace {

// A factory that puts a TCP layer under a recording top on every socket it connects or
// accepts, and opens the stack; the stack is handed out once it is open.
class StackFactory : public test_support::TestFactory {
public:
    std::future<SmartPtr<RecordingTop>> connectStack(const Url& target)
    {
        auto opened = std::make_shared<std::promise<SmartPtr<RecordingTop>>>();
        tryCreateTcpIpConnector().connect(
            target, [this, opened](TcpSocket* socket) { open(socket, opened, false); },
            [opened](ErrorID e) { opened->set_exception(std::make_exception_ptr(std::runtime_error("refused"))); });
        return opened->get_future();
    }
    // Listens on a free port of 127.0.0.1; the URL bound follows on the calling thread, the
    // next accepted stack in `accepted`.
    std::future<Url> listenForStack()
    {
        auto bound = std::make_shared<std::promise<Url>>();
        startListening(
            Url("127.0.0.1", 0), [this](TcpSocket* socket) { open(socket, mAccepted, true); },
            [bound](const Url& url) { bound->set_value(url); }, {});
        return bound->get_future();
    }
    std::future<SmartPtr<RecordingTop>> accepted() { return mAccepted->get_future(); }

private:
    void open(TcpSocket* socket, const std::shared_ptr<std::promise<SmartPtr<RecordingTop>>>& opened, bool server)
    {
        SmartPtr<RecordingTop> top(new RecordingTop);
        top->append(new sl::TcpIpLayer(socket));
        auto done = [top, opened] { opened->set_value(top); };
        if (server)
            top->accept(done, {});
        else
            top->connect(done, {});
    }

    std::shared_ptr<std::promise<SmartPtr<RecordingTop>>> mAccepted =
        std::make_shared<std::promise<SmartPtr<RecordingTop>>>();
};

// A socat echo on a free port of 127.0.0.1 (one child process per connection, all in a
// process group of their own), killed at the end.
class SocatEcho {
public:
    SocatEcho()
    {
        boost::asio::io_service service;
        boost::asio::ip::tcp::acceptor probe(service, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
        probe.close();
        const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
        const char* argv[] = {"socat", listen.c_str(), "PIPE", nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawnp(&mPid, "socat", nullptr, &attributes, const_cast<char**>(argv), environ) != 0)
            mPid = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~SocatEcho() { stop(); }
    // Ends socat and the children that serve the connections.
    void stop()
    {
        if (mPid > 0) {
            kill(-mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }
    bool started() const { return mPid > 0; }
    // Whether socat listens by now (bounded wait).
    bool listening() const
    {
        return test_support::waitUntil([this] {
            boost::asio::io_service service;
            boost::asio::ip::tcp::socket socket(service);
            boost::system::error_code error;
            socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port}, error);
            return !error;
        });
    }

    unsigned short port = 0;

private:
    pid_t mPid = -1;
};

std::string pattern(size_t n)
{
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>('a' + i % 23);
    return text;
}

class LoopbackTest : public ::testing::Test {
protected:
    // Makes a factory owned by the owner thread.
    SmartPtr<StackFactory> makeFactory()
    {
        SmartPtr<StackFactory> made;
        owner.run([&] { made = new StackFactory; });
        return made;
    }
    // Releases the stack on its network thread, then the factory on the owner thread.
    void release(SmartPtr<StackFactory>& factory, SmartPtr<RecordingTop>& top)
    {
        factory->runOnNetworkThread([&] { top.reset(); });
        owner.run([&] { factory.reset(); });
    }
    // Waits until the stack holds n received bytes; then answers them, in arrival order.
    std::string receive(StackFactory& factory, RecordingTop& top, size_t n)
    {
        EXPECT_TRUE(test_support::waitUntil([&] {
            size_t have = 0;
            factory.runOnNetworkThread([&] { have = std::accumulate(top.chunks.begin(), top.chunks.end(), size_t(0)); });
            return have >= n;
        }));
        MemoryAtomList got;
        factory.runOnNetworkThread([&] { top.readAll(&got); });
        std::string text;
        got.peek(text);
        return text;
    }
    // Every chunk raised one onReadable and holds at most one receive's bytes.
    void expectChunksOfAtMostOneReceive(StackFactory& factory, RecordingTop& top, size_t minimumCount)
    {
        factory.runOnNetworkThread([&] {
            EXPECT_GE(top.chunks.size(), minimumCount);
            for (uint32_t chunk : top.chunks) {
                EXPECT_GT(chunk, 0u);
                EXPECT_LE(chunk, sl::TcpIpLayer::cReceiveAreaSize);
            }
        });
    }

    test_support::Worker owner{"owner"};
};

} // namespace

TEST_F(LoopbackTest, AStackAgainstASocatEcho)
{
    SocatEcho echo;
    ASSERT_TRUE(echo.started());
    ASSERT_TRUE(echo.listening());
    SmartPtr<StackFactory> factory = makeFactory();
    std::future<SmartPtr<RecordingTop>> opened;
    owner.run([&] { opened = factory->connectStack(Url("127.0.0.1", echo.port)); });
    ASSERT_TRUE(ready(opened));
    SmartPtr<RecordingTop> top = opened.get();

    const std::string sent = pattern(sl::TcpIpLayer::cReceiveAreaSize + 20000);
    std::atomic<int> written{0};
    factory->runOnNetworkThread([&] {
        top->write(MemoryAtomList(sent.data(), static_cast<uint32_t>(sent.size())), [&](ErrorID e) {
            EXPECT_EQ(e, hx::NoError);
            ++written;
        });
    });
    EXPECT_EQ(receive(*factory, *top, sent.size()), sent);
    EXPECT_EQ(written, 1);
    expectChunksOfAtMostOneReceive(*factory, *top, 2);

    // The echo ending its side ends the stack with 100200.
    echo.stop();
    std::future<ErrorID> closed = top->closed.get_future();
    ASSERT_TRUE(ready(closed));
    EXPECT_EQ(closed.get(), hx::sl_ConnectionClosed);
    release(factory, top);
}

TEST_F(LoopbackTest, TwoFactoriesCarryMoreThanTwoReceivesInChunksAndReportTheCloseOnBothSides)
{
    SmartPtr<StackFactory> server = makeFactory();
    SmartPtr<StackFactory> client = makeFactory();
    std::future<Url> listening;
    owner.run([&] { listening = server->listenForStack(); });
    ASSERT_TRUE(ready(listening));
    const int port = listening.get().getPortAsInt();
    std::future<SmartPtr<RecordingTop>> accepted = server->accepted();
    std::future<SmartPtr<RecordingTop>> opened;
    owner.run([&] { opened = client->connectStack(Url("127.0.0.1", static_cast<unsigned>(port))); });
    ASSERT_TRUE(ready(opened) && ready(accepted));
    SmartPtr<RecordingTop> clientTop = opened.get();
    SmartPtr<RecordingTop> serverTop = accepted.get();

    const std::string sent = pattern(2 * sl::TcpIpLayer::cReceiveAreaSize + 40000);
    client->runOnNetworkThread(
        [&] { clientTop->write(MemoryAtomList(sent.data(), static_cast<uint32_t>(sent.size())), {}); });
    EXPECT_EQ(receive(*server, *serverTop, sent.size()), sent);
    expectChunksOfAtMostOneReceive(*server, *serverTop, 3);

    server->runOnNetworkThread([&] { serverTop->close(hx::sl_DisconnectByUser); });
    std::future<ErrorID> serverClosed = serverTop->closed.get_future();
    std::future<ErrorID> clientClosed = clientTop->closed.get_future();
    ASSERT_TRUE(ready(serverClosed) && ready(clientClosed));
    EXPECT_EQ(serverClosed.get(), hx::sl_DisconnectByUser);
    EXPECT_EQ(clientClosed.get(), hx::sl_ConnectionClosed);

    release(server, serverTop);
    release(client, clientTop);
}

namespace {

// True while the process runs (a zombie left for its new parent to reap counts as gone).
bool peerProcessRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto afterName = line.rfind(')');
    return afterName != std::string::npos && line.compare(afterName, 3, ") Z") != 0;
}

} // namespace

// A test program that dies without its destructors must not leave its peers running: they
// would hold the test runner's output pipe open until its time-out. Also not when a test kills
// the program's whole process group, as the update's cases kill a client at some step.
TEST(PeerProcessTest, APeerEndsWhenItsTestProgramDies)
{
    for (const bool groupKilled : {false, true}) {
        SCOPED_TRACE(groupKilled ? "its group killed" : "ended without destructors");
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            setpgid(0, 0);
            close(report[0]);
            const pid_t peerPid = (new test_support::PeerProcess({"sleep", "60"}))->pid();
            (void)!write(report[1], &peerPid, sizeof peerPid);
            if (groupKilled)
                pause();
            _exit(9); // no destructor runs, as after a crash
        }
        close(report[1]);
        pid_t peerPid = 0;
        ASSERT_EQ(read(report[0], &peerPid, sizeof peerPid), static_cast<ssize_t>(sizeof peerPid));
        close(report[0]);
        if (groupKilled)
            kill(-program, SIGKILL);
        waitpid(program, nullptr, 0);
        ASSERT_GT(peerPid, 0);
        EXPECT_TRUE(test_support::waitUntil([peerPid] { return !peerProcessRuns(peerPid); }));
        if (peerProcessRuns(peerPid))
            kill(peerPid, SIGKILL);
    }
}
