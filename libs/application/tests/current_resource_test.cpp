// The commands and feature addresses of a current resource over recording session resources
// owned by the test's worker: each command reaches the fitting resource with its arguments
// and answers on the owner thread at a later turn; the addresses come from the resource that
// the rights choose, the local or the server-side part.
#include "domainmodel/resource/ComputerResources.h"
#include "domainmodel/resource/CurrentResource.h"
#include "support/SessionResourceDouble.h"
#include "support/Worker.h"

#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

using namespace application::dm;
using test_support::SessionResourceDouble;

namespace {

// The lookup of the computer's resources over a fixed list.
class FixedResources : public CurrentResource {
public:
    const PsUrlMap& findPsUrls() const override { return urls; }
    // Hands over to the lookup of ComputerResources, so the tests exercise the real choice by
    // session and rights and only the list is fixed.
    SmartPtr<WindowsSessionResource> findResource(Session session, ResourceRights rights) const override
    {
        return ComputerResources::findResource(list, session, rights);
    }
    bool resourcesAreLocal() const override { return local; }

    // Tests erase entries by position: after SetUp, index 0 is the user's resource and index 1 the
    // system one.
    ComputerResources::Pairs list;
    PsUrlMap urls;
    // True makes the address lookups take the local part of a resource's address, false the
    // server-side part.
    bool local = true;
};

sl::Url url(const std::string& host, unsigned int port)
{
    return sl::Url(host, port);
}

class CurrentResourceCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.run([&] {
            resources = new FixedResources;
            // The user's resource goes in first, so that choosing the system one for a command
            // cannot come from its place in the list.
            user = add(false, hx::threading::SessionId1);
            system = add(true, hx::threading::SessionId1);
        });
    }
    void TearDown() override
    {
        // The objects were made on the worker and are released there too, before the worker itself
        // is destroyed.
        worker.run([&] {
            resources.reset();
            user.reset();
            system.reset();
        });
    }
    // Must run on the worker after resources is set, since it appends to its list. Both the list
    // and the returned pointer hold the resource, so erasing the entry leaves the test's pointer
    // usable.
    SmartPtr<SessionResourceDouble> add(bool withSystemRights, hx::threading::LOGON_SESSION_ID session)
    {
        SmartPtr<SessionResourceDouble> resource(new SessionResourceDouble);
        resource->onCreationDone();
        resource->system = withSystemRights;
        resource->session = session;
        // The object is made directly and not by a repository that would bring it in sync, so the
        // test sets that state by hand.
        resource->setStateWord(DistributedDO_Base::cInSync);
        resources->list.emplace_back(SmartPtr<User>(), SmartPtr<WindowsSessionResource>(resource.get()));
        return resource;
    }
    // Lets queued calls and answers run.
    void settle()
    {
        // A command queues a call, and its answer is queued again. Several empty turns let such a
        // chain run to its end, where a single one could return in the middle.
        for (int turn = 0; turn < 4; ++turn)
            worker.run([] {});
    }
    CurrentResource::Done done(const std::string& what)
    {
        // The text is captured by value because the callback runs in a later turn, when the
        // argument of done is gone.
        return [this, what] { seen.push_back(what); };
    }
    CurrentResource::Failure failed()
    {
        return [this](hx::ErrorID error) { seen.push_back("failure " + std::to_string(error)); };
    }

    test_support::Worker worker;
    SmartPtr<FixedResources> resources;
    SmartPtr<SessionResourceDouble> user, system;
    std::vector<std::string> seen; // on the worker
};

TEST_F(CurrentResourceCommands, EachCommandReachesTheSystemResourceWithItsArgumentsAndAnswersLater)
{
    worker.run([&] {
        // These commands report success without a value, so the text in the reply must not disturb
        // them.
        system->reply = R"(["ignored text"])";
        resources->reboot(hx::threading::SessionId1, "maintenance", 30u, done("rebooted"), failed());
        resources->logoff(hx::threading::SessionId1, done("logged off"), failed());
        resources->ctrlAltDel(hx::threading::SessionId1, done("sas"), failed());
        resources->enableTLX_forConsole(hx::threading::SessionId1, done("console"), failed());
        resources->enableTLX_afterReboot(hx::threading::SessionId1, done("after reboot"), failed());
        // Nothing runs inside the commands.
        EXPECT_TRUE(system->calls.empty());
        EXPECT_TRUE(seen.empty());
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(system->calls, (std::vector<std::string>{"reboot maintenance 30", "logoff", "ctrlAltDel",
                                                           "enableTLX_forConsole", "enableTLX_afterReboot"}));
        // Both resources are in session 1, yet only the one with system rights is called.
        EXPECT_TRUE(user->calls.empty());
        EXPECT_EQ(seen, (std::vector<std::string>{"rebooted", "logged off", "sas", "console", "after reboot"}));
    });
}

TEST_F(CurrentResourceCommands, StartsUseTheSessionOfTheOptionsAndAttachedOnesAnswerTheEndpointName)
{
    std::string endpoint;
    SmartPtr<SessionResourceDouble> other;
    worker.run([&] {
        // Session 2 gets a resource without system rights. The commands below name no session of
        // their own, so they can reach it only through the session in their options.
        other = add(false, hx::threading::SessionId2);
        // Only the first element becomes the endpoint name; the second shows that further elements
        // are tolerated. The detached start gets the same reply and ignores it.
        other->reply = R"(["PsEndpoint~17", "more"])";
        resources->runAsDetached(ExecutableOptions("/usr/bin/tool", "-v", hx::threading::SessionId2), 500u,
                                 done("started"), failed());
        ExecutableOptionsEx attached("/usr/bin/agent", "", hx::threading::SessionId2);
        resources->runAsAttached(attached,
                                 AttachOptions(::service::IfCmdFinishes, CompanyAccountIdentity("acme"), {{"k", "v"}}),
                                 [&](const std::string& name) { endpoint = name; }, failed());
    });
    settle();
    worker.run([&] {
        // In the first record 2 is the session and 500 the number passed to runAsDetached. The
        // attached record shows 2 twice, from session 2 and from IfCmdFinishes.
        EXPECT_EQ(other->calls, (std::vector<std::string>{"runAs /usr/bin/tool -v 2 500",
                                                          "runAsAttached /usr/bin/agent 2 CompanyAccount~acme 2 k=v"}));
        // The system resource belongs to session 1. Its rights do not make it a substitute for a
        // resource of another session.
        EXPECT_TRUE(system->calls.empty());
        EXPECT_EQ(seen, std::vector<std::string>{"started"});
        EXPECT_EQ(endpoint, "PsEndpoint~17");
        // The pointer is a local of the test thread, so it is let go here to release the object on
        // the worker.
        other.reset();
    });
}

TEST_F(CurrentResourceCommands, ASessionWithoutResourceFailsWithConnectionClosedOnTheNextTurn)
{
    worker.run([&] {
        resources->logoff(hx::threading::SessionId3, done("logged off"), failed());
        resources->runAsDetached(ExecutableOptions("/bin/true", "", hx::threading::SessionId4), 0u, done("started"),
                                 failed());
        // Even a failure known at once is not reported from inside the command, so a caller never
        // gets its callback before the call has returned.
        EXPECT_TRUE(seen.empty());
    });
    settle();
    worker.run([&] { EXPECT_EQ(seen, (std::vector<std::string>{"failure 100200", "failure 100200"})); });
}

TEST_F(CurrentResourceCommands, ARefusalAndAnUndecodableAnswerReachTheFailureAndNoAnswerATimeOutAfterTheBoundedWait)
{
    // Three stages share one system resource: a refusal, an answer that cannot be decoded and no
    // answer. Each clears what the stage before it left in seen, so that each check sees only its
    // own result.
    worker.run([&] {
        system->refusal = hx::hx_AccessDenied;
        resources->logoff(hx::threading::SessionId1, done("logged off"), failed());
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(seen, std::vector<std::string>{"failure " + std::to_string(hx::hx_AccessDenied)});
        seen.clear();
        // Zero switches the refusal off again; otherwise the next command would end with access
        // denied before its reply is looked at.
        system->refusal = hx::ErrorID(0);
        // An empty array decodes as a list but has no first element to serve as the endpoint name,
        // which leads to sl_DataContentError.
        system->reply = "[]";
        resources->runAsAttached(ExecutableOptionsEx("/bin/agent", "", hx::threading::SessionId1), AttachOptions(),
                                 [&](const std::string& name) { seen.push_back("started " + name); }, failed());
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(seen, std::vector<std::string>{"failure " + std::to_string(hx::sl_DataContentError)});
        seen.clear();
        system->silent = true;
        resources->logoff(hx::threading::SessionId1, done("logged off"), failed());
    });
    settle();
    worker.run([&] {
        // The refused logoff, the attached start and this unanswered logoff were all recorded. The
        // command did arrive, and only its answer is outstanding.
        EXPECT_EQ(system->calls.size(), 3u);
        EXPECT_TRUE(seen.empty());
    });
    // The test clock counts in microseconds, hence the factor 1000 on a sum in milliseconds. The
    // extra 1000 ms put the clock clearly past the limit.
    hx::time::test_clock::advance(uint64_t(CurrentResource::cAnswerWaitMs + 1000) * 1000);
    // The loop is bounded by the real steady clock, because the test clock moves only when a test
    // advances it. Polling is needed since the time-out is raised by a timer and not by the queued
    // turns alone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        worker.run([&] { answered = !seen.empty(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Gives a second, unwanted failure the chance to arrive before seen is compared.
    settle();
    // Only the unanswered command times out: the undecodable answer ended its own wait.
    worker.run([&] { EXPECT_EQ(seen, std::vector<std::string>{"failure " + std::to_string(hx::sl_TimeOut)}); });
}

TEST_F(CurrentResourceCommands, CommandsFallBackToTheUserResourceWhenTheSessionHasNoSystemOne)
{
    worker.run([&] {
        // Index 1 is the system resource; the user's one remains as the only entry of session 1.
        resources->list.erase(resources->list.begin() + 1);
        resources->ctrlAltDel(hx::threading::SessionId1, done("sas"), failed());
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(user->calls, std::vector<std::string>{"ctrlAltDel"});
        EXPECT_EQ(seen, std::vector<std::string>{"sas"});
    });
}

TEST_F(CurrentResourceCommands, AddressesComeFromTheResourceTheRightsChooseInTheNearestPart)
{
    worker.run([&] {
        // The ports tell both choices apart: 500x and 700x are the user's local and server-side
        // parts, 600x and 800x those of the system resource, with matching last digits for the
        // same feature.
        user->clipboard = LocalAndServerUrl(url("127.0.0.1", 5001), url("server", 7001));
        user->pointer = LocalAndServerUrl(url("127.0.0.1", 5002), url("server", 7002));
        user->sharing = LocalAndServerUrl(url("127.0.0.1", 5003), url("server", 7003));
        user->sftp = Url_w_SSH_Auth("sftp-user", 2222, "first");
        system->sharing = LocalAndServerUrl(url("127.0.0.1", 6003), url("server", 8003));
        system->control = LocalAndServerUrl(sl::Url(), url("server", 8004));
        system->sftp = Url_w_SSH_Auth("sftp-system", 2223, "first");
        const auto s1 = hx::threading::SessionId1;

        EXPECT_TRUE(resources->findSystemClipboardUrl(s1).equals(url("127.0.0.1", 5001)));
        EXPECT_TRUE(resources->findPointerMouseUrl(s1).equals(url("127.0.0.1", 5002)));
        // Both resources offer sharing, and the result 6003 instead of 5003 shows that the system
        // one is preferred. Clipboard and pointer above came from the user's.
        EXPECT_TRUE(resources->findAppSharingUrl(s1).equals(url("127.0.0.1", 6003)));
        // An empty local part stays empty although the server-side part is set.
        EXPECT_TRUE(resources->findRemoteControlUrl(s1).equals(sl::Url()));
        EXPECT_EQ(resources->findSftpServerUrl(s1).url().getServer(), "sftp-user");

        // Same resources and rights, other part: sharing moves from 6003 to 8003, and remote
        // control, empty a moment ago, now has 8004.
        resources->local = false;
        EXPECT_TRUE(resources->findAppSharingUrl(s1).equals(url("server", 8003)));
        EXPECT_TRUE(resources->findRemoteControlUrl(s1).equals(url("server", 8004)));

        // Only a system resource: the user-rights features have no address.
        resources->list.erase(resources->list.begin());
        EXPECT_TRUE(resources->findSystemClipboardUrl(s1).equals(sl::Url()));
        EXPECT_TRUE(resources->findPointerMouseUrl(s1).equals(sl::Url()));
        EXPECT_TRUE(resources->findAppSharingUrl(s1).equals(url("server", 8003)));
        // Unlike clipboard and pointer, SFTP prefers the user's resource but falls back to the
        // system one when that is gone.
        EXPECT_EQ(resources->findSftpServerUrl(s1).url().getServer(), "sftp-system");
        // A session without any resource gives an address with an empty server name, not a
        // failure.
        EXPECT_EQ(resources->findSftpServerUrl(hx::threading::SessionId2).url().getServer(), "");
    });
}

} // namespace
