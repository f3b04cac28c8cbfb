// The resources of a computer over recording session resources on the test's worker: which
// resource a session and the rights choose, how a new list is taken (announced once, only
// when it holds other objects; resources that left it are disconnected), the process URL map
// and what a failed refetch leaves.
#include "domainmodel/resource/ComputerResources.h"
#include "support/SessionResourceDouble.h"
#include "support/ComputerDouble.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::SessionResourceDouble;
using Rights = CurrentResource::ResourceRights;

namespace {

using test_support::computerNamed;

SmartPtr<SessionResourceDouble> resource(bool system, hx::threading::LOGON_SESSION_ID session, bool inSync = true)
{
    SmartPtr<SessionResourceDouble> made(new SessionResourceDouble);
    made->system = system;
    made->session = session;
    made->setStateWord(inSync ? DistributedDO_Base::cInSync : DistributedDO_Base::cEntryPresent);
    return made;
}

ComputerResources::UserAndResource pairOf(const SmartPtr<SessionResourceDouble>& made)
{
    return {SmartPtr<User>(), SmartPtr<WindowsSessionResource>(made.get())};
}

TEST(ComputerResourcesChoice, TheRightsChooseTheLastInSyncResourceOfTheirKindInTheSession)
{
    const auto s1 = hx::threading::SessionId1;
    const auto userA = resource(false, s1), systemB = resource(true, s1), userC = resource(false, s1);
    const auto otherSession = resource(true, hx::threading::SessionId2);
    const auto notInSync = resource(true, s1, false);
    const ComputerResources::Pairs all{pairOf(userA), pairOf(systemB), pairOf(otherSession), pairOf(userC),
                                       pairOf(notInSync)};
    const ComputerResources::Pairs usersOnly{pairOf(userA), pairOf(userC), pairOf(notInSync)};

    struct Case {
        const ComputerResources::Pairs* list;
        uint32_t rights;
        WindowsSessionResource* chosen;
    };
    const Case cases[] = {
        {&all, 0, systemB.get()},   {&all, 1, userC.get()},       {&all, 2, systemB.get()},
        {&all, 3, userC.get()},     {&all, 5, nullptr},           {&usersOnly, 0, nullptr},
        {&usersOnly, 1, userC.get()}, {&usersOnly, 2, userC.get()}, {&usersOnly, 3, userC.get()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputerResources::findResource(*c.list, s1, Rights(c.rights)).get(), c.chosen)
            << "rights " << c.rights << (c.list == &all ? " of all" : " of users only");
    EXPECT_FALSE(ComputerResources::findResource(all, hx::threading::SessionId3, CurrentResource::PreferSystemRights));
}

// Counts the announcements it receives.
class Listener : public hx::delegate::CallBack {
public:
    ~Listener() override { disconnect_all(); }
    void changed() { ++count; }
    int count = 0;
};

class ComputerResourcesList : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.run([&] {
            resources = new ComputerResources;
            resources->set(computerNamed("Computer~ABC"));
            resources->getChangeEvent().connect(&listener, &Listener::changed);
            a = resource(false, hx::threading::SessionId1);
            b = resource(true, hx::threading::SessionId1);
            a->processes = {PsUrl("ps1", url("127.0.0.1", 1001), url("server", 2001))};
            b->processes = {PsUrl("ps1", url("127.0.0.1", 1002), url("server", 2002)),
                            PsUrl("ps2", url("127.0.0.1", 1003), url("server", 2003))};
        });
        settle();
    }
    void TearDown() override
    {
        worker.run([&] {
            listener.disconnect_all();
            resources.reset();
            a.reset();
            b.reset();
        });
    }
    static sl::Url url(const std::string& host, unsigned int port) { return sl::Url(host, port); }
    static SmartPtr<ComputerResources::ResourceList> listOf(std::initializer_list<SmartPtr<SessionResourceDouble>> made)
    {
        SmartPtr<ComputerResources::ResourceList> list(new ComputerResources::ResourceList);
        for (const auto& each : made)
            list->push_back(pairOf(each));
        return list;
    }
    std::map<std::string, std::string> urls() const
    {
        std::map<std::string, std::string> texts;
        for (const auto& [uid, address] : resources->findPsUrls())
            texts[uid] = address.getServer() + ":" + address.getPort();
        return texts;
    }
    void settle()
    {
        for (int turn = 0; turn < 4; ++turn)
            worker.run([] {});
    }

    test_support::Worker worker;
    SmartPtr<ComputerResources> resources;
    SmartPtr<SessionResourceDouble> a, b;
    Listener listener; // on the worker
    int& announcements = listener.count;
};

TEST_F(ComputerResourcesList, ANewListIsAnnouncedAndTheSameObjectsInTheSameOrderNotAtAll)
{
    worker.run([&] {
        announcements = 0;
        resources->subscribeResources(listOf({a, b}));
    });
    settle();
    worker.run([&] {
        EXPECT_GE(announcements, 1);
        // The first occurrence of a process uid in list order stays; the server-side addresses
        // while the own computer is unknown.
        EXPECT_EQ(urls(), (std::map<std::string, std::string>{{"ps1", "server:2001"}, {"ps2", "server:2003"}}));
        announcements = 0;
        resources->subscribeResources(listOf({a, b}));
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(announcements, 0);
        resources->subscribeResources(listOf({b, a}));
    });
    settle();
    worker.run([&] {
        EXPECT_GE(announcements, 1);
        EXPECT_EQ(urls().at("ps1"), "server:2002");
    });
}

TEST_F(ComputerResourcesList, TheMapHoldsLocalAddressesOnceTheOwnComputerIsThisOneAndAResourceChanges)
{
    worker.run([&] {
        resources->subscribeResources(listOf({a}));
        resources->setOwnComputer(computerNamed("Computer~ABC"));
    });
    settle();
    worker.run([&] {
        EXPECT_TRUE(resources->resourcesAreLocal());
        EXPECT_EQ(urls(), (std::map<std::string, std::string>{{"ps1", "127.0.0.1:1001"}}));
        resources->setOwnComputer(computerNamed("Computer~XYZ"));
        EXPECT_FALSE(resources->resourcesAreLocal());
        // Learning the identity does not rebuild the map; the next change of a resource does.
        EXPECT_EQ(urls().at("ps1"), "127.0.0.1:1001");
        a->notifyChange();
    });
    settle();
    worker.run([&] { EXPECT_EQ(urls().at("ps1"), "server:2001"); });
}

TEST_F(ComputerResourcesList, AResourceThatLeftTheListNoLongerReachesTheObject)
{
    worker.run([&] { resources->subscribeResources(listOf({a, b})); });
    settle();
    worker.run([&] { resources->subscribeResources(listOf({a})); });
    settle();
    worker.run([&] {
        EXPECT_EQ(urls(), (std::map<std::string, std::string>{{"ps1", "server:2001"}}));
        announcements = 0;
        b->processes.push_back(PsUrl("ps9", url("127.0.0.1", 1009), url("server", 2009)));
        b->notifyChange();
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(announcements, 0);
        a->notifyChange();
    });
    settle();
    worker.run([&] { EXPECT_EQ(announcements, 1); });
}

TEST_F(ComputerResourcesList, AFailedRefetchEmptiesTheListButKeepsTheMap)
{
    worker.run([&] { resources->subscribeResources(listOf({a, b})); });
    settle();
    worker.run([&] {
        announcements = 0;
        resources->clearAndUnsubscribeComputerWideResources(hx::sl_TimeOut);
        EXPECT_TRUE(resources->resources().empty());
        EXPECT_FALSE(resources->findResource(hx::threading::SessionId1, CurrentResource::PreferSystemRights));
        b->notifyChange();
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(announcements, 1);
        EXPECT_EQ(urls().size(), 2u);
        // An empty list stays unannounced when it empties again.
        resources->clearAndUnsubscribeComputerWideResources(hx::sl_TimeOut);
    });
    settle();
    worker.run([&] { EXPECT_EQ(announcements, 1); });
}

} // namespace
