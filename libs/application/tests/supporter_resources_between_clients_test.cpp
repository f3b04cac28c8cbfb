// A supporter's resources built on one client of the test connection server for a supporter
// whose process, another client, publishes him and his OS-session resource: the factory finds
// both by the supporter's identity, the rights find his resource by its published session and
// privileges, the process addresses are the server-side parts for a supporter on another
// computer, a change he publishes reaches the observers after the rebuild, a customer's
// identity is refused with sl_WrongType, and the remote access to a presenting supporter gets
// his resources.
#include "domainmodel/computer/RemoteAccessToShowingUser.h"
#include "domainmodel/resource/SupporterResources.h"
#include "domainmodel/user/Supporter.h"
#include "service/DistributedDO_Repository.h"
#include "support/SessionResourceDouble.h"
#include "support/TwoObjectClients.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::SessionResourceDouble;
using test_support::TestLoggedOnUser;

namespace {

void registerTypes(application::service::DO_Repository& objects)
{
    auto& distributed = objects.distributedRepository()->creator();
    distributed.registerType<Supporter>();
    distributed.registerType<TestLoggedOnUser>();
    distributed.registerType<SessionResourceDouble>();
    objects.localRepository().creator().registerType<SupporterResources>();
}

PsUrl process(const std::string& uid, const std::string& remoteHost)
{
    return PsUrl(uid, sl::Url("127.0.0.1", 4000), sl::Url(remoteHost, 5000));
}

// The remote access with its request for a presenting supporter's resources in reach.
class AccessToPresenter : public RemoteAccessToShowingUser {
public:
    using RemoteAccessToShowingUser::createSupporterResources;
};

// Reads the process address of "p1" at every announcement of the resources it follows.
class Observer : public hx::delegate::CallBack {
public:
    ~Observer() override { disconnect_all(); }
    void onChange()
    {
        const auto& urls = resources->findPsUrls();
        seen.push_back(urls.count("p1") ? urls.at("p1").getServer() : "-");
    }
    SmartPtr<SupporterResources> resources;
    std::vector<std::string> seen;
};

class SupporterResourcesBetweenClients : public test_support::TwoObjectClients {
protected:
    void SetUp() override
    {
        TwoObjectClients::SetUp();
        a.run([&] {
            registerTypes(*a.objects);
            ownUser = new Supporter;
            ownUser->computerUUID(UUID("pc-a"));
        });
        // b is the supporter's process: he and his OS session.
        b.run([&] {
            registerTypes(*b.objects);
            screen = b.objects->createDistributed<SessionResourceDouble>();
            screen->session = hx::threading::SessionId2;
            screen->processes = {process("p1", "relay-1"), process("p1", "relay-9"), process("p2", "relay-2")};
            screen->notifyChange();
            supporter = b.objects->createDistributed<Supporter>();
            supporter->computerUUID(UUID("pc-b"));
            supporter->windowsSessionResource(screen->getAddr());
            customer = b.objects->createDistributed<TestLoggedOnUser>();
            supporterAddress = supporter->getAddr();
            customerAddress = customer->getAddr();
        });
    }
    void TearDown() override
    {
        a.run([&] {
            created.clear();
            observer.resources.reset();
            access.reset();
            delete a.objects;
            a.objects = nullptr;
            ownUser.reset();
        });
        b.run([&] {
            customer.reset();
            supporter.reset();
            screen.reset();
        });
    }
    // The answer of createByIdentity, retried while b's entries are still on their way.
    SmartPtr<SupporterResources> create(const std::string& identity, hx::ErrorID& error)
    {
        auto answer = std::make_shared<std::pair<SmartPtr<DomainObject>, hx::ErrorID>>();
        auto asking = std::make_shared<bool>(false);
        a.eventually([&] {
            if (answer->first || answer->second == hx::sl_WrongType)
                return true;
            if (!*asking) {
                *asking = true;
                SupporterResources::createByIdentity(
                    UserIdentity(identity), SmartPtr<User>(ownUser.get()), a.objects,
                    [answer, asking](const SmartPtr<DomainObject>& made) {
                        answer->first = made;
                        *asking = false;
                    },
                    [answer, asking](hx::ErrorID failed) {
                        answer->second = failed;
                        *asking = false;
                    });
            }
            return false;
        });
        SmartPtr<SupporterResources> made;
        a.run([&] {
            error = answer->second;
            made = SmartPtr<SupporterResources>(dynamic_cast<SupporterResources*>(answer->first.get()));
            if (made)
                created.push_back(made);
        });
        return made;
    }

    // Released on a's worker, whose queue still delivers their change announcements: the tests'
    // own references end on the main thread first.
    std::vector<SmartPtr<SupporterResources>> created;
    SmartPtr<Supporter> ownUser;                // on a's worker
    SmartPtr<AccessToPresenter> access;         // on a's worker
    SmartPtr<SessionResourceDouble> screen;     // on b's worker
    SmartPtr<Supporter> supporter;              // on b's worker
    SmartPtr<TestLoggedOnUser> customer;        // on b's worker
    std::string supporterAddress, customerAddress;
    Observer observer;
};

TEST_F(SupporterResourcesBetweenClients, TheSupportersPublishedResourceServesTheRightsAndOffersTheServerSideAddresses)
{
    hx::ErrorID error = hx::NoError;
    const SmartPtr<SupporterResources> resources = create(supporterAddress, error);
    ASSERT_TRUE(resources) << "failure " << error;
    ASSERT_TRUE(a.eventually([&] { return resources->findPsUrls().size() == 2; }));
    a.run([&] {
        EXPECT_FALSE(resources->resourcesAreLocal());
        EXPECT_EQ(resources->findPsUrls().at("p1").getServer(), "relay-1");
        EXPECT_EQ(resources->findPsUrls().at("p2").getServer(), "relay-2");
        EXPECT_TRUE(resources->findResource(hx::threading::SessionId2, CurrentResource::OnlyUserRights));
        EXPECT_TRUE(resources->findResource(hx::threading::SessionId2, CurrentResource::PreferSystemRights));
        EXPECT_FALSE(resources->findResource(hx::threading::SessionId2, CurrentResource::OnlySystemRights));
        EXPECT_FALSE(resources->findResource(hx::threading::SessionId1, CurrentResource::PreferUserRights));
        EXPECT_FALSE(resources->findResource(hx::threading::SessionId2, CurrentResource::ResourceRights(4)));
        observer.resources = resources;
        resources->getChangeEvent().connect(&observer, &Observer::onChange, hx::threading::currentThreadInfo());
    });
    // The supporter's process publishes a new forwarding of p1.
    b.run([&] {
        screen->processes = {process("p1", "relay-7")};
        screen->notifyChange();
    });
    // Told only after the rebuild: the announcement already reads the new address.
    EXPECT_TRUE(a.eventually([&] { return !observer.seen.empty() && observer.seen.back() == "relay-7"; }));
}

TEST_F(SupporterResourcesBetweenClients, ACustomersIdentityIsRefusedAsNoSupporter)
{
    hx::ErrorID error = hx::NoError;
    EXPECT_FALSE(create(customerAddress, error));
    EXPECT_EQ(error, hx::sl_WrongType);
}

TEST_F(SupporterResourcesBetweenClients, TheRemoteAccessToAPresentingSupporterGetsHisResources)
{
    hx::ErrorID error = hx::NoError;
    const SmartPtr<SupporterResources> first = create(supporterAddress, error);
    ASSERT_TRUE(first) << "failure " << error;
    auto answer = std::make_shared<std::pair<SmartPtr<DomainObject>, hx::ErrorID>>();
    auto answered = std::make_shared<bool>(false);
    a.run([&] {
        a.objects->localRepository().creator().registerType<AccessToPresenter>();
        access = a.objects->localRepository().create<AccessToPresenter>(SmartPtr<User>(ownUser.get()));
        ASSERT_TRUE(access);
        access->createSupporterResources(
            SmartPtr<User>(first->supporter().get()),
            [answer, answered](const SmartPtr<DomainObject>& made) {
                answer->first = made;
                *answered = true;
            },
            [answer, answered](hx::ErrorID failed) {
                answer->second = failed;
                *answered = true;
            });
    });
    ASSERT_TRUE(a.eventually([answered] { return *answered; }));
    a.run([&] {
        EXPECT_EQ(answer->second, hx::NoError);
        const auto* resources = dynamic_cast<SupporterResources*>(answer->first.get());
        ASSERT_TRUE(resources);
        EXPECT_EQ(resources->supporter().get(), first->supporter().get());
        EXPECT_TRUE(resources->findResource(hx::threading::SessionId2, CurrentResource::PreferSystemRights));
        answer->first.reset();
    });
}

} // namespace
