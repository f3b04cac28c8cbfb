// The web access service against the server's web service on 127.0.0.1:8080, run as the
// command of `testing/connection-server run -- …`. Requests go through a SOCKS5 proxy
// (microsocks on loopback) that a substitute connection service names, as the real one names
// its `ssh -D` port. Everything runs on the test's main thread inside the Qt event loop.
// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "support/TestNetwork.h"

#include "middleware/common/NetworkErrorMapping.h"
#include "network/NetworkMemoryCache.h"
#include "time/TestClock.h"

#include "e2e_support.h"
#include "support/LoopbackPeers.h"

#include <gtest/gtest.h>

#include "support/CoreApplication.h"
#include <QElapsedTimer>

#include <memory>

using service::WebAccessService;

namespace {

constexpr const char* kWeb = "http://127.0.0.1:8080";

struct Outcome {
    bool done = false;
    std::string body;
    hx::ErrorID error = hx::NoError;
    int answers = 0;
};

class WebAccessE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.available())
            GTEST_SKIP() << "runs under testing/connection-server only";
        test_support::coreApplication();
        ASSERT_TRUE(socks.ready());
        network = SmartPtr<test_support::TestNetwork>(
            new test_support::TestNetwork(true, sl::Url::createFromServerAndPort("127.0.0.1", socks.port)));
        repository = std::make_unique<service::ServiceRepository>();
        repository->registerType<WebAccessService>();
    }

    void TearDown() override
    {
        web = SmartPtr<WebAccessService>();
        repository.reset();
    }

    // The service, created (proxy factory installed) on first use.
    WebAccessService& access(bool withConnection = true)
    {
        if (!web) {
            if (withConnection)
                repository->registerType(service::NetworkConnectionService::cTypeName, network);
            web = repository->instance<WebAccessService>();
        }
        return *web;
    }

    Outcome download(const std::string& url, unsigned long ageSeconds = 0)
    {
        auto outcome = std::make_shared<Outcome>();
        access().download(
            QUrl(QString::fromStdString(url)), ageSeconds,
            [outcome](WebAccessService::ByteArrayPtr body) {
                outcome->body = body->toStdString();
                outcome->done = true;
                ++outcome->answers;
            },
            [outcome](hx::ErrorID e) {
                outcome->error = e;
                outcome->done = true;
                ++outcome->answers;
            });
        QElapsedTimer waited;
        waited.start();
        while (!outcome->done && waited.elapsed() < e2e_support::kWaitSeconds * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // One more round: a second answer would show here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(outcome->done) << url;
        EXPECT_EQ(outcome->answers, outcome->done ? 1 : 0) << url;
        return *outcome;
    }

    e2e_support::TestServer server;
    test_support::MicrosocksProxy socks;
    SmartPtr<test_support::TestNetwork> network;
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<WebAccessService> web;
};

} // namespace

TEST_F(WebAccessE2E, DownloadsThroughTheSocks5PortAndMapsErrors)
{
    const Outcome check = download(std::string(kWeb) + "/alive/check.json");
    EXPECT_EQ(check.error, hx::NoError);
    EXPECT_EQ(check.body, R"(["ok", []])");
    const Outcome missing = download(std::string(kWeb) + "/nothing/here");
    EXPECT_EQ(missing.error, service::getMelkoErrorId(QNetworkReply::ContentNotFoundError));
    EXPECT_TRUE(missing.body.empty());

    bool failedAtOnce = false;
    access().download(QUrl("http://[::1"), 0, [](WebAccessService::ByteArrayPtr) {},
                      [&failedAtOnce](hx::ErrorID e) { failedAtOnce = e == hx::hx_WrongFormat; });
    EXPECT_TRUE(failedAtOnce) << "an invalid URL fails before download returns";
}

TEST_F(WebAccessE2E, WithoutAConnectionServiceNothingLeavesDirectly)
{
    access(false);
    const Outcome check = download(std::string(kWeb) + "/alive/check.json");
    EXPECT_NE(check.error, hx::NoError);
    EXPECT_TRUE(check.body.empty());
}

TEST_F(WebAccessE2E, RedirectionsGoOnlyToWebSchemesAtMostTenTimes)
{
    const struct {
        const char* path;
        std::string body;
        hx::ErrorID error;
    } cases[] = {
        {"/redirect/chain/3", "end of chain", hx::NoError},
        {"/redirect/relative/3", "end of chain", hx::NoError},
        {"/redirect/chain/10", "end of chain", hx::NoError},
        {"/redirect/chain/11", "", service::getMelkoErrorId(QNetworkReply::TooManyRedirectsError)},
        {"/redirect/loop", "", service::getMelkoErrorId(QNetworkReply::TooManyRedirectsError)},
        {"/redirect/file", "", service::getMelkoErrorId(QNetworkReply::ProtocolUnknownError)},
    };
    for (const auto& item : cases) {
        const Outcome outcome = download(std::string(kWeb) + item.path);
        EXPECT_EQ(outcome.error, item.error) << item.path;
        EXPECT_EQ(outcome.body, item.body) << item.path;
    }
}

TEST_F(WebAccessE2E, AgeZeroAlwaysAsksTheNetworkAndAnAgeServesFromTheCacheForThatLong)
{
    const std::string check = std::string(kWeb) + "/alive/check.json";
    EXPECT_EQ(download(check).body, R"(["ok", []])");
    server.fault("web-check-garbage", true);
    EXPECT_EQ(download(check).body, "<html>no json</html>") << "age 0 is never served from the cache";
    server.fault("web-check-garbage", false);

    const std::string services = std::string(kWeb) + "/services.json";
    const std::string first = download(services, 60).body;
    EXPECT_NE(first.find("portalBaseUrl"), std::string::npos);
    server.fault("web-services-odd", true);
    EXPECT_EQ(download(services, 60).body, first) << "served from the cache within 60 s";
    hx::time::test_clock::advance(61ull * 1000 * 1000);
    EXPECT_NE(download(services, 60).body.find("lastNameWithoutValue"), std::string::npos);
    server.fault("web-services-odd", false);

    // The server's own "Age" does not keep a response longer than the caller asked.
    const std::string aged = std::string(kWeb) + "/age";
    EXPECT_EQ(download(aged, 1).body, "aged");
    hx::time::test_clock::advance(2ull * 1000 * 1000);
    EXPECT_EQ(access().cache()->metaData(QUrl(QString::fromStdString(aged))).isValid(), false);
}
