#include "transport/private/unix/SSH_Tunnel.h"

#include "support/PassedTimeOuts.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/ThreadLimit.h"
#include "support/Worker.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace sl;

namespace {

// The codes the tunnel reported, in order, with a bounded wait for the next one.
class Reports {
public:
    SSH_Tunnel::OnFailure failure()
    {
        return [this](hx::ErrorID e) {
            std::lock_guard<std::mutex> hold(mLock);
            mCodes.push_back(e);
            mChanged.notify_all();
        };
    }
    std::vector<hx::ErrorID> waitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(mLock);
        mChanged.wait_for(hold, std::chrono::seconds(10), [&] { return mCodes.size() >= count; });
        return mCodes;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<hx::ErrorID> mCodes;
};

// The tunnel's known-hosts file goes below the home: the environment it is found through is
// emptied for each test and the home is one of the test's own, so that no case writes into the
// runner's home.
class SSHTunnelRefusals : public testing::Test {
protected:
    SSHTunnelRefusals()
    {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            ::unsetenv(name);
        ::setenv("HOME", privateHome.path().c_str(), 1);
        worker.run([this] { tunnel = std::make_unique<SSH_Tunnel>(); });
    }
    ~SSHTunnelRefusals() override
    {
        worker.run([this] { tunnel.reset(); });
    }

    Url_w_SSH_Auth server(const std::string& host, const std::string& key = "-----BEGIN KEY-----") const
    {
        Url_w_SSH_Auth url(Url::createFromServerAndPort(host, 2222));
        url.setClientPrivateKey(key);
        return url;
    }

    void connect(const Url_w_SSH_Auth& url, const ProxyProperty& proxy = ProxyProperty())
    {
        worker.run([&] { tunnel->connect(url, proxy, [] { ADD_FAILURE() << "connected"; }, reports.failure(), 1000); });
    }

    hx::ErrorID lastError()
    {
        hx::ErrorID e = hx::NoError;
        worker.run([&] { e = tunnel->lastError(); });
        return e;
    }

    test_support::EnvGuard config{"XDG_CONFIG_HOME"}, home{"HOME"}, runtime{"XDG_RUNTIME_DIR"}, cache{"XDG_CACHE_HOME"};
    test_support::TempFolder privateHome;
    test_support::Worker worker{"tunnel owner"};
    std::unique_ptr<SSH_Tunnel> tunnel;
    Reports reports;
};

// No home to begin with; a shared temporary folder (sticky and open to all, like /tmp) and a
// folder of the user's own.
class SSHTunnelKnownHosts : public SSHTunnelRefusals {
protected:
    SSHTunnelKnownHosts()
    {
        ::unsetenv("HOME");
        ::setenv("TMPDIR", shared.path().c_str(), 1);
        ::chmod(shared.path().c_str(), 01777);
    }
    // A user other than the runner, who may itself be "nobody" (65534) on a CI host.
    static uid_t anotherUser() { return ::geteuid() == 65534 ? 65533 : 65534; }
    // A folder of another user in the shared folder; false when this process may not give one away.
    bool plant(const std::string& name)
    {
        const std::string path = shared / name;
        return ::mkdir(path.c_str(), 0755) == 0 && ::chown(path.c_str(), anotherUser(), anotherUser()) == 0;
    }
    std::string found()
    {
        std::string why;
        const std::string file = SSH_Tunnel::productKnownHostsFile(why);
        return file.empty() ? "refused: " + why : file;
    }

    test_support::EnvGuard tmp{"TMPDIR"};
    test_support::TempFolder own, shared;
};

} // namespace

TEST_F(SSHTunnelKnownHosts, TheFileLiesInFoldersOfTheUsersOwnAndNeverInASharedOne)
{
    ::setenv("XDG_RUNTIME_DIR", own.path().c_str(), 1);
    EXPECT_EQ(found(), own / "melko/ssh_known_hosts") << "without a home: the private runtime folder";
    ::setenv("HOME", own.path().c_str(), 1);
    EXPECT_EQ(found(), own / ".config/melko/ssh_known_hosts");
    EXPECT_EQ(test_support::modeOf(own / ".config/melko"), 0700u);
    ::setenv("XDG_CONFIG_HOME", (own / "config").c_str(), 1);
    EXPECT_EQ(found(), own / "config/melko/ssh_known_hosts");

    // No home and no private runtime folder: refused, not the shared folder.
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    ::chmod(own.path().c_str(), 0755);
    if (!plant("melko-" + std::to_string(::geteuid())))
        GTEST_SKIP() << "needs root to plant a folder of another user";
    EXPECT_EQ(found().compare(0, 9, "refused: "), 0) << found();
}

// Dotfile managers make ~/.config a link to a folder of the user's own: such a link is taken,
// any other link is refused, and the product's folder below it is never a link.
TEST_F(SSHTunnelKnownHosts, AConfigurationFolderLinkedToAFolderOfTheUsersOwnIsTaken)
{
    // The configuration folder as a link to "real", made with the mode; false when the row needs
    // to give a file to another user and this process may not.
    const auto linkToReal = [](const std::string& home, unsigned mode) {
        const std::string real = home + "/real";
        return ::mkdir(real.c_str(), 0700) == 0 && ::chmod(real.c_str(), mode) == 0 &&
            ::symlink("real", (home + "/.config").c_str()) == 0;
    };
    const auto giveAway = [](const std::string& path) {
        return ::lchown(path.c_str(), anotherUser(), anotherUser()) == 0;
    };
    struct Case {
        const char* name;
        std::function<bool(const std::string& home)> arrange;
        const char* subject; // before "<home>/.config" in the refusal
        const char* refusal; // after it; empty when the link is taken
    };
    const std::vector<Case> cases{
        {"a link to a folder of the user's own", [&](const std::string& h) { return linkToReal(h, 0755); }, "", ""},
        {"a link to a folder others may write to", [&](const std::string& h) { return linkToReal(h, 0777); },
         "the target of ", " may be written by others"},
        {"a link to nothing", [](const std::string& h) { return ::symlink("real", (h + "/.config").c_str()) == 0; },
         "the target of ", " cannot be read"},
        {"a link to a folder of another user",
         [&](const std::string& h) { return linkToReal(h, 0755) && giveAway(h + "/real"); },
         "the target of ", " belongs to another user"},
        {"a link of another user", [&](const std::string& h) { return linkToReal(h, 0755) && giveAway(h + "/.config"); },
         "", " is a link of another user"},
        {"the folder below the link a link of the user's own as well",
         [&](const std::string& h) {
             return linkToReal(h, 0755) && ::mkdir((h + "/elsewhere").c_str(), 0700) == 0 &&
                 ::symlink("../elsewhere", (h + "/real/melko").c_str()) == 0;
         },
         "", ""},
        {"the folder below the link a link to a folder others may write to",
         [&](const std::string& h) {
             return linkToReal(h, 0755) && ::mkdir((h + "/elsewhere").c_str(), 0777) == 0 &&
                 ::chmod((h + "/elsewhere").c_str(), 0777) == 0 &&
                 ::symlink("../elsewhere", (h + "/real/melko").c_str()) == 0;
         },
         "the target of ", "/melko may be written by others"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        test_support::TempFolder home;
        ::setenv("HOME", home.path().c_str(), 1);
        if (!row.arrange(home.path())) {
            ASSERT_NE(::geteuid(), 0u) << "the row could not be arranged";
            continue; // giving a file to another user needs root
        }
        const std::string config = home / ".config";
        EXPECT_EQ(found(), *row.refusal ? "refused: " + (row.subject + config) + row.refusal
                                        : config + "/melko/ssh_known_hosts");
    }
}

TEST_F(SSHTunnelKnownHosts, APlantedConfigFolderInTheSharedFolderRefusesTheConnect)
{
    ::setenv("HOME", shared.path().c_str(), 1);
    if (!plant(".config"))
        GTEST_SKIP() << "needs root to plant a folder of another user";
    EXPECT_EQ(found(), "refused: " + (shared / ".config") + " belongs to another user");
    connect(server("127.0.0.2"));
    EXPECT_EQ(reports.waitFor(1), std::vector<hx::ErrorID>{hx::hx_AccessDenied});
    EXPECT_EQ(lastError(), hx::hx_AccessDenied);
    EXPECT_FALSE(test_support::existsNoFollow(shared / ".config/melko")) << "nothing is made in a planted folder";
}

TEST_F(SSHTunnelRefusals, WithoutAClientKeyNothingStarts)
{
    connect(server("127.0.0.2", ""));
    EXPECT_EQ(reports.waitFor(1), std::vector<hx::ErrorID>{hx::sl_WrongSSHTunnelCredentials});
    EXPECT_EQ(lastError(), hx::sl_WrongSSHTunnelCredentials);
}

TEST_F(SSHTunnelRefusals, AKnownProxyInTheWayIsRefusedButAnUnknownOneIsNot)
{
    ProxyProperty known;
    known.mBehaviour = HAS_PROXY;
    connect(server("127.0.0.2"), known);
    EXPECT_EQ(reports.waitFor(1).back(), hx::sl_UnsupportedProxyAuthType);
    // With the unknown bit the connect goes on, here to the host check.
    known.mBehaviour = static_cast<PROXY_PROPERTIES>(HAS_PROXY | UNKNOWN_PROPERTIES);
    connect(server("-oProxyCommand=touch /tmp/melko_pwned"), known);
    EXPECT_EQ(reports.waitFor(2).back(), hx::hx_WrongParameter);
}

// A start that fails for a moment (no process, no descriptor at the user's limits) is an attempt
// like any other: the reconnect that follows starts a master of its own, without a disconnect.
TEST_F(SSHTunnelRefusals, AFailedStartLeavesTheTunnelReadyForTheNextConnect)
{
    connect(server("-x"));
    EXPECT_EQ(reports.waitFor(1).back(), hx::hx_WrongParameter);
    connect(server("-y"));
    EXPECT_EQ(reports.waitFor(2).back(), hx::hx_WrongParameter) << "the next connect's own start";
    EXPECT_EQ(lastError(), hx::hx_WrongParameter);
    worker.run([this] { EXPECT_EQ(tunnel->state(), SSH_Tunnel::DISCONNECTED); });
}

// Each start is checked 5 s past its connect's time-out for having run; a tunnel gone by then is
// left alone.
TEST_F(SSHTunnelRefusals, ATunnelGoneBeforeTheCheckOfItsStartIsLeftAlone)
{
    connect(server("-x"));
    EXPECT_EQ(reports.waitFor(1).back(), hx::hx_WrongParameter);
    worker.run([this] { tunnel.reset(); });
    ASSERT_TRUE(test_support::passTimeOutsStartedBefore(1000 + 5000));
    worker.run([] {}); // behind the check's post
}

// The master starts on a pool thread; while none can be made (a process limit met for a moment)
// the start waits for a later post to the pool, which may never come: the connect fails past
// its time-out instead of connecting for ever, and the next connect starts a master of its own.
// The limit is the whole process's, so a child plays it.
TEST(SSHTunnelLifetime, AStartThatNoThreadCanRunFailsPastItsTimeOut)
{
    EXPECT_EQ(test_support::rerunTestProgram("SSHTunnelChild.ConnectsWhileNoThreadCanBeMade",
                                             {{"MELKO_CHILD_WITHOUT_POOL_THREAD", "1"}}),
              0);
}

TEST(SSHTunnelChild, ConnectsWhileNoThreadCanBeMade)
{
    if (!std::getenv("MELKO_CHILD_WITHOUT_POOL_THREAD"))
        GTEST_SKIP() << "played by a second process of SSHTunnelLifetime";
    ASSERT_TRUE(test_support::bindToTheProcessLimit());
    test_support::TempFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    // The owner's and the timer's threads exist before the limit; the pool has no worker yet.
    test_support::Worker owner{"tunnel owner"};
    std::unique_ptr<SSH_Tunnel> tunnel;
    owner.run([&] { tunnel = std::make_unique<SSH_Tunnel>(); });
    hx::time::TimeOutTimer::stop(hx::time::TimeOutTimer::start(60000, [] {}, "the timer's thread"));
    Reports reports;
    Url_w_SSH_Auth url(Url::createFromServerAndPort("127.0.0.2", 2222));
    url.setClientPrivateKey("-----BEGIN KEY-----");
    test_support::NoNewThreads limit;
    ASSERT_TRUE(limit.taken());
    owner.run([&] { tunnel->connect(url, ProxyProperty(), [] { ADD_FAILURE() << "connected"; }, reports.failure(), 300); });
    const std::vector<hx::ErrorID> first = reports.waitFor(1);
    limit.lift();
    ASSERT_EQ(first.size(), 1u) << "the connect never ended";
    EXPECT_EQ(first.front(), hx::sl_TimeOut);
    url.setServer("-y");
    owner.run([&] { tunnel->connect(url, ProxyProperty(), [] { ADD_FAILURE() << "connected"; }, reports.failure(), 300); });
    EXPECT_EQ(reports.waitFor(2).back(), hx::hx_WrongParameter) << "the next connect's own start";
    owner.run([&] { tunnel.reset(); });
}

TEST_F(SSHTunnelRefusals, AConnectWhileTheMasterStartsIsRefusedAndAShutdownMeanwhileReportsTheStartOnce)
{
    worker.run([this] {
        for (int i = 0; i < 2; ++i)
            tunnel->connect(server("127.0.0.2"), ProxyProperty(), [] { ADD_FAILURE() << "connected"; },
                            reports.failure(), 1000);
        tunnel->disconnect();
    });
    EXPECT_EQ(reports.waitFor(2), (std::vector<hx::ErrorID>{hx::sl_WrongState, hx::sl_DisconnectByUser}));
    // The replaced start answers later and goes without a report of its own.
    connect(server("-y"));
    EXPECT_EQ(reports.waitFor(3).back(), hx::hx_WrongParameter) << "accepted again after the shutdown";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(reports.waitFor(3).size(), 3u);
}

TEST_F(SSHTunnelRefusals, ForwardingsNeedAConnection)
{
    worker.run([this] {
        const SSH_Tunnel::OnReady ready = [](const Url&) { ADD_FAILURE() << "ready"; };
        tunnel->addDynamicPortForwarding(ready, reports.failure());
        tunnel->addLocalPortForwarding(Url::createFromServerAndPort("127.0.0.2", 80), ready, reports.failure());
        tunnel->addRemotePortForwarding(Url::createFromServerAndPort("127.0.0.1", 5900), "", ready, reports.failure(), 50);
    });
    EXPECT_EQ(reports.waitFor(3), std::vector<hx::ErrorID>(3, hx::sl_WrongState));
}

TEST_F(SSHTunnelRefusals, InitFindsTheSshProgramAndExitReportsDone)
{
    Reports done;
    worker.run([&] {
        tunnel->init(done.failure());
        tunnel->exit([&done] { done.failure()(hx::hx_Quit); });
    });
    EXPECT_EQ(done.waitFor(2), (std::vector<hx::ErrorID>{hx::NoError, hx::hx_Quit}));
}

TEST(SSHTunnelPorts, TheLocalSearchSkipsTakenPortsAndRemotePortsStayInRange)
{
    test_support::Worker worker;
    worker.run([] {
        SSH_Tunnel tunnel;
        const int free = tunnel.findNextIpv4ListeningPort(15000);
        EXPECT_GE(free, 15000);
        EXPECT_EQ(tunnel.findNextIpv4ListeningPort(SSH_Tunnel::cHighestRemoteListenPort), -1);
        for (int i = 0; i < 1000; ++i) {
            const int port = tunnel.randomRemotePort();
            EXPECT_GE(port, SSH_Tunnel::cLowestRemoteListenPort);
            EXPECT_LT(port, SSH_Tunnel::cHighestRemoteListenPort);
        }
    });
}
