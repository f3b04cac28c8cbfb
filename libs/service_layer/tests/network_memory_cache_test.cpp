// Must be first: Qt's "emit" keyword would clash with the services' signals.
#include "support/TestNetwork.h"

#include "network/NetworkMemoryCache.h"
#include "network/NetworkProxyFactory.h"
#include "service/ServiceRepository.h"

#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

#include <memory>

using service::NetworkMemoryCache;

namespace {

constexpr uint64_t kSecond = 1000000;

QNetworkCacheMetaData response(const QString& url, const QNetworkCacheMetaData::RawHeaderList& headers = {})
{
    QNetworkCacheMetaData meta;
    meta.setUrl(QUrl(url));
    meta.setRawHeaders(headers);
    return meta;
}

// Stores body as the response of url, as the network manager does.
void store(NetworkMemoryCache& cache, const QNetworkCacheMetaData& meta, const QByteArray& body)
{
    QIODevice* device = cache.prepare(meta);
    ASSERT_NE(device, nullptr);
    device->write(body);
    cache.insert(device);
}

QByteArray read(NetworkMemoryCache& cache, const QString& url)
{
    std::unique_ptr<QIODevice> data(cache.data(QUrl(url)));
    return data ? data->readAll() : QByteArray("(none)");
}

} // namespace

TEST(NetworkMemoryCache, AnEntryServesItsBodyForItsLifetimeAndStaysUntilTheNextStore)
{
    NetworkMemoryCache cache;
    EXPECT_EQ(cache.prepare(response("not a url::")), nullptr);
    EXPECT_EQ(cache.prepare(QNetworkCacheMetaData()), nullptr);
    EXPECT_EQ(cache.entryCount(), 0u);

    store(cache, response("http://web.test/a", {{"ETag", "1"}}), "first");
    store(cache, response("http://web.test/a"), "second");
    EXPECT_EQ(read(cache, "http://web.test/a"), "second") << "the body is what followed the latest prepare";
    EXPECT_EQ(read(cache, "http://web.test/a"), "second") << "every copy reads from the start";
    EXPECT_TRUE(cache.metaData(QUrl("http://web.test/a")).isValid());

    hx::time::test_clock::advance(299 * kSecond);
    EXPECT_EQ(read(cache, "http://web.test/a"), "second");
    hx::time::test_clock::advance(2 * kSecond);
    EXPECT_FALSE(cache.metaData(QUrl("http://web.test/a")).isValid());
    EXPECT_EQ(read(cache, "http://web.test/a"), "(none)");
    EXPECT_EQ(cache.entryCount(), 1u) << "an expired entry is kept until something is stored";

    store(cache, response("http://web.test/b"), "b");
    EXPECT_EQ(cache.entryCount(), 1u) << "the store drops the expired entry";
    store(cache, response("http://web.test/c"), "c");
    store(cache, response("http://web.test/d"), "d");
    EXPECT_EQ(cache.cacheSize(), 48);
    EXPECT_TRUE(cache.remove(QUrl("http://web.test/c")));
    EXPECT_FALSE(cache.remove(QUrl("http://web.test/c")));
    cache.clear();
    EXPECT_EQ(cache.entryCount(), 0u);
}

TEST(NetworkMemoryCache, OnlyTheCallersWishSetsALifetimeCountedFromTheEntrysCreation)
{
    NetworkMemoryCache cache;
    const QString wished = "http://web.test/services.json";
    cache.prepare(NetworkMemoryCache::lifetimeWish(QUrl(wished), 60 * kSecond));
    EXPECT_EQ(read(cache, wished), "(none)") << "a wish alone is no response to serve";
    hx::time::test_clock::advance(30 * kSecond);
    store(cache, response(wished), "services");
    hx::time::test_clock::advance(29 * kSecond);
    EXPECT_EQ(read(cache, wished), "services");
    hx::time::test_clock::advance(2 * kSecond);
    EXPECT_EQ(read(cache, wished), "(none)") << "60 s after the entry was made, not after the response";

    const QString always = "http://web.test/forever";
    cache.prepare(NetworkMemoryCache::lifetimeWish(QUrl(always), -1));
    store(cache, response(always), "kept");
    hx::time::test_clock::advance(100000 * kSecond);
    EXPECT_EQ(read(cache, always), "kept");

    // A server's or proxy's own "Age" is no wish: the default lifetime stays.
    const QString aged = "http://web.test/aged";
    store(cache, response(aged, {{"Age", "-1"}}), "one");
    store(cache, response(aged, {{"Age", "-1"}}), "two");
    hx::time::test_clock::advance(301 * kSecond);
    EXPECT_EQ(read(cache, aged), "(none)");
}

TEST(NetworkProxyFactory, EveryRequestGoesThroughTheSocks5PortAndNeverDirectly)
{
    service::ServiceRepository repository;
    service::NetworkProxyFactory factory(&repository);
    const auto proxyOf = [&factory](const char* url) {
        const QList<QNetworkProxy> proxies = factory.queryProxy(QNetworkProxyQuery(QUrl(url)));
        EXPECT_EQ(proxies.size(), 1);
        return proxies.value(0);
    };
    const auto expectUnreachable = [](const QNetworkProxy& proxy) {
        EXPECT_EQ(proxy.type(), QNetworkProxy::Socks5Proxy);
        EXPECT_EQ(proxy.port(), 0) << "port 0 refuses every connection";
    };
    expectUnreachable(proxyOf("http://127.0.0.1:8080/alive/check.json")); // no connection service
    expectUnreachable(service::NetworkProxyFactory(nullptr).queryProxy().value(0));

    SmartPtr<test_support::TestNetwork> network(new test_support::TestNetwork(false));
    repository.registerType(service::NetworkConnectionService::cTypeName, network);
    expectUnreachable(proxyOf("http://127.0.0.1:8080/alive/check.json")); // no SOCKS5 port yet

    SmartPtr<test_support::TestNetwork> connected(
        new test_support::TestNetwork(true, sl::Url::createFromServerAndPort("127.0.0.1", 53211)));
    service::ServiceRepository other;
    other.registerType(service::NetworkConnectionService::cTypeName, connected);
    service::NetworkProxyFactory through(&other);
    for (const char* url : {"http://127.0.0.1:8080/services.json", "https://elsewhere.example/x"}) {
        const QNetworkProxy proxy = through.queryProxy(QNetworkProxyQuery(QUrl(url))).value(0);
        EXPECT_EQ(proxy.type(), QNetworkProxy::Socks5Proxy) << url;
        EXPECT_EQ(proxy.hostName(), "127.0.0.1");
        EXPECT_EQ(proxy.port(), 53211);
        EXPECT_TRUE(proxy.user().isEmpty());
    }
}
