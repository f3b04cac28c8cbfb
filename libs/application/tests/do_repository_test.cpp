// The repository facade over the scripted RPC service: the guards of the server finds, the
// isolated form that refuses on a later turn, and the destruction that ends pending chains
// silently, keeps the life sign until its sub-repositories are gone and tells the shutdown.
#include "support/DistributedFixture.h"

#include "service/LocalDO_Repository.h"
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
            if (!refused && !c.identity.empty())
                EXPECT_GT(rpc->calls.size(), before) << "'" << c.identity << "' did not reach the server";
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
            isolated->findOrCreateOnServer(Identity("Inquiry~1"), answers.found(), answers.failure());
            isolated->incrementOnServer(Identity("Inquiry~1"), "n", 1, {}, answers.failure());
            isolated->removeServerDOs(DO_Repository::Identities{"Inquiry~1"}, answers.done(), answers.failure());
            isolated->removeDistributedDO({}, answers.done(), answers.failure());
            isolated->findDistributed("H/Note~1", answers.found(), answers.failure());
        },
        {"failure 100125", "failure 100125", "list of 0", "failure 100125", "failure 100125", "failure 100125",
         "failure 100125", "failure 100125"});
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

} // namespace
