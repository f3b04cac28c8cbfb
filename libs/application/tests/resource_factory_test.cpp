// The factory of a computer's resources over a connected repository (without a server) on
// the test's worker: the users-with-resources lookup answers an empty list at a later turn,
// the own-computer lookup is a double whose answer the test gives when it likes. One callback
// per request, after both answers; a lookup that never answers ends in one time-out failure.
#include "domainmodel/resource/ComputerResources.h"
#include "domainmodel/resource/ComputerResourcesFactory.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "service/private/ComputerFactory.h"
#include "support/ComputerDouble.h"
#include "support/Worker.h"
#include "threading/Posting.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace application::dm;
using application::service::DO_Repository;

namespace {

using test_support::computerNamed;

// Keeps every request until the test answers it; answers at once when told to.
class OwnComputerDouble : public application::service::ComputerFactory {
public:
    void createOrFindComputer(const Found& found, const Failure& failure) override
    {
        if (answerAtOnce)
            return found(own);
        pending.emplace_back(found, failure);
    }
    void answer(hx::ErrorID refusal = hx::ErrorID(0))
    {
        for (const auto& [found, failure] : pending)
            refusal ? failure(refusal) : found(own);
        pending.clear();
    }
    SmartPtr<DomainObject> own = SmartPtr<DomainObject>(computerNamed("Computer~OWN").get());
    bool answerAtOnce = false;
    std::vector<std::pair<Found, Failure>> pending;
};

class ResourceFactory : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.run([&] {
            services = new service::ServiceRepository;
            objects = DO_Repository::createConnected_Repository(services);
            objects->localRepository().creator().registerType<ComputerResources>();
            objects->localRepository().creator().registerType<OwnComputerDouble>();
            ownComputer = ::dynamic_pointer_cast<OwnComputerDouble>(
                objects->instance<application::service::ComputerFactory>());
        });
    }
    void TearDown() override
    {
        worker.run([&] {
            made.clear();
            ownComputer.reset();
            delete objects;
            delete services;
        });
    }
    void settle()
    {
        for (int turn = 0; turn < 6; ++turn)
            worker.run([] {});
    }
    void request(const SmartPtr<Computer>& computer, DO_Repository* repository = nullptr)
    {
        (repository ? repository : objects)
            ->createComputerResourcesByComputer(
                computer,
                [this](const SmartPtr<DomainObject>& object) {
                    made.push_back(SmartPtr<ComputerResources>(dynamic_cast<ComputerResources*>(object.get())));
                },
                [this](hx::ErrorID error) { failures.push_back(error); });
    }

    test_support::Worker worker;
    service::ServiceRepository* services = nullptr;
    DO_Repository* objects = nullptr;
    SmartPtr<OwnComputerDouble> ownComputer;
    std::vector<SmartPtr<ComputerResources>> made; // on the worker
    std::vector<hx::ErrorID> failures;
};

TEST_F(ResourceFactory, BothAnswersInEitherOrderGiveOneConfiguredObjectPerRequest)
{
    worker.run([&] {
        ownComputer->answerAtOnce = true; // before the list
        request(computerNamed("Computer~ABC"));
        EXPECT_TRUE(made.empty()) << "never inside the call";
    });
    settle();
    worker.run([&] {
        ownComputer->answerAtOnce = false; // after the list
        request(computerNamed("Computer~ABC"));
    });
    settle();
    worker.run([&] {
        ASSERT_EQ(made.size(), 1u);
        ownComputer->answer();
        ASSERT_EQ(made.size(), 2u);
        EXPECT_TRUE(failures.empty());
        EXPECT_NE(made[0].get(), made[1].get());
        for (const auto& resources : made) {
            ASSERT_TRUE(resources);
            EXPECT_EQ(resources->getIdentity(), "ComputerResources~ABC");
            EXPECT_EQ(resources->ownComputerIdentity(), "Computer~OWN");
            EXPECT_EQ(resources->computer()->getIdentity(), "Computer~ABC");
            EXPECT_TRUE(resources->resources().empty());
            EXPECT_TRUE(resources->creationDone());
            EXPECT_FALSE(resources->resourcesAreLocal());
        }
        // Not cached: the repository does not find it.
        EXPECT_FALSE(objects->localRepository().isCached("ComputerResources~ABC"));
    });
}

TEST_F(ResourceFactory, AFailedLookupGivesOneFailureAfterBothAnswered)
{
    worker.run([&] { request(computerNamed("Computer~ABC")); });
    settle();
    worker.run([&] {
        ownComputer->answer(hx::sl_NotConnectedToServer);
        EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_NotConnectedToServer});
        EXPECT_TRUE(made.empty());
        // Without a computer the list lookup is refused as well; the first failure to arrive wins.
        failures.clear();
        ownComputer->answerAtOnce = false;
        request(SmartPtr<Computer>());
        ownComputer->answer(hx::sl_TimeOut);
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(failures.size(), 1u);
        EXPECT_TRUE(made.empty());
    });
}

TEST_F(ResourceFactory, ARepositoryDestroyedBeforeTheLastAnswerGivesObjectIsFinishing)
{
    SmartPtr<OwnComputerDouble> kept;
    worker.run([&] {
        request(computerNamed("Computer~ABC"));
        kept = ownComputer;
    });
    settle();
    worker.run([&] {
        ownComputer.reset();
        delete objects;
        objects = nullptr;
        kept->answer();
        EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing});
        EXPECT_TRUE(made.empty());
        kept.reset();
    });
}

TEST_F(ResourceFactory, ARepositoryDestroyedWhileTheOwnLookupWaitsEndsTheRequestAtOnceAndFreesIt)
{
    const SmartPtr<Computer> computer = computerNamed("Computer~ABC");
    SmartPtr<OwnComputerDouble> kept;
    worker.run([&] {
        request(computer);
        kept = ownComputer;
    });
    settle(); // the list has answered, the own computer has not
    worker.run([&] {
        ownComputer.reset();
        delete objects;
        objects = nullptr;
    });
    settle(); // no time passes
    worker.run([&] {
        EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing});
        // Only the test holds the computer: the factory and its joiner are gone.
        EXPECT_EQ(computer->refCount(), 1);
        kept->answer();
        EXPECT_EQ(failures.size(), 1u);
        EXPECT_TRUE(made.empty());
        kept.reset();
    });
}

TEST_F(ResourceFactory, EmptyCallbacksAreSkipped)
{
    struct Case {
        const char* name;
        bool withSuccess;
        bool withFailure;
        hx::ErrorID ownAnswer;
    };
    const Case cases[] = {
        {"no success callback, both lookups succeed", false, true, hx::ErrorID(0)},
        {"no failure callback, a lookup fails", true, false, hx::sl_NotConnectedToServer},
        {"neither, a lookup fails", false, false, hx::sl_NotConnectedToServer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worker.run([&] {
            const ComputerResources::Found found = [this](const SmartPtr<DomainObject>&) { made.push_back({}); };
            const ComputerResources::Failure failed = [this](hx::ErrorID error) { failures.push_back(error); };
            objects->createComputerResourcesByComputer(computerNamed("Computer~ABC"),
                                                       c.withSuccess ? found : ComputerResources::Found(),
                                                       c.withFailure ? failed : ComputerResources::Failure());
        });
        settle();
        worker.run([&] { ownComputer->answer(c.ownAnswer); });
        settle();
        worker.run([&] {
            EXPECT_TRUE(made.empty());
            EXPECT_TRUE(failures.empty());
        });
    }
}

TEST_F(ResourceFactory, TheIsolatedRepositoryRefusesTheRequest)
{
    DO_Repository* isolated = nullptr;
    worker.run([&] {
        isolated = DO_Repository::createIsolated_Repository(services);
        request(computerNamed("Computer~ABC"), isolated);
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing});
        delete isolated;
    });
}

TEST_F(ResourceFactory, ALookupThatNeverAnswersEndsInOneTimeOutFailure)
{
    worker.run([&] { request(computerNamed("Computer~ABC")); });
    settle();
    hx::time::test_clock::advance(uint64_t(ComputerResourcesFactory::cAnswerWaitMs + 1000) * 1000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool failed = false;
    while (!failed && std::chrono::steady_clock::now() < deadline) {
        worker.run([&] { failed = !failures.empty(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.run([&] {
        EXPECT_EQ(failures, std::vector<hx::ErrorID>{hx::sl_TimeOut});
        // A late answer finds the request delivered.
        ownComputer->answer();
        EXPECT_EQ(failures.size(), 1u);
        EXPECT_TRUE(made.empty());
    });
}

} // namespace
