// The resources of a computer over recording session resources on the test's worker: which
// resource a session and the rights choose, how a new list is taken (announced once, only
// when it holds other objects; resources that left it are disconnected), the process URL map
// and what a failed refetch leaves; over a scripted store, a user or resource whose lookup the
// store timed out on, asked for again after a pause.
#include "domainmodel/resource/ComputerResources.h"
#include "support/DistributedFixture.h"
#include "support/SessionResourceDouble.h"
#include "support/ComputerDouble.h"
#include "support/SteppedTimer.h"
#include "support/UserDoubles.h"
#include "support/Worker.h"
#include "time/RetryBackOff.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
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

// A computer at which the users the test names are signed on.
class SignedOnComputer : public Computer {
public:
    std::deque<Identity> allUsersIdentities() const override { return users; }
    std::deque<Identity> users;
};

// The store's answer to a subscription of another process's object.
std::string entryOf(const DistributedDO_Base& object)
{
    return R"([[["$home","HOME_ONLINE"],["$type",")" + object.getType() + R"("],["$value",)" +
           test_support::jsonString(object.asJsonString()) + R"(],["$version",")" + object.getVersion() + R"("]]])";
}

// The resources of a computer at which Anna and Bert, of another process, are signed on, each
// with the resource of his own session. The store answers every subscription of them unless
// the test makes it fail or hold an answer back; the timer moves only when the test lets time
// pass.
class ComputerResourcesRefetch : public ::testing::Test,
                                 private test_support::WithSteppedTimer,
                                 protected test_support::DistributedFixture {
protected:
    ComputerResourcesRefetch()
    {
        run([this] {
            repository().creator().registerType<test_support::TestLoggedOnUser>();
            repository().creator().registerType<SessionResourceDouble>();
            objects->localRepository().creator().registerType<ComputerResources>();
            signOn("anna", "a", hx::threading::SessionId1);
            signOn("bert", "b", hx::threading::SessionId2);
        });
    }
    ~ComputerResourcesRefetch() override
    {
        run([this] {
            resources.reset();
            machine.reset();
        });
    }
    // The user's record and his resource's, and the user at the computer.
    void signOn(const std::string& user, const std::string& resource, hx::threading::LOGON_SESSION_ID session)
    {
        SmartPtr<test_support::TestLoggedOnUser> record(new test_support::TestLoggedOnUser);
        record->windowsSessionResource(resourceAddress(resource));
        entries[userAddress(user)] = entryOf(*record);
        SmartPtr<SessionResourceDouble> screen(new SessionResourceDouble);
        screen->session = session;
        entries[resourceAddress(resource)] = entryOf(*screen);
        machine->users.push_back(userAddress(user));
    }
    static std::string userAddress(const std::string& name) { return "W/LoggedOnUser~" + name; }
    static std::string resourceAddress(const std::string& name) { return "W/WindowsSessionResource~" + name; }
    void start()
    {
        run([this] {
            machine->bind(nullptr, nullptr, "Computer~ABC");
            resources = objects->createLocal_w_Name<ComputerResources>(
                "ComputerResources~ABC", SmartPtr<Computer>(machine.get()),
                SmartPtr<ComputerResources::ResourceList>(new ComputerResources::ResourceList));
        });
        answer();
    }
    // Answers every subscription not answered yet, those that follow from the answers too.
    void answer()
    {
        for (bool more = true; more;) {
            settle();
            run([&] {
                more = answered < rpc->calls.size();
                for (; answered < rpc->calls.size(); ++answered) {
                    const auto& call = rpc->calls[answered];
                    if (call.method != "kvs::subscribe" || call.params.size() < 4)
                        continue;
                    const std::string address = call.params.substr(2, call.params.size() - 4);
                    if (!entries.count(address))
                        continue;
                    if (slow.count(address)) {
                        heldBack.push_back(answered);
                        continue;
                    }
                    if (failing.count(address))
                        call.failure(failing.at(address));
                    else
                        call.success(entries.at(address));
                }
            });
        }
    }
    // How often the object at the address was asked for.
    size_t asked(const std::string& address)
    {
        size_t count = 0;
        run([&] { count = rpc->subscriptions(address); });
        return count;
    }
    void letPass(int ms)
    {
        hx::time::test_clock::advance(uint64_t(ms) * 1000);
        steppedTimer.ticks(2);
        answer();
    }
    // The addresses of the resources held, in order.
    std::vector<std::string> held()
    {
        std::vector<std::string> addresses;
        run([&] {
            for (const auto& pair : resources->resources())
                addresses.push_back(pair.second->getAddr());
        });
        return addresses;
    }

    SmartPtr<SignedOnComputer> machine{new SignedOnComputer};
    SmartPtr<ComputerResources> resources;
    std::map<std::string, std::string> entries;
    std::map<std::string, hx::ErrorID> failing;
    // Addresses whose subscriptions the store leaves unanswered, and those calls' indices.
    std::set<std::string> slow;
    std::vector<size_t> heldBack;
    size_t answered = 0;
};

struct UnansweredMember {
    const char* name;
    std::string address;
    hx::ErrorID error;
    bool askedAgain;
};

void PrintTo(const UnansweredMember& row, std::ostream* out)
{
    *out << row.name;
}

class ComputerResourcesMemberRetry : public ComputerResourcesRefetch,
                                     public ::testing::WithParamInterface<UnansweredMember> {};

// The computer's record may not change for hours: a user the store was slow to send, or whose
// resource it was, must not stay out of the list, and the viewer without his screen, until then.
TEST_P(ComputerResourcesMemberRetry, AMemberTheStoreMayStillSendIsAskedForAgainAfterAPauseThatDoubles)
{
    const UnansweredMember& row = GetParam();
    failing[row.address] = row.error;
    start();
    EXPECT_EQ(held(), std::vector<std::string>{resourceAddress("a")});
    const size_t before = asked(row.address);
    if (!row.askedAgain) {
        letPass(hx::time::RetryBackOff::cLongestPauseMs);
        EXPECT_EQ(asked(row.address), before);
        return;
    }
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(asked(row.address), before + 1) << "asked again after the first pause";
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(asked(row.address), before + 1) << "the second pause is twice as long";
    failing.clear();
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(asked(row.address), before + 2);
    EXPECT_EQ(held(), (std::vector<std::string>{resourceAddress("a"), resourceAddress("b")}));
    run([&] {
        const auto chosen = resources->findResource(hx::threading::SessionId2, CurrentResource::PreferUserRights);
        EXPECT_EQ(chosen ? chosen->getAddr() : std::string(), resourceAddress("b"));
    });
    letPass(hx::time::RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(asked(row.address), before + 2) << "nothing is asked for again once every member came";
}

INSTANTIATE_TEST_SUITE_P(
    StoreAnswers, ComputerResourcesMemberRetry,
    ::testing::Values(UnansweredMember{"AUserTimedOut", "W/LoggedOnUser~bert", hx::sl_TimeOut, true},
                      UnansweredMember{"AResourceTimedOut", "W/WindowsSessionResource~b", hx::sl_TimeOut, true},
                      UnansweredMember{"AUserUnreadable", "W/LoggedOnUser~bert", hx::sl_DataContentError, true},
                      UnansweredMember{"AUserGone", "W/LoggedOnUser~bert", hx::dl_KeyRemoved, false}),
    [](const ::testing::TestParamInfo<UnansweredMember>& info) { return std::string(info.param.name); });

struct TwoUnansweredMembers {
    const char* name;
    std::string gone;
    std::string timedOut;
    std::string comesWithTheRetry;
};

void PrintTo(const TwoUnansweredMembers& row, std::ostream* out)
{
    *out << row.name;
}

class ComputerResourcesMixedFailures : public ComputerResourcesRefetch,
                                       public ::testing::WithParamInterface<TwoUnansweredMembers> {};

// One member's record is gone from the store for good, another's the store timed out on: the one
// that may still come must not stay out of the list until the computer's record changes, whichever
// of the two the store's failures name first.
TEST_P(ComputerResourcesMixedFailures, AMemberTheStoreMayStillSendIsAskedForAgainBesideOneGoneForGood)
{
    const TwoUnansweredMembers& row = GetParam();
    run([&] { signOn("carl", "c", hx::threading::SessionId3); });
    failing[row.gone] = hx::dl_KeyRemoved;
    failing[row.timedOut] = hx::sl_TimeOut;
    start();
    ASSERT_EQ(held(), std::vector<std::string>{resourceAddress("a")});
    failing.erase(row.timedOut);
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(held(), (std::vector<std::string>{resourceAddress("a"), row.comesWithTheRetry}));
}

INSTANTIATE_TEST_SUITE_P(
    StoreAnswers, ComputerResourcesMixedFailures,
    ::testing::Values(TwoUnansweredMembers{"GoneFirst", "W/LoggedOnUser~bert", "W/WindowsSessionResource~c",
                                           "W/WindowsSessionResource~c"},
                      TwoUnansweredMembers{"TimedOutFirst", "W/LoggedOnUser~carl", "W/LoggedOnUser~bert",
                                           "W/WindowsSessionResource~b"}),
    [](const ::testing::TestParamInfo<TwoUnansweredMembers>& info) { return std::string(info.param.name); });

// A change of the computer's record asks for every user at once, and the pause starts anew.
TEST_F(ComputerResourcesRefetch, AChangeOfTheComputerAsksAtOnceAndStartsThePauseAnew)
{
    const std::string bert = userAddress("bert");
    failing[bert] = hx::sl_TimeOut;
    start();
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    ASSERT_EQ(asked(bert), 2u);
    run([&] { machine->notifyChange(); });
    answer();
    EXPECT_EQ(asked(bert), 3u) << "asked by the change";
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(asked(bert), 4u) << "after the first pause again";
    failing.clear();
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    EXPECT_EQ(asked(bert), 5u);
    EXPECT_EQ(held(), (std::vector<std::string>{resourceAddress("a"), resourceAddress("b")}));
}

// The retry's fetch, asking again for the user the store just timed out on, is the slow one:
// meanwhile Bert signs off and the computer's change fetches Anna alone. The retry's late
// answer must not bring Bert back.
TEST_F(ComputerResourcesRefetch, ALateAnswerOfAnOlderFetchDoesNotReplaceTheNewerOne)
{
    const std::string bert = userAddress("bert");
    failing[bert] = hx::sl_TimeOut;
    start();
    failing.clear();
    slow.insert(bert);
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    ASSERT_EQ(heldBack.size(), 1u);
    run([&] {
        machine->users = {userAddress("anna")};
        machine->notifyChange();
    });
    answer();
    ASSERT_EQ(held(), std::vector<std::string>{resourceAddress("a")});
    slow.clear();
    run([&] { rpc->calls[heldBack[0]].success(entries.at(bert)); });
    answer();
    EXPECT_EQ(held(), std::vector<std::string>{resourceAddress("a")}) << "Bert signed off";
    letPass(hx::time::RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(held(), std::vector<std::string>{resourceAddress("a")}) << "and stays off";
}

// An armed retry goes with the object; so does the answer of a retry's fetch that comes after
// the object shut down and went.
TEST_F(ComputerResourcesRefetch, TheObjectGoingTakesItsArmedRetryAlong)
{
    const std::string bert = userAddress("bert");
    failing[bert] = hx::sl_TimeOut;
    start();
    run([&] { resources.reset(); });
    letPass(hx::time::RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(asked(bert), 1u);
}

TEST_F(ComputerResourcesRefetch, AnAnswerAfterTheObjectShutDownAndWentIsDropped)
{
    const std::string bert = userAddress("bert");
    failing[bert] = hx::sl_TimeOut;
    start();
    slow.insert(bert);
    letPass(hx::time::RetryBackOff::cFirstPauseMs);
    ASSERT_EQ(heldBack.size(), 1u);
    run([&] {
        resources->onShutdownBegin();
        resources.reset();
    });
    run([&] { rpc->calls[heldBack[0]].failure(hx::sl_TimeOut); });
    letPass(hx::time::RetryBackOff::cLongestPauseMs);
    EXPECT_EQ(asked(bert), 2u) << "the answer armed no retry";
}

} // namespace
