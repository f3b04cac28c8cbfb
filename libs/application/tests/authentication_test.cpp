// The authentication over the auth service and a scripted RPC service: what a login sends and
// keeps, what a failure or log-off resets and what it keeps, the merged change announcement,
// answers dropped after shutdown, and a password that reaches no log line.
#include "domainmodel/authentication/AuthenticationImpl.h"

#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ConsoleLog.h"
#include "support/ScriptedRpc.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using application::dm::Authentication;
using application::dm::AuthenticationImpl;

namespace {

const std::string cPassword = "s3cret-Pa55";
const std::string cLoginAnswer =
    R"(["c-100","",["1.0","ann@x","Ann","+41",["supporter","supporterAdmin"]],["1.0","desk@x","Desk",[]]])";

class TimedRpc : public test_support::ScriptedRpc {
public:
    hx::time::DateTime currentServerTime() const override { return serverTime; }
    hx::time::DateTime serverTime{1700000000, 250};
};

struct Counter : hx::delegate::CallBack {
    void onChange() { ++changes; }
    int changes = 0;
};

class AuthenticationTest : public ::testing::Test {
protected:
    AuthenticationTest()
    {
        worker.run([this] {
            services = new service::ServiceRepository;
            rpc = new TimedRpc;
            services->registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
            services->registerType<service::AuthService>();
            objects = application::service::DO_Repository::createIsolated_Repository(services);
            objects->localRepository().creator().registerType<AuthenticationImpl>();
            auth = objects->instance<Authentication>();
            auth->getChangeEvent().connect(&counter, &Counter::onChange);
        });
        settle();
    }
    ~AuthenticationTest() override { shutDown(); }
    void shutDown()
    {
        worker.run([this] {
            if (auth)
                auth->getChangeEvent().disconnect(&counter);
            auth.reset();
            delete objects;
            objects = nullptr;
            delete services;
            services = nullptr;
            rpc.reset();
        });
    }
    void settle()
    {
        for (int turn = 0; turn < 6; ++turn)
            worker.run([] {});
    }
    Authentication::Done recordInto(std::vector<hx::ErrorID>* results)
    {
        return [results](hx::ErrorID result) { results->push_back(result); };
    }
    // Logs in and answers the call with the text (success) or the code.
    std::vector<hx::ErrorID> login(const std::string& answer, hx::ErrorID failure = hx::NoError)
    {
        std::vector<hx::ErrorID> results;
        worker.run([&] {
            auth->login_wAccount("ann@x", cPassword, recordInto(&results));
            EXPECT_TRUE(results.empty()) << "answered inside the call";
            const test_support::ScriptedRpc::Call call = rpc->calls.back();
            failure ? call.failure(failure) : call.success(answer);
        });
        settle();
        return results;
    }

    test_support::Worker worker{"main"};
    service::ServiceRepository* services = nullptr;
    SmartPtr<TimedRpc> rpc;
    application::service::DO_Repository* objects = nullptr;
    SmartPtr<Authentication> auth;
    Counter counter;
};

TEST_F(AuthenticationTest, BeforeAnyLoginEverythingIsEmpty)
{
    worker.run([&] {
        EXPECT_FALSE(auth->isLoggedIn());
        ASSERT_TRUE(auth->companyProperties());
        EXPECT_TRUE(auth->companyProperties()->email.empty());
        EXPECT_TRUE(auth->companyProperties()->registeredSupporters.empty());
        EXPECT_TRUE(auth->companyIdentity().empty());
        EXPECT_FALSE(auth->supporterConfig());
        EXPECT_EQ(auth->lastLogon().totalMs(), 0);
        EXPECT_EQ(auth->lastError(), hx::NoError);
        EXPECT_TRUE(auth->isWorking());
        EXPECT_EQ(objects->instance<Authentication>().get(), auth.get());
    });
}

TEST_F(AuthenticationTest, ALoginSendsTheCredentialsAndKeepsWhatTheServerAnswered)
{
    counter.changes = 0;
    EXPECT_EQ(login(cLoginAnswer), std::vector<hx::ErrorID>{hx::NoError});
    worker.run([&] {
        EXPECT_EQ(rpc->sent(), std::vector<std::string>{"loginViaUserCredentials [\"ann@x\",\"" + cPassword + "\"]"});
        EXPECT_TRUE(auth->isLoggedIn());
        EXPECT_EQ(auth->companyIdentity(), "CompanyAccount~c-100");
        EXPECT_EQ(auth->companyProperties()->email, "desk@x");
        ASSERT_TRUE(auth->supporterConfig());
        EXPECT_EQ(auth->supporterConfig()->displayName, "Ann");
        EXPECT_EQ(auth->supporterConfig()->roles, uint32_t(service::supporter | service::supporterAdmin));
        EXPECT_EQ(auth->lastLogon().totalMs(), 1700000000250);
    });
    EXPECT_EQ(counter.changes, 1) << "the steps of one answer are announced once";
}

TEST_F(AuthenticationTest, AFailureEndsTheLoginButKeepsTheLastDescriptionAndTime)
{
    login(cLoginAnswer);
    SmartPtr<service::SupporterDescriptionValue> description;
    worker.run([&] { description = auth->supporterConfig(); });
    rpc->serverTime = {1800000000, 0};
    EXPECT_EQ(login("", hx::ErrorID(100560)), std::vector<hx::ErrorID>{hx::ErrorID(100560)});
    worker.run([&] {
        EXPECT_FALSE(auth->isLoggedIn());
        EXPECT_TRUE(auth->companyIdentity().empty());
        EXPECT_TRUE(auth->companyProperties()->email.empty());
        EXPECT_EQ(auth->supporterConfig().get(), description.get());
        EXPECT_EQ(auth->lastLogon().totalMs(), 1700000000250);
        EXPECT_EQ(auth->lastError(), hx::ErrorID(100560));
    });
}

TEST_F(AuthenticationTest, LogOffIsSentAlwaysAndAFailedOneEndsTheLoginToo)
{
    std::vector<hx::ErrorID> results;
    worker.run([&] {
        auth->logoff(recordInto(&results));
        auth->logoff({});
        ASSERT_EQ(rpc->sent(), (std::vector<std::string>{"logoff []", "logoff []"}));
        rpc->calls[0].success("[]");
        rpc->calls[1].success("[]");
    });
    settle();
    EXPECT_EQ(results, std::vector<hx::ErrorID>{hx::NoError});

    login(cLoginAnswer);
    worker.run([&] {
        auth->logoff(recordInto(&results));
        rpc->calls.back().failure(hx::sl_TimeOut);
    });
    settle();
    EXPECT_EQ(results, (std::vector<hx::ErrorID>{hx::NoError, hx::sl_TimeOut}));
    worker.run([&] {
        EXPECT_FALSE(auth->isLoggedIn());
        EXPECT_EQ(auth->lastError(), hx::sl_TimeOut);
    });
}

TEST_F(AuthenticationTest, AnAnswerAfterShutdownIsDropped)
{
    std::vector<hx::ErrorID> results;
    test_support::ScriptedRpc::Call call;
    worker.run([&] {
        auth->login_wAccount("ann@x", cPassword, recordInto(&results));
        call = rpc->calls.back();
        auth->getChangeEvent().disconnect(&counter);
        auth.reset();
        delete objects;
        objects = nullptr;
        call.success(cLoginAnswer);
        call.failure(hx::sl_TimeOut);
    });
    settle();
    EXPECT_TRUE(results.empty());
}

TEST_F(AuthenticationTest, ThePasswordReachesNoLogLine)
{
    std::string written;
    {
        test_support::ConsoleLog log;
        login(R"(["c-100"])"); // an answer that does not decode is logged
        login("", hx::ErrorID(100560));
        written = log.take();
    }
    EXPECT_NE(written.find("started"), std::string::npos) << "the log was captured";
    EXPECT_EQ(written.find(cPassword), std::string::npos) << written;
}

} // namespace
