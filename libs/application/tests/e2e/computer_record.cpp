// The computer record of two clients against the test connection server, run as the command
// of `testing/connection-server run -- …`: a Rareri-Doza client creates the record of one
// computer and signs its logged-on user on, a second client finds the record and signs its
// console user on; each sees both users, and the second client's users vanish from the first
// one's copy when its connection drops, because their entries are expiring keys.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/values/ProductRole.h"
#include "e2e/TwoClientsOnTheServer.h"
#include "support/ObjectClient.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using application::dm::Computer;
using application::dm::Identity;
using application::dm::ProductRole;
using test_support::ObjectClient;

namespace {

// A client whose process has a product role and can make the two user kinds.
class UserClient : public ObjectClient {
public:
    using ObjectClient::ObjectClient;

    void start(melko::COMPONENT_ROLE role)
    {
        ObjectClient::start(test_support::registerUserServices);
        run([&] {
            repository().creator()->registerType<Computer>();
            auto& local = objects->localRepository().creator();
            local.registerType<ProductRole>();
            test_support::SupportCasesDouble::install(*objects);
            local.registerType<application::dm::LogEventService>();
            objects->localRepository().add(objects->createLocalSingleton<ProductRole>(role));
            objects->distributedRepository()->creator().registerType<test_support::TestLoggedOnUser>();
            objects->distributedRepository()->creator().registerType<test_support::TestConsoleUser>();
        });
    }
    ~UserClient()
    {
        run([&] {
            loggedOn.reset();
            console.reset();
            computer.reset();
        });
    }
    template <class Kind> SmartPtr<Kind> makeUser()
    {
        auto& users = *objects->distributedRepository();
        SmartPtr<Kind> user(dynamic_cast<Kind*>(users.resolve(Kind::type()).get()));
        user->set(application::dm::ComputerIdentity("Computer~e2e"));
        users.onCreationDone(SmartPtr<application::dm::DomainObject>(user.get()));
        return user;
    }
    // On the worker (eventually runs its condition there).
    std::vector<std::string> users() const
    {
        std::vector<std::string> identities;
        for (const Identity& identity : computer->allUsersIdentities())
            identities.push_back(identity);
        return identities;
    }

    SmartPtr<Computer> computer;
    SmartPtr<test_support::TestLoggedOnUser> loggedOn;
    SmartPtr<test_support::TestConsoleUser> console;
};

class ConnectionServerComputerRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test_support::freshServer()) << "run under testing/connection-server run";
        ASSERT_TRUE(forward.ready);
        a.start(melko::remoteHost);
        b.start(melko::host);
        ASSERT_TRUE(a.working() && b.working());
    }

    test_support::ServerDynamicForward forward;
    UserClient a{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
    UserClient b{sl::Url("127.0.0.1", 8123), sl::Url("127.0.0.1", forward.port)};
};

TEST_F(ConnectionServerComputerRecord, UsersOfTwoClientsAppearInTheRecordAndVanishWithTheirConnection)
{
    auto made = a.answer(), found = b.answer();
    a.run([&] { a.repository().create<Computer>("e2e", "", a.onSuccess(made), a.onFailure(made)); });
    ASSERT_TRUE(a.answered(made));
    ASSERT_TRUE(made->object) << made->error;
    a.run([&] {
        a.computer = ::dynamic_pointer_cast<Computer>(made->object);
        a.loggedOn = a.makeUser<test_support::TestLoggedOnUser>();
        a.loggedOn->logonName("anna");
        a.computer->signOn(a.loggedOn);
        a.computer->setRemoteAccessPolicy(Computer::RemoteAccessForbidden);
    });

    b.run([&] { b.repository().find(Identity("Computer~e2e"), b.onSuccess(found), b.onFailure(found)); });
    ASSERT_TRUE(b.answered(found));
    ASSERT_TRUE(found->object) << found->error;
    b.run([&] {
        b.computer = ::dynamic_pointer_cast<Computer>(found->object);
        b.console = b.makeUser<test_support::TestConsoleUser>();
        b.computer->signOn(b.console);
    });

    std::string anna, root;
    a.run([&] { anna = a.loggedOn->userIdentity(); });
    b.run([&] { root = b.console->userIdentity(); });
    const std::vector<std::string> both{anna, root};
    ASSERT_TRUE(a.eventually([&] { return a.users() == both; }));
    ASSERT_TRUE(b.eventually([&] { return b.users() == both; }));
    b.run([&] {
        EXPECT_TRUE(b.computer->isRemoteHostOnline()) << "a's entry names a Rareri-Doza process";
        EXPECT_TRUE(b.computer->isForbidden());
        EXPECT_EQ(b.computer->findIndentityByLogon("anna"), anna);
        EXPECT_EQ(b.computer->consoleUserIdentity(), root);
    });

    b.run([&] { b.services.network->setConnected(false); });
    ASSERT_TRUE(a.eventually([&] { return a.users() == std::vector<std::string>{anna}; }));
    EXPECT_TRUE(a.recordEventually("Computer~e2e", [](const service::KeyValueService::FieldMap& record) {
        return record.count("RemoteAccessPolicy") == 1 && record.size() > 1;
    })) << "persistent keys stay";

    a.run([&] { a.computer->signOff(a.loggedOn); });
    ASSERT_TRUE(a.eventually([&] { return a.users().empty(); }));
    a.run([&] { EXPECT_EQ(a.computer->getRemoteAccessPolicy(), Computer::RemoteAccessAllowed) << "no Rareri-Doza online"; });
}

} // namespace
