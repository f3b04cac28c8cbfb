// Persistent remotable objects: the desktop poll and its timer, the persistence
// configuration and its remote request, and the publishing attempts.
#include "presentation/IPersistable.h"
#include "rpc/NameResolution.h"
#include "support/ExitWhileCalling.h"
#include "support/PersistentTestClasses.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

namespace {

using demo::NoteServer;
using Key = sl::IPersistable::Key;

// Counts the desktop events.
struct DesktopListener : hx::delegate::CallBack {
    DesktopListener() { sl::IPersistable::interactiveDesktopEvent().connect(this, &DesktopListener::changed); }
    ~DesktopListener() override { disconnect_all(); }
    void changed() { ++events; }
    int events = 0;
};

// A server named "node" with a neighbour on a network channel that registered as the root R/.
struct ServerBelowRoot {
    ServerBelowRoot()
    {
        test_support::Receiving receiving(server.server(), server.channel().id());
        server->getNameResolution()->OnRegistrationEvent("R/", true);
        server->getNameResolution()->OnRegistrationResponse("node/", hx::NoError);
    }
    test_support::RecordingServer server{"node"};
};

std::string key(const std::vector<std::string>& entries)
{
    std::string text = "<Val type=\"sl:array[xs:string]\" arraySize=\"" + std::to_string(entries.size()) + "\">";
    for (const std::string& entry : entries)
        text += "<Val type=\"xs:string\" val=\"" + entry + "\"/>";
    return text + "</Val>";
}

std::string setRequest(const std::string& path, bool persistence, const std::string& zozName,
                       const std::vector<std::string>& entries)
{
    return "<Msg><Cmd ref=\"" + path + "\" foo=\"setCfgPersistenceRequest\"><Val val=\"" +
           (persistence ? "true" : "false") + "\"/><Val type=\"xs:string\" val=\"" + zozName + "\"/>" + key(entries) +
           "</Cmd></Msg>";
}

} // namespace

TEST(PersistentObjects, TheDesktopPollRunsFromTheFirstInstanceToTheLast)
{
    test_support::SteppedTimer timer;
    demo::FakeDesktop desktop;
    demo::DesktopOverride override(desktop);
    ASSERT_EQ(sl::IPersistable::instances(), 0);
    desktop.responsible = !sl::IPersistable::withinInteractiveDesktop();
    DesktopListener listener;
    timer.ticks(1);
    const size_t before = timer.timer().activeTimers();

    SmartPtr<NoteServer> first(new NoteServer);
    EXPECT_EQ(listener.events, 1) << "the first instance polls at once and the answer changed";
    EXPECT_EQ(first->tryPublishWeakReference(), hx::sl_CannotResolveRoute) << "its configuration is empty";
    SmartPtr<NoteServer> second(new NoteServer);
    timer.ticks(1);
    EXPECT_EQ(timer.timer().activeTimers(), before + 1) << "one timer for all instances";

    desktop.responsible = !desktop.responsible;
    timer.ticks(9); // 150 ms
    EXPECT_EQ(listener.events, 2) << "the poll noticed the change";
    timer.ticks(9);
    EXPECT_EQ(listener.events, 2) << "an unchanged answer emits nothing";

    first.reset();
    timer.ticks(1);
    EXPECT_EQ(timer.timer().activeTimers(), before + 1) << "the timer stays while an instance lives";
    second.reset();
    timer.ticks(1);
    EXPECT_EQ(timer.timer().activeTimers(), before) << "the last instance kills it";
    EXPECT_EQ(sl::IPersistable::instances(), 0);
}

// The poll emits the desktop event on the timer thread, which may still run while exit destroys
// the statics: the process ends as it should instead of emitting from a destroyed signal.
TEST(PersistentObjects, TheDesktopEventEmittedDuringExitLetsTheProcessEnd)
{
    EXPECT_TRUE(test_support::exitsWhileCalling([] { sl::IPersistable::triggerInteractiveDesktopEvent(); }));
}

TEST(PersistentObjects, ConfigurationChangesAreCountedAndOnlyChangesAreAnswered)
{
    test_support::SteppedTimer timer;
    test_support::RecordingServer server("node");
    SmartPtr<test_support::RecordingChannel> local(new test_support::RecordingChannel(sl::RPC_SERVER_CONNECTOR));
    sl::SourceSinkConnector::connect(*server.server(), *local);
    SmartPtr<NoteServer> note(new NoteServer("note"));
    ASSERT_TRUE(server->assignObject(note.get()));

    struct Case {
        const char* name;
        bool persistence;
        std::string zozName;
        Key key;
        bool changed;
    };
    for (const Case& c : {Case{"fresh values", false, "", {}, false}, Case{"flag", true, "", {}, true},
                          Case{"name", true, "place", {}, true}, Case{"key", true, "place", {"a", "b"}, true},
                          Case{"key order", true, "place", {"b", "a"}, true},
                          Case{"same again", true, "place", {"b", "a"}, false}})
        EXPECT_EQ(note->configureCfgPersistence(c.persistence, c.zozName, c.key), c.changed) << c.name;

    note->configureCfgPersistence(true, "place", {});
    test_support::deliver(*local, setRequest("note", true, "place", {}));
    EXPECT_EQ(local->allCalls("onCfgPersistenceResponse"), 0) << "nothing changed, nothing answered";
    test_support::deliver(*local, setRequest("note", true, "other", {}));
    ASSERT_EQ(local->allCalls("onCfgPersistenceResponse"), 1);
    const std::string answer = local->lastText();
    EXPECT_NE(answer.find("\"true\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("other"), std::string::npos) << answer;

    // A network peer without a root subscription changes nothing.
    test_support::deliver(server.channel(), setRequest("note", false, "intruder", {}));
    EXPECT_EQ(note->autoPublishLocationZozName(), "other");
    note->mSubscribtionStateMatrix.Set(server.channel().id(), sl::IExternizable::RootSubscriber);
    test_support::deliver(server.channel(), setRequest("note", false, "subscriber", {}));
    EXPECT_EQ(note->autoPublishLocationZozName(), "subscriber");
    sl::SourceSinkConnector::disconnect(*server.server(), *local);
}

TEST(PersistentObjects, PublishingNeedsLocationKeyRootAndTheHome)
{
    test_support::SteppedTimer timer;
    ServerBelowRoot below;
    SmartPtr<NoteServer> home(new NoteServer("home"));
    home->configureCfgPersistence(true, "place", {"k"});
    ASSERT_TRUE(below.server->assignObject(home.get()));
    EXPECT_EQ(home->rootRpcServerNetworkAddress(), "R/");
    EXPECT_GE(home->published, 1) << "joining the server made an attempt";
    EXPECT_EQ(home->tryPublishWeakReference(), hx::NoError);

    home->setWorkBehaviour(sl::IS_PROXY);
    EXPECT_EQ(home->tryPublishWeakReference(), hx::sl_WrongBehaviour);
    home->setWorkBehaviour(sl::IS_SERVER);

    home->configureCfgPersistence(true, "place", {});
    EXPECT_EQ(home->tryPublishWeakReference(), hx::sl_CannotResolveRoute);
    home->configureCfgPersistence(true, "place", {"k"});

    ASSERT_TRUE(below.server->removeObject(home.get()));
    EXPECT_EQ(home->rootRpcServerNetworkAddress(), "");
    EXPECT_EQ(home->tryPublishWeakReference(), hx::sl_CannotResolveRoute);
    const int attempts = home->published;
    {
        test_support::Receiving receiving(below.server.server(), below.server.channel().id());
        below.server->getNameResolution()->OnRegistrationEvent("R/", true);
    }
    EXPECT_EQ(home->published, attempts) << "root changes of the old server no longer reach it";

    SmartPtr<NoteServer> copy(new NoteServer(*home, "copy"));
    EXPECT_FALSE(copy->persistence());
    EXPECT_TRUE(copy->autoPublishLocationZozName().empty() && copy->autoPublishLocationKey().empty());
}
