// The system's session command runner with a recording program start: "systemctl reboot" and
// "loginctl terminate-session <id>" run as argument vectors only while the remote host allows
// it; otherwise, without a login session and when the program fails, the answer is
// hx_UnknownOsError; the secure-attention sequence does not exist here. The operating-system
// service's session actions reach the system through this runner.
#include "io/SettingsPersister.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/ServiceRepository.h"
#include "service/private/SystemSessionCommandRunner.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Words = std::vector<std::string>;

namespace {

struct Runs {
    std::mutex lock;
    std::vector<Words> words;
    bool succeeds = true;
};

hx::ErrorID answerOf(const boost::function<void(const service::SessionCommandRunner::Done&)>& command)
{
    auto answered = std::make_shared<std::promise<hx::ErrorID>>();
    command([answered](hx::ErrorID error) { answered->set_value(error); });
    auto future = answered->get_future();
    return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? future.get() : hx::sl_TimeOut;
}

// A runner whose program starts are recorded in runs and end as runs says.
SmartPtr<service::SystemSessionCommandRunner> recordingRunner(const std::shared_ptr<Runs>& runs, bool allowed,
                                                              const std::string& session)
{
    return SmartPtr<service::SystemSessionCommandRunner>(new service::SystemSessionCommandRunner(
        [allowed] { return allowed; },
        [runs](const Words& words) {
            std::lock_guard<std::mutex> hold(runs->lock);
            runs->words.push_back(words);
            return runs->succeeds;
        },
        [session] { return session; }));
}

} // namespace

TEST(SystemSessionCommandRunner, RunsTheSystemdCommandsOnlyWhenAllowed)
{
    struct Case {
        const char* what;
        bool allowed;
        bool succeeds;
        std::string session;
        hx::ErrorID expected;
        std::vector<Words> words;
    };
    const Words reboot{"systemctl", "reboot"};
    const Words logoff{"loginctl", "terminate-session", "7"};
    const Case cases[] = {
        {"not allowed", false, true, "7", hx::hx_UnknownOsError, {}},
        {"allowed", true, true, "7", hx::NoError, {reboot, logoff}},
        {"the program fails", true, false, "7", hx::hx_UnknownOsError, {reboot, logoff}},
        {"no login session", true, true, "", hx::NoError, {reboot}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto runs = std::make_shared<Runs>();
        runs->succeeds = c.succeeds;
        SmartPtr<service::SystemSessionCommandRunner> runner = recordingRunner(runs, c.allowed, c.session);
        EXPECT_EQ(answerOf([&](const auto& done) { runner->rebootComputer("text", 5, done); }), c.expected);
        const hx::ErrorID logoffAnswer = answerOf([&](const auto& done) { runner->logOffUser(done); });
        EXPECT_EQ(logoffAnswer, c.session.empty() ? hx::hx_UnknownOsError : c.expected);
        EXPECT_EQ(answerOf([&](const auto& done) { runner->injectCtrlAltDel(done); }), hx::melko_NotImplemented);
        std::lock_guard<std::mutex> hold(runs->lock);
        EXPECT_EQ(runs->words, c.words);
    }
}

TEST(SystemSessionCommandRunner, TheSessionEndPolicyRunsLoginctlOnTheOwnSessionWithoutTheSetting)
{
    struct Case {
        const char* what;
        bool succeeds;
        std::string session;
        hx::ErrorID expected;
        std::vector<Words> words;
    };
    const Words lock{"loginctl", "lock-session", "7"};
    const Words end{"loginctl", "terminate-session", "7"};
    const Case cases[] = {
        {"logind answers", true, "7", hx::NoError, {lock, end}},
        {"logind missing", false, "7", hx::hx_UnknownOsError, {lock, end}},
        {"no login session", true, "", hx::hx_UnknownOsError, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto runs = std::make_shared<Runs>();
        runs->succeeds = c.succeeds;
        SmartPtr<service::SystemSessionCommandRunner> runner = recordingRunner(runs, false, c.session);
        EXPECT_EQ(answerOf([&](const auto& done) { runner->lockSession(done); }), c.expected);
        EXPECT_EQ(answerOf([&](const auto& done) { runner->logOffUserAtSessionEnd(done); }), c.expected);
        std::lock_guard<std::mutex> hold(runs->lock);
        EXPECT_EQ(runs->words, c.words);
    }
}

TEST(SystemSessionCommandRunner, TheRemoteHostSettingIsOffByDefault)
{
    // Fresh remote-host settings in a private shared root: nothing may restart here.
    test_support::TempFolder shared;
    test_support::EnvGuard guard("MELKO_SHARED_ROOT");
    setenv("MELKO_SHARED_ROOT", shared.path().c_str(), 1);
    SettingsPersister::useSharedRootForSystemScope();
    SmartPtr<service::SystemSessionCommandRunner> runner(new service::SystemSessionCommandRunner);
    EXPECT_EQ(answerOf([&](const auto& done) { runner->rebootComputer("", 0, done); }), hx::hx_UnknownOsError);
}

TEST(SystemSessionCommandRunner, TheOperatingSystemServiceActsThroughTheRunner)
{
    struct Case {
        const char* what;
        bool allowed;
        hx::ErrorID outcome; // of the restart and the log-off, on the service's thread
        std::vector<Words> words;
    };
    const Words lock{"loginctl", "lock-session", "7"};
    const Words reboot{"systemctl", "reboot"};
    const Words logoff{"loginctl", "terminate-session", "7"};
    const Case cases[] = {
        {"allowed", true, hx::NoError, {lock, reboot, logoff}},
        {"not allowed", false, hx::hx_UnknownOsError, {lock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto runs = std::make_shared<Runs>();
        test_support::Worker owner{"os owner"};
        std::unique_ptr<service::ServiceRepository> services;
        SmartPtr<service::OS_AbstractionService> os;
        owner.run([&] {
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(service::SessionCommandRunner::cTypeName,
                                   SmartPtr<service::Service>(recordingRunner(runs, c.allowed, "7").get()));
            services->registerType<service::OS_AbstractionServiceImpl>();
            os = services->instance<service::OS_AbstractionService>();
        });
        // Each action answers on the service's own thread, through one callback; an answer on
        // another thread shows as sl_GeneralException.
        const auto outcomeOf = [&](const auto& start) {
            auto answered = std::make_shared<std::promise<hx::ErrorID>>();
            owner.run([&] {
                const auto onOwner = [&owner] { return pthread_equal(pthread_self(), owner.thread().GetSystemId()); };
                const hx::ErrorID handed = start(
                    [answered, onOwner] { answered->set_value(onOwner() ? hx::NoError : hx::sl_GeneralException); },
                    [answered, onOwner](hx::ErrorID error) {
                        answered->set_value(onOwner() ? error : hx::sl_GeneralException);
                    });
                EXPECT_EQ(handed, hx::NoError);
            });
            auto future = answered->get_future();
            return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? future.get() : hx::sl_TimeOut;
        };
        owner.run([&] { EXPECT_EQ(os->lockSession(), hx::NoError); });
        EXPECT_EQ(outcomeOf([&](const auto& ok, const auto& failed) { return os->rebootComputer("text", 5, ok, failed); }),
                  c.outcome);
        EXPECT_EQ(outcomeOf([&](const auto& ok, const auto& failed) { return os->logOffUser(ok, failed); }), c.outcome);
        owner.run([&] {
            os.reset();
            services.reset();
        });
        // The lock has no answer to wait for: it runs on a pool thread beside the others.
        const auto recorded = [&runs] {
            std::lock_guard<std::mutex> hold(runs->lock);
            return runs->words;
        };
        for (int i = 0; i < 10000 && recorded().size() < c.words.size(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto words = recorded();
        std::sort(words.begin(), words.end());
        auto expected = c.words;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(words, expected);
    }
}
