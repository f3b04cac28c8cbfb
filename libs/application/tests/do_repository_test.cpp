// The repository facade over the scripted RPC service: the guards of the server finds, the
// isolated form that refuses on a later turn, the destruction that ends pending chains
// silently, keeps the life sign until its sub-repositories are gone and tells the shutdown,
// creation and destruction through factories made per call, the one remote-access object per
// session, the pairing of users with their resources and the direct answers of the steps.
#include "support/ConsoleLog.h"
#include "support/DistributedFixture.h"
#include "support/UserDoubles.h"

#include "domainmodel/authentication/AccountPrivileges.h"
#include "domainmodel/authentication/CompanyAccountIdentity.h"
#include "domainmodel/chat/ChatImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/resource/WindowsSessionResource.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "service/LocalDO_Repository.h"
#include "service/private/ChatFactory.h"
#include "service/private/InquiryFactory.h"
#include "service/private/SessionFactory.h"
#include "smart_ptr/AliveCheck.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using application::dm::DomainObject;
using application::dm::Identity;
using application::service::DO_Repository;

namespace {

// What reached the callbacks, in order.
struct Answers {
    DO_Repository::Found found()
    {
        return [this](const SmartPtr<DomainObject>& object) { seen.push_back(object ? "found" : "found nothing"); };
    }
    DO_Repository::FoundList list()
    {
        return [this](const SmartPtr<DO_Repository::ObjectList>& objects) {
            seen.push_back("list of " + std::to_string(objects->size()));
        };
    }
    DO_Repository::FoundListAndFailed listAndFailed()
    {
        return [this](const SmartPtr<DO_Repository::ObjectList>& objects,
                      const application::service::FailedKeys& failed) {
            seen.push_back("list of " + std::to_string(objects->size()) + ", failed " + std::to_string(failed.size()));
        };
    }
    DO_Repository::Done done()
    {
        return [this] { seen.push_back("done"); };
    }
    DO_Repository::Failure failure()
    {
        return [this](hx::ErrorID error) { seen.push_back("failure " + std::to_string(error)); };
    }
    std::vector<std::string> seen;
};

// A local service that looks at the facade while it is told of the shutdown.
class Watcher : public application::dm::DomainObjectTraits<1> {
public:
    static std::string type() { return "Watcher"; }
    std::string getType() const override { return type(); }
    void onShutdownBegin() override
    {
        aliveAtShutdown = life->isAlive();
        DomainObjectTraits<1>::onShutdownBegin();
    }
    std::unique_ptr<hx::AliveCheck> life;
    bool aliveAtShutdown = false;
};

// Finds on the facade while it announces its shutdown.
struct LateFinder : hx::delegate::CallBack {
    void find()
    {
        objects->findOnServer(Identity("Inquiry~3"), answers->found(), answers->failure());
        objects->findOnServer(DO_Repository::Identities{"Inquiry~3"}, answers->list());
    }
    DO_Repository* objects = nullptr;
    Answers* answers = nullptr;
};

// Every call the recording factories received, as text, in order; and how many were made.
struct FactoryCalls {
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> all;
        return all;
    }
    static int& made()
    {
        static int count = 0;
        return count;
    }
};

std::string given(const void* pointer)
{
    return pointer ? "set" : "empty";
}

class RecordingSessions : public application::service::SessionFactory {
public:
    RecordingSessions() { ++FactoryCalls::made(); }
    void createSession(const SmartPtr<application::dm::Inquiry>& inquiry,
                       const SmartPtr<application::dm::RemoteAccessConfigurationValue>& configuration,
                       const SmartPtr<application::dm::Supporter>& supporter, const Found&, const Failure&) override
    {
        FactoryCalls::calls().push_back("createSession " + inquiry->getIdentity() + " " + given(configuration.get()) +
                                        " " + given(supporter.get()));
    }
    void createSessionWithName(const SmartPtr<application::dm::Inquiry>& inquiry,
                               const SmartPtr<application::dm::RemoteAccessConfigurationValue>&,
                               const application::dm::SessionNameIdentity& name, const std::string& lockCode,
                               const application::dm::ChatIdentity& chat, const application::dm::DateTime&,
                               const SmartPtr<application::dm::Supporter>&, const Found&, const Failure&) override
    {
        FactoryCalls::calls().push_back("createSessionWithName " + inquiry->getIdentity() + " " + name + " " +
                                        lockCode + " " + chat);
    }
    void destroy(const SmartPtr<application::dm::Session>&, const Done& done, const Failure&) override
    {
        FactoryCalls::calls().push_back("destroySession");
        done();
    }
};

// Finds only "Chat~1"; answers inside the call, which the facade's callers must bear.
class RecordingChats : public application::service::ChatFactory {
public:
    RecordingChats() { ++FactoryCalls::made(); }
    void create(const Found&, const Failure&) override { FactoryCalls::calls().push_back("createChat"); }
    void find(const Identity& chat, const Found& success, const Failure& failure) override
    {
        FactoryCalls::calls().push_back("findChat " + chat);
        if (chat == "Chat~1")
            success(SmartPtr<DomainObject>(new application::dm::ChatImpl));
        else
            failure(hx::hx_DoesNotExists);
    }
    void destroy(const SmartPtr<application::dm::ChatImpl>&, const Done& done, const Failure&) override
    {
        FactoryCalls::calls().push_back("destroyChat");
        done();
    }
};

class RecordingInquiries : public application::service::InquiryFactory {
public:
    void createAndAddBySupporterWithSession(const SmartPtr<application::dm::Supporter>&, const Configuration&,
                                            const Found&, const Failure&) override
    {
    }
    void createAndAddBySupporterForRH_Access(const SmartPtr<application::dm::Supporter>&, const Configuration&,
                                             const Found&, const Failure&) override
    {
    }
    void createAndAddBySupporterWoSession(const SmartPtr<application::dm::Supporter>&, const Found&,
                                          const Failure&) override
    {
    }
    void createByClient(const application::dm::CompanyAccountNameIdentity& company,
                        const SmartPtr<application::dm::LoggedOnUser>& user, const std::string& text1,
                        const std::string& text2, const std::string& text3, const std::string& text4,
                        const std::string& text5, const Found&, const Failure&) override
    {
        FactoryCalls::calls().push_back("createByClient " + company + " " + given(user.get()) + " " + text1 + text2 +
                                        text3 + text4 + text5);
    }
    void createAndAddFromInquiryArchive(const SmartPtr<application::dm::InquiryArchived>&,
                                        const SmartPtr<application::dm::Inquiries>&, const Found&,
                                        const Failure&) override
    {
    }
    void destroy(const SmartPtr<application::dm::Inquiry>& inquiry, const Done&, const Failure&) override
    {
        FactoryCalls::calls().push_back("destroyInquiry " + inquiry->getIdentity());
    }
};

class Case : public application::dm::Inquiry {
public:
    void attendVeryFirstTime(const SmartPtr<application::dm::User>&, const Done&, const Failure&) override {}
    void leaveByClientItself(const SmartPtr<application::dm::User>&, const Done&, const Failure&) override {}
};

class Screen : public application::dm::WindowsSessionResource {
public:
    void serialize(sl::Message&) const override {}
};

class Meeting : public application::dm::Session {
public:
    void serialize(sl::Message&) const override {}
};

// Records the session and user it was configured with, in order; follows nothing.
class Access : public application::dm::RemoteAccess {
public:
    boost::shared_ptr<service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return {}; }
    std::string info() const override { return {}; }
    std::string session() const override { return {}; }
    bool iAmShower() const override { return false; }
    bool iAmControler() const override { return false; }
    SmartPtr<application::dm::LastingUserDescription> currentPresenter() const override { return {}; }
    application::dm::LifeSignOfUser lifeSignOfCurrentPresenter() const override { return 0; }
    bool presenterHasAccessToSecureScreen() const override { return false; }
    bool presenterIsAvailable() const override { return false; }
    void reboot(const std::string&, uint32_t, const Success&, const Failure&) override {}
    void logoff(const Success&, const Failure&) override {}
    void ctrlAltDel(const Success&, const Failure&) override {}
    void enableTLX_forConsole(const Success&, const Failure&) override {}
    void enableTLX_afterReboot(const Success&, const Failure&) override {}
    void set(const SmartPtr<application::dm::Session>& session) override { order.push_back(session->getAddr()); }
    void set(const SmartPtr<application::dm::User>& user) override { order.push_back(user ? "user" : "no user"); }
    std::vector<std::string> order;
};

class DO_RepositoryTest : public ::testing::Test, public test_support::DistributedFixture {
protected:
    // Lets the queued turns run; answers of the first turn would have been seen by then.
    void expectAfterReturn(const std::function<void()>& calls, const std::vector<std::string>& expected)
    {
        run([&] {
            calls();
            EXPECT_TRUE(answers.seen.empty()) << "answered inside the call";
        });
        settle();
        run([&] { EXPECT_EQ(answers.seen, expected); });
        answers.seen.clear();
    }
    size_t sentCount()
    {
        size_t count = 0;
        run([&] { count = rpc->calls.size(); });
        return count;
    }
    Answers answers;
};

TEST_F(DO_RepositoryTest, AServerFindNeedsAnEmptyIdentityOrOneWithTypeAndName)
{
    struct Case {
        std::string identity;
        bool refused;
    };
    const std::vector<Case> cases = {{"Computer", true},   {"~1", true},         {"Computer~", true},
                                     {"~", true},          {"Computer~1", false}, {"", false},
                                     {"Computer~a~b", false}};
    for (const Case& c : cases) {
        const size_t before = sentCount();
        run([&] { objects->findOnServer(Identity(c.identity), answers.found(), answers.failure()); });
        settle();
        run([&] {
            const bool refused = answers.seen == std::vector<std::string>{"failure 100518"};
            EXPECT_EQ(refused, c.refused) << "'" << c.identity << "'";
            // The server repository answers an empty identity itself.
            if (!refused && !c.identity.empty()) {
                EXPECT_GT(rpc->calls.size(), before) << "'" << c.identity << "' did not reach the server";
            }
        });
        answers.seen.clear();
    }
}

TEST_F(DO_RepositoryTest, TheIsolatedFormRefusesEveryServerAndDistributedOperationOnALaterTurn)
{
    DO_Repository* isolated = nullptr;
    service::ServiceRepository* noRpc = nullptr;
    run([&] {
        noRpc = new service::ServiceRepository;
        isolated = DO_Repository::createIsolated_Repository(noRpc);
        EXPECT_FALSE(isolated->distributedDO_Repo() || isolated->serverDO_Repo());
        EXPECT_FALSE(isolated->createDistributed<test_support::Note>());
        EXPECT_FALSE(isolated->isConnectedToServer());
    });
    expectAfterReturn(
        [&] {
            isolated->findOnServer(Identity("Inquiry~1"), answers.found(), answers.failure());
            isolated->findOnServer(Identity("Inquiry~1"), "lock", answers.found(), answers.failure());
            isolated->findOnServer(DO_Repository::Identities{"Inquiry~1"}, answers.list());
            // The forms that tell their failures too: both parts come empty, and none to an empty callback.
            isolated->findOnServerWithFailures(DO_Repository::Identities{"Inquiry~1"}, answers.listAndFailed());
            isolated->findOnServerWithFailures(DO_Repository::Identities{"Inquiry~1"}, {});
            isolated->findWindowsResourceOfUsers(SmartPtr<DO_Repository::ObjectList>(new DO_Repository::ObjectList),
                                                 answers.list(), answers.failure());
            isolated->findOrCreateOnServer(Identity("Inquiry~1"), answers.found(), answers.failure());
            isolated->incrementOnServer(Identity("Inquiry~1"), "n", 1, {}, answers.failure());
            isolated->removeServerDOs(DO_Repository::Identities{"Inquiry~1"}, answers.done(), answers.failure());
            isolated->removeDistributedDO({}, answers.done(), answers.failure());
            isolated->findDistributed("H/Note~1", answers.found(), answers.failure());
            isolated->findUser(std::string("H/User~1"), answers.found(), answers.failure());
            isolated->findSessionBySessionNameIdentity(std::string("SessionName~1"), answers.found(),
                                                       answers.failure());
            isolated->findOrCreateInquiriesFromCompanyAccountIdentity(application::dm::CompanyAccountIdentity("c"),
                                                                      answers.found(), answers.failure());
            isolated->createChat(answers.found(), answers.failure());
            isolated->destroyChatByIdentity(std::string("Chat~1"), answers.done(), answers.failure());
            isolated->createComputerResourcesByIdentity(std::string("Computer~1"), answers.found(), answers.failure());
            isolated->createOrFindCompanyAccountForLocalAdmin({}, application::dm::CompanyAccountIdentity("c"),
                                                              answers.found(), answers.failure());
        },
        {"failure 100125", "failure 100125", "list of 0", "list of 0, failed 0", "list of 0", "failure 100125",
         "failure 100125", "failure 100125", "failure 100125", "failure 100125", "failure 100125", "failure 100125",
         "failure 100125", "failure 100125", "failure 100125", "failure 100125", "failure 100125"});
    run([&] {
        delete isolated;
        delete noRpc;
    });
}

TEST_F(DO_RepositoryTest, DestructionEndsPendingChainsSilentlyAndExpiresTheLifesignLast)
{
    SmartPtr<Watcher> watcher(new Watcher);
    std::unique_ptr<hx::AliveCheck> life;
    LateFinder late;
    late.answers = &answers;
    run([&] {
        EXPECT_TRUE(objects->isConnectedToServer());
        life.reset(new hx::AliveCheck(objects->lifesign()));
        watcher->life.reset(new hx::AliveCheck(objects->lifesign()));
        objects->localRepo()->add(watcher);
        objects->findOrCreateOnServer(Identity("Inquiry~1"), answers.found(), answers.failure());
        objects->findOnServer(Identity("Inquiry~2"), answers.found(), answers.failure());
        objects->findOnServer(Identity("wrong"), answers.found(), answers.failure()); // refusal still queued
        late.objects = objects;
        objects->shutdownEvent.connect(&late, &LateFinder::find);
        const size_t sent = rpc->calls.size();
        delete objects;
        objects = nullptr;
        late.disconnect_all();
        EXPECT_EQ(rpc->calls.size(), sent) << "a find while shutting down reached the server";
        // The server's answers arrive after the facade is gone.
        for (const auto& call : rpc->calls)
            if (call.failure)
                call.failure(hx::sl_TimeOut);
    });
    settle();
    run([&] { EXPECT_TRUE(answers.seen.empty()); });
    EXPECT_TRUE(watcher->aliveAtShutdown);
    EXPECT_FALSE(life->isAlive());
}

TEST_F(DO_RepositoryTest, FactoriesAreMadePerCallAndGetTheArgumentsInTheirOwnOrder)
{
    FactoryCalls::calls().clear();
    FactoryCalls::made() = 0;
    run([&] {
        auto& creator = objects->localRepository().creator();
        creator.registerType<RecordingSessions>();
        creator.registerType<RecordingChats>();
        creator.registerType<RecordingInquiries>();
        FactoryCalls::made() = 0;
        SmartPtr<application::dm::Inquiry> inquiry(new Case);
        inquiry->bind(nullptr, objects, "Inquiry~7");
        objects->createSession({}, inquiry, {}, answers.found(), answers.failure());
        objects->createSessionWithName({}, inquiry, std::string("SessionName~s"), "lock", std::string("Chat~c"),
                                       application::dm::DateTime(), {}, answers.found(), answers.failure());
        objects->createInquiryByClient(std::string("CompanyAccountName~n"), {}, "1", "2", "3", "4", "5",
                                       answers.found(), answers.failure());
        objects->destroyInquiry(inquiry, answers.done(), answers.failure());
        objects->destroyChatByIdentity(std::string("Chat~1"), answers.done(), answers.failure());
        objects->destroyChatByIdentity(std::string("Chat~2"), answers.done(), answers.failure());
    });
    EXPECT_EQ(FactoryCalls::calls(),
              (std::vector<std::string>{"createSession Inquiry~7 empty empty",
                                        "createSessionWithName Inquiry~7 SessionName~s lock Chat~c",
                                        "createByClient CompanyAccountName~n empty 12345", "destroyInquiry Inquiry~7",
                                        "findChat Chat~1", "destroyChat", "findChat Chat~2"}));
    // One new session factory per call, one chat factory per find and per destruction.
    EXPECT_EQ(FactoryCalls::made(), 5);
    run([&] { EXPECT_EQ(answers.seen, (std::vector<std::string>{"done", "failure 100522"})); });
}

// A factory this program does not register, and the portal adapter, whose peer is outside it.
TEST_F(DO_RepositoryTest, WhatThisProgramCannotMakeAnswersNotImplementedOnALaterTurnWithOneLogLine)
{
    struct Row {
        std::string what;
        std::function<void()> ask;
    };
    const std::vector<Row> rows = {
        {"InquiryRdModelProjectionFactory is not available",
         [&] {
             objects->createInquiryRdModelProjection(application::dm::InquiryIdentity("Inquiry~1"), answers.found(),
                                                     answers.failure());
         }},
        {"AccountUsageInfo2PortalAdapter is not available",
         [&] { objects->createAccountUsageInfo2PortalAdapter({}, {}, answers.found(), answers.failure()); }}};
    for (const Row& row : rows) {
        std::string written;
        {
            test_support::ConsoleLog log;
            expectAfterReturn(row.ask, {"failure 2"});
            written = log.take();
        }
        const size_t first = written.find(row.what);
        EXPECT_NE(first, std::string::npos) << written;
        EXPECT_EQ(written.find(row.what, first + 1), std::string::npos) << written;
    }
}

TEST_F(DO_RepositoryTest, EachSessionHasOneRemoteAccessObjectMadeWithTheFirstUserGiven)
{
    run([&] {
        SmartPtr<application::dm::Session> session(new Meeting), other(new Meeting);
        session->setAddress(service::middleware::Addr("H/Session~1"), true);
        other->setAddress(service::middleware::Addr("H/Session~2"), true);
        EXPECT_FALSE(objects->instanceOfCurrentResource(session, {})) << "made without a registered class";
        EXPECT_FALSE(objects->instanceOfCurrentResource({}, {}));
        objects->localRepository().creator().registerType<Access>();
        const SmartPtr<application::dm::RemoteAccess> first = objects->instanceOfCurrentResource(session, {});
        ASSERT_TRUE(first);
        EXPECT_EQ(first->getIdentity(), session->getAddr());
        EXPECT_EQ(objects->instanceOfCurrentResource(session, {}).get(), first.get());
        EXPECT_NE(objects->instanceOfCurrentResource(other, {}).get(), first.get());
        EXPECT_EQ(dynamic_cast<Access&>(*first).order, (std::vector<std::string>{session->getAddr(), "no user"}));
    });
}

TEST_F(DO_RepositoryTest, PairsFollowTheUsersOrderAndLeaveOutUsersWithoutResource)
{
    run([&] {
        SmartPtr<DO_Repository::ObjectList> users(new DO_Repository::ObjectList);
        SmartPtr<DO_Repository::ObjectList> resources(new DO_Repository::ObjectList);
        for (const char* name : {"A", "B", "C"}) {
            SmartPtr<test_support::TestLoggedOnUser> user(new test_support::TestLoggedOnUser);
            user->windowsSessionResource(std::string("H/WindowsSessionResource~") + name);
            users->push_back(user);
        }
        // Answers arrive in any order; a second resource under an address is ignored.
        for (const char* name : {"C", "A", "C"}) {
            SmartPtr<Screen> screen(new Screen);
            screen->setAddress(service::middleware::Addr(std::string("H/WindowsSessionResource~") + name), true);
            resources->push_back(screen);
        }
        using Pairs = std::vector<std::pair<DomainObject*, DomainObject*>>;
        Pairs pairs;
        DO_Repository::zipResourcesAndUser(resources, users, [&](const SmartPtr<DO_Repository::PairList>& found) {
            for (const auto& pair : *found)
                pairs.emplace_back(pair.first.get(), pair.second.get());
        });
        const Pairs expected{{(*users)[0].get(), (*resources)[1].get()}, {(*users)[2].get(), (*resources)[0].get()}};
        EXPECT_EQ(pairs, expected);
    });
}

TEST_F(DO_RepositoryTest, AnswersGivenInsideAStepSkipEmptyCallbacks)
{
    run([&] {
        EXPECT_NO_THROW(objects->findSessionByInquiry({}, {}, {}));
        EXPECT_NO_THROW(objects->forewardIfIsSupporter({}, {}, {}));
        EXPECT_NO_THROW(objects->findCompanyAccountFromCompanyAccountName({}, {}, {}));
        EXPECT_NO_THROW(objects->findUsersOfComputer({}, {}, {}));
        EXPECT_NO_THROW(DO_Repository::zipResourcesAndUser({}, {}, {}));
    });
}

} // namespace
