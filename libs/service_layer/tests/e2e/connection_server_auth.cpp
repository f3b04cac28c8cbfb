// The authentication client and the feature-usage report against the test connection server,
// run as the command of `testing/connection-server run -- …` and reaching it through `ssh -D`
// to its sshd: login with an account of the server's configuration, a wrong password,
// identify, the feature-usage report as the server logged it, and logoff.
#include "auth/AuthService.h"
#include "auth/LegacyService.h"

#include "e2e/ConnectionServerAccess.h"
#include "support/CallRecorder.h"
#include "support/ServiceHarness.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using service::AuthService;
using service::CompanyProperties;
using service::LegacyService;
using service::SupporterDescriptionValue;
using test_support::CallRecorder;
using test_support::control;

namespace {

const std::string cAccount = "ann@example.org";
const std::string cPassword = "ann-Pa55";

// The entries the auth component logged for the event.
std::vector<rapidjson::Document> authEntries(const std::string& event)
{
    const rapidjson::Document answer = control(R"({"op":"calls","component":"auth"})");
    std::vector<rapidjson::Document> entries;
    for (const rapidjson::Value* entry : test_support::loggedEntries(answer, event)) {
        entries.emplace_back();
        entries.back().CopyFrom(*entry, entries.back().GetAllocator());
    }
    return entries;
}

class ConnectionServerAuth : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::freshServer()) << "run under testing/connection-server run";
        ASSERT_TRUE(forward.ready);
        services.start([](service::ServiceRepository& repository) {
            repository.registerType<AuthService>();
            repository.registerType<LegacyService>();
        });
        services.worker.run([&] {
            owner = pthread_self();
            auth = services.repository->instance<AuthService>();
            legacy = services.repository->instance<LegacyService>();
        });
        ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    }
    void TearDown() override
    {
        services.worker.run([&] {
            auth.reset();
            legacy.reset();
        });
        services.stop();
    }

    test_support::ServerDynamicForward forward;
    test_support::ServiceHarness services{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
    SmartPtr<AuthService> auth;
    SmartPtr<LegacyService> legacy;
    pthread_t owner{};
};

TEST_F(ConnectionServerAuth, LoginIdentifyFeatureUsageAndLogoff)
{
    CallRecorder refused, loggedIn;
    std::string companyId;
    SmartPtr<CompanyProperties> company;
    SmartPtr<SupporterDescriptionValue> supporter;
    bool onOwnerThread = false;
    services.worker.run([&] {
        auth->loginViaUserCredentials(cAccount, "not the password", {}, refused.onFailure());
        auth->loginViaUserCredentials(
            cAccount, cPassword,
            [&](const std::string& id, const SmartPtr<CompanyProperties>& c, const SmartPtr<SupporterDescriptionValue>& s) {
                companyId = id;
                company = c;
                supporter = s;
                onOwnerThread = pthread_equal(pthread_self(), owner) != 0;
                loggedIn.onResult()("");
            },
            loggedIn.onFailure());
    });
    ASSERT_TRUE(refused.waitForOutcomes(1));
    EXPECT_EQ(refused.failures(), (std::vector<hx::ErrorID>{hx::hx_AccessDenied}));
    ASSERT_TRUE(loggedIn.waitForOutcomes(1));
    ASSERT_EQ(loggedIn.results().size(), 1u);
    services.worker.run([&] {
        EXPECT_TRUE(onOwnerThread);
        EXPECT_EQ(companyId, "c-100");
        ASSERT_TRUE(supporter && company);
        EXPECT_EQ(supporter->accountName, cAccount);
        EXPECT_EQ(supporter->roles, 6u);
        EXPECT_EQ(company->userDefinedName, "Example Ltd");
        EXPECT_EQ(company->registeredSupporters.size(), 2u);
    });

    CallRecorder identified;
    SmartPtr<CompanyProperties> empty;
    services.worker.run([&] {
        auth->identifyCompany("c-200", [&](const SmartPtr<CompanyProperties>& c) {
            empty = c;
            identified.onResult()("");
        }, identified.onFailure());
    });
    ASSERT_TRUE(identified.waitForOutcomes(1));
    services.worker.run([&] {
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->userDefinedName, "Empty Co");
        EXPECT_TRUE(empty->registeredSupporters.empty());
    });

    CallRecorder reported;
    services.worker.run([&] { legacy->trackServiceUsage("A", "B", 3, [&] { reported.onResult()(""); }, reported.onFailure()); });
    ASSERT_TRUE(reported.waitForOutcomes(1));
    EXPECT_EQ(reported.results().size(), 1u);
    const std::vector<rapidjson::Document> usage = authEntries("feature_usage");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_STREQ(usage[0]["first"].GetString(), "A");
    EXPECT_STREQ(usage[0]["second"].GetString(), "B");
    EXPECT_EQ(usage[0]["count"].GetInt(), 3);
    const std::vector<std::string> received = test_support::logged("received");
    EXPECT_NE(std::find_if(received.begin(), received.end(),
                           [](const std::string& text) {
                               return text.find(R"("method":"server/legacy::trackFeatureUsage","params":["A","B",3])") !=
                                      std::string::npos;
                           }),
              received.end());

    CallRecorder loggedOff;
    services.worker.run([&] { auth->logoff([&] { loggedOff.onResult()(""); }, loggedOff.onFailure()); });
    ASSERT_TRUE(loggedOff.waitForOutcomes(1));
    EXPECT_EQ(loggedOff.results().size(), 1u);
    const std::vector<rapidjson::Document> logoffs = authEntries("logoff");
    ASSERT_EQ(logoffs.size(), 1u);
    EXPECT_STREQ(logoffs[0]["account"].GetString(), cAccount.c_str());

    const std::vector<rapidjson::Document> logins = authEntries("login");
    ASSERT_EQ(logins.size(), 2u);
    for (const rapidjson::Document& entry : logins)
        EXPECT_FALSE(entry.HasMember("password"));
}

} // namespace
