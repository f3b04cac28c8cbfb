// A supporter's resources over his OS-session resource double and a real supporter object, made
// through the factory's delivery step in a local repository: which resource the rights find,
// which process addresses are offered (the first of a uid, the nearest part), and how changes
// of the resource and of the supporter reach the observers.
#include "domainmodel/resource/SupporterResources.h"
#include "domainmodel/resource/SupporterResourcesFactory.h"
#include "domainmodel/user/Supporter.h"
#include "support/DistributedFixture.h"
#include "support/SessionResourceDouble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace application::dm;
using test_support::SessionResourceDouble;

namespace {

// Counts the announcements of the object it follows and reads its process addresses at each.
class ResourceObserver : public hx::delegate::CallBack {
public:
    ~ResourceObserver() override { disconnect_all(); }
    void follow(const SmartPtr<SupporterResources>& followed)
    {
        resources = followed;
        resources->getChangeEvent().connect(this, &ResourceObserver::onChange, hx::threading::currentThreadInfo());
    }
    void onChange()
    {
        const auto& urls = resources->findPsUrls();
        seen.push_back(urls.count("p1") ? urls.at("p1").getServer() : "-");
    }
    SmartPtr<SupporterResources> resources;
    std::vector<std::string> seen;
};

PsUrl process(const std::string& uid, const std::string& local, const std::string& remote)
{
    return PsUrl(uid, Url(sl::Url(local, 4000)), Url(sl::Url(remote, 5000)));
}

class SupporterResourcesTest : public ::testing::Test, public test_support::DistributedFixture {
protected:
    SupporterResourcesTest()
    {
        run([this] {
            objects->localRepository().creator().registerType<SupporterResources>();
            resource = new SessionResourceDouble;
            resource->onCreationDone();
            resource->session = hx::threading::SessionId2;
            resource->setStateWord(DistributedDO_Base::cInSync);
            supporter = new Supporter;
            supporter->setAddress(service::middleware::Addr("H/Supporter~sam"), true);
            ownUser = new Supporter;
        });
    }
    ~SupporterResourcesTest() override
    {
        run([this] {
            observer.resources.reset();
            made.clear();
            resource.reset();
            supporter.reset();
            ownUser.reset();
        });
    }
    // Delivers a new object, as the factory does once the resource is found.
    SmartPtr<SupporterResources> deliver()
    {
        SmartPtr<SupporterResources> delivered;
        run([&] {
            SupporterResourcesFactory::onDeliver(
                SmartPtr<WindowsSessionResource>(resource.get()), SmartPtr<User>(ownUser.get()), objects, supporter,
                [&](const SmartPtr<DomainObject>& found) {
                    delivered = SmartPtr<SupporterResources>(dynamic_cast<SupporterResources*>(found.get()));
                },
                [](hx::ErrorID error) { ADD_FAILURE() << "failure " << error; });
            made.push_back(delivered);
        });
        settle();
        return delivered;
    }

    SmartPtr<SessionResourceDouble> resource;
    SmartPtr<Supporter> supporter, ownUser;
    std::vector<SmartPtr<SupporterResources>> made;
    ResourceObserver observer;
};

TEST_F(SupporterResourcesTest, TheRightsFindTheOnlyResourceOnlyWhenItsPrivilegesFitAndItServesTheSession)
{
    const SmartPtr<SupporterResources> resources = deliver();
    ASSERT_TRUE(resources);
    struct Case {
        bool system;
        bool inSync;
        hx::threading::LOGON_SESSION_ID session;
        std::vector<bool> foundForRights; // rights 0 to 4
    };
    const std::vector<Case> cases{
        {true, true, hx::threading::SessionId2, {true, false, true, true, false}},
        {false, true, hx::threading::SessionId2, {false, true, true, true, false}},
        {false, true, hx::threading::SessionId3, {false, false, false, false, false}},
        {true, false, hx::threading::SessionId2, {false, false, false, false, false}},
    };
    run([&] {
        for (const Case& c : cases) {
            resource->system = c.system;
            resource->setStateWord(c.inSync ? DistributedDO_Base::cInSync : 0u);
            for (uint32_t rights = 0; rights < c.foundForRights.size(); ++rights) {
                const auto found =
                    resources->findResource(c.session, CurrentResource::ResourceRights(rights));
                EXPECT_EQ(found.get() == resource.get(), c.foundForRights[rights])
                    << "system " << c.system << " in sync " << c.inSync << " session " << c.session
                    << " rights " << rights;
                EXPECT_TRUE(!found || found.get() == resource.get());
            }
        }
    });
}

TEST_F(SupporterResourcesTest, TheFirstAddressOfAUidWinsInThePartTheComputersChoose)
{
    struct Case {
        std::string ownComputer, hisComputer;
        bool local;
        std::string addressOfP1;
    };
    const std::vector<Case> cases{
        {"pc-1", "pc-1", true, "127.0.0.1"},
        {"pc-1", "pc-2", false, "relay"},
        {"", "", true, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        run([&] {
            resource->processes = {process("p1", "127.0.0.1", "relay"), process("p1", "10.0.0.9", "other"),
                                   process("p2", "127.0.0.1", "relay")};
            ownUser->computerUUID(UUID(c.ownComputer));
            supporter->computerUUID(UUID(c.hisComputer));
        });
        const SmartPtr<SupporterResources> resources = deliver();
        run([&] {
            EXPECT_EQ(resources->resourcesAreLocal(), c.local) << c.ownComputer << "/" << c.hisComputer;
            ASSERT_EQ(resources->findPsUrls().size(), 2u);
            EXPECT_EQ(resources->findPsUrls().at("p1").getServer(), c.addressOfP1);
        });
    }
}

TEST_F(SupporterResourcesTest, AResourceOutOfSyncOffersNoAddressesUntilItsNextChange)
{
    run([&] {
        resource->processes = {process("p1", "127.0.0.1", "relay")};
        resource->setStateWord(0u);
    });
    const SmartPtr<SupporterResources> resources = deliver();
    run([&] {
        EXPECT_TRUE(resources->findPsUrls().empty());
        resource->setStateWord(DistributedDO_Base::cInSync);
        resource->notifyChange();
    });
    settle();
    run([&] { EXPECT_EQ(resources->findPsUrls().size(), 1u); });
}

TEST_F(SupporterResourcesTest, ObserversHearOfAResourceChangeAfterTheAddressesAreRebuiltAndOfEverySupporterChange)
{
    const SmartPtr<SupporterResources> resources = deliver();
    run([&] { observer.follow(resources); });
    run([&] {
        resource->processes = {process("p1", "127.0.0.1", "relay")};
        resource->notifyChange();
    });
    settle();
    run([&] {
        EXPECT_EQ(observer.seen, std::vector<std::string>{"127.0.0.1"});
        supporter->notifyChange();
    });
    settle();
    run([&] { EXPECT_EQ(observer.seen, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"})); });
}

TEST_F(SupporterResourcesTest, EachDeliveryIsANewObjectNamedByTheSupportersIdentity)
{
    const SmartPtr<SupporterResources> first = deliver();
    const SmartPtr<SupporterResources> second = deliver();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    run([&] {
        EXPECT_EQ(first->getIdentity(), "SupporterResources~sam");
        EXPECT_EQ(second->getIdentity(), first->getIdentity());
        EXPECT_EQ(first->supporter().get(), supporter.get());
    });
}

} // namespace
