// Supporters against the test connection server, run as the command of
// `testing/connection-server run -- …`: two clients reach 127.0.0.1:8123 inside the server's
// network namespace through `ssh -D`. One supporter logs in with a wrong and then the right
// password ("auth::loginViaUserCredentials"), gets its configuration and its company account
// through the factory and is entered as available supporter under an expiring key; the other
// client follows the account and sees the key vanish when the first logs off ("auth::logoff")
// and when it disconnects. The password reaches none of the server's call logs.
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/SupporterConfig.h"
#include "service/DistributedDO_Repository.h"
#include "e2e/ConnectionServerAccess.h"
#include "middleware/common/KeyValueService.h"
#include "service/LocalDO_Repository.h"
#include "support/CompanyAccountFactoryDouble.h"
#include "support/ServiceHarness.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <memory>
#include <string>

using application::dm::Authentication;
using application::dm::CompanyAccount;
using application::dm::Identity;

namespace {

const std::string cAccount = "ann@example.org";
const std::string cPassword = "ann-Pa55";

class Client {
public:
    Client(const sl::Url& target, const sl::Url& socks5) : services(target, socks5) {}
    ~Client()
    {
        run([&] {
            account.reset();
            supporter.reset();
            auth.reset();
            delete objects;
            objects = nullptr;
        });
        services.stop();
    }
    void start()
    {
        services.start([](service::ServiceRepository& repository) {
            repository.registerType<service::KeyValueService>();
            repository.registerType<service::AuthService>();
        });
        run([&] {
            objects = application::service::DO_Repository::createConnected_Repository(services.repository);
            objects->serverObjects()->creator()->registerType<CompanyAccount>();
            objects->serverObjects()->creator()->registerType<application::dm::CompanyAccountName>();
            objects->localRepository().creator().registerType<application::dm::AuthenticationImpl>();
            objects->localRepository().creator().registerType<test_support::CompanyAccountFactoryDouble>();
            objects->distributedRepository()->creator().registerType<application::dm::Supporter>();
            auth = objects->instance<Authentication>();
            supporter = objects->createDistributed<application::dm::Supporter>();
        });
    }
    bool working()
    {
        return eventually([&] { return auth->isWorking(); });
    }
    void run(const std::function<void()>& work) { services.worker.run(work); }
    bool eventually(const std::function<bool()>& condition) { return services.eventually(condition); }
    // Runs the login on the worker and waits for its result.
    hx::ErrorID login(const std::string& password)
    {
        auto result = std::make_shared<std::pair<bool, hx::ErrorID>>();
        run([&] {
            supporter->loginAsTeamAdmin(cAccount, password, [result](hx::ErrorID code) { *result = {true, code}; });
        });
        EXPECT_TRUE(eventually([result] { return result->first; }));
        return result->second;
    }
    hx::ErrorID logoff()
    {
        auto result = std::make_shared<std::pair<bool, hx::ErrorID>>();
        run([&] { supporter->logoff([result](hx::ErrorID code) { *result = {true, code}; }); });
        EXPECT_TRUE(eventually([result] { return result->first; }));
        return result->second;
    }
    // The account of the supporter's login, followed on the server.
    bool findAccount()
    {
        run([&] {
            objects->serverObjects()->find(
                supporter->companyAccountIdentity(),
                [this](const SmartPtr<application::dm::DomainObject>& found) {
                    account = SmartPtr<CompanyAccount>(dynamic_cast<CompanyAccount*>(found.get()));
                },
                [](hx::ErrorID) {});
        });
        return eventually([&] { return bool(account); });
    }
    std::string address()
    {
        std::string text;
        run([&] { text = supporter->getAddr(); });
        return text;
    }
    std::deque<Identity> available()
    {
        std::deque<Identity> identities;
        run([&] { identities = account->availableSupporterIdentities(); });
        return identities;
    }

    test_support::ServiceHarness services;
    application::service::DO_Repository* objects = nullptr;
    SmartPtr<Authentication> auth;
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<CompanyAccount> account;
};

class ConnectionServerSupporterLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::freshServer()) << "run under testing/connection-server run";
        ASSERT_TRUE(forward.ready);
        a.start();
        b.start();
        ASSERT_TRUE(a.working() && b.working());
    }

    test_support::ServerDynamicForward forward;
    Client a{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
    Client b{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
};

TEST_F(ConnectionServerSupporterLogin, TheAvailableKeyLivesFromLoginToLogoffAndDisconnection)
{
    EXPECT_EQ(a.login("not the password"), hx::hx_AccessDenied);
    a.run([&] {
        EXPECT_FALSE(a.supporter->isLoggedIn());
        EXPECT_FALSE(a.supporter->supporterConfig());
    });
    ASSERT_EQ(a.login(cPassword), hx::NoError);
    a.run([&] {
        EXPECT_TRUE(a.supporter->isLoggedIn());
        EXPECT_EQ(a.supporter->companyAccountIdentity(), "CompanyAccount~c-100");
        EXPECT_EQ(a.supporter->companyAccountNameIdentity(), "CompanyAccountName~c-100");
        EXPECT_EQ(a.supporter->supporterRole(), 6);
        EXPECT_FALSE(a.supporter->supporterConfig()->isLocalAdmin());
        EXPECT_EQ(a.supporter->accountName(), cAccount);
    });
    ASSERT_TRUE(a.findAccount());
    a.run([&] {
        EXPECT_EQ(a.account->name(), "Example Ltd");
        EXPECT_EQ(a.account->registeredSupporters().size(), 2u);
        EXPECT_FALSE(a.account->AGBsAreActive());
    });

    ASSERT_EQ(b.login(cPassword), hx::NoError);
    ASSERT_TRUE(b.findAccount());
    const Identity first(a.address()), second(b.address());
    const auto sees = [&](const std::deque<Identity>& expected) {
        return b.eventually([&] {
            std::deque<Identity> now = b.account->availableSupporterIdentities();
            std::sort(now.begin(), now.end());
            return now == expected;
        });
    };
    const auto both = [&] {
        std::deque<Identity> identities{first, second};
        std::sort(identities.begin(), identities.end());
        return identities;
    }();
    ASSERT_TRUE(sees(both));
    b.run([&] { EXPECT_EQ(b.account->companyAGBs(), CompanyAccount::defaultTerms()); });

    EXPECT_EQ(a.logoff(), hx::NoError);
    a.run([&] { EXPECT_FALSE(a.supporter->isLoggedIn()); });
    ASSERT_TRUE(sees({second}));

    ASSERT_EQ(a.login(cPassword), hx::NoError);
    ASSERT_TRUE(sees(both));
    a.run([&] { a.services.network->setConnected(false); });
    ASSERT_TRUE(sees({second}));

    const rapidjson::Document calls = test_support::control(R"({"op":"calls","component":"auth"})");
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    calls.Accept(writer);
    EXPECT_EQ(std::string(text.GetString()).find(cPassword), std::string::npos);
}

} // namespace
