// The relay layer of the window manager: subscribers that come and go before the broadcasts
// that add and remove them, the growth of the client sets, the desktop events it passes on,
// the broadcasts of its tick, its statistics lines and the state it replays to a new
// subscriber. The layer timer is stepped by the test on a frozen clock; what reaches the
// subscribers is read from a recording channel of a real RPC server.
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowTypeStore.h"
#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/DesktopEvents.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "support/TestProgramRerun.h"
#include "support/Worker.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace {

using RelayStore = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using Relay = service::WindowManagerProxy<RelayStore>;
using RelayNode = RelayStore::WindowNode;
using RelayClients = std::vector<int>;

RelayClients relayBitsOf(const hx::StatBitArray& set)
{
    RelayClients bits;
    for (int x = 0; x < set.width(); ++x)
        if (set.IsSet(x, 0))
            bits.push_back(x);
    return bits;
}

// A window content that notes the clients of every broadcast it takes part in.
class RelayBroadcastLog : public service::WindowContentRMI {
public:
    struct Broadcast {
        RelayClients added;
        RelayClients removed;
    };

    bool BroadcastDelta(const hx::StatBitArray& newClients, const hx::StatBitArray* speedGroupChanges,
                        const hx::StatBitArray& removedClients) override
    {
        mBroadcasts.push_back({relayBitsOf(newClients), relayBitsOf(removedClients)});
        return true;
    }

    std::vector<Broadcast> mBroadcasts;
};

// A shown 100 × 100 desktop root whose content notes the broadcasts.
SmartPtr<RelayNode> relayRoot(const SmartPtr<RelayBroadcastLog>& log)
{
    SmartPtr<RelayNode> root = new RelayNode;
    service::WindowProperties& p = root->properties();
    p.m_position = hx::Point(10, 20);
    p.m_windowRegion = hx::Region(hx::Rect(0, 0, 100, 100));
    p.m_showState = service::SHOW_STATE::SHOW_SHAPE;
    p.mContent = log;
    return root;
}

// Registers the relay with the server and lets it reach its home over the server's second
// channel: a proxy answers subscribers only once it is subscribed itself.
void relayAtHome(test_support::RecordingServer& server, Relay& relay)
{
    relay.setZozPathElements("WindowManager");
    EXPECT_TRUE(server->assignObject(&relay));
    relay.setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                               server.channel(1).id(), false, hx::NoError);
}

// A relay whose subscriber is the server's first channel, on a stepped timer.
class WindowManagerRelay : public ::testing::Test {
protected:
    WindowManagerRelay() { relayAtHome(mServer, *mRelay); }

    test_support::RecordingChannel& channel() const { return mServer.channel(); }
    int passedOn(const std::string& event) const { return channel().calls(event); }
    uint32_t regionRequests() const { return mRelay->changeCollector().regionChanges(); }

    // Adds a desktop whose root notes its broadcasts.
    SmartPtr<RelayBroadcastLog> addDesktop(const std::string& name)
    {
        SmartPtr<RelayBroadcastLog> log = new RelayBroadcastLog;
        mRelay->OnAddDesktopEvent(name, relayRoot(log), false, 0x102030);
        return log;
    }

    // One relay tick while no full speed-group pass has run: a full broadcast.
    void fullBroadcast()
    {
        ASSERT_EQ(mRelay->fullPassCount() % 8, 0u);
        mRelay->onLayerTimer(hx::time::time_qs());
    }

    // Lets the timer run until its relay tick made the next full broadcast (every eighth
    // full speed-group pass).
    void tickUntilFullBroadcast()
    {
        const uint32_t passes = mRelay->fullPassCount();
        for (int i = 0; i < 64; ++i) {
            mTimer.ticks(1);
            if (mRelay->fullPassCount() != passes && mRelay->fullPassCount() % 8 == 0)
                return;
        }
        FAIL() << "no full broadcast within 64 ticks";
    }

    test_support::SteppedTimer mTimer;
    test_support::RecordingServer mServer{"node", 2};
    SmartPtr<Relay> mRelay = new Relay(hx::Empty());
};

TEST(WindowManagerRelayRecord, TheRelayIsAProxyOfTheWindowManagerAndAServerToItsSubscribers)
{
    const sl::TypeInfo* record = Relay::getStaticTypeInfo();
    EXPECT_EQ(record->GetBaseClass(), service::WindowManagerRMI<RelayStore>::getStaticTypeInfo());
    EXPECT_EQ(record->GetXmlName(), "WindowManager") << "the role suffix is not part of the wire name";
    const uint64_t behaviour = record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    EXPECT_EQ(behaviour & (sl::IS_PROXY | sl::IS_INTERFACE), uint64_t{sl::IS_PROXY | sl::IS_INTERFACE});
    ASSERT_NE(record->GetClassVersion(), nullptr);
    const sl::ClassVersion expected(sl::ClassVersion::ReflectedClass, "ThisType", sl::cClassRevision,
                                    sl::cClassRevision);
    EXPECT_EQ(record->GetClassVersion()->classId(), expected.classId());

    test_support::SteppedTimer timer;
    SmartPtr<Relay> relay = new Relay(hx::Empty());
    EXPECT_EQ(relay->initTypeInfo(), record);
    EXPECT_TRUE(relay->isServer()) << "also without subscribers";
}

// Subscribers ------------------------------------------------------------------------------------

TEST_F(WindowManagerRelay, ASubscriberBecomesAClientAtTheNextFullBroadcast)
{
    SmartPtr<RelayBroadcastLog> log = addDesktop("A");
    mRelay->onSubscriberConnected(3);
    service::SharedClientControl& control = *mRelay->sharedClientControl();
    ASSERT_NE(control.pendingClient(3), nullptr);
    EXPECT_EQ(control.pendingClient(3)->mClientIndex, 3);
    EXPECT_EQ(relayBitsOf(mRelay->newClients()), RelayClients{3});
    EXPECT_EQ(control.client(3), nullptr) << "not yet a client";

    fullBroadcast();
    ASSERT_EQ(log->mBroadcasts.size(), 1u) << "a new client is reason enough, also without an active desktop";
    EXPECT_EQ(log->mBroadcasts[0].added, RelayClients{3});
    EXPECT_TRUE(log->mBroadcasts[0].removed.empty());
    EXPECT_NE(control.client(3), nullptr);
    EXPECT_EQ(relayBitsOf(control.speedGroup(0).mMembers), RelayClients{3});
    EXPECT_TRUE(relayBitsOf(mRelay->newClients()).empty());

    mRelay->onSubscriberDisconnected(3, hx::NoError);
    fullBroadcast();
    ASSERT_EQ(log->mBroadcasts.size(), 2u);
    EXPECT_EQ(log->mBroadcasts[1].removed, RelayClients{3});
    EXPECT_EQ(control.client(3), nullptr);
    EXPECT_EQ(control.allClients().count(), 0);
}

TEST_F(WindowManagerRelay, ASubscriberThatLeavesBeforeItsFullBroadcastIsOnlyRemoved)
{
    SmartPtr<RelayBroadcastLog> log = addDesktop("A");
    mRelay->onSubscriberConnected(5);
    mRelay->onSubscriberDisconnected(5, hx::sl_TimeOut);
    service::SharedClientControl& control = *mRelay->sharedClientControl();
    EXPECT_EQ(control.pendingClient(5), nullptr) << "its descriptor goes at once";
    EXPECT_TRUE(relayBitsOf(mRelay->newClients()).empty());
    EXPECT_EQ(relayBitsOf(mRelay->removedClients()), RelayClients{5});

    fullBroadcast();
    ASSERT_EQ(log->mBroadcasts.size(), 1u);
    EXPECT_TRUE(log->mBroadcasts[0].added.empty());
    EXPECT_EQ(log->mBroadcasts[0].removed, RelayClients{5});
    EXPECT_EQ(control.addedCount(), 0);
    EXPECT_EQ(control.removedCount(), 1);
}

TEST_F(WindowManagerRelay, AnIndexReusedBeforeTheFullBroadcastIsRemovedAndAddedAgain)
{
    SmartPtr<RelayBroadcastLog> log = addDesktop("A");
    mRelay->onSubscriberConnected(2);
    fullBroadcast();
    service::SharedClientControl& control = *mRelay->sharedClientControl();
    const service::ClientDescriptorEx* first = control.client(2);
    ASSERT_NE(first, nullptr);

    mRelay->onSubscriberDisconnected(2, hx::NoError);
    mRelay->onSubscriberConnected(2);
    const service::ClientDescriptorEx* second = control.pendingClient(2);
    ASSERT_NE(second, nullptr);
    fullBroadcast();
    ASSERT_EQ(log->mBroadcasts.size(), 2u);
    EXPECT_EQ(log->mBroadcasts[1].added, RelayClients{2}) << "the index is new and removed at once";
    EXPECT_EQ(log->mBroadcasts[1].removed, RelayClients{2});
    EXPECT_EQ(control.client(2), second) << "the old descriptor went first, then the new one came";
    EXPECT_EQ(relayBitsOf(control.allClients()), RelayClients{2});
}

TEST_F(WindowManagerRelay, NegativeIndexesAndDisconnectsDuringShutdownChangeNoClientSet)
{
    mRelay->onSubscriberConnected(-1);
    mRelay->onSubscriberDisconnected(-3, hx::NoError);
    EXPECT_EQ(mRelay->managedClients(), 0);
    EXPECT_EQ(mRelay->removedClients().count(), 0);

    mRelay->onSubscriberConnected(1);
    mRelay->addLifeCycleMark(hx::smart_ptr::kLastReleaseMark);
    mRelay->onSubscriberDisconnected(1, hx::NoError);
    EXPECT_EQ(relayBitsOf(mRelay->newClients()), RelayClients{1});
    EXPECT_EQ(mRelay->removedClients().count(), 0);
}

TEST_F(WindowManagerRelay, ClientSetsGrowInStepsOf32AndNeverShrink)
{
    struct Step {
        unsigned int count;
        unsigned int width;
    };
    for (const Step& step : {Step{1, 32}, Step{32, 32}, Step{33, 64}, Step{5, 64}, Step{0, 64}, Step{65, 96}}) {
        EXPECT_EQ(mRelay->AdjustManagmentStructs(step.count), step.width) << step.count;
        const int width = static_cast<int>(step.width);
        EXPECT_EQ(mRelay->newClients().width(), width);
        EXPECT_EQ(mRelay->removedClients().width(), width);
        for (const hx::StatBitArray& changes : mRelay->speedGroupChanges())
            EXPECT_EQ(changes.width(), width);
        const service::SharedClientControl& control = *mRelay->sharedClientControl();
        EXPECT_EQ(control.capacity(), width);
        EXPECT_EQ(control.allClients().width(), width);
        EXPECT_EQ(control.speedGroup(4).mMembers.width(), width);
    }

    SmartPtr<Relay> fresh = new Relay(hx::Empty());
    fresh->onSubscriberConnected(40);
    EXPECT_EQ(fresh->managedClients(), 64);
    fresh->onSubscriberConnected(31);
    EXPECT_EQ(fresh->managedClients(), 64);
    EXPECT_EQ(relayBitsOf(fresh->newClients()), (RelayClients{31, 40})) << "set bits stay when the sets grow";
}

// Desktop events ---------------------------------------------------------------------------------

TEST_F(WindowManagerRelay, SelectingTheActiveDesktopOrAnUnknownOnePassesNothingOn)
{
    mRelay->asyncSubscribe(channel().id(), false);
    addDesktop("A");
    EXPECT_EQ(passedOn("OnAddDesktopEvent"), 1);
    mRelay->OnSelectDesktopEvent("A");
    EXPECT_EQ(passedOn("OnSelectDesktopEvent"), 1);
    const uint32_t requests = regionRequests();

    mRelay->OnSelectDesktopEvent("A");
    mRelay->OnSelectDesktopEvent("Y");
    EXPECT_EQ(mRelay->activeDesktop(), "A");
    EXPECT_EQ(passedOn("OnSelectDesktopEvent"), 1);
    EXPECT_EQ(regionRequests(), requests) << "no region update either";

    const SmartPtr<RelayNode> root = mRelay->desktops().at("A").root;
    EXPECT_FALSE(root->serverExporter().isVisible());
    mRelay->OnSelectDesktopEvent("QuvenalInvalidDesktop");
    EXPECT_EQ(passedOn("OnSelectDesktopEvent"), 2);
    EXPECT_EQ(regionRequests(), requests + 1);
    EXPECT_TRUE(root->serverExporter().isVisible()) << "the desktop left recomputed its server regions";
    EXPECT_TRUE(root->serverExporter().desktopRegion().equals(hx::Region(hx::Rect(10, 20, 110, 120))))
        << "seen at the root's own place";
    EXPECT_EQ(root->serverExporter().position(), hx::Point(0, 0)) << "the root lies at the origin of the pass";
}

TEST_F(WindowManagerRelay, RemovalSelectsTheFirstRemainingDesktopAndIsAlwaysPassedOn)
{
    mRelay->asyncSubscribe(channel().id(), false);
    for (const char* name : {"C", "A", "B"})
        addDesktop(name);
    mRelay->OnSelectDesktopEvent("C");

    struct Removal {
        const char* name;
        const char* active;
        bool regionUpdate;
    };
    const Removal removals[] = {
        {"B", "A", true},                       // the first remaining name, not the one before
        {"X", "A", false},                      // unknown: nothing changes
        {"C", "A", false},                      // A stays first and active
        {"A", "QuvenalInvalidDesktop", false},  // the last one: no desktop to update
    };
    int passed = 0;
    for (const Removal& r : removals) {
        const uint32_t requests = regionRequests();
        mRelay->OnRemoveDesktopEvent(r.name);
        EXPECT_EQ(mRelay->activeDesktop(), r.active) << r.name;
        EXPECT_EQ(regionRequests(), requests + (r.regionUpdate ? 1 : 0)) << r.name;
        EXPECT_EQ(passedOn("OnRemoveDesktopEvent"), ++passed) << r.name;
    }
}

// Broadcasts --------------------------------------------------------------------------------------

TEST_F(WindowManagerRelay, WithoutAValidDesktopNothingIsBroadcastUntilAClientComesOrGoes)
{
    SmartPtr<RelayBroadcastLog> a = addDesktop("A");
    SmartPtr<RelayBroadcastLog> b = addDesktop("B");
    ASSERT_GT(regionRequests(), 0u);
    mTimer.ticks(8);
    const uint32_t changes = mRelay->changeCollector().contentChanges();
    mTimer.ticks(40);
    EXPECT_GT(mRelay->changeCollector().contentChanges(), changes) << "region requests still count as content";
    EXPECT_TRUE(a->mBroadcasts.empty());
    EXPECT_TRUE(b->mBroadcasts.empty());

    mRelay->onSubscriberConnected(0);
    tickUntilFullBroadcast();
    ASSERT_EQ(a->mBroadcasts.size(), 1u) << "every desktop, in a full broadcast";
    ASSERT_EQ(b->mBroadcasts.size(), 1u);
    EXPECT_EQ(b->mBroadcasts[0].added, RelayClients{0});
    EXPECT_EQ(mRelay->changeCollector().contentChanges(), 0u) << "the broadcast took the changes";
}

TEST_F(WindowManagerRelay, PartialBroadcastsServeTheActiveDesktopAndRemoveButNeverAddAndTheOthersLearnOfRemovalsLater)
{
    SmartPtr<RelayBroadcastLog> a = addDesktop("A");
    SmartPtr<RelayBroadcastLog> b = addDesktop("B");
    mRelay->OnSelectDesktopEvent("B");
    mRelay->onSubscriberConnected(0);
    mRelay->onSubscriberConnected(1);
    tickUntilFullBroadcast();
    ASSERT_EQ(a->mBroadcasts.size(), 1u);
    a->mBroadcasts.clear();
    b->mBroadcasts.clear();

    // The next relay tick comes after a full pass that is not the eighth: a partial one.
    mTimer.ticks(4);
    ASSERT_NE(mRelay->fullPassCount() % 8, 0u);
    mRelay->onSubscriberDisconnected(1, hx::NoError);
    mRelay->onSubscriberConnected(7);
    b->mBroadcasts.clear();
    mRelay->OnSelectDesktopEvent("B"); // no change: nothing to send yet
    mTimer.ticks(4);
    EXPECT_TRUE(b->mBroadcasts.empty()) << "no content changed";

    mRelay->OnAddDesktopEvent("C", SmartPtr<RelayNode>(), false, 0); // a region update
    mTimer.ticks(4);
    ASSERT_NE(mRelay->fullPassCount() % 8, 0u);
    EXPECT_TRUE(a->mBroadcasts.empty()) << "only the active desktop";
    ASSERT_EQ(b->mBroadcasts.size(), 1u);
    EXPECT_TRUE(b->mBroadcasts[0].added.empty()) << "clients join only in full broadcasts";
    EXPECT_EQ(b->mBroadcasts[0].removed, RelayClients{1});
    EXPECT_EQ(relayBitsOf(mRelay->sharedClientControl()->allClients()), RelayClients{0});
    EXPECT_EQ(relayBitsOf(mRelay->newClients()), RelayClients{7});

    // The slot goes to the next subscriber: desktop A's windows forget the one that left
    // before they take the newcomer, or they would count it as following their streams.
    mRelay->onSubscriberConnected(1);
    tickUntilFullBroadcast();
    ASSERT_FALSE(a->mBroadcasts.empty());
    EXPECT_EQ(a->mBroadcasts.back().added, (RelayClients{1, 7}));
    EXPECT_EQ(a->mBroadcasts.back().removed, RelayClients{1});
    EXPECT_EQ(relayBitsOf(mRelay->sharedClientControl()->allClients()), (RelayClients{0, 1, 7}));

    // The departure was told once: the next full broadcast leaves the newcomer in its slot.
    a->mBroadcasts.clear();
    mRelay->onSubscriberConnected(2);
    tickUntilFullBroadcast();
    ASSERT_FALSE(a->mBroadcasts.empty());
    EXPECT_TRUE(a->mBroadcasts.back().removed.empty());
}

TEST_F(WindowManagerRelay, ADesktopWithoutRootIsKeptButSkippedByTheTick)
{
    mRelay->OnAddDesktopEvent("A", SmartPtr<RelayNode>(), true, 0);
    SmartPtr<RelayBroadcastLog> b = addDesktop("B");
    mRelay->OnSelectDesktopEvent("A");
    mRelay->onSubscriberConnected(0);
    tickUntilFullBroadcast();
    ASSERT_EQ(b->mBroadcasts.size(), 1u) << "the desktops with a root are served";
    mRelay->OnAddDesktopEvent("C", SmartPtr<RelayNode>(), true, 0); // a region update
    mTimer.ticks(64);
    EXPECT_EQ(b->mBroadcasts.size(), 1u) << "the active desktop has nothing to send";

    mRelay->OnSelectDesktopEvent("B");
    EXPECT_EQ(mRelay->activeDesktop(), "B");
    mTimer.ticks(4);
    EXPECT_EQ(b->mBroadcasts.size(), 2u);
}

TEST_F(WindowManagerRelay, SpeedGroupPassesRefillBudgetsAndOnlyRunWithAServer)
{
    mRelay->onSubscriberConnected(0);
    mRelay->onSubscriberConnected(1);
    fullBroadcast(); // adds both
    service::SharedClientControl& control = *mRelay->sharedClientControl();
    control.PlaceInSpeedGroup(1, 4);
    const uint64_t start = hx::time::time_qs();
    const uint32_t exports = mRelay->changeCollector().contentChanges();

    mRelay->updateSpeedGroupAssignmentEx(start + 64000);
    EXPECT_EQ(mRelay->fullPassCount(), 1u);
    EXPECT_EQ(control.client(0)->mBudget, 6553);
    EXPECT_EQ(control.client(1)->mBudget, 409);
    EXPECT_EQ(relayBitsOf(control.readyClients()), (RelayClients{0, 1}));
    EXPECT_GT(mRelay->changeCollector().contentChanges(), exports) << "clients that became ready want exports";

    mRelay->updateSpeedGroupAssignmentEx(start + 64000 + 31999);
    control.AddAsyncSentData(1, 1000);
    mRelay->updateSpeedGroupAssignmentEx(start + 64000 + 32000);
    EXPECT_EQ(mRelay->fullPassCount(), 1u) << "an early tick runs the intermediate pass";
    EXPECT_EQ(control.client(1)->mMidPassCredits, 2) << "1000 bytes drained in the slowest group";
    mRelay->updateSpeedGroupAssignmentEx(start + 128000);
    EXPECT_EQ(mRelay->fullPassCount(), 2u);

    SmartPtr<Relay> alone = new Relay(hx::Empty());
    alone->updateSpeedGroupAssignmentEx(start + 1000000);
    EXPECT_EQ(alone->fullPassCount(), 0u) << "no server, no queued bytes to go by";
}

TEST(WindowManagerRelayThreads, TicksRunOnTheOwnerThreadAndOneWaitsThere)
{
    test_support::SteppedTimer timer;
    test_support::Worker owner("relay owner");
    SmartPtr<Relay> relay;
    ASSERT_TRUE(owner.run([&relay] {
        relay = new Relay(hx::Empty());
        // A region update without a desktop: every tick that runs counts one content change.
        relay->OnAddDesktopEvent("A", SmartPtr<RelayNode>(), false, 0);
    }));
    const uint32_t before = relay->changeCollector().contentChanges();

    std::promise<void> release;
    std::shared_future<void> released(release.get_future());
    owner.thread().post(hx::delegate::makeFunctorBox([released] { released.wait(); }));
    timer.ticks(20); // five relay ticks while the owner is busy
    EXPECT_EQ(relay->changeCollector().contentChanges(), before) << "nothing runs on the timer's thread";
    release.set_value();
    ASSERT_TRUE(owner.run([] {}));
    EXPECT_EQ(relay->changeCollector().contentChanges(), before + 1) << "the ticks after the queued one were dropped";

    timer.ticks(4);
    ASSERT_TRUE(owner.run([] {}));
    EXPECT_EQ(relay->changeCollector().contentChanges(), before + 2);
    ASSERT_TRUE(owner.run([&relay] { relay = nullptr; }));
}

// A relay whose derived part is still being built while the layer timer ticks.
class SlowlyBuiltRelay : public Relay {
public:
    SlowlyBuiltRelay(test_support::SteppedTimer& timer, uint32_t& changesWhileBuilt) : Relay(hx::Empty())
    {
        OnAddDesktopEvent("A", SmartPtr<RelayNode>(), false, 0);
        const uint32_t before = changeCollector().contentChanges();
        timer.ticks(8);
        changesWhileBuilt = changeCollector().contentChanges() - before;
    }
};

TEST(WindowManagerRelayThreads, NoTickRunsBeforeTheRelaysMakerHoldsIt)
{
    test_support::SteppedTimer timer;
    uint32_t changesWhileBuilt = 0;
    SmartPtr<Relay> relay = new SlowlyBuiltRelay(timer, changesWhileBuilt);
    EXPECT_EQ(changesWhileBuilt, 0u) << "two relay ticks came while the relay was being built";
    const uint32_t before = relay->changeCollector().contentChanges();
    timer.ticks(4);
    EXPECT_EQ(relay->changeCollector().contentChanges(), before + 1) << "once held, it ticks";
}

// Statistics ----------------------------------------------------------------------------------------

const char* const cRelayStatisticsChild = "MELKO_RELAY_STATISTICS_CHILD";

int relayCountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The numbers after the quoted name on the line that holds it.
std::vector<long> relayNumbersAfter(const std::string& text, const std::string& name)
{
    const size_t at = text.find('"' + name + '"');
    if (at == std::string::npos)
        return {};
    std::istringstream line(text.substr(at + name.size() + 2, text.find('\n', at) - at - name.size() - 2));
    std::vector<long> numbers;
    for (long n; line >> n;)
        numbers.push_back(n);
    return numbers;
}

TEST(WindowManagerRelayStatistics, TheFirstRelayOfAProcessDeclaresTheRecordTypes)
{
    if (std::getenv(cRelayStatisticsChild))
        GTEST_SKIP() << "runs in the parent only";
    EXPECT_EQ(test_support::rerunTestProgram("WindowManagerRelayStatisticsChild.PlaysItsRole",
                                             {{cRelayStatisticsChild, "1"}}),
              0);
}

TEST(WindowManagerRelayStatisticsChild, PlaysItsRole)
{
    if (!std::getenv(cRelayStatisticsChild))
        GTEST_SKIP() << "runs as a child only";
    test_support::ConsoleLog log(hx::LogProfile);
    test_support::SteppedTimer timer;
    const int before = service::window_manager::RelayStatistics::constructed();
    log.take();
    SmartPtr<Relay> first = new Relay(hx::Empty());
    const std::string declared = log.take();
    SmartPtr<Relay> second = new Relay(hx::Empty());
    const std::string again = log.take();
    second = nullptr;
    first->onSubscriberConnected(4);
    first->onLayerTimer(hx::time::time_qs()); // adds the client
    timer.ticks(620);
    const std::string early = log.take();
    timer.ticks(8);
    const std::string lines = log.stop();

    ASSERT_EQ(before, 0);
    EXPECT_EQ(relayCountOf(declared, "<xs:complexType"), 3) << declared;
    EXPECT_EQ(relayCountOf(declared, "<xs:element"), 3) << declared;
    EXPECT_EQ(relayCountOf(declared, "LogProfile:"), 6) << declared;
    const size_t effort = declared.find("name=\"WindowManagerServer_Effort\">");
    ASSERT_NE(effort, std::string::npos);
    const std::string effortType = declared.substr(effort, declared.find("</xs:complexType>", effort) - effort);
    EXPECT_EQ(relayCountOf(effortType, "<xs:attribute"), 8) << "as many as the line carries: " << effortType;
    EXPECT_EQ(relayCountOf(effortType, "TimeCompressing"), 0);
    EXPECT_NE(declared.find("<xs:element name=\"" + first->statistics().clientsStatName() +
                            "\" type=\"WindowManagerServer_Clients\"/>"),
              std::string::npos)
        << declared;

    EXPECT_EQ(relayCountOf(again, "<xs:complexType"), 0) << again;
    EXPECT_EQ(relayCountOf(again, "<xs:element"), 3) << again;
    EXPECT_EQ(relayCountOf(again, "LogProfile:"), 3) << again;

    EXPECT_EQ(relayCountOf(early, first->statistics().effortStatName()), 0) << "not before 10 s: " << early;
    EXPECT_EQ(relayNumbersAfter(lines, first->statistics().effortStatName()).size(), 8u) << lines;
    const std::vector<long> clients = relayNumbersAfter(lines, first->statistics().clientsStatName());
    EXPECT_EQ(clients, (std::vector<long>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0})) << lines;
}

// State replay ------------------------------------------------------------------------------------


TEST_F(WindowManagerRelay, ANewSubscriberIsToldTheActiveDesktopFirst)
{
    struct Case {
        const char* name;
        const char* active;
        bool locked;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"B active, output locked",
         "B",
         true,
         {"OnLockOutputEvent", "onChangeResolutionEvent", "onChangeViewRegion", "OnAddDesktopEvent B",
          "OnSelectDesktopEvent B", "OnAddDesktopEvent A"}},
        {"none active",
         "QuvenalInvalidDesktop",
         false,
         {"onChangeResolutionEvent", "onChangeViewRegion", "OnAddDesktopEvent A", "OnAddDesktopEvent B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::RecordingServer server("replay", 2);
        SmartPtr<Relay> relay = new Relay(hx::Empty());
        relayAtHome(server, *relay);
        for (const char* name : {"B", "A"})
            relay->OnAddDesktopEvent(name, relayRoot(new RelayBroadcastLog), false, 7);
        relay->OnAddDesktopEvent("C", SmartPtr<RelayNode>(), false, 7); // nothing to show: left out
        relay->OnSelectDesktopEvent(c.active);
        relay->OnLockOutputEvent(c.locked);
        relay->onChangeResolutionEvent({hx::Rect(0, 0, 1280, 800)});
        server.channel().mPackages.clear();

        relay->asyncSubscribe(server.channel().id(), false);
        EXPECT_EQ(test_support::desktopEventsOf(server.channel()), c.events);
        EXPECT_EQ(relayBitsOf(relay->newClients()), RelayClients{server.channel().id()}) << "the subscriber waits to be added";
    }
}

} // namespace
