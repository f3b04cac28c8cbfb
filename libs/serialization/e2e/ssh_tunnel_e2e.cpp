// The SSH tunnel against the real sshd of the test connection server: run it as the command
// of `testing/connection-server run -- <this program>`; without that server every test skips.
#include "e2e_support.h"

#include "transport/private/unix/SSH_Tunnel.h"

#include "threading/Posting.h"
#include "time/TestClock.h"

#include "support/FileLog.h"
#include "support/PassedTimeOuts.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sl;
using namespace e2e_support;

namespace {

constexpr unsigned kConnectTimeoutMs = 15000;

// The tunnel, watched where it picks its ports: it counts the remote ports it draws (one for
// each attempt at a remote forwarding) and, while told to, lets another program take each free
// local port right after its search found it. Read and set on the tunnel's owner thread.
class WatchedTunnel : public SSH_Tunnel {
public:
    int randomRemotePort() const override
    {
        ++remotePortsDrawn;
        return SSH_Tunnel::randomRemotePort();
    }
    int findNextIpv4ListeningPort(int start, int* socketError) const override
    {
        const int port = SSH_Tunnel::findNextIpv4ListeningPort(start, socketError);
        if (port >= 0 && takeFoundPorts)
            takenPorts.push_back(std::make_unique<PortHolder>(port));
        return port;
    }

    mutable int remotePortsDrawn = 0;
    bool takeFoundPorts = false;
    mutable std::vector<std::unique_ptr<PortHolder>> takenPorts;
};

// The sockets in this process's private folders of SSH control sockets, where a master makes
// its control socket and a dynamic forwarding's ssh its own beside it.
std::set<std::string> sshSockets()
{
    const std::string prefix = "melko_SSH_Socket_" + std::to_string(::getpid()) + "_";
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator("/tmp", error)) {
        if (folder.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path(), error))
            if (entry.is_socket(error))
                sockets.insert(entry.path().string());
    }
    return sockets;
}

// Whether a socket that is not among those found before and whose name ends with the given one
// comes up within 20 s.
bool newSshSocketComesUp(const std::set<std::string>& before, const std::string& nameEnd)
{
    const auto wanted = [&](const std::string& path) {
        return before.count(path) == 0 && path.size() >= nameEnd.size() &&
               path.compare(path.size() - nameEnd.size(), nameEnd.size(), nameEnd) == 0;
    };
    for (int i = 0; i < 2000; ++i) {
        const std::set<std::string> now = sshSockets();
        if (std::any_of(now.begin(), now.end(), wanted))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Holds a worker from its making until released, at the latest when it goes: what the tunnel
// posts meanwhile queues up, and what the test posts then queues behind it.
class WorkerHold {
public:
    explicit WorkerHold(test_support::Worker& worker)
    {
        hx::threading::post2thread(worker.info(), hx::delegate::makeFunctorBox(
                                                      [held = mRelease.get_future().share()] { held.wait(); }));
    }
    ~WorkerHold() { release(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

    void release()
    {
        if (!mReleased)
            mRelease.set_value();
        mReleased = true;
    }

private:
    std::promise<void> mRelease;
    bool mReleased = false;
};

class TunnelE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        worker.run([this] {
            tunnel = std::make_unique<WatchedTunnel>();
            tunnel->setKnownHostsFile(folder / "known_hosts");
        });
    }

    void TearDown() override
    {
        worker.run([this] { tunnel.reset(); });
    }

    Url_w_SSH_Auth serverUrl(int port, bool pinned = true) const
    {
        Url_w_SSH_Auth url(Url::createFromServerAndPort(server.sshHost(), static_cast<unsigned>(port)));
        url.setLogin(server.sshUser());
        url.setClientPrivateKey(server.clientKeyPem());
        if (pinned)
            url.setServerHostKey(server.sshHost() + " " + server.hostKey());
        return url;
    }

    // Connects and answers the first report: 0 for connected, else the failure code.
    hx::ErrorID connect(const Url_w_SSH_Auth& url, unsigned timeoutMs = kConnectTimeoutMs)
    {
        // A disconnect posts its report to the earlier connect's caller on the worker: it comes
        // in before the round trip ends, and is skipped with the rest.
        worker.run([] {});
        events.skipAll();
        worker.run([&] {
            tunnel->connect(url, ProxyProperty(), [this] { events.add("connected"); },
                            [this](hx::ErrorID e) { events.addFailure("connection", e); }, timeoutMs);
        });
        return events.waitFirst({"connected", "connection"}) == "connected" ? hx::NoError
                                                                            : events.lastFailure("connection");
    }

    Url forward(const boost::function<void(const SSH_Tunnel::OnReady&, const SSH_Tunnel::OnFailure&)>& request,
                hx::ErrorID* failure = nullptr)
    {
        auto ready = std::make_shared<Outcome<Url>>();
        worker.run([&] { request([ready](const Url& url) { ready->set(url, hx::NoError); },
                                 [ready](hx::ErrorID e) { ready->set(Url(), e); }); });
        const auto [url, e] = ready->wait();
        if (failure)
            *failure = e;
        else
            EXPECT_EQ(e, hx::NoError);
        return url;
    }

    int32_t state()
    {
        int32_t value = -1;
        worker.run([&] { value = tunnel->state(); });
        return value;
    }

    TestServer server;
    test_support::TempFolder folder;
    test_support::Worker worker{"ssh owner"};
    std::unique_ptr<WatchedTunnel> tunnel;
    Events events;
};

} // namespace

TEST_F(TunnelE2E, ConnectReachesStateConnectedAndDynamicForwardingsCarrySocks5)
{
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    EXPECT_EQ(state(), SSH_Tunnel::CONNECTED);
    EchoServer echo("127.0.0.2");
    const Url first = forward([this](auto ready, auto failure) { tunnel->addDynamicPortForwarding(ready, failure); });
    const Url second = forward([this](auto ready, auto failure) { tunnel->addDynamicPortForwarding(ready, failure); });
    EXPECT_EQ(first.toStringAsIP(), "127.0.0.1:15500");
    EXPECT_EQ(second.toStringAsIP(), "127.0.0.1:15501");
    for (const Url& socks : {first, second})
        EXPECT_EQ(roundTripThroughSocks5(socks.getPortAsInt(), "127.0.0.2", echo.port(), "via socks"), "via socks");
}

// The check for a master's start that no thread ran comes 5 s past the connect's time-out; a
// start that did run has nothing to fail by then.
TEST_F(TunnelE2E, AConnectedTunnelKeepsItsStateAndErrorPastTheCheckOfItsStart)
{
    constexpr unsigned timeoutMs = 2000;
    ASSERT_EQ(connect(serverUrl(server.sshPort()), timeoutMs), hx::NoError);
    ASSERT_TRUE(test_support::passTimeOutsStartedBefore(timeoutMs + 5000));
    hx::ErrorID lastError = hx::NoError;
    worker.run([&] { lastError = tunnel->lastError(); }); // behind the check's post
    EXPECT_EQ(lastError, hx::NoError);
    EXPECT_EQ(state(), SSH_Tunnel::CONNECTED);
}

TEST_F(TunnelE2E, LocalAndRemoteForwardingsCarryTcpBothWays)
{
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    EchoServer serverSide("127.0.0.2");
    PortHolder taken(15000); // another program has the first local port
    const Url local = forward([&](auto ready, auto failure) {
        tunnel->addLocalPortForwarding(Url::createFromServerAndPort("127.0.0.2", serverSide.port()), ready, failure);
    });
    EXPECT_EQ(local.toStringAsIP(), "127.0.0.1:15001");
    EXPECT_EQ(roundTrip(local.getPortAsInt(), "local forwarding"), "local forwarding");
    const Url next = forward([&](auto ready, auto failure) {
        tunnel->addLocalPortForwarding(Url::createFromServerAndPort("127.0.0.2", serverSide.port()), ready, failure);
    });
    EXPECT_EQ(next.getPortAsInt(), 15002);

    EchoServer clientSide("127.0.0.1");
    const Url target = Url::createFromServerAndPort("127.0.0.1", clientSide.port());
    const Url remote = forward([&](auto ready, auto failure) {
        tunnel->addRemotePortForwarding(target, "127.0.0.1", ready, failure, 50);
    });
    EXPECT_EQ(remote.getServer(), "127.0.0.1");
    EXPECT_GE(remote.getPortAsInt(), SSH_Tunnel::cLowestRemoteListenPort);
    EXPECT_EQ(roundTrip(remote.getPortAsInt(), "remote forwarding"), "remote forwarding");

    // After a reconnect the same local target asks the server for the same port first, and the
    // local ports start over.
    worker.run([this] { tunnel->disconnect(); });
    EXPECT_TRUE(events.waitCount("connection", 1));
    EXPECT_EQ(events.lastFailure("connection"), hx::sl_DisconnectByUser);
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    const Url again = forward([&](auto ready, auto failure) {
        tunnel->addRemotePortForwarding(target, "127.0.0.1", ready, failure, 50);
    });
    EXPECT_EQ(again.getPortAsInt(), remote.getPortAsInt());
    const Url socks = forward([this](auto ready, auto failure) { tunnel->addDynamicPortForwarding(ready, failure); });
    EXPECT_EQ(socks.getPortAsInt(), 15500);
}

// The log names each forwarding that stands, local and dynamic alike, in one line form.
TEST_F(TunnelE2E, AReadyLocalOrDynamicForwardingIsLoggedWithItsPort)
{
    test_support::FileLog log;
    useTestWatchrun(); // the library's start sets the program folder anew
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    EchoServer serverSide("127.0.0.2");
    const Url local = forward([&](auto ready, auto failure) {
        tunnel->addLocalPortForwarding(Url::createFromServerAndPort("127.0.0.2", serverSide.port()), ready, failure);
    });
    const Url socks = forward([this](auto ready, auto failure) { tunnel->addDynamicPortForwarding(ready, failure); });
    log.release();
    const std::string text = log.text();
    for (const Url& ready : {local, socks})
        EXPECT_NE(text.find("Local or Dynamic port forwarding ready " + ready.getPort() + "\n"), std::string::npos)
            << ready.getPort() << "\n" << text;
}

TEST_F(TunnelE2E, ARemoteForwardingTheServerRefusesFailsOnceAfterFiftyAttemptsAndAgainAtShutdown)
{
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    auto failures = std::make_shared<Events>();
    // An address the server cannot listen on: every attempt is refused.
    worker.run([&] {
        tunnel->addRemotePortForwarding(Url::createFromServerAndPort("127.0.0.1", 5900), "192.0.2.1",
                                        [failures](const Url&) { failures->add("ready"); },
                                        [failures](hx::ErrorID code) { failures->addFailure("remote", code); }, 50);
    });
    EXPECT_EQ(failures->waitFirst({"remote", "ready"}), "remote");
    EXPECT_EQ(failures->count("remote"), 1);
    EXPECT_EQ(failures->lastFailure("remote"), hx::hx_UnknownOsNetworkError);
    int attempts = 0;
    worker.run([&] { attempts = tunnel->remotePortsDrawn; });
    EXPECT_EQ(attempts, 50);
    worker.run([this] { tunnel->disconnect(); });
    EXPECT_TRUE(failures->waitCount("remote", 2)) << "the registered callback is posted again at shutdown";
    EXPECT_EQ(failures->lastFailure("remote"), hx::sl_DisconnectByUser);
}

// Another program may take a free port between the tunnel's search and the listen on it: then
// the forwarding fails, and the caller is never sent to a port the product does not hold.
TEST_F(TunnelE2E, AForwardingWhosePortIsTakenAfterTheSearchFailsAndTheSamePortIsTriedNext)
{
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    EchoServer serverSide("127.0.0.2");
    const Url target = Url::createFromServerAndPort("127.0.0.2", serverSide.port());
    const auto local = [&](auto ready, auto failure) { tunnel->addLocalPortForwarding(target, ready, failure); };
    const auto dynamic = [this](auto ready, auto failure) { tunnel->addDynamicPortForwarding(ready, failure); };
    worker.run([this] { tunnel->takeFoundPorts = true; });
    hx::ErrorID failure = hx::NoError;
    forward(local, &failure);
    EXPECT_EQ(failure, hx::hx_UnknownOsNetworkError) << "ssh could not listen on the port";
    forward(dynamic, &failure);
    EXPECT_EQ(failure, hx::sl_AddrInUse) << "the relay could not listen on the port";

    worker.run([this] {
        tunnel->takeFoundPorts = false;
        tunnel->takenPorts.clear();
    });
    EXPECT_EQ(forward(local).getPortAsInt(), 15000);
    EXPECT_EQ(forward(dynamic).getPortAsInt(), 15500);
}

TEST_F(TunnelE2E, SshErrorOutputBecomesTheFailureCode)
{
    test_support::TempFolder keys;
    struct Case {
        const char* name;
        std::string host;
        int port;
        std::string key;
        hx::ErrorID expected;
    };
    for (const Case& c : {Case{"wrong key", server.sshHost(), server.sshPort(), server.wrongKeyPath(),
                               hx::sl_WrongSSHTunnelCredentials},
                          Case{"refused port", server.sshHost(), 2223, "", hx::sl_ConnectionRefused},
                          Case{"unknown host", "no-such-host.invalid", 22, "", hx::sl_ServerNotFound}}) {
        Url_w_SSH_Auth url = serverUrl(c.port);
        url.setServer(c.host);
        worker.run([&] { tunnel->setPrivateKey(c.key); });
        EXPECT_EQ(connect(url), c.expected) << c.name;
        int32_t lastError = 0;
        worker.run([&] { lastError = tunnel->lastError(); tunnel->disconnect(); });
        EXPECT_EQ(lastError, c.expected) << c.name;
    }
}

// ssh expands "%" in a key path after it has connected; an unknown token ended it there.
TEST_F(TunnelE2E, AKeyFileInAFolderWithABlankAndAPercentSignLogsIn)
{
    const std::string keys = folder / "keys 100%";
    ASSERT_EQ(::mkdir(keys.c_str(), 0700), 0);
    test_support::writeFile(keys + "/id", server.clientKeyPem());
    ASSERT_EQ(::chmod((keys + "/id").c_str(), 0600), 0);
    worker.run([&] { tunnel->setPrivateKey(keys + "/id"); });
    EXPECT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
}

// ssh and ssh-keyscan write "[host]:port" for a port other than 22, as the test sshd's is.
TEST_F(TunnelE2E, APinnedHostKeyMatchesInEachKnownHostsLineForm)
{
    const std::string port = std::to_string(server.sshPort());
    for (const std::string& line : {server.sshHost() + " " + server.hostKey(),
                                    "[" + server.sshHost() + "]:" + port + " " + server.hostKey(),
                                    server.hostKey()}) {
        Url_w_SSH_Auth url = serverUrl(server.sshPort());
        url.setServerHostKey(line);
        EXPECT_EQ(connect(url), hx::NoError) << line;
        worker.run([this] { tunnel->disconnect(); });
    }
}

TEST_F(TunnelE2E, AChangedHostKeyIsRefusedWhetherPinnedOrRemembered)
{
    // The product's known-hosts file takes the first key it meets.
    ASSERT_EQ(connect(serverUrl(server.sshPort(), false)), hx::NoError);
    worker.run([this] { tunnel->disconnect(); });
    EXPECT_NE(test_support::readFile(folder / "known_hosts").find(server.hostKey()), std::string::npos);
    server.fault("ssh-changed-host-key", true);
    EXPECT_EQ(connect(serverUrl(server.sshPort(), false)), hx::sl_ServerCertificateCorrupted);
    worker.run([this] { tunnel->disconnect(); });
    EXPECT_EQ(connect(serverUrl(server.sshPort(), true)), hx::sl_ServerCertificateCorrupted);
    worker.run([this] { tunnel->disconnect(); });
    server.fault("ssh-changed-host-key", false);
}

namespace {

// Shows the folder at the target's place for the life of the object.
class LaidOver {
public:
    LaidOver(const std::string& folder, const std::string& target) : mTarget(target)
    {
        mLaid = ::mount(folder.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~LaidOver()
    {
        if (mLaid)
            ::umount2(mTarget.c_str(), MNT_DETACH);
    }
    LaidOver(const LaidOver&) = delete;
    LaidOver& operator=(const LaidOver&) = delete;
    bool laid() const { return mLaid; }

private:
    std::string mTarget;
    bool mLaid = false;
};

} // namespace

// ssh looks for ~/.ssh in the home the user database names, whatever $HOME says, so stand-in
// folders are laid over that home and over /etc/ssh. A person's settings for every host must
// neither carry the product's connection nor let another host key pass its pin or its
// remembered key, and neither may the system's known hosts.
TEST_F(TunnelE2E, TheUsersAndTheSystemsSshFilesNeitherCarryTheConnectionNorPassAnotherHostKey)
{
    if (!e2e_support::inMountNamespaceOfItsOwn())
        GTEST_SKIP() << "lays folders over the home and /etc/ssh: runs through unshare --mount only";
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string home = user->pw_dir;
    const std::string changedKey = server.sshHost() + " " + server.changedHostKey() + "\n";
    struct Case {
        const char* name;
        std::string file, text;
    };
    test_support::TempFolder standIn;
    const std::string hisKnownHosts = standIn / "his_known_hosts";
    test_support::writeFile(hisKnownHosts, changedKey);
    for (const Case& c : {Case{"the user's", ".ssh/config",
                               "Host *\n  ProxyCommand /bin/false\n  GlobalKnownHostsFile " + hisKnownHosts + "\n"},
                          Case{"the system's", "ssh_known_hosts", changedKey}}) {
        test_support::TempFolder userFolder, systemFolder;
        ASSERT_EQ(::mkdir((userFolder / ".ssh").c_str(), 0700), 0);
        test_support::writeFile((c.file == "ssh_known_hosts" ? systemFolder : userFolder) / c.file, c.text);
        const LaidOver overHome(userFolder.path(), home), overSystem(systemFolder.path(), "/etc/ssh");
        ASSERT_TRUE(overHome.laid() && overSystem.laid()) << c.name;
        ::unlink((folder / "known_hosts").c_str());

        EXPECT_EQ(connect(serverUrl(server.sshPort(), false)), hx::NoError) << c.name;
        worker.run([this] { tunnel->disconnect(); });
        server.fault("ssh-changed-host-key", true);
        for (const bool pinned : {true, false}) {
            EXPECT_EQ(connect(serverUrl(server.sshPort(), pinned)), hx::sl_ServerCertificateCorrupted)
                << c.name << (pinned ? ", pinned" : ", remembered");
            worker.run([this] { tunnel->disconnect(); });
        }
        server.fault("ssh-changed-host-key", false);
    }
}

TEST_F(TunnelE2E, ALostMasterIsReportedOnceAndANewConnectStartsTheForwardingsOver)
{
    // Cut sessions, then an sshd killed with its listener.
    for (const std::string fault : {"ssh-drop", "ssh-kill"}) {
        ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError) << fault;
        const int lossesBefore = events.count("connection");
        const Url socks =
            forward([this](auto ready, auto failure) { tunnel->addDynamicPortForwarding(ready, failure); });
        EXPECT_EQ(socks.getPortAsInt(), 15500) << fault << ": a new connect starts the forwardings over";
        server.fault(fault, true);
        EXPECT_TRUE(events.waitCount("connection", lossesBefore + 1)) << fault;
        EXPECT_EQ(events.lastFailure("connection"), hx::hx_UnknownOsNetworkError) << fault;
        server.fault(fault, false);
        EXPECT_EQ(state(), SSH_Tunnel::DISCONNECTED) << fault;
        EXPECT_EQ(events.count("connection"), lossesBefore + 1) << fault << ": the loss is reported once";
    }
}

TEST_F(TunnelE2E, TheConnectDeadlineRunsOnTheProcessClock)
{
    server.fault("ssh-hang", true);
    worker.run([&] {
        tunnel->connect(serverUrl(server.sshPort()), ProxyProperty(), [this] { events.add("connected"); },
                        [this](hx::ErrorID e) { events.addFailure("connection", e); }, 4000);
    });
    // The hanging server never answers; the deadline passes when the clock is moved on.
    hx::time::test_clock::advance(5ull * 1000 * 1000);
    EXPECT_EQ(events.waitFirst({"connected", "connection"}), "connection");
    EXPECT_EQ(events.lastFailure("connection"), hx::sl_TimeOut);
    server.fault("ssh-hang", false);
}

// A connect given up while its master still waits for the server, and a new one right away:
// the wait of the first ends with it, and neither fails nor connects the second one, also when
// the first one's deadline passes.
TEST_F(TunnelE2E, AConnectRightAfterADisconnectWhileConnectingIsLeftToItsOwnWait)
{
    server.fault("ssh-hang", true);
    const auto connecting = [this] {
        for (int i = 0; i < 500 && state() != SSH_Tunnel::CONNECTING; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return state() == SSH_Tunnel::CONNECTING;
    };
    const auto connectAs = [this](const std::string& name, unsigned timeoutMs) {
        tunnel->connect(serverUrl(server.sshPort()), ProxyProperty(), [this] { events.add("connected"); },
                        [this, name](hx::ErrorID e) { events.addFailure(name, e); }, timeoutMs);
    };
    worker.run([&] { connectAs("first", 4000); });
    ASSERT_TRUE(connecting());
    worker.run([&] {
        tunnel->disconnect();
        connectAs("second", 600000);
    });
    EXPECT_TRUE(connecting());
    // Past the first connect's deadline; a wait of the first that still probed would end the
    // second connect within a few probes of 10 ms.
    hx::time::test_clock::advance(5ull * 1000 * 1000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(events.count("second"), 0) << "code " << events.lastFailure("second");
    EXPECT_EQ(events.count("connected"), 0);
    EXPECT_EQ(state(), SSH_Tunnel::CONNECTING);
    worker.run([this] { tunnel->disconnect(); });
    EXPECT_TRUE(events.waitCount("second", 1));
    EXPECT_EQ(events.lastFailure("second"), hx::sl_DisconnectByUser);
    EXPECT_EQ(events.count("first"), 1);
    EXPECT_EQ(events.lastFailure("first"), hx::sl_DisconnectByUser);
    server.fault("ssh-hang", false);
}

// A disconnect that comes in after the connect's wait found the control socket and before its
// answer ran: the given-up connect must not report itself connected, nor leave the tunnel
// connected without a master. The worker is held until the master has made its socket, so that
// the probe queued meanwhile finds it and the disconnect posted behind it runs before its answer.
TEST_F(TunnelE2E, ADisconnectBetweenTheFoundSocketAndItsAnswerLeavesTheConnectGivenUp)
{
    const std::set<std::string> before = sshSockets();
    worker.run([this] {
        tunnel->connect(serverUrl(server.sshPort()), ProxyProperty(), [this] { events.add("connected"); },
                        [this](hx::ErrorID e) { events.addFailure("connection", e); }, kConnectTimeoutMs);
    });
    for (int i = 0; i < 500 && state() != SSH_Tunnel::CONNECTING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(state(), SSH_Tunnel::CONNECTING);
    WorkerHold hold(worker);
    ASSERT_TRUE(newSshSocketComesUp(before, ""));
    hx::threading::post2thread(worker.info(), hx::delegate::makeFunctorBox([this] { tunnel->disconnect(); }));
    hold.release();
    EXPECT_TRUE(events.waitCount("connection", 1));
    EXPECT_EQ(events.lastFailure("connection"), hx::sl_DisconnectByUser);
    worker.run([] {});
    worker.run([] {});
    EXPECT_EQ(events.count("connected"), 0);
    EXPECT_EQ(state(), SSH_Tunnel::DISCONNECTED);
}

// A remote forwarding asked for just before a disconnect belongs to the connection that went:
// its caller hears the end once, and the next connection neither re-asks for it nor reports it
// again at its own disconnect.
TEST_F(TunnelE2E, ARemoteForwardingAskedRightBeforeADisconnectStaysWithTheGoneConnection)
{
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    auto outcomes = std::make_shared<Events>();
    // One call on the worker: the forwarding's ssh is started on the pool, and its start is
    // answered only after the disconnect has let the master go.
    worker.run([&] {
        tunnel->addRemotePortForwarding(Url::createFromServerAndPort("127.0.0.1", 5900), "127.0.0.1",
                                        [outcomes](const Url&) { outcomes->add("ready"); },
                                        [outcomes](hx::ErrorID code) { outcomes->addFailure("remote", code); }, 1);
        tunnel->disconnect();
    });
    EXPECT_EQ(outcomes->waitFirst({"remote", "ready"}), "remote");
    EXPECT_EQ(outcomes->lastFailure("remote"), hx::sl_WrongState);
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    worker.run([this] { tunnel->disconnect(); });
    worker.run([] {});
    worker.run([] {});
    EXPECT_EQ(outcomes->count("remote"), 1) << "the gone connection's request is not reported again";
    EXPECT_EQ(outcomes->count("ready"), 0);
}

// A dynamic forwarding whose socket was found just before a disconnect, with the answer still
// to run: it ends with the gone connection, and the next connection neither starts its SOCKS5
// ports after it nor takes its ended ssh for a lost master. The worker is held until the
// forwarding's ssh has made its socket, so that its start's answer, and the probe that finds the
// socket, queue before the disconnect posted then, which runs before the probe's answer.
TEST_F(TunnelE2E, ADynamicForwardingFoundRightBeforeADisconnectStaysWithTheGoneConnection)
{
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    const std::set<std::string> before = sshSockets();
    auto outcomes = std::make_shared<Events>();
    std::optional<WorkerHold> hold;
    worker.run([&] {
        tunnel->addDynamicPortForwarding([outcomes](const Url&) { outcomes->add("ready"); },
                                         [outcomes](hx::ErrorID code) { outcomes->addFailure("socks", code); });
        hold.emplace(worker); // before the pool's answer to the start of the forwarding's ssh
    });
    ASSERT_TRUE(newSshSocketComesUp(before, "/socks_15500"));
    hx::threading::post2thread(worker.info(), hx::delegate::makeFunctorBox([this] { tunnel->disconnect(); }));
    hold->release();
    EXPECT_EQ(outcomes->waitFirst({"socks", "ready"}), "socks");
    EXPECT_EQ(outcomes->lastFailure("socks"), hx::sl_WrongState);
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    hx::ErrorID failure = hx::NoError;
    const Url socks =
        forward([this](auto ready, auto failure) { tunnel->addDynamicPortForwarding(ready, failure); }, &failure);
    EXPECT_EQ(failure, hx::NoError);
    EXPECT_EQ(socks.getPortAsInt(), 15500) << "the ports start over on a new connection";
    ASSERT_TRUE(test_support::passTimeOutsStartedBefore(200)); // the master watch has looked
    EXPECT_EQ(state(), SSH_Tunnel::CONNECTED);
    EXPECT_EQ(outcomes->count("socks"), 1);
    EXPECT_EQ(outcomes->count("ready"), 0);
}

// The listening TCP sockets of this network namespace (the server's among them).
static size_t listeningSockets()
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    size_t count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (fields >> slot >> local >> remote >> state && state == "0A")
            ++count;
    }
    return count;
}

// An unattended computer offers its screen session after session over one connection: each
// session asks again for the forwarding of the same local server, which gets the same port on
// the server, and the server listens on no more ports for it than for the first session.
TEST_F(TunnelE2E, TheSameRemoteForwardingAskedSessionAfterSessionKeepsOnePort)
{
    ASSERT_EQ(connect(serverUrl(server.sshPort())), hx::NoError);
    EchoServer clientSide("127.0.0.1");
    const Url target = Url::createFromServerAndPort("127.0.0.1", clientSide.port());
    const auto ask = [&] {
        return forward([&](auto ready, auto failure) { tunnel->addRemotePortForwarding(target, "127.0.0.1", ready, failure, 50); });
    };
    const size_t before = listeningSockets();
    const Url first = ask();
    const size_t listening = listeningSockets();
    EXPECT_EQ(listening, before + 1) << "the server listens for the forwarding";
    for (int session = 1; session < 20; ++session) {
        const Url again = ask();
        EXPECT_EQ(again.getPortAsInt(), first.getPortAsInt()) << "session " << session;
    }
    EXPECT_EQ(listeningSockets(), listening);
    EXPECT_EQ(roundTrip(first.getPortAsInt(), "still forwarded"), "still forwarded");
}
