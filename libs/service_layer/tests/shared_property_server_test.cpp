// The shared-property home and its client proxies: gathering of local changes for the sync
// period on the stepped process clock, the travel of a change set through the home over framed
// loopback channels, also to a home in another process, the writer and owner checks, the
// stored files of the home, configuration records applied as client, and the deferred save and
// delete through the service channel.
#include "depreciated/messaging/PersistedSharedProperty.h"
#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "depreciated/messaging/SharedPropertyServer.h"
#include "presentation/MethodInfo.h"
#include "presentation/SerializationContextScopes.h"

#include "command_line/CommandLine.h"
#include "e2e/TestProgramChild.h"
#include "support/FramedChannelEnd.h"
#include "support/FramedNodes.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace service::messaging {
namespace {

using test_support::FramedLink;
using test_support::FramedNode;
using test_support::TempFolder;

// Writes a map as "name=format:text" entries parted by blanks, for example "before=3:1". The
// formats seen below are 0 for an empty entry, 2 for user-defined and 3 for a string. String slots
// are stored with their terminating NUL, so the text is cut there; an entry without blocks has
// nothing after the colon.
std::string slotsText(const SlotMap& map)
{
    std::string out;
    for (const auto& [name, value] : map) {
        std::string first;
        value.second.first.peek(first);
        out += (out.empty() ? "" : " ") + name + "=" + std::to_string(value.first) + ":"
               + first.substr(0, first.find('\0'));
    }
    return out;
}

// A home that notes the change sets that reach it.
class NotingHome : public SharedPropertyServer {
public:
    explicit NotingHome(const std::string& name) : SharedPropertyServer(name) {}
    // Notes the set before the base class applies it, so a test that sees a slot in the home also
    // finds its change set in the list. The home's own setSlot comes through here as well, which
    // is why the lists below begin with "before=3:1".
    void SetSlotsRequest(unsigned int requestId, const SlotMap& changes) override
    {
        {
            std::lock_guard<std::mutex> lock(mNoted);
            mChangeSets.push_back(slotsText(changes));
        }
        SharedPropertyServer::SetSlotsRequest(requestId, changes);
    }
    std::vector<std::string> changeSets()
    {
        // Tests call this directly, outside the node's run, so the list is copied under the same
        // lock that guards the writing.
        std::lock_guard<std::mutex> lock(mNoted);
        return mChangeSets;
    }

private:
    std::mutex mNoted;
    std::vector<std::string> mChangeSets;
};

// A proxy that notes the events and answers it receives.
class NotingProxy : public SharedPropertyClientProxy {
public:
    // The count goes up before the base class stores the slots. Once a test sees the new value,
    // the event that brought it is already counted.
    void OnSetSlotsEvent(const SlotMap& changes) override
    {
        ++mEvents;
        SharedPropertyClientProxy::OnSetSlotsEvent(changes);
    }
    void OnSetSlotResponse(unsigned int transactionId, hx::ErrorID error) override
    {
        // Noted before the base class handles the answer, so waiting for the resulting slots also
        // settles this value.
        mLastAnswer = error;
        SharedPropertyClientProxy::OnSetSlotResponse(transactionId, error);
    }
    void onIoResponse(unsigned int transactionId, hx::ErrorID error) override
    {
        mLastIo = error;
        SharedPropertyClientProxy::onIoResponse(transactionId, error);
    }
    // Atomic because the tests read them without entering the node. The two error fields stand at
    // -1 until a first answer arrives.
    std::atomic<int> mEvents{0};
    std::atomic<int> mLastAnswer{-1};
    std::atomic<int> mLastIo{-1};
};

// Builds a new repository per call, so nodes do not share one. It knows both the home and the
// proxy types, and the same setup therefore serves either side.
SmartPtr<sl::TypeRepository> homeAndProxyTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    SharedPropertyServer::configureTypeRepository(*types);
    return types;
}

// A proxy of the home at "N/props" on the node, subscribed and holding the home's slot "before".
SmartPtr<NotingProxy> subscribedProxy(FramedNode& node)
{
    // The proxy is made, named, assigned and subscribed inside the node's run, in that order: it
    // needs its name before assignObject and its node before subscribe. Failures are EXPECTs
    // because an ASSERT cannot return from a function with a result.
    SmartPtr<NotingProxy> proxy = node.run([] { return SmartPtr<NotingProxy>(new NotingProxy); });
    node.run([&] { proxy->registerAs("N/props"); });
    EXPECT_TRUE(node.run([&] { return node->assignObject(proxy.get()); }));
    EXPECT_EQ(node.run([&] { return proxy->subscribe(sl::LifeCycleCfg()); }), hx::NoError);
    // Waiting here gives the tests a fixed start. The slots delivered by the subscription do not
    // add to mEvents, so a test that makes one change expects a count of 1.
    EXPECT_TRUE(node.eventually([&] { return proxy->hasSlot("before"); }))
        << "the subscription delivers the home's slots; state " << proxy->getSubscribtionState();
    return proxy;
}

// A home at "N/props" with the slot "before", proxies on M (a writer) and on K (no writer).
class SharedPropertySync : public testing::Test {
protected:
    // Declared before the nodes, and so destroyed after them, because their waiting callback uses
    // this timer.
    test_support::SteppedTimer mTimer;
    // Runs due timer callbacks while a node waits. Time itself advances only through passMs, which
    // keeps the sync period under the test's control.
    const FramedNode::WhileWaiting mServeTimer = [this] { mTimer.timer().ProcessPendingCallbacks(); };
    FramedNode mHomeNode{"N", homeAndProxyTypes(), mServeTimer};
    FramedNode mNodeM{"M", homeAndProxyTypes(), mServeTimer};
    FramedNode mNodeK{"K", homeAndProxyTypes(), mServeTimer};
    // The home is end A of both links, so channelOfA is the channel by which the home knows the
    // peer. That is the number allowWriter needs.
    FramedLink mLinkM{mHomeNode, mNodeM};
    FramedLink mLinkK{mHomeNode, mNodeK};
    SmartPtr<NotingHome> mHome;
    SmartPtr<NotingProxy> mM;
    SmartPtr<NotingProxy> mK;

    void SetUp() override
    {
        ASSERT_TRUE(mLinkM.joined() && mLinkK.joined());
        mHome = mHomeNode.run([] { return SmartPtr<NotingHome>(new NotingHome("props")); });
        ASSERT_TRUE(mHomeNode.run([&] { return mHomeNode->assignObject(mHome.get()); }));
        // The slot has to exist before the proxies subscribe, as subscribedProxy waits for it.
        // Only the channel to M is allowed to write, and K stays a plain subscriber.
        mHomeNode.run([&] {
            mHome->setSlot("before", std::string("1"));
            mHome->allowWriter(mLinkM.channelOfA());
        });
        mM = subscribedProxy(mNodeM);
        mK = subscribedProxy(mNodeK);
    }
    void TearDown() override
    {
        // Each proxy is unsubscribed inside the node it belongs to, hence the check of its server.
        // The null check covers a SetUp that stopped early and a test that has released its proxy.
        for (auto* node : {&mNodeM, &mNodeK})
            node->run([&] {
                for (auto* proxy : {&mM, &mK})
                    if (*proxy && (*proxy)->getRpcServer().get() == &**node)
                        (*proxy)->unsubscribe(hx::NoError);
            });
        // The last references held by the fixture are dropped inside the owning node, and the home
        // goes after its subscribers.
        mNodeM.run([&] { mM = nullptr; });
        mNodeK.run([&] { mK = nullptr; });
        mHomeNode.run([&] { mHome = nullptr; });
    }

    // 16 ms a tick.
    void passMs(int ms) { mTimer.ticks(ms / 16); }
};

TEST_F(SharedPropertySync, ChangesWithinThePeriodReachTheHomeAsOneSetAndTheOriginatorWithTheAnswer)
{
    mNodeM.run([&] {
        mM->setSlot("s", std::string("1"));
        mM->setSlot("s", std::string("2"));
    });
    passMs(96);
    mNodeM.run([&] { mM->setSlot("s", std::string("3")); });
    // The gathered set holds one entry per slot, and a later value replaces the earlier one.
    EXPECT_EQ(slotsText(mNodeM.run([&] { return mM->pendingSlots(); })), "s=3:3");
    passMs(96);
    EXPECT_FALSE(mHomeNode.run([&] { return mHome->hasSlot("s"); })) << "192 ms: still gathering";
    // A gathered change is visible in pendingSlots only; the proxy's own slots do not change
    // before the home has accepted it.
    EXPECT_FALSE(mNodeM.run([&] { return mM->hasSlot("s"); }));

    // The period runs from the first change and is not restarted by later ones. At 256 ms only 160
    // ms have passed since the third change, yet the set has left.
    passMs(64);
    ASSERT_TRUE(mHomeNode.eventually([&] { return mHome->getSlotAsString("s") == "3"; }));
    EXPECT_EQ(mHome->changeSets(), (std::vector<std::string>{"before=3:1", "s=3:3"}))
        << "the three changes arrive as one change set with the last value";
    EXPECT_TRUE(mNodeK.eventually([&] { return mK->getSlotAsString("s") == "3"; }));
    EXPECT_EQ(mK->mEvents, 1) << "the other subscriber is told by OnSetSlotsEvent";
    EXPECT_TRUE(mNodeM.eventually([&] { return mM->getSlotAsString("s") == "3"; }));
    EXPECT_EQ(mM->mLastAnswer, hx::NoError);
    EXPECT_EQ(mM->mEvents, 0) << "the originator learns its change from the answer only";
    // The accepted changes have left the gathered set, so they are not sent a second time.
    EXPECT_TRUE(mNodeM.run([&] { return mM->pendingSlots().empty(); }));
}

TEST_F(SharedPropertySync, TheSyncMessageOfABatchSentEarlyLeavesTheNextBatchItsPeriod)
{
    mNodeM.run([&] {
        mM->setSlot("first", std::string("1"));
        // Sends the batch at once, but the timer message set up for it is still on its way when
        // the next batch begins.
        mM->syncWithServer();
    });
    ASSERT_TRUE(mHomeNode.eventually([&] { return mHome->hasSlot("first"); }));
    passMs(96);
    mNodeM.run([&] { mM->setSlot("second", std::string("2")); });
    // This is 256 ms after the first batch but only 160 ms after the second. The leftover message
    // has come due and must not take the new change along.
    passMs(160);
    EXPECT_FALSE(mHomeNode.run([&] { return mHome->hasSlot("second"); })) << "the first batch's message ran out";
    // Now 256 ms have passed since the second change, so its own period is over.
    passMs(96);
    EXPECT_TRUE(mHomeNode.eventually([&] { return mHome->hasSlot("second"); }));
}

TEST_F(SharedPropertySync, GatheredChangesMergeClearAndLeaveFirstWithASave)
{
    // The removal has to stay in the set as an entry: the home may hold the slot, and simply
    // dropping the gathered value would leave it there. addSlots fills in only names not gathered
    // yet, so "mine" keeps its text and "added" comes in.
    mNodeM.run([&] {
        mM->setSlot("gone", std::string("x"));
        mM->removeSlot("gone");
        mM->setSlot("mine", std::string("pending"));
        mM->addSlots(SlotMap{{"mine", SlotValue(DataFormat::STRING, SlotBlocks())},
                             {"added", SlotValue(DataFormat::USER_DEFINED, SlotBlocks())}});
    });
    EXPECT_EQ(slotsText(mNodeM.run([&] { return mM->pendingSlots(); })), "added=2: gone=0: mine=3:pending")
        << "a removal is an EMPTY entry and a gathered change beats an added slot";
    // Clearing drops the gathered changes and also reaches the home without a tick of the timer.
    // The home's own slot "before" goes as well.
    mNodeM.run([&] { mM->clear(); });
    EXPECT_TRUE(mNodeM.run([&] { return mM->pendingSlots().empty(); }));
    EXPECT_TRUE(mHomeNode.eventually([&] { return mHome->slotsSnapshot().empty(); })) << "clear empties the home";

    // A save sends what is gathered first; the home takes persistence requests from this
    // process and from the channel that made it only.
    mNodeM.run([&] {
        mM->setSlot("saved", std::string("v"));
        mM->save(SHARED);
    });
    // The slot arrives although the save itself is refused, which shows that the gathered changes
    // travel as a request of their own.
    EXPECT_TRUE(mHomeNode.eventually([&] { return mHome->hasSlot("saved"); }));
    EXPECT_TRUE(mNodeM.eventually([&] { return mM->mLastIo == hx::hx_AccessDenied; })) << mM->mLastIo;
    // The refusal of the load has the same code as that of the save, so the old value is wiped
    // first or the next wait would end at once.
    mM->mLastIo = -1;
    mNodeM.run([&] { mM->load(SHARED, false); });
    // The load was asked to drop the present slots, but a refused load must leave "saved" in
    // place.
    EXPECT_TRUE(mNodeM.eventually([&] { return mM->mLastIo == hx::hx_AccessDenied && mM->hasSlot("saved"); }));
}

TEST_F(SharedPropertySync, OnlyWritersChangeTheHomeAndOnlyItsOwnerItsLifeTime)
{
    mNodeK.run([&] {
        // With a period of 0 the change leaves without the timer, so this test never steps the
        // clock.
        mK->setSyncPeriod(0);
        mK->setSlot("intruder", std::string("x"));
        mK->clear();
    });
    ASSERT_TRUE(mNodeK.eventually([&] { return mK->mLastAnswer == hx::hx_AccessDenied; })) << mK->mLastAnswer;
    // The proxy takes over a change only when the home accepts it, so the refused slot does not
    // appear in K either.
    EXPECT_FALSE(mNodeK.run([&] { return mK->hasSlot("intruder"); }));
    // Nor can a peer pass its change off as the home's own event, also not the peer on channel 0,
    // which the first channel a process makes takes.
    for (const int peer : {mLinkK.channelOfA(), 0}) {
        mHomeNode.run([&] {
            // Makes the calls below look as if they came from this peer, so the home's check of
            // the caller runs without a real message.
            const sl::CallerChannelScope caller(peer);
            SlotMap intruder{
                {"intruder", SlotValue(DataFormat::STRING, SlotBlocks(hx::mem::MemoryAtomList("x", 2), {}))}};
            sl::ArgContainer changes, none;
            // The argument list holds a pointer to the map, so the map has to live until rawInvoke
            // is done.
            changes.mArgs[changes.mCount++] = &intruder;
            // NoError says only that the method was found and called. Whether the home ignored the
            // event shows in its slots further down.
            EXPECT_EQ(mHome->rawInvoke("OnSetSlotsEvent", changes), hx::NoError);
            EXPECT_EQ(mHome->rawInvoke("OnClearEvent", none), hx::NoError);
        });
    }
    mNodeK.run([&] { mK->configureLifeTime(false); });
    // A later change of an allowed writer shows that K's requests have been handled.
    mNodeM.run([&] {
        mM->setSyncPeriod(0);
        mM->setSlot("marker", std::string("m"));
    });
    ASSERT_TRUE(mHomeNode.eventually([&] { return mHome->hasSlot("marker"); }));
    // One comparison covers all attempts: "before" has outlived the clear requests and clear
    // events, and "intruder" did not get in from K or from channel 0.
    EXPECT_EQ(mHomeNode.run([&] { return slotsText(mHome->slotsSnapshot()); }), "before=3:1 marker=3:m");
    EXPECT_TRUE(mHomeNode.run([&] { return mHome->isStayingAlive(); })) << "a subscriber is not the owner";
}

TEST_F(SharedPropertySync, ARecordAppliedAsClientOffersTheSlotsTheHomeLacks)
{
    // K's first proxy has to leave the node so that the record can set up a new one under the same
    // name.
    mNodeK.run([&] {
        mK->unsubscribe(hx::NoError);
        mNodeK->removeObject(mK.get());
        mK = nullptr;
    });
    // The new client sends the home the slot it lacks, which counts as a write and needs the
    // permission K does not have by default.
    mHomeNode.run([&] { mHome->allowWriter(mLinkK.channelOfA()); });
    SmartPtr<SharedPropertyRMI::PersistedSharedProperty> record(new SharedPropertyRMI::PersistedSharedProperty);
    record->mZozName = "N/props";
    record->mTypeName = "SharedProperty";
    record->mBehaviour = sl::IS_CLIENT;
    // "before" is recorded with an empty value to make the outcome visible: had the record won,
    // the home's text "1" would be gone.
    record->mContent = {{"before", SlotValue(DataFormat::STRING, SlotBlocks())},
                        {"restored", SlotValue(DataFormat::STRING, SlotBlocks(hx::mem::MemoryAtomList("r", 2), {}))}};
    // apply returns a bare pointer, so pin stays in the test's scope for as long as that pointer
    // is used.
    hx::smart_ptr::HoldAlive pin;
    hx::ErrorID error = hx::NoError;
    sl::IPersistable* made = mNodeK.run([&] { return record->apply(&*mNodeK, pin, error); });
    auto* client = dynamic_cast<SharedPropertyClientProxy*>(made);
    ASSERT_NE(client, nullptr) << error;
    ASSERT_TRUE(mHomeNode.eventually([&] { return mHome->hasSlot("restored"); }));
    EXPECT_EQ(mHomeNode.run([&] { return slotsText(mHome->slotsSnapshot()); }), "before=3:1 restored=3:r")
        << "the home's own value of a slot wins";
    EXPECT_TRUE(mNodeK.eventually([&] { return client->getSlotAsString("restored") == "r"; }));
    // TearDown knows only mM and mK, so this client is unsubscribed and removed here.
    mNodeK.run([&] {
        client->unsubscribe(hx::NoError);
        mNodeK->removeObject(client);
    });
}

// Two processes: this test program again as the child holds the home at "N/props" and lets
// the channel of its first port write; this process holds the nodes M and K with a client
// proxy each, M joined through the first port.
constexpr const char* cHomeProcessVariable = "MELKO_SHARED_PROPERTY_HOME";

TEST(SharedPropertyHomeProcess, HoldsTheHomeAndReportsItsChangeSets)
{
    // In an ordinary run of the whole program nobody would talk to this test, and it would wait
    // for a peer. The variable is set only by the parent test.
    if (!std::getenv(cHomeProcessVariable))
        GTEST_SKIP() << "runs as the child of SharedPropertyProcesses";
    test_support::FramedChannelEnd writer, other; // outlive the node, which releases them first
    FramedNode node("N", homeAndProxyTypes());
    SmartPtr<NotingHome> home = node.run([] { return SmartPtr<NotingHome>(new NotingHome("props")); });
    ASSERT_TRUE(node.run([&] { return node->assignObject(home.get()); }));
    // The slot is set before the ports are announced, so a peer that subscribes finds it.
    node.run([&] { home->setSlot("before", std::string("1")); });
    const int writerPort = writer.listen();
    // The writer's port comes first, and the parent relies on that order. Each line ends with
    // endl, as text left in the buffer of a pipe would keep the parent waiting.
    std::cout << "ports " << writerPort << " " << other.listen() << std::endl;
    ASSERT_TRUE(writer.join(node) && other.join(node));
    // Permission is given before "ready" is printed. The parent waits for that word, so its first
    // change cannot arrive too early.
    node.run([&] { home->allowWriter(writer.channel()); });
    std::cout << "ready" << std::endl;
    // A line other than "done" asks for a report. The loop also ends when the input closes, so the
    // child does not stay behind if the parent is gone.
    for (std::string line; std::getline(std::cin, line) && line != "done";) {
        std::string sets;
        for (const std::string& set : home->changeSets())
            sets += (sets.empty() ? "" : "|") + set;
        std::cout << "sets " << sets << std::endl;
    }
    // The home is released inside its node, while the node still exists.
    node.run([&] { home = nullptr; });
}

TEST(SharedPropertyProcesses, ChangesWithinThePeriodReachTheHomeInTheOtherProcessAsOneSet)
{
    test_support::TestProgramChild child("SharedPropertyHomeProcess.*", {{cHomeProcessVariable, "1"}});
    ASSERT_TRUE(child.started());
    // Cuts off the six characters of "ports " so that the two numbers can be read in the order in
    // which they were printed.
    std::istringstream ports(child.nextLineStartingWith({"ports "}, std::chrono::seconds(60)).substr(6));
    int writerPort = 0, otherPort = 0;
    ASSERT_TRUE(ports >> writerPort >> otherPort) << child.output();

    test_support::SteppedTimer timer;
    const FramedNode::WhileWaiting serveTimer = [&timer] { timer.timer().ProcessPendingCallbacks(); };
    test_support::FramedChannelEnd toHomeM, toHomeK; // outlive the nodes, which release them first
    FramedNode nodeM("M", homeAndProxyTypes(), serveTimer), nodeK("K", homeAndProxyTypes(), serveTimer);
    toHomeM.connect(writerPort);
    toHomeK.connect(otherPort);
    // Joins in the same order as the child, the writer's channel first.
    ASSERT_TRUE(toHomeM.join(nodeM) && toHomeK.join(nodeK));
    ASSERT_TRUE(child.printed("ready", std::chrono::seconds(60))) << child.output();
    SmartPtr<NotingProxy> proxyM = subscribedProxy(nodeM), proxyK = subscribedProxy(nodeK);

    // The changes come at 0, 64 and 128 ms. The ticks after the last one bring the clock to 192
    // ms.
    for (const char* value : {"1", "2", "3"}) {
        nodeM.run([&] { proxyM->setSlot("s", std::string(value)); });
        timer.ticks(4);
    }
    // 192 ms after the first change: nothing has left yet.
    EXPECT_FALSE(nodeK.run([&] { return proxyK->hasSlot("s"); }));
    EXPECT_FALSE(nodeM.run([&] { return proxyM->hasSlot("s"); }));
    // Reaches 256 ms after the first change, by which time the period has run out.
    timer.ticks(4);
    EXPECT_TRUE(nodeK.eventually([&] { return proxyK->getSlotAsString("s") == "3"; }));
    EXPECT_EQ(proxyK->mEvents, 1) << "the other subscriber is told by OnSetSlotsEvent";
    EXPECT_TRUE(nodeM.eventually([&] { return proxyM->getSlotAsString("s") == "3"; }));
    EXPECT_EQ(proxyM->mEvents, 0) << "the originator learns its change from the answer only";
    // Asked for only after both proxies hold the value, so the home has already noted the set by
    // then.
    ASSERT_TRUE(child.tell("report"));
    EXPECT_EQ(child.nextLineStartingWith({"sets "}, std::chrono::seconds(60)), "sets before=3:1|s=3:3")
        << "the three changes arrive as one change set with the last value";

    // The proxies are given up inside their own nodes while the channels are still open.
    nodeM.run([&] {
        proxyM->unsubscribe(hx::NoError);
        proxyM = nullptr;
    });
    nodeK.run([&] {
        proxyK->unsubscribe(hx::NoError);
        proxyK = nullptr;
    });
    child.tell("done");
    // The child is a test run of its own, so a code of 0 also means that its assertions held.
    EXPECT_EQ(child.exitCode(std::chrono::seconds(60)), 0) << child.output();
}

// The stores of the home in a temporary folder.
class SharedPropertyServerFiles : public testing::Test {
protected:
    SharedPropertyServerFiles()
    {
        // The folder is set through the command line of the whole process. mHome is constructed
        // before this body runs, so the server has to look the folder up when it works on a file,
        // not when it is made.
        hx::commandLineInterface::globalInstance(("--sharedPropertyDir " + mShared.path()).c_str());
    }
    // Takes the option back before the temporary folder goes, so that later tests do not point to
    // it.
    ~SharedPropertyServerFiles() override { hx::commandLineInterface::globalInstance(""); }

    TempFolder mShared;
    SmartPtr<SharedPropertyServer> mHome{new SharedPropertyServer("props")};
};

TEST_F(SharedPropertyServerFiles, SavedSlotsLoadBackAndAFailedLoadChangesNothing)
{
    mHome->setSlot("a", std::string("1"));
    mHome->setSlot("b", std::string("2"));
    ASSERT_EQ(mHome->saveFile(-2, 1, SHARED), hx::NoError);
    mHome->setSlot("a", std::string("changed"));
    mHome->setSlot("c", std::string("3"));

    // The last argument asks to keep the present slots. The file's "1" replaces "changed", while
    // "c", which the file does not have, stays.
    EXPECT_EQ(mHome->loadFile(-2, 2, SHARED, true), hx::NoError);
    EXPECT_EQ(slotsText(mHome->slotsSnapshot()), "a=3:1 b=3:2 c=3:3") << "keep: the file's slots on top";
    mHome->setSlot("c", std::string("3"));
    EXPECT_EQ(mHome->loadFile(-2, 3, SHARED, false), hx::NoError);
    EXPECT_EQ(slotsText(mHome->slotsSnapshot()), "a=3:1 b=3:2") << "without keep: the file's slots only";

    test_support::writeFile(mShared / "props", "<SharedPropertyMap><broken");
    // Both ways of loading have to parse the file before touching the slots. Clearing first would
    // lose them in the case without keep.
    for (bool keep : {true, false}) {
        EXPECT_EQ(mHome->loadFile(-2, 4, SHARED, keep), hx::hx_CouldNotOpenFile);
        EXPECT_EQ(slotsText(mHome->slotsSnapshot()), "a=3:1 b=3:2") << keep;
    }
    EXPECT_EQ(mHome->removeFile(-2, 5, SHARED), hx::NoError);
    EXPECT_FALSE(test_support::existsNoFollow(mShared / "props"));
    // Removing a file that is no longer there is reported as an error, not passed over as done.
    EXPECT_EQ(mHome->removeFile(-2, 6, SHARED), hx::hx_CouldNotWriteFile);
    EXPECT_EQ(mHome->loadFile(-2, 7, SHARED, false), hx::hx_CouldNotOpenFile);
    EXPECT_EQ(mHome->slotsSnapshot().size(), 2u) << "the slots stay";
}

TEST_F(SharedPropertyServerFiles, NamesThatCouldLeaveTheStoreAreRefusedAndListingsFindTheFiles)
{
    // A name containing ".." is refused even without a path separator, and by save, load and
    // remove alike.
    const SmartPtr<SharedPropertyServer> escaping(new SharedPropertyServer("a..b"));
    EXPECT_EQ(escaping->saveFile(-2, 1, SHARED), hx::hx_WrongParameter);
    EXPECT_EQ(escaping->loadFile(-2, 2, SHARED, false), hx::hx_WrongParameter);
    EXPECT_EQ(escaping->removeFile(-2, 3, SHARED), hx::hx_WrongParameter);

    ASSERT_EQ(mHome->saveFile(-2, 4, SHARED), hx::NoError);
    ASSERT_EQ(SmartPtr<SharedPropertyServer>(new SharedPropertyServer("other"))->saveFile(-2, 5, SHARED), hx::NoError);
    // The leftover entry shows the difference between the two calls: getListing replaces the list,
    // appendListing adds to it.
    std::list<std::string> names{"stale"};
    EXPECT_EQ(SharedPropertyServer::getListing(names, "pro*", SHARED), hx::NoError);
    EXPECT_EQ(names, (std::list<std::string>{"props"}));
    // The question mark stands for one character, so "oth?r" finds "other".
    EXPECT_EQ(SharedPropertyServer::appendListing(names, "oth?r", SHARED), hx::NoError);
    EXPECT_EQ(names, (std::list<std::string>{"props", "other"}));
}

TEST_F(SharedPropertyServerFiles, FileWorkAskedForOnAnotherThreadRunsOnTheOwnerThread)
{
    test_support::Worker owner("owner");
    mHome->moveToThread(owner.info());
    mHome->setSlot("a", std::string("1"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Keeps the owner thread busy, so a save handed to it has to queue. The capture by reference
    // holds because the test drains the queue before it ends.
    owner.thread().post([&released] { released.wait(); });
    mHome->save(-2, 1, SHARED, true);
    EXPECT_FALSE(test_support::existsNoFollow(mShared / "props")) << "the call waits for the owner thread";
    release.set_value();
    // An empty task queued behind the save: when it returns, the save has run and the file can be
    // checked without a delay.
    owner.run([] {});
    EXPECT_TRUE(test_support::existsNoFollow(mShared / "props"));
}

// Servers of this process joined directly; the service's is reached by the channel
// "melkoService 1_5". Joins and calls run on the calling thread.
class DirectNode {
public:
    DirectNode(const std::string& name, const std::string& channelName)
        : mServer(sl::RPC_Server::Create(name, false, false, false, homeAndProxyTypes(),
                                         sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, channelName, {}}))
    {
    }
    // The server is destroyed explicitly; dropping the smart pointer is not relied on for that.
    ~DirectNode() { sl::RPC_Server::Destroy(mServer.get()); }
    sl::RPC_Server* operator->() const { return mServer.get(); }
    sl::RPC_Server& operator*() const { return *mServer; }

private:
    SmartPtr<sl::RPC_Server> mServer;
};

TEST_F(SharedPropertyServerFiles, DeferredOperationsWaitForTheServiceChannelAndRunThroughTheServicesCopy)
{
    DirectNode service("S", SharedPropertyServer::cServiceChannelName);
    DirectNode local("L", "RPC_Server");
    ASSERT_TRUE(local->assignObject(mHome.get()));
    mHome->setSlot("kept", std::string("k"));
    // The slots are copied at this moment, so "later", set on the next line, must not reach the
    // file.
    mHome->scheduleSaveOperation(SHARED);
    mHome->setSlot("later", std::string("l"));
    // Without the channel this call leaves the operation scheduled, neither failing it nor
    // dropping it.
    mHome->processScheduledOperation();
    EXPECT_FALSE(mHome->isServiceConnected());
    EXPECT_TRUE(mHome->hasScheduledOperation()) << "no service channel yet";
    EXPECT_FALSE(local->hasObject("S/props")) << "no proxy is made before the channel connects";

    // Connecting is enough to start the waiting save, without another call of
    // processScheduledOperation. It all runs on this thread, so the results can be checked right
    // after.
    sl::SourceSinkConnector::connect(*local, *service);
    EXPECT_TRUE(mHome->isServiceConnected());
    EXPECT_EQ(mHome->getServiceZozName(), "S/");
    EXPECT_FALSE(mHome->hasScheduledOperation());
    ASSERT_TRUE(service->hasObject("props")) << "the service's copy";
    EXPECT_NE(test_support::readFile(mShared / "props").find("<kept type=\"string\"><text>k</text></kept>"),
              std::string::npos);
    EXPECT_EQ(test_support::readFile(mShared / "props").find("later"), std::string::npos)
        << "the slots as they were when the save was scheduled";

    mHome->scheduleDeleteOperation(SHARED);
    // The channel is up now, so the delete is carried out within this call.
    mHome->processScheduledOperation();
    EXPECT_FALSE(mHome->hasScheduledOperation());
    EXPECT_FALSE(test_support::existsNoFollow(mShared / "props"));
    // Disconnect and remove before the scope ends: the two nodes are destroyed first, while mHome
    // belongs to the fixture and lives longer.
    sl::SourceSinkConnector::disconnect(*local, *service);
    local->removeObject(mHome.get());
}

} // namespace
} // namespace service::messaging
