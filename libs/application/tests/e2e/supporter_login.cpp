// Supporters against the test connection server, run as the command of
// `testing/connection-server run -- …`: two clients reach 127.0.0.1:8123 inside the server's
// network namespace through `ssh -D`. One supporter logs in with a wrong and then the right
// password ("auth::loginViaUserCredentials"), gets its configuration and its company account
// through the factory and is entered as available supporter under an expiring key; the other
// client, a local administrator of the same company, follows the account and sees the key
// vanish when the first logs off ("auth::logoff") and when it disconnects. The first client
// knows the second's supporter by its live object; the second's questions to the first are
// denied, since nobody there answers them. The password reaches none of the server's call logs.
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/SupporterConfig.h"
#include "service/DistributedDO_Repository.h"
#include "e2e/ConnectionServerAccess.h"
#include "e2e/SupporterLoginTypes.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "middleware/common/KeyValueService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "support/FollowDistributed.h"
#include "support/ServiceHarness.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <regex>
#include <memory>
#include <string>
#include <vector>

using application::dm::Authentication;
using application::dm::CompanyAccount;
using application::dm::Identity;

namespace {

const std::string cAccount = "ann@example.org";
const std::string cPassword = "ann-Pa55";
// A local administrator of the same company, not registered under its logon path.
const std::string cLocalAccount = "bob@example.org";
const std::string cLocalPassword = "bob-Pa55";

class Client {
public:
    Client(const sl::Url& target, const sl::Url& socks5) : services(target, socks5) {}
    ~Client()
    {
        run([&] {
            account.reset();
            other.reset();
            supporter.reset();
            auth.reset();
            delete objects;
            objects = nullptr;
        });
        services.stop();
    }
    void start()
    {
        services.start(test_support::registerSupporterLoginServices);
        run([&] {
            objects = application::service::DO_Repository::createConnected_Repository(services.repository);
            test_support::registerSupporterLoginTypes(*objects);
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
    hx::ErrorID login(const std::string& password, const std::string& name = cAccount)
    {
        auto result = std::make_shared<std::pair<bool, hx::ErrorID>>();
        run([&] {
            supporter->loginAsTeamAdmin(name, password, [result](hx::ErrorID code) { *result = {true, code}; });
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
    // The account's known supporters as "account name|display name" texts.
    std::vector<std::string> knownSupporters()
    {
        auto known = std::make_shared<std::vector<std::string>>();
        auto answered = std::make_shared<bool>(false);
        run([&] {
            account->knownSupporters([known, answered](const CompanyAccount::SupporterList& list) {
                for (const auto& description : list)
                    known->push_back(description->accountName + "|" + description->displayName);
                *answered = true;
            });
        });
        EXPECT_TRUE(eventually([answered] { return *answered; }));
        return *known;
    }
    // This client's copy of another client's supporter; null after the wait.
    application::dm::Supporter* follow(const std::string& address)
    {
        const SmartPtr<application::dm::DomainObject> found =
            test_support::followDistributed(objects, address, [this](const auto& c) { return eventually(c); });
        application::dm::Supporter* copy = nullptr;
        run([&] {
            other = found;
            copy = dynamic_cast<application::dm::Supporter*>(other.get());
        });
        return copy;
    }
    // The failures a question to the other client's supporter received, once it has ended.
    std::vector<hx::ErrorID> ask(application::dm::Supporter* other, bool toJoin)
    {
        auto failures = std::make_shared<std::vector<hx::ErrorID>>();
        const boost::function<void()> done = [failures] { failures->push_back(hx::NoError); };
        const boost::function<void(hx::ErrorID)> failed = [failures](hx::ErrorID error) { failures->push_back(error); };
        run([&] {
            if (toJoin)
                other->invoke("askForJoinRemoteAccess", &application::dm::Supporter::askForJoinRemoteAccess,
                              application::dm::InquiryIdentity("Inquiry~1"), supporter->userIdentity(), done, failed);
            else
                other->invokeSubscribe("askForAllowRemoteSupport", &application::dm::Supporter::askForAllowRemoteSupport,
                                       supporter->userIdentity(), done, failed);
        });
        eventually([failures] { return !failures->empty(); });
        std::vector<hx::ErrorID> copy;
        run([&] { copy = *failures; });
        return copy;
    }

    test_support::ServiceHarness services;
    application::service::DO_Repository* objects = nullptr;
    SmartPtr<Authentication> auth;
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<CompanyAccount> account;
    SmartPtr<application::dm::DomainObject> other; // a copy of another client's object
};

class ConnectionServerSupporterLogin : public test_support::TwoClientsOnTheServer<Client> {
protected:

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
        // The first login creates the account with its name record under ten random digits.
        EXPECT_TRUE(std::regex_match(a.supporter->companyAccountNameIdentity(),
                                     std::regex("CompanyAccountName~[0-8]{10}")))
            << a.supporter->companyAccountNameIdentity();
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

    ASSERT_EQ(b.login(cLocalPassword, cLocalAccount), hx::NoError);
    ASSERT_TRUE(b.findAccount());
    std::string firstNumber, secondNumber;
    a.run([&] { firstNumber = a.supporter->companyAccountNameIdentity(); });
    b.run([&] { secondNumber = b.supporter->companyAccountNameIdentity(); });
    EXPECT_EQ(secondNumber, firstNumber) << "the second login finds the account the first created";
    const Identity first(a.address()), second(b.address());
    const auto seenBy = [&](Client& client, const std::deque<Identity>& expected) {
        return client.eventually([&] {
            std::deque<Identity> now = client.account->availableSupporterIdentities();
            std::sort(now.begin(), now.end());
            return now == expected;
        });
    };
    const auto sees = [&](const std::deque<Identity>& expected) { return seenBy(b, expected); };
    const auto both = [&] {
        std::deque<Identity> identities{first, second};
        std::sort(identities.begin(), identities.end());
        return identities;
    }();
    ASSERT_TRUE(sees(both));
    b.run([&] { EXPECT_EQ(b.account->companyAGBs(), CompanyAccount::defaultTerms()); });

    // The local administrator is known to the first client by its live supporter object only.
    ASSERT_TRUE(seenBy(a, both));
    std::string localName;
    b.run([&] {
        EXPECT_TRUE(b.supporter->supporterConfig()->isLocalAdmin());
        localName = b.supporter->accountName() + "|" + b.supporter->displayName();
    });
    EXPECT_EQ(a.knownSupporters(), (std::vector<std::string>{cAccount + "|Ann Example", cLocalAccount + "|Bob Example",
                                                             localName}));
    // Nobody at the first client answers questions: both are denied.
    application::dm::Supporter* copyOfFirst = b.follow(a.address());
    ASSERT_TRUE(copyOfFirst);
    EXPECT_EQ(b.ask(copyOfFirst, true), std::vector<hx::ErrorID>{hx::sl_WrongState});
    EXPECT_EQ(b.ask(copyOfFirst, false), std::vector<hx::ErrorID>{hx::sl_WrongState});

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
