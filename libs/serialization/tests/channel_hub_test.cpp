// The channel hub: channel ids and their rest after release, joining and parting with the
// callbacks on each side, which sinks an address selects, delivery on the sink's own thread
// with completion counting, the per-behaviour counts, and leaving every hub on destruction.
#include "presentation/AddressLabel.h"
#include "rpc/RPC_Server.h"
#include "support/FrozenClock.h"
#include "support/Worker.h"
#include "time/TestClock.h"
#include "transport/SourceSinkConnector.h"
#include "transport/VectorIdManager.h"

#include <gtest/gtest.h>

#include <boost/thread/mutex.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using sl::SourceSinkConnector;
using test_support::FrozenClock;

namespace {

// A connector that records what reaches it, and on which thread.
class RecordingConnector : public SourceSinkConnector {
public:
    // Without a work thread the callbacks have run by the time connect or the write event returns,
    // so many tests read the lists right away. With one they arrive on that thread and must be
    // waited for.
    explicit RecordingConnector(sl::ConnectorBehaviour behaviour, const std::string& name = "recording",
                                const SmartPtr<hx::threading::ThreadInfo>& workThread = {})
        : SourceSinkConnector(sl::ChannelAttributes{behaviour, name, workThread})
    {
    }
    // Cuts the connections while this class's lists and mutex still exist. In the base destructor
    // it would be too late, since the members of the derived class are gone by then and a late
    // callback would write into them.
    ~RecordingConnector() override { hx::delegate::CallBack::disconnect_all(); }

    unsigned getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override {}

    std::vector<int> added() const { return locked(mAdded); }
    std::vector<std::pair<int, std::string>> removed() const { return locked(mRemoved); }
    std::vector<SmartPtr<sl::SerialScatterGather>> received() const { return locked(mReceived); }
    std::vector<pthread_t> threads() const { return locked(mThreads); }

protected:
    void onAddedConnector(int channelId) override { record(mAdded, channelId); }
    void onRemovedConnector(int channelId, const std::string& name) override
    {
        record(mRemoved, std::make_pair(channelId, name));
    }
    void onWriteEvent(SmartPtr<sl::SerialScatterGather>& package) override { record(mReceived, package); }

private:
    // One mutex guards the four lists. The thread id is added under the same lock, so mThreads
    // grows by one with every callback, whatever its kind.
    template <class T> void record(std::vector<T>& list, const T& value)
    {
        boost::mutex::scoped_lock lock(mMutex);
        list.push_back(value);
        mThreads.push_back(pthread_self());
    }
    // Returns a copy made under the lock, so the caller can go through it while a work thread
    // keeps recording.
    template <class T> std::vector<T> locked(const std::vector<T>& list) const
    {
        boost::mutex::scoped_lock lock(mMutex);
        return list;
    }

    mutable boost::mutex mMutex;
    std::vector<int> mAdded;
    std::vector<std::pair<int, std::string>> mRemoved;
    std::vector<SmartPtr<sl::SerialScatterGather>> mReceived;
    std::vector<pthread_t> mThreads;
};

SmartPtr<sl::SerialScatterGather> package(const std::string& text)
{
    SmartPtr<sl::SerialScatterGather> made(new sl::SerialScatterGather());
    made->textPart().write(text);
    return made;
}

std::string textOf(const SmartPtr<sl::SerialScatterGather>& package)
{
    std::string text;
    hx::mem::MemoryAtomList copy(package->textPart());
    copy.read(text, copy.length());
    return text;
}

// Waits, at most a few seconds, until the condition holds.
template <class Condition> bool eventually(Condition condition)
{
    // Measured on the steady clock, not on the process clock that tests advance, so the limit is
    // real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Keeps a worker's thread busy from construction until release (at the latest its own end),
// so that calls posted there meanwhile wait.
class WorkThreadHold {
public:
    explicit WorkThreadHold(test_support::Worker& worker)
    {
        std::shared_future<void> released = mRelease.get_future().share();
        // The posted function captures the flag and the future by value and nothing of this
        // object, so it may start or finish after the hold is gone. A shared_future is used
        // because it can be copied along with the function.
        worker.thread().post(hx::delegate::makeFunctorBox([holding = mHolding, released] {
            *holding = true;
            released.wait();
        }));
    }
    ~WorkThreadHold() { release(); }
    bool holding() const { return mHolding->load(); }
    void release()
    {
        // Both a test and the destructor may call this. The exchange lets the first one through,
        // as setting a promise twice throws.
        if (!mReleased.exchange(true))
            mRelease.set_value();
    }

private:
    std::promise<void> mRelease;
    // shared with the posted call, which may run after this hold is gone
    std::shared_ptr<std::atomic<bool>> mHolding = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> mReleased{false};
};

} // namespace

TEST(ChannelIds, TenFirstThenBlocksOfFiftyInRisingOrder)
{
    sl::VectorIdManager ids(10, 2000);
    // The blocks are 0 to 9, 10 to 59, 60 to 109 and 110 to 159, so 135 ids cross three
    // boundaries; neither gaps nor repeats may show there.
    for (int expected = 0; expected < 135; ++expected)
        ASSERT_EQ(ids.AllocateId(), expected);
}

TEST(ChannelIds, AReleasedIdRestsForTheHoldTime)
{
    // Time stands still except for advance, which takes microseconds. Id 2 is released at 0 ms and
    // id 1 at 1000 ms, so with a hold of 2000 ms they are free once 2000 and 3000 ms have passed.
    // The allocations below happen at 1000, 2000, 2001 and 3001 ms.
    const FrozenClock frozen;
    sl::VectorIdManager ids(10, 2000);
    for (int i = 0; i < 4; ++i)
        ids.AllocateId();
    ids.ReleaseId(2);
    hx::time::test_clock::advance(1000 * 1000);
    ids.ReleaseId(1);
    EXPECT_EQ(ids.AllocateId(), 4); // 2 rests: a new id instead
    hx::time::test_clock::advance(1000 * 1000);
    EXPECT_EQ(ids.AllocateId(), 5); // exactly 2000 ms is not yet over
    hx::time::test_clock::advance(1000);
    EXPECT_EQ(ids.AllocateId(), 2); // the oldest released id first
    EXPECT_EQ(ids.AllocateId(), 6); // 1 still rests
    hx::time::test_clock::advance(1000 * 1000);
    EXPECT_EQ(ids.AllocateId(), 1);
}

TEST(ChannelIds, ReleasingAnIdNotHandedOutIsIgnored)
{
    const FrozenClock frozen;
    sl::VectorIdManager ids(10, 2000);
    const int id = ids.AllocateId();
    ids.ReleaseId(id);
    ids.ReleaseId(id); // twice
    ids.ReleaseId(7);  // never handed out
    ids.ReleaseId(-3);
    // Goes past the hold, so that an id wrongly queued by one of the calls above would now come up
    // before new ones.
    hx::time::test_clock::advance(3000 * 1000);
    EXPECT_EQ(ids.AllocateId(), id);
    EXPECT_EQ(ids.AllocateId(), 1); // no second copy of id, nor 7, comes back
    EXPECT_EQ(ids.AllocateId(), 2);
}

TEST(ChannelIds, ConnectorsDrawFromTheProcessWideManagerAndGiveBack)
{
    const FrozenClock frozen;
    int first = -1;
    {
        RecordingConnector connector(sl::NETWORK_CHANNEL_CONNECTOR);
        first = connector.getChannelId();
        EXPECT_GE(first, 0);
    }
    // The first connector gave its id back when it was destroyed. The frozen clock keeps that id
    // resting however slowly the test runs.
    RecordingConnector next(sl::NETWORK_CHANNEL_CONNECTOR);
    EXPECT_NE(next.getChannelId(), first);
    // Once the hold is over the id comes back, after ids that other tests gave back earlier.
    hx::time::test_clock::advance(2001 * 1000);
    std::vector<std::unique_ptr<RecordingConnector>> later;
    bool reused = false;
    // The connectors stay in the vector so that their ids are not given back. Every turn therefore
    // uses up another rested or new id until first comes round; 500 bounds the search.
    for (int i = 0; i < 500 && !reused; ++i) {
        later.push_back(std::make_unique<RecordingConnector>(sl::NETWORK_CHANNEL_CONNECTOR));
        reused = later.back()->getChannelId() == first;
    }
    EXPECT_TRUE(reused);
}

TEST(ChannelHubJoins, JoiningTwiceChangesNothingButTellsAgain)
{
    RecordingConnector hub(sl::RPC_SERVER_CONNECTOR);
    RecordingConnector channel(sl::NETWORK_CHANNEL_CONNECTOR, "channel");
    SourceSinkConnector::connect(hub, channel);
    SourceSinkConnector::connect(hub, channel);

    // Both sides are told on each connect, hence two entries, but the pair is held once: one
    // connection, one client, one mask bit and, below, a single delivery.
    EXPECT_EQ(hub.added(), (std::vector<int>{channel.getChannelId(), channel.getChannelId()}));
    EXPECT_EQ(channel.added(), (std::vector<int>{hub.getChannelId(), hub.getChannelId()}));
    EXPECT_EQ(hub.getNumberConnections(), 1);
    EXPECT_EQ(hub.getConnectedClients(sl::ALL_CONNECTORS), 1u);
    const hx::StatBitArray mask = hub.getConnectedClientsMask(sl::ALL_CONNECTORS);
    EXPECT_EQ(mask.count(), 1);
    EXPECT_TRUE(mask.IsSet(channel.getChannelId(), 0));

    EXPECT_EQ(hub.getWriteEvent()(sl::AddressLabel(-1), package("one"), SourceSinkConnector::gEmptyEvent), 1u);
    ASSERT_EQ(channel.received().size(), 1u);
    EXPECT_EQ(textOf(channel.received()[0]), "one");
}

TEST(ChannelHubJoins, PartingCallsBackBothSidesOnlyForJoinedPairs)
{
    RecordingConnector hub(sl::RPC_SERVER_CONNECTOR);
    RecordingConnector channel(sl::NETWORK_CHANNEL_CONNECTOR, "channel");
    SourceSinkConnector::disconnect(hub, channel); // never joined
    EXPECT_TRUE(hub.removed().empty());
    EXPECT_TRUE(channel.removed().empty());

    SourceSinkConnector::connect(hub, channel);
    // Joined as hub and channel, parted as channel and hub: the order of the arguments does not
    // matter. Either side gets the id and name of the other.
    SourceSinkConnector::disconnect(channel, hub);
    EXPECT_EQ(hub.removed(), (std::vector<std::pair<int, std::string>>{{channel.getChannelId(), "channel"}}));
    EXPECT_EQ(channel.removed(), (std::vector<std::pair<int, std::string>>{{hub.getChannelId(), "recording"}}));
    EXPECT_EQ(hub.getConnectedClients(sl::ALL_CONNECTORS), 0u);
    EXPECT_EQ(hub.getWriteEvent()(sl::AddressLabel(-1), package("late"), SourceSinkConnector::gEmptyEvent), 0u);
    EXPECT_TRUE(channel.received().empty());
}

TEST(ChannelHubJoins, ADestroyedConnectorLeavesEveryHub)
{
    RecordingConnector first(sl::RPC_SERVER_CONNECTOR, "first");
    RecordingConnector second(sl::RPC_SERVER_CONNECTOR, "second");
    int id = -1;
    std::vector<std::pair<int, std::string>> ownRemovals;
    {
        RecordingConnector leaving(sl::NETWORK_CHANNEL_CONNECTOR, "leaving");
        id = leaving.getChannelId();
        // The connector is joined once as second and once as first argument. Its destructor must
        // part it from both hubs, and each hub gets the removed callback once, with the id and
        // name the connector had.
        SourceSinkConnector::connect(first, leaving);
        SourceSinkConnector::connect(leaving, second);
        ownRemovals = leaving.removed();
    }
    EXPECT_TRUE(ownRemovals.empty());
    EXPECT_EQ(first.removed(), (std::vector<std::pair<int, std::string>>{{id, "leaving"}}));
    EXPECT_EQ(second.removed(), (std::vector<std::pair<int, std::string>>{{id, "leaving"}}));
    EXPECT_EQ(first.getConnectedClients(sl::ALL_CONNECTORS), 0u);
    EXPECT_EQ(first.getNumberConnections(), 0);
}

TEST(ChannelHubAddresses, TheFilterAndTheDestinationBothDecide)
{
    RecordingConnector hub(sl::RPC_SERVER_CONNECTOR);
    RecordingConnector network(sl::NETWORK_CHANNEL_CONNECTOR);
    RecordingConnector other(sl::NETWORK_CHANNEL_CONNECTOR);
    RecordingConnector recorder(sl::RECORDER_CONNECTOR);
    for (RecordingConnector* sink : {&network, &other, &recorder})
        SourceSinkConnector::connect(hub, *sink);

    // Channel ids come from a process-wide counter: the set must be wide enough for them.
    const int widest = std::max({network.getChannelId(), other.getChannelId(), recorder.getChannelId()}) + 1;
    hx::StatBitArray set(hx::Point(widest, 1));
    set.Set(network.getChannelId(), 0);
    set.Set(recorder.getChannelId(), 0);
    struct Case {
        const char* name;
        sl::AddressLabel label;
        std::vector<RecordingConnector*> reached;
    };
    // A sink needs both a filter that shares a bit with its behaviour and a destination that names
    // it. NETWORK_CHANNEL_CONNECTOR is 4 and RECORDER_CONNECTOR 8: a filter of 2 matches neither,
    // 24 (16 + 8) the recorder, and 6 (4 + 2) the two network sinks, of which the set names one.
    const Case cases[] = {
        {"all", sl::AddressLabel(-1), {&network, &other, &recorder}},
        {"no kind passes", sl::AddressLabel(-1, sl::ConnectorBehaviour(2)), {}},
        {"recorders only", sl::AddressLabel(-1, sl::ConnectorBehaviour(24)), {&recorder}},
        {"passes, no destination", sl::AddressLabel(network.getChannelId(), sl::RECORDER_CONNECTOR), {}},
        {"one channel", sl::AddressLabel(other.getChannelId()), {&other}},
        {"set", sl::AddressLabel(set, 0u), {&network, &recorder}},
        {"set, network kinds", sl::AddressLabel(set, sl::ConnectorBehaviour(6)), {&network}},
        {"nobody", sl::AddressLabel(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sinks collect packages across the cases, so growth is compared, not totals. The
        // write event itself returns the number of sinks it selected, 0 when nobody matches.
        std::vector<size_t> before;
        for (RecordingConnector* sink : {&network, &other, &recorder})
            before.push_back(sink->received().size());
        EXPECT_EQ(hub.getWriteEvent()(c.label, package(c.name), SourceSinkConnector::gEmptyEvent), c.reached.size());
        size_t index = 0;
        for (RecordingConnector* sink : {&network, &other, &recorder}) {
            const bool reached = std::find(c.reached.begin(), c.reached.end(), sink) != c.reached.end();
            EXPECT_EQ(sink->received().size(), before[index++] + (reached ? 1 : 0));
        }
    }
    // Every sink owns its own copy of the package.
    const auto fromNetwork = network.received();
    const auto fromRecorder = recorder.received();
    EXPECT_NE(fromNetwork.back().get(), fromRecorder.back().get());
    EXPECT_EQ(textOf(fromNetwork.back()), "set, network kinds");
}

TEST(ChannelHubAddresses, CountsPerBehaviourMask)
{
    const SmartPtr<sl::RPC_Server> held(new sl::RPC_Server(""));
    sl::RPC_Server& server = *held;
    EXPECT_EQ(server.getBehaviour(), sl::RPC_SERVER_CONNECTOR);
    EXPECT_EQ(server.getConnectedClients(sl::RECORDER_CONNECTOR), 0u); // made empty, then kept current
    RecordingConnector firstAdapter(sl::NETWORK_CHANNEL_CONNECTOR);
    RecordingConnector secondAdapter(sl::NETWORK_CHANNEL_CONNECTOR);
    RecordingConnector recorder(sl::RECORDER_CONNECTOR);
    for (RecordingConnector* sink : {&firstAdapter, &secondAdapter, &recorder})
        SourceSinkConnector::connect(server, *sink);

    EXPECT_EQ(server.getConnectedClients(sl::RECORDER_CONNECTOR), 1u);
    EXPECT_EQ(server.getConnectedClients(sl::ConnectorBehaviour(12)), 3u);
    // In -25 all bits are set but 8 and 16, so it leaves out the recorder (8) and counts the two
    // adapters, while 12 is 8 + 4 and counts all three.
    EXPECT_EQ(server.getConnectedClients(sl::ConnectorBehaviour(-25)), 2u);
    EXPECT_EQ(server.getConnectedClients(sl::ALL_CONNECTORS), 3u);

    SourceSinkConnector::disconnect(server, recorder);
    EXPECT_EQ(recorder.removed(), (std::vector<std::pair<int, std::string>>{{server.getChannelId(), "RPC_Server"}}));
    EXPECT_EQ(server.getConnectedClients(sl::RECORDER_CONNECTOR), 0u);
    EXPECT_EQ(server.getConnectedClients(sl::ConnectorBehaviour(12)), 2u);
    const hx::StatBitArray adapters = server.getConnectedClientsMask(sl::NETWORK_CHANNEL_CONNECTOR);
    EXPECT_EQ(adapters.width() % 32, 0);
    EXPECT_TRUE(adapters.IsSet(firstAdapter.getChannelId(), 0));
    EXPECT_TRUE(adapters.IsSet(secondAdapter.getChannelId(), 0));
    sl::RPC_Server::Destroy(held.get());
}

TEST(ChannelHubThreads, JoinsAndDeliveriesRunOnTheSinksWorkThread)
{
    test_support::Worker worker("channel work thread");
    const pthread_t workThread = worker.thread().GetSystemId();
    RecordingConnector hub(sl::RPC_SERVER_CONNECTOR);
    RecordingConnector first(sl::NETWORK_CHANNEL_CONNECTOR, "first", worker.info());
    RecordingConnector second(sl::NETWORK_CHANNEL_CONNECTOR, "second", worker.info());
    SourceSinkConnector::connect(hub, first);
    SourceSinkConnector::connect(hub, second);
    // The joins run on the work thread, so connect may return before the sinks are told. The test
    // waits for both before it holds that thread, which would otherwise keep the joins waiting
    // too.
    ASSERT_TRUE(eventually([&] { return first.added().size() == 1 && second.added().size() == 1; }));
    EXPECT_FALSE(first.isProcessingChannelCommands());

    // Hold the work thread, so that the posted deliveries are seen counted.
    WorkThreadHold hold(worker);
    ASSERT_TRUE(eventually([&] { return hold.holding(); }));

    // The event starts at 1, reads 2 with two deliveries queued, one per sink, and 0 when both
    // have run. The count is read while the work thread is held; otherwise deliveries could
    // already have lowered it.
    SmartPtr<hx::threading::CountableEvent> delivered(new hx::threading::CountableEvent(1));
    EXPECT_EQ(hub.getWriteEvent()(sl::AddressLabel(-1), package("across"), delivered), 2u);
    EXPECT_EQ(delivered->getCount(), 2);
    EXPECT_TRUE(first.received().empty());
    hold.release();
    ASSERT_TRUE(eventually([&] { return delivered->getCount() == 0; }));

    for (RecordingConnector* sink : {&first, &second}) {
        ASSERT_EQ(sink->received().size(), 1u);
        // Covers the join callbacks too, since threads holds an entry for every recorded callback.
        for (pthread_t thread : sink->threads())
            EXPECT_TRUE(pthread_equal(thread, workThread));
    }
    // Without an event nothing is counted, and the packages still arrive.
    EXPECT_EQ(hub.getWriteEvent()(sl::AddressLabel(-1), package("plain"), SourceSinkConnector::gEmptyEvent), 2u);
    EXPECT_TRUE(eventually([&] { return first.received().size() == 2 && second.received().size() == 2; }));
}

TEST(ChannelHubThreads, ADestructorOnTheWorkThreadRunsItsOwnQueuedJoins)
{
    test_support::Worker worker("channel work thread");
    RecordingConnector hub(sl::RPC_SERVER_CONNECTOR);
    std::unique_ptr<RecordingConnector> channel;
    ASSERT_TRUE(worker.run([&] { channel = std::make_unique<RecordingConnector>(sl::NETWORK_CHANNEL_CONNECTOR, "c", worker.info()); }));
    const auto started = std::chrono::steady_clock::now();
    // connect returns without waiting for the sink, so the helper thread ends although the work
    // thread is busy in this very function. The destructor then runs on the work thread and must
    // process the queued join itself instead of waiting for that thread.
    ASSERT_TRUE(worker.run([&] {
        // The join from another thread is queued for this thread; then the channel goes.
        std::thread([&] { SourceSinkConnector::connect(hub, *channel); }).join();
        channel.reset();
    }));
    // A destructor that waited for its own thread would use up its 5 s limit; staying below 4 s
    // shows that it did not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(hub.getConnectedClients(sl::ALL_CONNECTORS), 0u);
}

TEST(ChannelHubThreads, OppositeOrderJoinsOnTwoThreadsDoNotBlockEachOther)
{
    RecordingConnector a(sl::NETWORK_CHANNEL_CONNECTOR);
    RecordingConnector b(sl::NETWORK_CHANNEL_CONNECTOR);
    // One thread runs this with (a, b), the other with (b, a). If locks were taken in argument
    // order, each could hold one and wait for the other, and the test would hang where it joins
    // the threads.
    auto churn = [](SourceSinkConnector& x, SourceSinkConnector& y) {
        for (int i = 0; i < 300; ++i) {
            SourceSinkConnector::connect(x, y);
            SourceSinkConnector::disconnect(x, y);
        }
    };
    std::thread forward(churn, std::ref(a), std::ref(b));
    std::thread backward(churn, std::ref(b), std::ref(a));
    forward.join();
    backward.join();
    // Parting a pair that is not joined does nothing, so this call fixes the end state whichever
    // thread finished last.
    SourceSinkConnector::disconnect(a, b);
    EXPECT_EQ(a.getConnectedClients(sl::ALL_CONNECTORS), 0u);
    EXPECT_EQ(b.getConnectedClients(sl::ALL_CONNECTORS), 0u);
}

TEST(ChannelHubThreads, AProcessingCallThatRunsAfterTheDestructorGaveUpTouchesNothing)
{
    test_support::Worker worker("channel work thread");
    auto channel = std::make_unique<RecordingConnector>(sl::NETWORK_CHANNEL_CONNECTOR, "c", worker.info());
    // The work thread is held, so the parting that the destructor queues there never runs
    // while the destructor waits.
    WorkThreadHold hold(worker);
    ASSERT_TRUE(eventually([&] { return hold.holding(); }));

    std::atomic<bool> destroyed{false};
    // The channel is destroyed on a third thread: there its destructor has to wait for the work
    // thread, while this thread stays free to move the clock.
    std::thread destroying([&] {
        channel.reset();
        destroyed = true;
    });
    // The destructor waits 5 s on the process clock: let them pass.
    while (!destroyed.load()) {
        // Each turn adds 100 ms to the process clock for about 1 ms of real time, so some 50 turns
        // cover the 5 s. Going in steps also works if the destructor starts its wait after several
        // turns have passed.
        hx::time::test_clock::advance(100 * 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    destroying.join();
    hold.release();
    // Relies on posted calls running in order: the empty one comes after the late processing call,
    // so once run returns true that call is over.
    EXPECT_TRUE(worker.run([] {})) << "the late processing call ran without the connector";
}
