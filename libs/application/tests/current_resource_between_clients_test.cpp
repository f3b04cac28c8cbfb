// Commands of a computer's resources reach session resources that another client of the test
// connection server publishes: the caller follows them, chooses by their published privileges
// and session, and the owner's recording resource runs each command with its arguments.
#include "domainmodel/resource/ComputerResources.h"
#include "support/DomainClient.h"
#include "support/JsonRpcTestServer.h"
#include "support/SessionResourceDouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::SessionResourceDouble;

namespace {

// Both clients are started with this registration, so that the owner can create the double by its
// type and the caller can follow one under the same type.
void registerResource(application::service::DistributedDO_Repository& repository)
{
    repository.creator().registerType<SessionResourceDouble>();
}

class CurrentResourceBetweenClients : public ::testing::Test {
protected:
    // The owner publishes first, then the caller follows both objects and builds its list from the
    // copies. A failed ASSERT ends SetUp early, so the later steps can rely on the earlier ones.
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        ASSERT_TRUE(owner.start(registerResource));
        ASSERT_TRUE(caller.start(registerResource));
        owner.run([&] {
            system = publish(true);
            user = publish(false);
            // The two parts carry different ports, so a reader that gets 7001 has taken the
            // server-side part and one that gets 5001 the local part.
            user->clipboard = LocalAndServerUrl(sl::Url("127.0.0.1", 5001), sl::Url("server", 7001));
            user->notifyChange();
        });
        // These calls stand outside any run step because follow itself runs steps on both clients'
        // workers.
        SessionResourceDouble* systemCopy = follow(system);
        SessionResourceDouble* userCopy = follow(user);
        ASSERT_TRUE(systemCopy && userCopy);
        // The lookup chooses by privileges, so the list is built only after the published values
        // show in the copies. Otherwise a command could still find a resource without system
        // rights.
        ASSERT_TRUE(caller.services.eventually([&] {
            return systemCopy->hasSystemPrivileges() && userCopy->systemClipboardUrl().remote().getPort() == "7001";
        }));
        caller.run([&] {
            resources = new ComputerResources;
            SmartPtr<ComputerResources::ResourceList> list(new ComputerResources::ResourceList);
            // The user's resource stands first and both are in session 1. A lookup that just took
            // the first match of the session would pick the wrong one and the command test would
            // notice.
            list->emplace_back(SmartPtr<User>(), SmartPtr<WindowsSessionResource>(userCopy));
            list->emplace_back(SmartPtr<User>(), SmartPtr<WindowsSessionResource>(systemCopy));
            resources->subscribeResources(list);
        });
    }
    void TearDown() override
    {
        caller.run([&] { resources.reset(); });
        owner.run([&] {
            system.reset();
            user.reset();
        });
    }
    // Must be called on the owner's worker, as SetUp does. The fields are set before notifyChange,
    // so that the announced state already holds them.
    SmartPtr<SessionResourceDouble> publish(bool withSystemRights)
    {
        SmartPtr<SessionResourceDouble> made = owner.objects->createDistributed<SessionResourceDouble>();
        made->system = withSystemRights;
        made->session = hx::threading::SessionId1;
        made->notifyChange();
        return made;
    }
    // Reads the address on the owner's worker, where the object lives, and follows it from the
    // caller. Gives null when there is no copy or it does not come in sync in time, which SetUp
    // asserts against.
    SessionResourceDouble* follow(const SmartPtr<SessionResourceDouble>& owned)
    {
        std::string address;
        owner.run([&] { address = owned->getAddr(); });
        SessionResourceDouble* copy = caller.follow<SessionResourceDouble>(address);
        if (!copy || !caller.services.eventually([&] { return inSync(SmartPtr<DistributedDO_Base>(copy)); }))
            return nullptr;
        return copy;
    }
    // Copies the list on the owner's worker, so the test thread compares a snapshot and not a
    // vector that a late call may still grow.
    std::vector<std::string> callsOf(const SmartPtr<SessionResourceDouble>& owned)
    {
        std::vector<std::string> calls;
        owner.run([&] { calls = owned->calls; });
        return calls;
    }

    // The server is declared before the clients because they take its port when they are
    // constructed.
    test_support::JsonRpcTestServer server{{"--component", "kvs", "--component", "auth"}};
    test_support::DomainClient<0x3f0> owner{server.port};
    test_support::DomainClient<0x3f1> caller{server.port};
    SmartPtr<SessionResourceDouble> system, user; // on the owner's worker
    SmartPtr<ComputerResources> resources;        // on the caller's worker
    std::vector<std::string> seen;                // on the caller's worker
};

TEST_F(CurrentResourceBetweenClients, CommandsReachTheOwnersSystemResourceWithTheirArguments)
{
    owner.run([&] { system->reply = R"(["PsEndpoint~9"])"; });
    caller.run([&] {
        const auto failed = [this](hx::ErrorID error) { seen.push_back("failure " + std::to_string(error)); };
        resources->reboot(hx::threading::SessionId1, "now", 5u, [this] { seen.push_back("rebooted"); }, failed);
        resources->runAsAttached(
            ExecutableOptionsEx("/usr/bin/agent", "--quiet", hx::threading::SessionId1),
            AttachOptions(::service::IfParentFinishes, CompanyAccountIdentity("acme"), {{"case", "7"}}),
            [this](const std::string& name) { seen.push_back("started " + name); }, failed);
        // No resource of session 3 is in the list, so this ends in the failure handler with 100200
        // and no logoff shows up among the owner's calls.
        resources->logoff(hx::threading::SessionId3, [this] { seen.push_back("logged off"); }, failed);
        // The user-rights feature from the user's resource, the server-side part.
        EXPECT_EQ(resources->findSystemClipboardUrl(hx::threading::SessionId1).getPort(), "7001");
    });
    // The condition runs on the caller's worker.
    ASSERT_TRUE(caller.services.eventually([&] { return seen.size() >= 3; }));
    caller.run([&] {
        // The failure needs no trip to the owner while the other two answers do, so their order of
        // arrival is not fixed. Sorting makes the comparison independent of it.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"failure 100200", "rebooted", "started PsEndpoint~9"}));
    });
    // The two numbers 1 in the second record come from session 1 and from IfParentFinishes; the
    // account and the parameter map are written as CompanyAccount~acme and case=7.
    EXPECT_EQ(callsOf(system), (std::vector<std::string>{"reboot now 5",
                                                         "runAsAttached /usr/bin/agent 1 CompanyAccount~acme 1 case=7"}));
    EXPECT_TRUE(callsOf(user).empty());
}

} // namespace
