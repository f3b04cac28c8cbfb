// The connection settings manager with a scripted detection on its worker thread.

#include "support/ExitWhileCalling.h"
#include "support/TestProgramRerun.h"
#include "support/ThreadLimit.h"
#include "support/Worker.h"

#include "SerializationLifetime.h"
#include "threading/Threads.h"
#include "transport/ConnectionSettingsManager.h"
#include "transport/DetectionInterface.h"
#include "transport/DetectionJob.h"
#include "transport/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace sl;
using Manager = ConnectionSettingsManager;

namespace {

// What the scripted detection does: answer each detect with the next entry's result (the last
// one repeats), optionally holding until released.
struct Script {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Route> answers;
    std::vector<Route> requests;
    std::vector<std::string> threads;
    int cancels = 0;
    int checks = 0;
    bool hold = false;
    bool holding = false;

    Route next(const Route& request)
    {
        std::unique_lock<std::mutex> guard(lock);
        requests.push_back(request);
        threads.push_back(hx::threading::Thread::currentThread()->GetName());
        holding = true;
        changed.notify_all();
        changed.wait(guard, [this] { return !hold; });
        holding = false;
        Route answer = answers.empty() ? Route() : answers[std::min(requests.size(), answers.size()) - 1];
        if (answer.mUrl.getText().empty())
            answer.mUrl = request.mUrl;
        return answer;
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(lock);
        hold = false;
        changed.notify_all();
    }
    bool waitHolding()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [this] { return holding; });
    }
};

Script* gScript = nullptr;

class ScriptedDetection : public DetectionInterface {
public:
    Route detect(const Route& route) override { return gScript->next(route); }
    void cancel() override
    {
        std::lock_guard<std::mutex> guard(gScript->lock);
        ++gScript->cancels;
        gScript->hold = false;
        gScript->changed.notify_all();
    }
    void checkRoute(Route&) override
    {
        std::lock_guard<std::mutex> guard(gScript->lock);
        ++gScript->checks;
    }
    static SmartPtr<DetectionInterface> create() { return SmartPtr<DetectionInterface>(new ScriptedDetection); }
};

Route answer(hx::ErrorID error, CONNECTION_MODI mode = UNDEFINED_MODE, const ProxyProperty& proxy = ProxyProperty())
{
    Route route(error);
    route.mMode = mode;
    route.mProxy = proxy;
    return route;
}

ProxyProperty proxyAt(const std::string& host, const std::string& user, const std::string& password)
{
    return ProxyProperty(ProxyAddress{host, "3128"}, ProxyLogin(user, "", password));
}

// Results as the asking thread saw them.
struct Results {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::pair<hx::ErrorID, Routes2Server>> results;
    std::vector<std::string> threads;

    Manager::ResultCallback callback()
    {
        return [this](const Routes2Server& routes, hx::ErrorID& error) {
            std::lock_guard<std::mutex> guard(lock);
            results.emplace_back(error, routes);
            threads.push_back(hx::threading::Thread::currentThread()->GetName());
            arrived.notify_all();
        };
    }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(5), [&] { return results.size() >= count; });
    }
};

class ConnectionSettingsManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeSerialization();
        DetectionInterface::pushCreateDetectionMethod(ScriptedDetection::create);
        gScript = &script;
        manager.reset(new Manager);
    }
    void TearDown() override
    {
        script.release();
        manager.reset();
        asker.finish();
        DetectionInterface::popCreateDetectionMethod();
        ReleaseSerialization();
        gScript = nullptr;
    }
    // Asks on the asking thread, where the result comes back.
    Manager::JobRef ask(const std::string& url, int strategy, const ProxyProperty* proxy = nullptr,
                        CONNECTION_MODI modi = ALL_CONNECTION_MODI)
    {
        Manager::JobRef job;
        asker.run([&] {
            job = manager->identifyConnectionSettings(results.callback(), url,
                                                      static_cast<Manager::DETECTION_STRATEGY>(strategy), proxy, modi);
        });
        return job;
    }

    Script script;
    Results results;
    test_support::Worker asker{"asker"};
    std::unique_ptr<Manager> manager;
};

TEST_F(ConnectionSettingsManagerTest, JobsRunInOrderOnTheWorkerAndAnswerOnTheAskingThread)
{
    script.answers = {answer(hx::NoError, DIRECT_SSL)};
    script.hold = true;
    ask("https://first.example:443", Manager::DS_NO_PROXY);
    ASSERT_TRUE(script.waitHolding());
    ask("https://second.example:443", Manager::DS_NO_PROXY);
    script.release();
    ASSERT_TRUE(results.waitFor(2));
    ASSERT_EQ(script.requests.size(), 2u);
    EXPECT_EQ(script.requests[0].mUrl.getServer(), "first.example");
    EXPECT_EQ(script.requests[1].mUrl.getServer(), "second.example");
    EXPECT_EQ(script.threads, (std::vector<std::string>{"ConnectionSettings_WorkerThread",
                                                         "ConnectionSettings_WorkerThread"}));
    EXPECT_EQ(results.threads, (std::vector<std::string>{"asker", "asker"}));
    EXPECT_EQ(results.results[0].second.mRoutes.at(0).mUrl.getServer(), "first.example");
    EXPECT_EQ(results.results[1].second.mRoutes.at(0).mUrl.getServer(), "second.example");
}

TEST_F(ConnectionSettingsManagerTest, StoppedQueuedJobEndsWithoutDetectionCurrentOneIsCancelledOnce)
{
    script.answers = {answer(hx::hx_UserCanceldAction)};
    script.hold = true;
    Manager::JobRef running = ask("https://first.example:443", Manager::DS_NO_PROXY);
    ASSERT_TRUE(script.waitHolding());
    Manager::JobRef waiting = ask("https://second.example:443", Manager::DS_NO_PROXY);
    EXPECT_TRUE(manager->isCurrentJob(running));
    manager->stopIdentification(waiting);
    manager->stopIdentification(running);
    ASSERT_TRUE(results.waitFor(2));
    EXPECT_EQ(script.requests.size(), 1u) << "the stopped waiting job never probes";
    EXPECT_EQ(script.cancels, 1);
    EXPECT_EQ(results.results[1].first, hx::hx_UserCanceldAction);
}

TEST_F(ConnectionSettingsManagerTest, CachedRouteServesStrategy31ButNot7)
{
    Route cached = answer(hx::NoError, DIRECT_SSL);
    cached.mUrl = Url("https://cached.example:443");
    manager->setCachedRoute(cached);
    script.answers = {answer(hx::NoError, HTTP_POST)};
    ask("https://server.example:443", Manager::DS_ALL);
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_TRUE(script.requests.empty());
    EXPECT_EQ(script.checks, 1);
    EXPECT_EQ(results.results[0].first, hx::NoError);
    ASSERT_EQ(results.results[0].second.mRoutes.size(), 1u);
    EXPECT_EQ(results.results[0].second.mRoutes[0].mMode, DIRECT_SSL);
    EXPECT_EQ(results.results[0].second.mRoutes[0].mUrl.getServer(), "server.example");

    ask("https://server.example:443", 7);
    ASSERT_TRUE(results.waitFor(2));
    EXPECT_EQ(script.requests.size(), 1u);
    EXPECT_EQ(results.results[1].second.mRoutes.at(0).mMode, HTTP_POST);
}

TEST_F(ConnectionSettingsManagerTest, RefusedCredentialsLeaveTheProxyCachedAndFailTheJob)
{
    const ProxyProperty given = proxyAt("proxy.example", "user", "wrong");
    script.answers = {answer(hx::sl_WrongProxyCredentials, UNDEFINED_MODE, given)};
    ask("https://server.example:443", Manager::DS_JOB_PROXY | Manager::DS_NO_PROXY, &given);
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.results[0].first, hx::sl_WrongProxyCredentials);
    EXPECT_EQ(manager->getCachedProxy().mAddress.mData.mProxyAddress, "proxy.example");
    EXPECT_EQ(manager->getCachedProxy().mLogin.mData.mPassword, "wrong");
}

TEST_F(ConnectionSettingsManagerTest, WorkingProxyRouteBecomesTheCachedProxy)
{
    const ProxyProperty found = proxyAt("proxy.example", "user", "right");
    script.answers = {answer(hx::sl_UnknownNetworkProperties), answer(hx::NoError, PROXY_SSL, found)};
    manager->setAppWideProxy(proxyAt("first.example", "user", "right"));
    manager->setSavedProxy(found);
    ask("https://server.example:443", Manager::DS_APP_WIDE_PROXY | Manager::DS_SAVED_PROXY);
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.results[0].first, hx::NoError);
    ASSERT_EQ(script.requests.size(), 2u);
    EXPECT_EQ(script.requests[0].mProxy.mAddress.mData.mProxyAddress, "first.example")
        << "the app-wide proxy is tried before the saved one";
    EXPECT_EQ(script.requests[1].mProxy.mAddress.mData.mProxyAddress, "proxy.example");
    EXPECT_TRUE(manager->getCachedProxy().equals(found));
    std::map<URL_SCHEME, Route> routes;
    manager->getSchemeSpecificRoutes(&routes);
    EXPECT_EQ(routes[URL_SCHEME_HTTPS].mMode, PROXY_SSL);
}

// The cached route may go through the configured proxy with the login it had when it worked:
// a new login makes the next search detect anew, the same proxy saved again leaves it.
TEST_F(ConnectionSettingsManagerTest, ANewAppWideLoginDropsTheCachedRoutes)
{
    const std::string url = "https://server.example:443";
    const ProxyProperty configured = proxyAt("proxy.example", "user", "old");
    script.answers = {answer(hx::NoError, PROXY_SSL, configured)};
    manager->setAppWideProxy(configured);
    ask(url, Manager::DS_ALL, &configured);
    ASSERT_TRUE(results.waitFor(1));
    const ProxyProperty savedAgain = configured;
    manager->setAppWideProxy(savedAgain);
    ask(url, Manager::DS_ALL, &savedAgain);
    ASSERT_TRUE(results.waitFor(2));
    EXPECT_EQ(script.requests.size(), 1u) << "the cached route served";

    // The proxy refuses the old login, which the cached proxy still offers first.
    const ProxyProperty typed = proxyAt("proxy.example", "user", "new");
    script.answers.push_back(answer(hx::sl_WrongProxyCredentials, UNDEFINED_MODE, configured));
    script.answers.push_back(answer(hx::NoError, PROXY_SSL, typed));
    manager->setAppWideProxy(typed);
    ask(url, Manager::DS_ALL, &typed);
    ASSERT_TRUE(results.waitFor(3));
    ASSERT_GT(script.requests.size(), 1u) << "a detection ran";
    EXPECT_EQ(script.requests.back().mProxy.mLogin.mData.mPassword, "new");
    EXPECT_EQ(results.results[2].first, hx::NoError);
}

// A cached route through the configured proxy is a way through that proxy as it was: after any
// other change of it (its address, its login scheme or user agent, the proxy turned off or left
// to detection) the next search finds the way anew.
TEST_F(ConnectionSettingsManagerTest, AnyChangeOfTheAppWideProxyDropsTheCachedRoutes)
{
    const std::string url = "https://server.example:443";
    const ProxyProperty configured = proxyAt("proxy.example", "user", "pass");
    const auto changed = [&](const std::function<void(ProxyProperty&)>& change) {
        ProxyProperty proxy = configured;
        change(proxy);
        return proxy;
    };
    const struct {
        const char* what;
        ProxyProperty proxy;
    } cases[] = {
        {"host", changed([](ProxyProperty& p) { p.mAddress.mData.mProxyAddress = "other.example"; })},
        {"port", changed([](ProxyProperty& p) { p.mAddress.mData.mProxyPort = "8080"; })},
        {"login scheme", changed([](ProxyProperty& p) { p.mAuthType = AUTH_DIGEST; })},
        {"user agent", changed([](ProxyProperty& p) { p.mUserAgent = "another agent"; })},
        {"same address, turned off", changed([](ProxyProperty& p) { p.mBehaviour = NO_PROXY; })},
        {"turned off, the login kept", changed([](ProxyProperty& p) {
             p.mAddress.mData = ProxyAddress{"", "0"};
             p.mBehaviour = NO_PROXY;
         })},
        {"left to detection", changed([](ProxyProperty& p) { p.mBehaviour = UNKNOWN_PROPERTIES; })},
    };
    size_t asked = 0;
    for (const auto& c : cases) {
        manager->setAppWideProxy(configured);
        script.answers = {answer(hx::NoError, PROXY_SSL, configured)};
        ask(url, Manager::DS_ALL, &configured);
        ASSERT_TRUE(results.waitFor(++asked)) << c.what;
        ASSERT_EQ(results.results.back().first, hx::NoError) << c.what;
        const size_t probes = script.requests.size();

        manager->setAppWideProxy(c.proxy);
        ask(url, Manager::DS_ALL, &c.proxy);
        ASSERT_TRUE(results.waitFor(++asked)) << c.what;
        EXPECT_GT(script.requests.size(), probes) << c.what << ": the route through the old proxy served";
    }
}

TEST(ConnectionSettingsStrategyTest, DefaultStrategyPicksTheFirstSourceInOrder)
{
    const std::pair<int, int> cases[] = {{31, 8}, {7, 4}, {17, 1}, {16, 16}, {0, 0}, {3, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Manager::getDefaultStrategy(c.first), c.second) << c.first;
    EXPECT_EQ(Manager::getAbstractModi("https://h"), MODI_FOR_HTTPS);
    EXPECT_EQ(Manager::getAbstractModi("zoz://h"), MODI_FOR_ZOZ);
    EXPECT_EQ(Manager::getAbstractModi("http://h"), MODI_FOR_HTTP);
    EXPECT_EQ(Manager::getAbstractModi("ftp://h"), UNDEFINED_MODE);
}

TEST_F(ConnectionSettingsManagerTest, AutoCompleteTables)
{
    // Every source a default description: nothing usable, every bit tried.
    ProxyProperty proxy;
    int strategy = Manager::DS_ALL;
    EXPECT_EQ(manager->autoCompleteServer(proxy, strategy), Manager::DS_NONE);
    EXPECT_EQ(strategy, 0);

    // Behaviour 6 is only skipped for an equal address; a login with a user name stays.
    ProxyProperty appWide = proxyAt("app.example", "appuser", "apppass");
    appWide.mBehaviour = static_cast<PROXY_PROPERTIES>(HAS_PROXY | UNKNOWN_PROPERTIES);
    manager->setAppWideProxy(appWide);
    ProxyProperty withUser = proxyAt("other.example", "mine", "minepass");
    strategy = Manager::DS_ALL;
    EXPECT_EQ(manager->autoCompleteServer(withUser, strategy), Manager::DS_APP_WIDE_PROXY);
    EXPECT_EQ(strategy, Manager::DS_NO_PROXY | Manager::DS_SAVED_PROXY);
    EXPECT_EQ(withUser.mAddress.mData.mProxyAddress, "app.example");
    EXPECT_EQ(withUser.mLogin.mData.mLogin, "mine");
    ProxyProperty withoutUser;
    strategy = Manager::DS_ALL;
    manager->autoCompleteServer(withoutUser, strategy);
    EXPECT_EQ(withoutUser.mLogin.mData.mLogin, "appuser");
    strategy = Manager::DS_APP_WIDE_PROXY;
    EXPECT_EQ(manager->autoCompleteServer(withoutUser, strategy), Manager::DS_NONE) << "equal address";

    // Logins: an equal one and an empty user name are passed over.
    manager->setSavedProxy(proxyAt("saved.example", "saveduser", "savedpass"));
    ProxyProperty asking = proxyAt("x", "appuser", "apppass");
    strategy = Manager::DS_ALL;
    EXPECT_EQ(manager->autoCompleteLogin(asking, strategy), Manager::DS_SAVED_PROXY);
    EXPECT_EQ(asking.mLogin.mData.mLogin, "saveduser");
    EXPECT_EQ(asking.mAddress.mData.mProxyAddress, "x");
    EXPECT_EQ(manager->autoCompleteLogin(asking, strategy), Manager::DS_NONE);
    EXPECT_EQ(strategy, 0);
}

TEST_F(ConnectionSettingsManagerTest, ManagerDestroyedWithARunningJobCancelsAndWaits)
{
    script.answers = {answer(hx::hx_UserCanceldAction)};
    script.hold = true;
    ask("https://first.example:443", Manager::DS_NO_PROXY);
    ASSERT_TRUE(script.waitHolding());
    manager.reset();
    EXPECT_EQ(script.cancels, 1);
    EXPECT_FALSE(script.holding) << "the worker has left the job";
}

TEST_F(ConnectionSettingsManagerTest, ResultForAnEndedThreadIsDropped)
{
    script.answers = {answer(hx::NoError, DIRECT_SSL)};
    script.hold = true;
    ask("https://first.example:443", Manager::DS_NO_PROXY);
    ASSERT_TRUE(script.waitHolding());
    asker.finish();
    script.release();
    // The next job on another thread still runs and answers.
    test_support::Worker other("other");
    Results more;
    other.run([&] {
        manager->identifyConnectionSettings(more.callback(), "https://second.example:443", Manager::DS_NO_PROXY,
                                            nullptr, ALL_CONNECTION_MODI);
    });
    EXPECT_TRUE(more.waitFor(1));
    EXPECT_TRUE(results.results.empty());
}

TEST(ConnectionSettingsLifetimeTest, RequestBeforeTheLayerStartedFailsWithNotInitialized)
{
    ASSERT_FALSE(IsSerializationInitialized());
    EXPECT_EQ(globalConnectionSettingsManager(), nullptr);
    Manager manager;
    Results results;
    test_support::Worker asker("asker");
    asker.run([&] {
        manager.identifyConnectionSettings(results.callback(), "https://h:443", Manager::DS_ALL, nullptr,
                                           ALL_CONNECTION_MODI);
    });
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.results[0].first, hx::hx_NotInitialized);
}

// Every request asks for the worker under its lock, also one of a thread that outlives main (a
// reconnection's timer) while exit destroys the statics: the process ends as it should instead
// of aborting on the destroyed lock.
TEST(ConnectionSettingsLifetimeTest, TheWorkerAskedForDuringExitLetsTheProcessEnd)
{
    ASSERT_FALSE(IsSerializationInitialized());
    EXPECT_TRUE(test_support::exitsWhileCalling([] { sl::ConnectionSettingsWorker::getSingleton(); }));
}

// A layer started while no thread could be made (a process limit met for a moment) has a
// worker that cannot run: a request meanwhile fails with sl_InsufficientRessources instead of
// waiting for ever, and the worker is made at the first request once threads can be made. The
// limit is the whole process's, so a child plays it.
TEST(ConnectionSettingsLifetimeTest, ARequestWhileTheWorkerCannotBeMadeFailsAndTheNextOneRuns)
{
    EXPECT_EQ(test_support::rerunTestProgram("ConnectionSettingsChild.AsksWithoutAWorkerThreadAndThenWithOne",
                                             {{"MELKO_CHILD_WITHOUT_WORKER", "1"}}),
              0);
}

TEST(ConnectionSettingsChild, AsksWithoutAWorkerThreadAndThenWithOne)
{
    if (!std::getenv("MELKO_CHILD_WITHOUT_WORKER"))
        GTEST_SKIP() << "played by a second process of ConnectionSettingsLifetimeTest";
    ASSERT_TRUE(test_support::bindToTheProcessLimit());
    Script script;
    script.answers = {answer(hx::NoError, DIRECT_SSL)};
    gScript = &script;
    Results results;
    test_support::Worker asker("asker");
    const auto ask = [&](Manager& manager) {
        asker.run([&] {
            manager.identifyConnectionSettings(results.callback(), "https://server.example:443", Manager::DS_NO_PROXY,
                                               nullptr, ALL_CONNECTION_MODI);
        });
    };
    test_support::NoNewThreads limit;
    ASSERT_TRUE(limit.taken());
    InitializeSerialization();
    DetectionInterface::pushCreateDetectionMethod(ScriptedDetection::create);
    {
        Manager manager;
        ask(manager);
        ASSERT_TRUE(results.waitFor(1));
        EXPECT_EQ(results.results[0].first, hx::sl_InsufficientRessources);
        limit.lift();
        ask(manager);
        ASSERT_TRUE(results.waitFor(2));
        EXPECT_EQ(results.results[1].first, hx::NoError);
        EXPECT_EQ(script.threads, std::vector<std::string>{"ConnectionSettings_WorkerThread"});
    }
    asker.finish();
    DetectionInterface::popCreateDetectionMethod();
    ReleaseSerialization();
    gScript = nullptr;
}

TEST(ConnectionSettingsLifetimeTest, NestedStartsAndReleases)
{
    EXPECT_EQ(ReleaseSerialization(), hx::hx_LibIsNotInitialized);
    InitializeSerialization();
    InitializeSerialization();
    ConnectionSettingsManager* global = globalConnectionSettingsManager();
    EXPECT_NE(global, nullptr);
    EXPECT_EQ(ReleaseSerialization(), hx::hx_LibIsNotInitialized);
    EXPECT_EQ(globalConnectionSettingsManager(), global);
    EXPECT_EQ(ReleaseSerialization(), hx::NoError);
    EXPECT_FALSE(IsSerializationInitialized());
    EXPECT_EQ(globalConnectionSettingsManager(), nullptr);
}

// The configuration and the current job are read and written from several threads at once
// while jobs run; the lock keeps every read whole.
TEST_F(ConnectionSettingsManagerTest, ConfigurationUnderLoadStaysConsistent)
{
    script.answers = {answer(hx::NoError, PROXY_SSL, proxyAt("proxy.example", "u", "p"))};
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&, t] {
            const ProxyProperty a = proxyAt("a.example", "userA", "passA"), b = proxyAt("b.example", "userB", "passB");
            for (int i = 0; !stop; ++i) {
                manager->setAppWideProxy(i % 2 ? a : b);
                const ProxyProperty seen = manager->getAppWideProxy();
                const std::string& host = seen.mAddress.mData.mProxyAddress;
                if (!host.empty()) {
                    ASSERT_EQ(seen.mLogin.mData.mLogin, host == "a.example" ? "userA" : "userB");
                }
                manager->getCachedProxy();
                manager->setSavedProxy(i % 2 ? b : a);
                if (t == 0)
                    manager->stopIdentifications();
            }
        });
    for (int i = 0; i < 40; ++i)
        ask("https://server" + std::to_string(i) + ".example:443", Manager::DS_APP_WIDE_PROXY | Manager::DS_NO_PROXY);
    EXPECT_TRUE(results.waitFor(40));
    stop = true;
    for (std::thread& writer : writers)
        writer.join();
}

} // namespace
