// Supporter accounts against the test connection server, run as the command of
// `testing/connection-server run -- …`: two clients reach 127.0.0.1:8123 inside the server's
// network namespace through `ssh -D`. One logs in with a wrong and then the right password
// ("auth::loginViaUserCredentials"), finds or creates its company account through the factory
// and enters an object as available supporter under an expiring key; the other client follows
// the account and sees the key vanish when the first logs off ("auth::logoff", even without
// erasing the key itself) and when it disconnects. The password reaches none of the server's
// call logs.
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "e2e/ConnectionServerAccess.h"
#include "middleware/common/KeyValueService.h"
#include "service/LocalDO_Repository.h"
#include "support/CompanyAccountFactoryDouble.h"
#include "support/ServiceHarness.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string>

using application::dm::Authentication;
using application::dm::CompanyAccount;
using application::dm::Identity;

namespace {

const std::string cAccount = "ann@example.org";
const std::string cPassword = "ann-Pa55";

// An object of this client entered as available supporter, at this client's home.
class Present : public application::dm::DistributedDO_Base {
public:
    void serialize(sl::Message&) const override {}
};

class Client {
public:
    Client(const sl::Url& target, const sl::Url& socks5) : services(target, socks5) {}
    ~Client()
    {
        run([&] {
            account.reset();
            present.reset();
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
            auth = objects->instance<Authentication>();
            present = new Present;
            present->setAddress(service::middleware::Addr(services.rpc->home(), "Supporter~present"), true);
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
        run([&] { auth->login_wAccount(cAccount, password, [result](hx::ErrorID code) { *result = {true, code}; }); });
        EXPECT_TRUE(eventually([result] { return result->first; }));
        return result->second;
    }
    hx::ErrorID logoff()
    {
        auto result = std::make_shared<std::pair<bool, hx::ErrorID>>();
        run([&] { auth->logoff([result](hx::ErrorID code) { *result = {true, code}; }); });
        EXPECT_TRUE(eventually([result] { return result->first; }));
        return result->second;
    }
    // The account of the login, through the factory.
    bool findAccount()
    {
        run([&] {
            const auto factory = objects->instance<application::service::CompanyAccountFactory>();
            factory->createOrFindCompanyAccountForTeamAdmin(
                auth->companyProperties(), auth->companyIdentity(),
                [this](const SmartPtr<CompanyAccount>& found) { account = found; }, [](hx::ErrorID) {});
        });
        return eventually([&] { return bool(account); });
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
    SmartPtr<Present> present;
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
    a.run([&] { EXPECT_FALSE(a.auth->isLoggedIn()); });
    ASSERT_EQ(a.login(cPassword), hx::NoError);
    a.run([&] {
        EXPECT_TRUE(a.auth->isLoggedIn());
        EXPECT_EQ(a.auth->companyIdentity(), "CompanyAccount~c-100");
        ASSERT_TRUE(a.auth->supporterConfig());
        EXPECT_EQ(a.auth->supporterConfig()->roles, 6u);
    });

    ASSERT_TRUE(a.findAccount());
    a.run([&] {
        EXPECT_EQ(a.account->name(), "Example Ltd");
        EXPECT_EQ(a.account->email(), "desk@example.org");
        EXPECT_EQ(a.account->registeredSupporters().size(), 2u);
        EXPECT_EQ(a.account->companyAccountNameIdentity(), "CompanyAccountName~c-100");
        EXPECT_FALSE(a.account->AGBsAreActive());
        a.account->addAvailableSupporter(a.present);
    });
    const std::string presentAddress = [&] {
        std::string address;
        a.run([&] { address = a.present->getAddr(); });
        return address;
    }();

    ASSERT_EQ(b.login(cPassword), hx::NoError);
    ASSERT_TRUE(b.findAccount());
    ASSERT_TRUE(b.eventually([&] { return b.account->atLeastOneSupporterAvailable(); }));
    EXPECT_EQ(b.available(), std::deque<Identity>{Identity(presentAddress)});
    b.run([&] { EXPECT_EQ(b.account->companyAGBs(), CompanyAccount::defaultTerms()); });

    EXPECT_EQ(a.logoff(), hx::NoError);
    ASSERT_TRUE(b.eventually([&] { return !b.account->atLeastOneSupporterAvailable(); }));
    a.run([&] { EXPECT_FALSE(a.auth->isLoggedIn()); });

    ASSERT_EQ(a.login(cPassword), hx::NoError);
    a.run([&] {
        a.account->removedAvailableSupporter(a.present); // written anew as a fresh entry
        a.account->addAvailableSupporter(a.present);
    });
    ASSERT_TRUE(b.eventually([&] { return b.account->atLeastOneSupporterAvailable(); }));
    a.run([&] { a.services.network->setConnected(false); });
    ASSERT_TRUE(b.eventually([&] { return !b.account->atLeastOneSupporterAvailable(); }));

    const rapidjson::Document calls = test_support::control(R"({"op":"calls","component":"auth"})");
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    calls.Accept(writer);
    EXPECT_EQ(std::string(text.GetString()).find(cPassword), std::string::npos);
}

} // namespace
