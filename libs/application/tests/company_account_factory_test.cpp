// The company-account factory against the test connection server's key-value store: client b
// prepares and reads the records as another program would; client a finds or creates the
// company account on each of the three roads. An account found is reported with its settings
// record (a missing one is created on the administrators' roads only); a missing account is
// created with its name record under ten random digits and its three collections, each an
// object of its class.
#include "auth/CompanyProperties.h"
#include "domainmodel/authentication/AccountPrivileges.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "service/private/CompanyAccountFactory.h"
#include "support/RecordLocks.h"
#include "support/TwoObjectClients.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace application::dm;
using application::service::CompanyAccountFactory;
using application::service::DO_Repository;
using service::KeyValueService;
using test_support::ObjectClient;

namespace {

// The process's login, logged in or not as the test says.
class Login : public Authentication {
public:
    void login_wAccount(const std::string&, const std::string&, const Done&) override {}
    void logoff(const Done&) override {}
    SmartPtr<::service::CompanyProperties> companyProperties() const override
    {
        return SmartPtr<::service::CompanyProperties>(new ::service::CompanyProperties);
    }
    SmartPtr<::service::SupporterDescriptionValue> supporterConfig() const override { return {}; }
    CompanyAccountIdentity companyIdentity() const override { return {}; }
    bool isLoggedIn() const override { return loggedIn; }
    DateTime lastLogon() const override { return {}; }
    bool isWorking() const override { return true; }

    bool loggedIn = true;
};

enum class Road { LocalAdmin, TeamAdmin, Find };

void registerTypes(DO_Repository& objects)
{
    auto& records = *objects.serverObjects()->creator();
    records.registerType<CompanyAccount>();
    records.registerType<CompanyAccountName>();
    records.registerType<CompanyAccountSettings>();
    records.registerType<AssignedComputers>();
    records.registerType<InquiriesImpl>();
    records.registerType<InquiriesArchive>();
}

class CompanyAccountFactoryTest : public test_support::TwoObjectClients {
protected:
    void SetUp() override
    {
        TwoObjectClients::SetUp();
        a.run([&] {
            registerTypes(*a.objects);
            a.objects->localRepository().creator().registerType<Login>();
            login = ::dynamic_pointer_cast<Login>(a.objects->instance<Authentication>());
        });
        b.run([&] { registerTypes(*b.objects); });
        ASSERT_TRUE(login);
        properties = SmartPtr<::service::CompanyProperties>(new ::service::CompanyProperties);
        properties->email = "desk@example.org";
        properties->userDefinedName = "Desk Ltd";
    }
    void TearDown() override
    {
        a.run([&] {
            delete a.objects;
            a.objects = nullptr;
            login.reset();
        });
    }

    // Starts the road through a's repository; inside tells whether it answered in the call.
    // The road is asked for on a's thread; `sameTurn` runs right after it in that turn, before
    // any answer of the server can reach the factory.
    ObjectClient::AnswerPtr start(Road road, const std::string& company, bool* inside = nullptr,
                                  const std::function<void()>& sameTurn = {})
    {
        ObjectClient::AnswerPtr answer;
        a.run([&] {
            answer = a.answer();
            const CompanyAccountIdentity identity(company);
            const SmartPtr<AccountPrivileges> privileges(new AccountPrivileges);
            if (road == Road::LocalAdmin)
                a.objects->createOrFindCompanyAccountForLocalAdmin(privileges, identity, a.onSuccess(answer),
                                                                   a.onFailure(answer));
            else if (road == Road::TeamAdmin)
                a.objects->createOrFindCompanyAccountForTeamAdmin(privileges, properties, identity,
                                                                  a.onSuccess(answer), a.onFailure(answer));
            else
                a.objects->findCompanyAccountFromCompanyAccountIdentity(identity, a.onSuccess(answer),
                                                                        a.onFailure(answer));
            if (inside)
                *inside = answer->arrived;
            if (sameTurn)
                sameTurn();
        });
        return answer;
    }
    // A company's settings record and account, written by b; the account names its number.
    void prepare(const std::string& company, bool withSettings)
    {
        if (withSettings)
            write("CompanyAccountSettings~" + company, {{"$type", "CompanyAccountSettings"}, {"$version", "1.1"}});
        write("CompanyAccount~" + company, {{"$type", "CompanyAccount"},
                                            {"$version", "1.0"},
                                            {"CompanyAccountNameIdentity", "CompanyAccountName~1234567890"}});
    }
    // A name record claimed by another lock code.
    void prepareTakenNumber(const std::string& number)
    {
        const auto done = std::make_shared<bool>(false);
        b.run([&] {
            b.kv->combine_w_lockCode("CompanyAccountName~" + number, "theirs",
                                     {{"$type", "CompanyAccountName"},
                                      {"$version", "1.0"},
                                      {"CompanyAccountName", "CompanyAccount~other"}},
                                     [done] { *done = true; }, {});
        });
        ASSERT_TRUE(b.eventually([&] { return *done; }));
    }
    SmartPtr<CompanyAccount> accountOf(const ObjectClient::AnswerPtr& answer)
    {
        return SmartPtr<CompanyAccount>(dynamic_cast<CompanyAccount*>(answer->object.get()));
    }
    // The company's case list is a list object that hands out the first case number.
    void expectRealCaseList(const SmartPtr<CompanyAccount>& account, const std::string& company)
    {
        ObjectClient::AnswerPtr answer;
        a.run([&] {
            answer = a.answer();
            a.objects->findInquiriesFromCompanyAccount(account, a.onSuccess(answer), a.onFailure(answer));
        });
        ASSERT_TRUE(a.answered(answer)) << company;
        a.run([&] {
            const SmartPtr<Inquiries> list(dynamic_cast<Inquiries*>(answer->object.get()));
            ASSERT_TRUE(list) << company;
            EXPECT_EQ(list->getIdentity(), "Inquiries~" + company);
            EXPECT_TRUE(list->inquiryTreatments().empty());
            EXPECT_EQ(list->getInquiryID_AndRaiseIt(), 1u);
            answer->object.reset();
        });
    }
    // Another program reads the company's archive as an empty archive.
    void expectRealArchive(const std::string& company)
    {
        ObjectClient::AnswerPtr answer;
        b.run([&] {
            answer = b.answer();
            b.objects->findOnServer(Identity("InquiriesArchive~" + company), b.onSuccess(answer), b.onFailure(answer));
        });
        ASSERT_TRUE(b.answered(answer)) << company;
        b.run([&] {
            const SmartPtr<InquiriesArchive> archive(dynamic_cast<InquiriesArchive*>(answer->object.get()));
            ASSERT_TRUE(archive) << company;
            EXPECT_TRUE(archive->inquiryIdentities().empty());
            answer->object.reset();
        });
    }
    bool exists(const std::string& key) { return !b.record(key).empty(); }
    std::string field(const std::string& key, const std::string& name)
    {
        const KeyValueService::FieldMap record = b.record(key);
        const auto found = record.find(name);
        return found == record.end() ? std::string() : found->second;
    }
    // The name identity of a new account, checked: ten digits, a record pointing back, locked.
    void expectNameRecordOf(const SmartPtr<CompanyAccount>& account, const std::string& company)
    {
        const std::string name = account->companyAccountNameIdentity();
        EXPECT_TRUE(std::regex_match(name, std::regex("CompanyAccountName~[0-8]{10}"))) << name;
        // The account's own fields leave with its first push, which its creation's answer does
        // not wait for; the other records were written before it.
        EXPECT_TRUE(b.recordEventually(account->getIdentity(), [&](const KeyValueService::FieldMap& record) {
            const auto found = record.find("CompanyAccountNameIdentity");
            return found != record.end() && found->second == name;
        })) << name;
        EXPECT_EQ(field(name, "$type"), "CompanyAccountName");
        EXPECT_EQ(field(name, "CompanyAccountName"), "CompanyAccount~" + company);
        EXPECT_FALSE(test_support::writableByOthers(b, name)) << "the name record carries a lock code";
    }

    SmartPtr<Login> login;
    SmartPtr<::service::CompanyProperties> properties;
};

TEST_F(CompanyAccountFactoryTest, AnAccountFoundIsReportedWithItsSettingsAndNothingElseIsCreated)
{
    struct Row {
        Road road;
        std::string company;
        bool settingsPrepared;
        bool settingsAttached; // a missing settings record is created for administrators
        std::string email;     // the team's properties are handed to the account
    };
    const std::vector<Row> rows = {{Road::LocalAdmin, "local", true, true, ""},
                                   {Road::TeamAdmin, "team", true, true, "desk@example.org"},
                                   {Road::Find, "find", true, true, ""},
                                   {Road::LocalAdmin, "local-bare", false, true, ""},
                                   {Road::TeamAdmin, "team-bare", false, true, "desk@example.org"},
                                   {Road::Find, "find-bare", false, false, ""}};
    std::vector<ObjectClient::AnswerPtr> answers;
    for (const Row& row : rows) {
        prepare(row.company, row.settingsPrepared);
        answers.push_back(start(row.road, row.company));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        ASSERT_TRUE(a.answered(answers[i])) << row.company;
        a.run([&] {
            EXPECT_EQ(answers[i]->error, hx::NoError) << row.company;
            const SmartPtr<CompanyAccount> account = accountOf(answers[i]);
            ASSERT_TRUE(account) << row.company;
            EXPECT_EQ(account->getIdentity(), "CompanyAccount~" + row.company);
            EXPECT_EQ(account->companyAccountNameIdentity(), "CompanyAccountName~1234567890");
            EXPECT_EQ(bool(account->companySettings()), row.settingsAttached) << row.company;
            if (account->companySettings()) {
                EXPECT_EQ(account->companySettings()->getIdentity(), "CompanyAccountSettings~" + row.company);
            }
            EXPECT_EQ(account->email(), row.email) << row.company;
        });
        EXPECT_EQ(field("CompanyAccountSettings~" + row.company, "$type"),
                  row.settingsAttached ? "CompanyAccountSettings" : "")
            << row.company;
        if (!row.email.empty()) {
            EXPECT_TRUE(b.recordEventually("CompanyAccount~" + row.company, [&](const KeyValueService::FieldMap& r) {
                return r.count("CompanyEmail") && r.count("UsrDefinedCompanyName");
            })) << row.company;
        } else {
            EXPECT_EQ(field("CompanyAccount~" + row.company, "CompanyEmail"), "") << row.company;
        }
        for (const char* created : {"Inquiries~", "AssignedComputers~", "InquiriesArchive~"})
            EXPECT_FALSE(exists(created + row.company)) << row.company;
    }
}

TEST_F(CompanyAccountFactoryTest, AMissingAccountIsCreatedWithItsNameRecordAndCollections)
{
    struct Row {
        Road road;
        std::string company;
        bool withSettings;
        std::string email;
        std::string name;
    };
    const std::vector<Row> rows = {{Road::Find, "find", false, "", ""},
                                   {Road::LocalAdmin, "local", true, "", ""},
                                   {Road::TeamAdmin, "team", true, "desk@example.org", "Desk Ltd"}};
    std::vector<ObjectClient::AnswerPtr> answers;
    for (const Row& row : rows)
        answers.push_back(start(row.road, row.company));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        ASSERT_TRUE(a.answered(answers[i])) << row.company;
        SmartPtr<CompanyAccount> account;
        a.run([&] {
            EXPECT_EQ(answers[i]->error, hx::NoError) << row.company;
            account = accountOf(answers[i]);
        });
        ASSERT_TRUE(account) << row.company;
        a.run([&] {
            EXPECT_EQ(account->getIdentity(), "CompanyAccount~" + row.company);
            EXPECT_EQ(bool(account->companySettings()), row.withSettings) << row.company;
        });
        expectNameRecordOf(account, row.company);
        EXPECT_EQ(exists("CompanyAccountSettings~" + row.company), row.withSettings) << row.company;
        for (const std::string type : {"Inquiries", "AssignedComputers", "InquiriesArchive"}) {
            EXPECT_EQ(field(type + "~" + row.company, "$type"), type) << row.company;
            EXPECT_EQ(field(type + "~" + row.company, "$version"), "1.0") << type << " " << row.company;
        }
        expectRealCaseList(account, row.company);
        expectRealArchive(row.company);
        EXPECT_EQ(field("CompanyAccount~" + row.company, "CompanyEmail"), row.email) << row.company;
        EXPECT_EQ(field("CompanyAccount~" + row.company, "UsrDefinedCompanyName"), row.name) << row.company;
        a.run([&] { account.reset(); });
    }
    EXPECT_NE(field("CompanyAccount~local", "CompanyAccountNameIdentity"),
              field("CompanyAccount~team", "CompanyAccountNameIdentity"));
}

// A collection this program cannot make as an object of its class ends the road with the
// repository's code: no account is reported over a record that nobody here could read.
TEST_F(CompanyAccountFactoryTest, ACollectionWithoutItsClassEndsTheCreationWithoutAnAccount)
{
    a.run([&] { a.objects->serverObjects()->creator()->creators.erase(InquiriesArchive::type()); });
    const ObjectClient::AnswerPtr answer = start(Road::LocalAdmin, "no-archive");
    ASSERT_TRUE(a.answered(answer));
    a.run([&] {
        EXPECT_EQ(answer->error, hx::sl_UnknownType);
        EXPECT_FALSE(answer->object);
    });
    EXPECT_FALSE(exists("CompanyAccount~no-archive"));
}

TEST_F(CompanyAccountFactoryTest, AdministratorsWithoutALoginAreRefusedInsideTheCall)
{
    a.run([&] { login->loggedIn = false; });
    for (Road road : {Road::LocalAdmin, Road::TeamAdmin}) {
        bool inside = false;
        const ObjectClient::AnswerPtr answer = start(road, "acme", &inside);
        EXPECT_TRUE(inside) << int(road);
        a.run([&] { EXPECT_EQ(answer->error, hx::sl_SessionNotAuthenticated) << int(road); });
    }
    // A later road of another company has run its whole course: nothing was asked for acme.
    ASSERT_TRUE(a.answered(start(Road::Find, "other")));
    EXPECT_TRUE(exists("CompanyAccount~other"));
    for (const char* key : {"CompanyAccountSettings~acme", "CompanyAccount~acme", "Inquiries~acme"})
        EXPECT_FALSE(exists(key)) << key;
}

TEST_F(CompanyAccountFactoryTest, ATakenNameNumberIsDrawnAgain)
{
    prepareTakenNumber("1111111111");
    auto numbers = std::make_shared<std::deque<std::string>>(std::deque<std::string>{"1111111111", "2222222222"});
    ObjectClient::AnswerPtr answer;
    a.run([&] {
        answer = a.answer();
        const auto factory = CompanyAccountFactory::create(a.objects, a.services.repository);
        factory->setNameSource([numbers] {
            const std::string next = numbers->front();
            numbers->pop_front();
            return next;
        });
        factory->findWithCompanyProperties(CompanyAccountIdentity("acme"), a.onSuccess(answer), a.onFailure(answer));
    });
    ASSERT_TRUE(a.answered(answer));
    a.run([&] {
        EXPECT_EQ(answer->error, hx::NoError);
        const SmartPtr<CompanyAccount> account = accountOf(answer);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->companyAccountNameIdentity(), "CompanyAccountName~2222222222");
    });
    EXPECT_EQ(field("CompanyAccountName~1111111111", "CompanyAccountName"), "CompanyAccount~other");
    EXPECT_EQ(field("CompanyAccountName~2222222222", "CompanyAccountName"), "CompanyAccount~acme");
}

TEST_F(CompanyAccountFactoryTest, NameAttemptsEndWithTheLastFailureAfterTheBound)
{
    prepareTakenNumber("1111111111");
    const auto draws = std::make_shared<int>(0);
    ObjectClient::AnswerPtr answer;
    a.run([&] {
        answer = a.answer();
        const auto factory = CompanyAccountFactory::create(a.objects, a.services.repository);
        factory->setNameSource([draws] {
            ++*draws;
            return std::string("1111111111");
        });
        factory->findWithCompanyProperties(CompanyAccountIdentity("acme"), a.onSuccess(answer), a.onFailure(answer));
    });
    ASSERT_TRUE(a.answered(answer));
    a.run([&] {
        EXPECT_EQ(answer->error, hx::dl_WrongLockCode);
        EXPECT_FALSE(answer->object);
        EXPECT_EQ(*draws, CompanyAccountFactory::cMaxNameAttempts);
    });
    EXPECT_FALSE(exists("CompanyAccount~acme"));
    EXPECT_FALSE(exists("Inquiries~acme"));
}

TEST_F(CompanyAccountFactoryTest, ARepositoryDestroyedWhileTheFactoryWaitsEndsItWithoutAnAnswer)
{
    prepare("acme", true);
    // Destroyed in the turn that asked: on a loaded machine a later turn may come only after the
    // factory has had all its answers.
    ObjectClient::AnswerPtr answer = start(Road::LocalAdmin, "acme", nullptr, [&] {
        delete a.objects;
        a.objects = nullptr;
    });
    // A round trip of b and several turns of a's thread later, nothing has answered.
    EXPECT_TRUE(exists("CompanyAccount~acme"));
    for (int turn = 0; turn < 10; ++turn)
        a.run([] {});
    a.run([&] { EXPECT_FALSE(answer->arrived); });
}

} // namespace
