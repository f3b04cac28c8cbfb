// The server handshake over a substitute SSH network and a scripted web access on a worker
// thread: what check.json's answers lead to, the reconnect pause a server demands (on the
// test clock), one outcome for every request of an attempt in arrival order, services.json's
// first values staying, an unreadable one not read again from the cache, and a stalled download
// ending with sl_TimeOut; another server within the minute asks the network for services.json.
// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "network/NetworkConnectionService_w_ServerHandshake.h"
#include "service/ServiceRepository.h"

#include "support/ConnectAnswers.h"
#include "support/CoreApplication.h"
#include "support/SteppedTimer.h"
#include "support/SubstituteSSH_Network.h"
#include "support/Worker.h"

#include "time/Clock.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using service::NetworkConnectionService_w_ServerHandshake;
using service::ProxySettings;
using service::WebAccessService;
using test_support::SubstituteSSH_Network;

namespace {

using Handshake = NetworkConnectionService_w_ServerHandshake;

class TestableHandshake : public Handshake {
public:
    TestableHandshake() : Handshake([] { return new SubstituteSSH_Network; })
    {
        setModuleVersion(melko::VersionInfo::createMinVersion("15.0.1.0"));
    }
    SubstituteSSH_Network& network() const { return *static_cast<SubstituteSSH_Network*>(getSSH_Network()); }
};

// Keeps every download for the test to answer.
class ScriptedWebAccess : public WebAccessService {
public:
    struct Request {
        std::string url;
        unsigned long ageSeconds;
        qint64 maxBytes;
        OnSuccess onSuccess;
        OnFailure onFailure;
    };
    void onCreationDone() override { Service::onCreationDone(); }
    void downloadAtMost(const QUrl& url, unsigned long ageSeconds, qint64 maxBytes, const OnSuccess& onSuccess,
                        const OnFailure& onFailure) override
    {
        requests.push_back({url.toString().toStdString(), ageSeconds, maxBytes, onSuccess, onFailure});
    }
    void answer(const std::string& body)
    {
        requests.back().onSuccess(ByteArrayPtr::createFromStdString(body));
    }
    std::vector<Request> requests;
};

sl::Url_w_SSH_Auth httpsServer(const std::string& host)
{
    return sl::Url_w_SSH_Auth(sl::Url("https://" + host + ":443", "deploy", "", ""));
}

const char* const kServer = "srv.melko.test";

class ServerHandshake : public ::testing::Test {
protected:
    ServerHandshake()
    {
        // Made here, on the main thread: the first thread that uses Qt becomes Qt's main thread,
        // and the handshake's own uses on the worker would take that place from the application
        // a later case makes, whose thread data is then lost at the program's end.
        test_support::coreApplication();
        onWorker([&] {
            repository = new service::ServiceRepository;
            repository->registerType<ScriptedWebAccess>();
            repository->registerType<TestableHandshake>();
            handshake = repository->instance<TestableHandshake>();
            web = SmartPtr<ScriptedWebAccess>(
                static_cast<ScriptedWebAccess*>(repository->instance(WebAccessService::cTypeName).get()));
            handshake->network().onInitialized(hx::NoError);
        });
    }
    ~ServerHandshake() override
    {
        onWorker([&] {
            handshake.reset();
            web.reset();
            delete repository;
        });
    }
    void onWorker(const boost::function<void()>& fn)
    {
        worker.run(fn);
        for (int turn = 0; turn < 4; ++turn)
            worker.run([] {});
    }
    void connect(const std::string& tag, const std::string& host = kServer)
    {
        onWorker([&] {
            handshake->connect(httpsServer(host), ProxySettings(), ProxySettings(), answers.success(tag),
                               answers.failure(tag));
        });
    }
    // The SSH connection and its SOCKS5 port come up; the handshake asks for check.json.
    void sshUp()
    {
        onWorker([&] { handshake->network().connectAndForward(); });
    }
    void answer(const std::string& body)
    {
        onWorker([&] { web->answer(body); });
    }
    std::string lastUrl() const { return web->requests.empty() ? std::string() : web->requests.back().url; }

    test_support::SteppedTimer timer;
    test_support::Worker worker{"services"};
    service::ServiceRepository* repository = nullptr;
    SmartPtr<TestableHandshake> handshake;
    SmartPtr<ScriptedWebAccess> web;
    test_support::ConnectAnswers answers;
};

TEST_F(ServerHandshake, ConnectsOnceBothAnswersAreReadAndServesTheProperties)
{
    EXPECT_EQ(handshake->getS3BucketName(), "");
    EXPECT_EQ(handshake->getJumpLinkBaseUrl().getServer(), "www.quvenal.com");
    EXPECT_EQ(handshake->getJumpLinkBaseUrl().getPath(), "fileadmin/scripts/functionurl.php");
    connect("A");
    EXPECT_TRUE(handshake->isConnecting());
    sshUp();
    EXPECT_EQ(handshake->handshakeState(), Handshake::HS_HANDSHAKING);
    EXPECT_FALSE(handshake->isConnected()); // SSH alone is not enough
    ASSERT_EQ(web->requests.size(), 1u);
    EXPECT_EQ(lastUrl(), "http://127.0.0.1:8080/alive/check.json");
    EXPECT_EQ(web->requests.back().ageSeconds, 0u); // never from the cache
    EXPECT_EQ(web->requests.back().maxBytes, 1 << 20);
    answer(R"(["ok",["*","*"]])");
    ASSERT_EQ(web->requests.size(), 2u);
    EXPECT_EQ(lastUrl(), "http://127.0.0.1:8080/services.json");
    EXPECT_EQ(web->requests.back().ageSeconds, 60u);
    EXPECT_EQ(web->requests.back().maxBytes, 1 << 20);
    answer(R"(["s3BucketUrl","bucket.melko.test","s3BucketName","melko-test","portalBaseUrl","http://portal.melko.test/"])");
    EXPECT_TRUE(handshake->isConnected());
    EXPECT_EQ(answers.log, std::vector<std::string>{"A"});
    EXPECT_EQ(handshake->getS3BucketName(), "melko-test");
    EXPECT_EQ(handshake->getS3BucketUrl().getServer(), "bucket.melko.test");
    EXPECT_EQ(handshake->getS3BucketUrl().getScheme(), sl::URL_SCHEME_HTTP);
    EXPECT_EQ(handshake->getPortalBaseUrl().getServer(), "portal.melko.test");
    connect("B"); // connected: at once, posted
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(web->requests.size(), 2u);
}

TEST_F(ServerHandshake, JudgesCheckJsonAgainstTheModuleVersion)
{
    struct Case {
        std::string body;
        hx::ErrorID expected; // 0: services.json is asked next
    };
    const Case cases[] = {
        {R"(["ok",[]])", hx::NoError},
        {R"(["ok",["15.0.1.0","15.0.1.0"]])", hx::NoError},
        {R"(["ok",["*","15.0"]])", hx::sl_ProtocollVersionToNew},
        {R"(["ok",["16.0","1.0"]])", hx::sl_ProtocollVersionToOld},
        {"<html>no json</html>", hx::hx_CouldNotReadFile},
        {"", hx::hx_CouldNotReadFile},
        {R"({"ok":[]})", hx::hx_CouldNotReadFile},
        {R"(["ok",[],")" + std::string(1u << 20, 'x') + R"("])", hx::hx_CouldNotReadFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 40));
        answers.log.clear();
        const size_t requestsBefore = web->requests.size();
        const int disconnectsBefore = handshake->network().disconnects;
        connect("A");
        sshUp();
        answer(c.body);
        if (c.expected == hx::NoError) {
            ASSERT_EQ(web->requests.size(), requestsBefore + 2);
            EXPECT_EQ(lastUrl(), "http://127.0.0.1:8080/services.json");
            answer("[]");
            EXPECT_EQ(answers.log, std::vector<std::string>{"A"});
            onWorker([&] { handshake->network().connects.back().onFailed(hx::sl_ConnectionClosed); });
            EXPECT_FALSE(handshake->isConnected()); // the loss reaches isConnected through SSH
            continue;
        }
        EXPECT_EQ(web->requests.size(), requestsBefore + 1);
        EXPECT_EQ(answers.log, std::vector<std::string>{"A:" + std::to_string(c.expected)});
        EXPECT_EQ(handshake->network().disconnects, disconnectsBefore + 1);
        EXPECT_EQ(handshake->lastError(), c.expected);
        EXPECT_EQ(handshake->handshakeState(), Handshake::HS_IDLE);
        EXPECT_TRUE(handshake->isClosed());
    }
}

TEST_F(ServerHandshake, TryAgainBlocksTheSameServerForThePauseTheServerDemands)
{
    connect("A");
    sshUp();
    const uint64_t asked = hx::time::time_ms();
    answer(R"(["try again within seconds",0,"busy"])");
    EXPECT_EQ(handshake->reconnectBlockedUntil(), asked + 10000);
    connect("B"); // same server, refused without an attempt
    hx::time::test_clock::advance(9999 * 1000ull);
    connect("C");
    EXPECT_EQ(handshake->network().connects.size(), 1u);
    hx::time::test_clock::advance(1000);
    connect("D"); // the pause is over
    EXPECT_EQ(handshake->network().connects.size(), 2u);
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A:100246", "B:100246", "C:100246"}));

    // With N seconds the pause is 10 s plus a random whole number of seconds below N.
    sshUp();
    const uint64_t now = hx::time::time_ms();
    answer(R"(["try again within seconds",5,"busy"])");
    const uint64_t pause = handshake->reconnectBlockedUntil() - now;
    EXPECT_GE(pause, 10000u);
    EXPECT_LE(pause, 14000u);
    EXPECT_EQ(pause % 1000, 0u);

    // Another server is not blocked.
    connect("E", "other.melko.test");
    EXPECT_EQ(handshake->network().connects.size(), 3u);
    EXPECT_EQ(handshake->network().connects.back().sshServer.getServer(), "other.melko.test");
}

TEST_F(ServerHandshake, EveryRequestOfAnAttemptGetsItsOneOutcomeInArrivalOrder)
{
    connect("A");
    connect("B"); // waits for the running attempt
    sshUp();
    connect("C");
    EXPECT_EQ(handshake->network().connects.size(), 1u);
    answer(R"(["ok",[]])");
    answer(R"([])");
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A", "B", "C"}));

    onWorker([&] { handshake->network().connects.back().onFailed(hx::sl_ConnectionClosed); });
    answers.log.clear();
    connect("D");
    connect("E");
    sshUp();
    onWorker([&] { web->requests.back().onFailure(hx::hx_UnknownOsNetworkError); });
    EXPECT_EQ(answers.log, (std::vector<std::string>{"D:100563", "E:100563"}));
}

TEST_F(ServerHandshake, ServicesJsonKeepsTheFirstValueOfEveryProperty)
{
    connect("A");
    sshUp();
    answer(R"(["ok",[]])");
    answer(R"(["portalBaseUrl","a","portalBaseUrl","b","jumpLinkBaseUrl","x","s3BucketName"])");
    EXPECT_EQ(handshake->serverProperty("portalBaseUrl"), "a");
    EXPECT_EQ(handshake->serverProperty("jumpLinkBaseUrl"), "http://www.quvenal.com/fileadmin/scripts/functionurl.php");
    EXPECT_EQ(handshake->serverProperty("s3BucketName"), ""); // a last name without a value is dropped

    // A later handshake does not replace what is known either.
    onWorker([&] { handshake->network().connects.back().onFailed(hx::sl_ConnectionClosed); });
    connect("B");
    sshUp();
    answer(R"(["ok",[]])");
    answer(R"(["portalBaseUrl","c"])");
    EXPECT_EQ(handshake->serverProperty("portalBaseUrl"), "a");

    // An answer that is no flat array of texts fails the attempt.
    onWorker([&] { handshake->network().connects.back().onFailed(hx::sl_ConnectionClosed); });
    connect("C");
    sshUp();
    answer(R"(["ok",[]])");
    answer(R"({"portalBaseUrl":"d"})");
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A", "B", "C:100502"}));

    // An answer the web access cut off at the cap is as unreadable as an oversized one.
    onWorker([&] { handshake->network().connects.back().onFailed(hx::sl_ConnectionClosed); });
    connect("D");
    sshUp();
    onWorker([&] { web->requests.back().onFailure(hx::sl_DataContentError); });
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A", "B", "C:100502", "D:100502"}));
}

// The web access keeps services.json's answer for a minute, an unreadable one too: the next
// attempts ask the network, or a server that answers well again stayed refused that long.
TEST_F(ServerHandshake, AfterAnUnreadableServicesJsonTheNextAttemptsAskTheNetworkForAMinute)
{
    connect("A");
    sshUp();
    answer(R"(["ok",[]])");
    answer(R"({"portalBaseUrl":"d"})");
    const uint64_t refused = hx::time::time_ms();
    onWorker([&] { handshake->network().connects.back().onFailed(hx::sl_ConnectionClosed); });
    hx::time::test_clock::advance(30 * 1000 * 1000); // half a minute later
    connect("B");
    sshUp();
    answer(R"(["ok",[]])");
    EXPECT_EQ(web->requests.back().ageSeconds, 0u);
    answer(R"(["portalBaseUrl","b"])");
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A:100502", "B"}));

    onWorker([&] { handshake->network().connects.back().onFailed(hx::sl_ConnectionClosed); });
    hx::time::test_clock::advance((refused + 60000 - hx::time::time_ms()) * 1000);
    connect("C");
    sshUp();
    answer(R"(["ok",[]])");
    EXPECT_EQ(web->requests.back().ageSeconds, 60u); // the unreadable answer has left the cache
}

// Every server's services.json has the same address behind the tunnel, where the web access keeps
// an answer for a minute: a client whose server changed within that minute read the previous
// server's answer, not the new server's. Another server's attempt asks the network; the server
// whose answer is kept may still take it, and after the minute the new server's answer is kept.
TEST_F(ServerHandshake, AnotherServerWithinTheMinuteAsksTheNetworkForServicesJson)
{
    const auto attempt = [&](const std::string& tag, const std::string& host) {
        onWorker([&] {
            if (!handshake->network().connects.empty())
                handshake->network().connects.back().onFailed(hx::sl_ConnectionClosed);
        });
        connect(tag, host);
        sshUp();
        answer(R"(["ok",[]])");
        const unsigned long age = web->requests.back().ageSeconds;
        answer(R"(["portalBaseUrl","p"])");
        return age;
    };
    const uint64_t kept = hx::time::time_ms();
    EXPECT_EQ(attempt("A", kServer), 60u);
    EXPECT_EQ(attempt("B", "other.melko.test"), 0u);
    EXPECT_EQ(attempt("C", kServer), 60u);
    hx::time::test_clock::advance((kept + 60000 - hx::time::time_ms()) * 1000);
    EXPECT_EQ(attempt("D", "other.melko.test"), 60u);
    EXPECT_EQ(attempt("E", kServer), 0u);
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
}

TEST_F(ServerHandshake, AStalledDownloadEndsAfterFifteenSecondsWithTimeOut)
{
    connect("A");
    sshUp();
    timer.ticks(14900 / 16);
    onWorker([] {});
    EXPECT_TRUE(answers.log.empty());
    timer.ticks(200 / 16);
    onWorker([] {});
    EXPECT_EQ(answers.log, std::vector<std::string>{"A:100001"});
    EXPECT_EQ(handshake->network().disconnects, 1);
    // The late answer of the abandoned download changes nothing.
    answer(R"(["ok",[]])");
    EXPECT_EQ(web->requests.size(), 1u);
    EXPECT_EQ(answers.log.size(), 1u);
}

} // namespace
