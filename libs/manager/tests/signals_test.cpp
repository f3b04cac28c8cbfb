/*
 * Tests of signals whose slots are plain functions or members of receivers, called directly or
 * posted to another thread. An emission runs a slot at once when its target is the emitting thread
 * or has no thread object, and otherwise queues a copy of the arguments for the target. Most tests
 * record calls in a shared list and compare it with the expected order. Where a delivery must
 * still be queued while connections, signals or receivers go away, a gate blocks the worker first,
 * and the results are read only after the gate was opened and the queue drained. The last test
 * follows the state events of threads instead.
 */
#include "delegate/Signals.h"
#include "support/ConsoleLog.h"
#include "support/Worker.h"
#include "threading/Posting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace hx::delegate;
using namespace hx::threading;
using test_support::ConsoleLog;
using test_support::Worker;
template <class Sig> using Signal = hx::delegate::signal<Sig>; // ::signal is the C library's

namespace {

// Shared by the plain functions and the receivers and not locked: a test whose slots write here
// from a worker drains that worker before it reads the list.
std::vector<std::string> gCalls;

void plainA(int v)
{
    gCalls.push_back("A" + std::to_string(v));
}
void plainB(int v)
{
    gCalls.push_back("B" + std::to_string(v));
}

struct Recorder : CallBack {
    explicit Recorder(std::string name = "r") : name(std::move(name)) {}
    // The cut has to happen here, while name, texts and threads still exist: a delivery running on
    // another thread is waited for, and a queued one finds its connection gone.
    ~Recorder() override { disconnect_all(); }
    void first(int v) { gCalls.push_back(name + "1:" + std::to_string(v)); }
    void second(int v) { gCalls.push_back(name + "2:" + std::to_string(v)); }
    void firstOf(int v, unsigned request) { gCalls.push_back(name + "1:" + std::to_string(v) + "#" + std::to_string(request)); }
    void secondOf(int v, unsigned request) { gCalls.push_back(name + "2:" + std::to_string(v) + "#" + std::to_string(request)); }
    // The thread is noted beside the text, so that a test can tell where the slot ran and not only
    // that it ran.
    virtual void onText(const std::string& text) { texts.push_back(text), threads.push_back(pthread_self()); }
    std::string name;
    std::vector<std::string> texts;
    std::vector<pthread_t> threads;
};

// Marks its texts, so that a call that went to the base member would show, and leaves threads
// empty.
struct Override : Recorder {
    void onText(const std::string& text) override { texts.push_back("override " + text); }
};

// Holds a worker inside one queued call until it is opened, so that deliveries queue up
// behind it.
class Gate {
public:
    // The worker must outlive the gate, which keeps a reference to it. The future is shared
    // because boost::function needs a copyable callable, and the lambda holds its own copy, so the
    // wait does not touch the gate itself.
    explicit Gate(Worker& worker) : mWorker(worker)
    {
        std::shared_future<void> opened = mOpen.get_future().share();
        worker.thread().post(makeFunctorBox(boost::function<void()>([opened] { opened.wait(); })));
    }
    // Opens the gate and waits until the worker ran everything queued so far.
    void openAndDrain()
    {
        // Works once for a gate, as a second set_value on the same promise throws.
        mOpen.set_value();
        // The empty call is queued behind the deliveries, so its return means they are over.
        mWorker.run([] {});
    }

private:
    Worker& mWorker;
    // A test that returns early destroys the gate unopened. The abandoned promise then makes the
    // future ready, and the worker is released instead of blocking for good.
    std::promise<void> mOpen;
};

class SignalTest : public ::testing::Test {
protected:
    // The list is global and would otherwise carry the calls of one test into the next.
    void SetUp() override { gCalls.clear(); }
};

} // namespace

TEST_F(SignalTest, EqualLiveSlotsAreRefusedAndDeadOnesStayUntilAnEmissionPurges)
{
    Worker other;
    Signal<void(int)> sig;
    Recorder r;
    EXPECT_TRUE(sig.connect(&r, &Recorder::first));
    // Receiver and member are the same as above, so the slot is refused although it names another
    // thread.
    EXPECT_FALSE(sig.connect(&r, &Recorder::first, other.info())) << "the target thread is no part of equality";
    EXPECT_TRUE(sig.connect(&plainA));
    EXPECT_FALSE(sig.connect(&plainA));
    sig(1);
    // plainA was connected last and is still called first.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A1", "r1:1"}));

    // Cutting from the receiver's side only marks its slot dead: two slots stay stored and one of
    // them is connected.
    r.disconnect_all();
    EXPECT_EQ(sig.GetNumberSlots(), 2u);
    EXPECT_EQ(sig.GetNumberConnectedSlots(), 1u);
    // A dead slot does not count as an equal one, so the same member can be connected again. That
    // makes three stored: the dead one, plainA and the new one.
    EXPECT_TRUE(sig.connect(&r, &Recorder::first));
    EXPECT_EQ(sig.GetNumberSlots(), 3u) << "the dead slot is still stored";
    gCalls.clear();
    sig(2);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A2", "r1:2"}));
    EXPECT_EQ(sig.GetNumberSlots(), 2u) << "the emission purged it";
}

TEST_F(SignalTest, PlainFunctionsComeFirstThenEachReceiverInConnectionOrder)
{
    Signal<void(int)> sig;
    Recorder x("x"), y("y");
    sig.connect(&x, &Recorder::second);
    sig.connect(&plainB);
    sig.connect(&y, &Recorder::first);
    sig.connect(&x, &Recorder::first);
    sig.connect(&plainA);
    sig.connect(&y, &Recorder::second);
    sig(7);
    std::vector<std::string> xs{"x2:7", "x1:7"}, ys{"y1:7", "y2:7"};
    std::vector<std::string> expected{"B7", "A7"};
    // Receivers are visited in the order of their CallBack addresses, which the layout of the
    // stack decides, so the expected order is worked out here. Within one receiver the order of
    // connecting holds: x gives x2 before x1.
    const bool xFirst = std::less<CallBack*>()(&x, &y);
    for (const auto& s : xFirst ? xs : ys)
        expected.push_back(s);
    for (const auto& s : xFirst ? ys : xs)
        expected.push_back(s);
    EXPECT_EQ(gCalls, expected);

    // Unlike a cut by a receiver, this needs no emission to remove the slot: six stored slots
    // become five at once.
    sig.disconnect(&plainA);
    gCalls.clear();
    sig(8);
    EXPECT_EQ(gCalls.front(), "B8");
    EXPECT_EQ(sig.GetNumberSlots(), 5u) << "the plain function's slot is erased at once";
}

TEST_F(SignalTest, CrossThreadDeliveryRunsOnTheTargetWithCopiedArguments)
{
    Worker target;
    Signal<void(const std::string&)> sig;
    Recorder r;
    sig.connect(&r, &Recorder::onText, target.info());

    // Without the gate the worker could run the delivery before the checks that nothing has been
    // called yet.
    Gate gate(target);
    std::string text = "hello";
    SmartPtr<CountableEvent> delivered(new CountableEvent(5));
    sig(text, delivered);
    // The slot takes a reference, so only a copy made during the emission can still read "hello"
    // after this.
    text = "changed";
    EXPECT_TRUE(r.texts.empty()) << "the emission only posted";
    // One delivery is queued, so the count is 1. Once it has run, the wait below ends and returns
    // 5, the value given to the constructor.
    EXPECT_EQ(delivered->getCount(), 1);
    gate.openAndDrain();
    EXPECT_EQ(WaitForObject(delivered, kInfinite), 5u);
    EXPECT_EQ(r.texts, std::vector<std::string>{"hello"});
    EXPECT_TRUE(pthread_equal(r.threads.at(0), target.thread().GetSystemId()));
}

TEST_F(SignalTest, VirtualMemberSlotCallsTheOverride)
{
    Signal<void(const std::string&)> sig;
    Override o;
    // The receiver is passed as the class that the member pointer names. The call still goes
    // through the virtual function and ends in the override.
    sig.connect(static_cast<Recorder*>(&o), &Recorder::onText);
    sig("x");
    EXPECT_EQ(o.texts, std::vector<std::string>{"override x"});
}

TEST_F(SignalTest, SlotsOnTheEmittingThreadOrWithoutThreadObjectAreCalledInsideTheEmission)
{
    Worker worker;
    Signal<void(const std::string&)> sig;
    Recorder own, foreign;
    SmartPtr<ThreadInfo> plainThread;
    // This ThreadInfo is made on a bare std::thread that has no Thread object, which is what the
    // next assertion makes sure of. A slot bound to it cannot be posted and runs inside the
    // emission.
    std::thread([&] { plainThread = new ThreadInfo(); }).join();
    ASSERT_EQ(plainThread->GetThread(), nullptr);
    sig.connect(&foreign, &Recorder::onText, plainThread);
    // The emission has to run on the worker, so that the slot bound to currentThreadInfo() has the
    // emitting thread as its target. Both texts are checked straight after it, with no drain
    // between.
    worker.run([&] {
        sig.connect(&own, &Recorder::onText, currentThreadInfo());
        sig("now");
        EXPECT_EQ(own.texts, std::vector<std::string>{"now"});
        EXPECT_EQ(foreign.texts, std::vector<std::string>{"now"});
    });
}

TEST_F(SignalTest, DeliveriesToAFinishedThreadAreDroppedQuietly)
{
    Signal<void(const std::string&)> sig;
    Recorder r;
    {
        Worker gone;
        // The slot keeps the thread's info after the worker has ended at the close of this block,
        // so the emission below meets a target that can take no more calls.
        sig.connect(&r, &Recorder::onText, gone.info());
    }
    SmartPtr<CountableEvent> event(new CountableEvent(1));
    sig("lost", event);
    // A dropped delivery leaves nothing outstanding in the count, so somebody waiting for the
    // event is not held up by it.
    EXPECT_EQ(event->getCount(), 0);
    EXPECT_TRUE(r.texts.empty());
}

TEST_F(SignalTest, DisconnectOrDestructionBeforeDeliveryMeansNoCall)
{
    Worker target;
    Signal<void(const std::string&)> sig;
    Recorder kept;
    // On the heap, so that it can be destroyed while its delivery is still queued behind the gate.
    auto* destroyed = new Recorder;
    sig.connect(&kept, &Recorder::onText, target.info());
    sig.connect(destroyed, &Recorder::onText, target.info());

    Gate gate(target);
    sig("queued");
    kept.disconnect_all();
    delete destroyed; // its destructor cuts its connections; the delivery must not touch it
    gate.openAndDrain();
    EXPECT_TRUE(kept.texts.empty());
}

TEST_F(SignalTest, ReceiverThatLeavesItsSlotsConnectedIsReportedAndCut)
{
    // Has no destructor that calls disconnect_all, so its slot is still connected when the
    // CallBack part is destroyed. That part then writes the report and cuts the slot, and the
    // emission below reaches only the tidy receiver.
    struct Forgetful : CallBack {
        void on(int v) { gCalls.push_back("forgetful" + std::to_string(v)); }
    };
    ConsoleLog log(1);
    Signal<void(int)> sig;
    auto* forgetful = new Forgetful;
    sig.connect(forgetful, &Forgetful::on);
    Recorder tidy;
    sig.connect(&tidy, &Recorder::first);
    auto* disconnecting = new Recorder("d");
    sig.connect(disconnecting, &Recorder::second);
    delete forgetful;
    delete disconnecting; // cuts its own slots first: no report
    sig(1);
    EXPECT_EQ(gCalls, std::vector<std::string>{"r1:1"});
    const std::string text = log.take();
    EXPECT_NE(text.find("libs/manager/src/delegate/CallBack(29): P-T: $"), std::string::npos) << text;
    EXPECT_NE(text.find(" : YOU have to call disconnect_all on derived classes' destructor\n"), std::string::npos);
    // The search starts again one character after the first hit: a second report, such as one for
    // the receiver that cut its own slots, would be found here.
    EXPECT_EQ(text.find("YOU have to", text.find("YOU have to") + 1), std::string::npos) << text;
}

TEST_F(SignalTest, DisconnectWaitsForADeliveryThatIsRunning)
{
    Worker target;
    Signal<void(int)> sig;
    struct Slow : CallBack {
        ~Slow() override { disconnect_all(); }
        // Can run once only, as a second set_value on entered would throw. left is set as the last
        // step, so reading true means the body is through.
        void onValue(int)
        {
            entered.set_value();
            release.wait();
            left = true;
        }
        std::promise<void> entered;
        std::shared_future<void> release;
        std::atomic<bool> left{false};
    } slow;
    std::promise<void> open;
    slow.release = open.get_future().share();
    sig.connect(&slow, &Slow::onValue, target.info());

    sig(1);
    // The disconnect may start only when the slot is running. Before that, the delivery would just
    // be cut and there would be nothing to wait for.
    slow.entered.get_future().wait();
    std::atomic<bool> leftBeforeDisconnectReturned{false};
    std::thread disconnector([&] {
        slow.disconnect_all();
        leftBeforeDisconnectReturned = slow.left.load();
    });
    // The release must not come before the disconnect has begun, or the call could end first and
    // the test would show nothing. The count falling to 0 is the sign that the disconnector is at
    // work.
    while (sig.GetNumberConnectedSlots() != 0)
        std::this_thread::yield(); // the connection is cut; its running call is not over yet
    open.set_value();
    disconnector.join();
    EXPECT_TRUE(leftBeforeDisconnectReturned);
}

TEST_F(SignalTest, ReceiversComeAndGoWhileOtherThreadsEmit)
{
    struct Counter : CallBack {
        ~Counter() override { disconnect_all(); }
        void add(int v) { sum += v; }
        // Atomic because both emitters can be inside add of the same direct receiver at once.
        std::atomic<int> sum{0};
    };
    Worker target;
    Signal<void(int)> sig;
    std::atomic<bool> stop{false};
    std::vector<std::thread> emitters;
    for (int e = 0; e < 2; ++e)
        emitters.emplace_back([&] {
            while (!stop)
                sig(1);
        });
    for (int i = 0; i < 2000; ++i) {
        auto* direct = new Counter;
        auto* remote = new Counter;
        sig.connect(direct, &Counter::add);
        sig.connect(remote, &Counter::add, target.info());
        // The emitters call this receiver on their own threads, so its destructor has to cut the
        // slot and wait for calls still running in it.
        delete direct; // a slot called after this would touch freed memory
        delete remote;
    }
    stop = true;
    for (auto& emitter : emitters)
        emitter.join();
    // Emitters are joined first, so nothing new is posted, and this drain ends the deliveries
    // already queued. The count that follows is of connected slots, since dead ones may still be
    // stored.
    target.run([] {});
    EXPECT_EQ(sig.GetNumberConnectedSlots(), 0u);
}

TEST_F(SignalTest, ReceiverObjectStaysAliveUntilItsDeliveryHasRun)
{
    // Counted by references as well as being a receiver. It logs into a vector of the test,
    // because its own members are gone by the time the destruction is checked.
    struct Counted : hx::smart_ptr::Obj, CallBack {
        explicit Counted(std::vector<std::string>& log) : log(log) {}
        ~Counted() override
        {
            disconnect_all();
            log.push_back("destroyed");
        }
        void onValue(int v) { log.push_back("called " + std::to_string(v)); }
        std::vector<std::string>& log;
    };
    Worker target;
    std::vector<std::string> log;
    Signal<void(int)> sig;
    SmartPtr<Counted> receiver(new Counted(log));
    sig.connect(receiver.get(), &Counted::onValue, target.info());

    Gate gate(target);
    sig(3);
    // Gives up the test's only reference. The queued delivery then holds the last one, so the call
    // is logged first and the destruction after it.
    receiver.reset();
    EXPECT_TRUE(log.empty()) << "the queued delivery pins the receiver";
    gate.openAndDrain();
    EXPECT_EQ(log, (std::vector<std::string>{"called 3", "destroyed"}));
}

TEST_F(SignalTest, SlotThatDisconnectsItsReceiverStopsOnlyThatReceiversLaterSlots)
{
    struct SelfCutting : CallBack {
        ~SelfCutting() override { disconnect_all(); }
        // Cuts the receiver from inside its own running slot. The wait for running calls must not
        // include the call this thread is in, or it would never return.
        void cut(int) { disconnect_all(), gCalls.push_back("cut"); }
        void later(int) { gCalls.push_back("later"); }
    } cutter;
    Recorder other("o");
    Signal<void(int)> sig;
    sig.connect(&cutter, &SelfCutting::cut);
    sig.connect(&cutter, &SelfCutting::later);
    sig.connect(&other, &Recorder::first);
    sig(1);
    // Counted instead of compared as a list, because the addresses decide whether cutter or other
    // is called first.
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "later"), 0);
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "o1:1"), 1);
    EXPECT_EQ(sig.GetNumberSlots(), 1u) << "the outermost emission purged the dead slots";
}

TEST_F(SignalTest, NestedEmissionMayPurgeWhileTheOuterOneGoesOn)
{
    // Static, because the slot below is turned into a plain function pointer and so cannot capture
    // locals.
    static Signal<void(int)>* sig = nullptr;
    static Recorder* cutDuringEmission = nullptr;
    Signal<void(int)> s;
    Recorder a("a"), b("b");
    sig = &s;
    // The receiver with the higher address is called last, so the outer emission has not come to
    // its slot yet when the nested one meets it dead.
    cutDuringEmission = std::less<CallBack*>()(&a, &b) ? &b : &a; // the receiver called last
    Recorder& kept = cutDuringEmission == &a ? b : a;
    s.connect(+[](int depth) {
        if (depth == 0) {
            cutDuringEmission->disconnect_all();
            (*sig)(1); // meets the dead slot and purges it
        }
    });
    s.connect(&a, &Recorder::first);
    s.connect(&b, &Recorder::first);
    s(0);
    // The plain function runs first and cuts one receiver; the nested emission then reaches only
    // the kept one with 1, and the outer one goes on to it with 0. The function and the kept
    // receiver are the two slots left.
    EXPECT_EQ(gCalls, (std::vector<std::string>{kept.name + "1:1", kept.name + "1:0"}));
    EXPECT_EQ(s.GetNumberSlots(), 2u);
}

TEST_F(SignalTest, CopiesShareTheTableAndTheLastOneReleasesIt)
{
    Worker target;
    Recorder r;
    auto* original = new Signal<void(const std::string&)>;
    original->connect(&r, &Recorder::onText, target.info());
    auto* copy = new Signal<void(const std::string&)>(*original);
    delete original;
    EXPECT_EQ(copy->GetNumberConnectedSlots(), 1u);
    Signal<void(const std::string&)> other = *copy;
    // After this only copy still shares the table, so deleting copy below is the last release
    // while a delivery is queued.
    other = Signal<void(const std::string&)>(); // assignment gives the share back

    Gate gate(target);
    (*copy)("posted");
    delete copy;
    EXPECT_EQ(r.hasConnectedSlots(), 1u) << "the table keeps only the slot of the queued delivery";
    gate.openAndDrain();
    EXPECT_EQ(r.texts, std::vector<std::string>{"posted"}) << "a posted delivery still runs";
}

TEST_F(SignalTest, AReceiverDestroyedAfterTheLastBodyStillCutsItsQueuedDelivery)
{
    Worker target;
    auto* gone = new Recorder("gone");
    auto* oneShot = new Signal<void(int)>;
    oneShot->connect(gone, &Recorder::first, target.info());
    Gate gate(target);
    (*oneShot)(1);
    delete oneShot; // nothing can emit any more, but the delivery is queued
    delete gone;
    gate.openAndDrain();
    EXPECT_TRUE(gCalls.empty()) << "the delivery reached a destroyed receiver";
}

// A clear leaves queued deliveries to run, but no later emission reaches the cleared slots, and a
// receiver destroyed before its delivery runs still cuts it.
TEST_F(SignalTest, AClearedSignalsQueuedDeliveriesRunOnlyForReceiversStillThere)
{
    Worker target;
    Recorder kept("kept");
    auto* gone = new Recorder("gone");
    Signal<void(int)> sig;
    sig.connect(&kept, &Recorder::first, target.info());
    sig.connect(gone, &Recorder::first, target.info());
    Gate gate(target);
    sig(1);
    // Both deliveries of the first emission are queued by now. The clear lets them stand, the
    // second emission finds no slot, and deleting gone cuts its delivery, which leaves one call
    // with 1.
    sig.disconnect_all();
    sig(2);
    delete gone;
    gate.openAndDrain();
    EXPECT_EQ(gCalls, std::vector<std::string>{"kept1:1"});
}

TEST_F(SignalTest, ATableKeptForAQueuedDeliveryIsPurgedOnceTheDeliveryRan)
{
    Worker target;
    Recorder r;
    // Closed before the signal exists, so that the signal is gone while its delivery still waits
    // and the delivery alone keeps the table.
    Gate gate(target);
    {
        Signal<void(int)> oneShot;
        oneShot.connect(&r, &Recorder::first, target.info());
        oneShot(1);
    }
    gate.openAndDrain();
    EXPECT_EQ(gCalls, std::vector<std::string>{"r1:1"});
    // Each element is built separately and has a table of its own. With the one-shot's table, 17
    // are registered after sixteen connects; the next connect drops the empty one and adds its
    // own, which gives 17 and not 18.
    std::vector<Signal<void(int)>> others(17);
    for (auto& other : others)
        other.connect(&r, &Recorder::second); // the 17th connect purges
    EXPECT_EQ(r.registeredTables(), 17u) << "the one-shot's table is forgotten";
}

TEST_F(SignalTest, ConfirmationIsUntouchedWhenEverySlotIsCalledDirectly)
{
    Signal<void(int)> sig;
    sig.connect(&plainA);
    SmartPtr<CountableEvent> event(new CountableEvent(9));
    sig(1, event);
    EXPECT_EQ(event->getCount(), 0);
    // No delivery was posted, so the count never rose and the wait returns 9 at once.
    EXPECT_EQ(WaitForObject(event, kInfinite), 9u);
}

TEST_F(SignalTest, ReceiverPurgesEmptyTablesBeyondItsThreshold)
{
    Recorder r;
    std::vector<Signal<void(int)>> senders(18);
    for (int i = 0; i < 17; ++i)
        senders[i].connect(&r, &Recorder::first);
    for (int i = 0; i < 10; ++i)
        senders[i].disconnect_all(); // ten tables are empty now
    EXPECT_EQ(r.registeredTables(), 17u);
    senders[17].connect(&r, &Recorder::first);
    // The 18th connect drops the ten empty tables and keeps seven, sets the threshold to 7 + 16 =
    // 23, and then registers its own table as the eighth.
    EXPECT_EQ(r.registeredTables(), 8u);
    EXPECT_EQ(r.purgeThreshold(), 7u + 16u);
    EXPECT_EQ(r.hasConnectedSlots(), 8u);
}

TEST_F(SignalTest, QueuedCallsAndBindersOverSignals)
{
    Signal<void()> tick;
    static int ticks;
    ticks = 0;
    tick.connect(+[] { ++ticks; });
    makeFunctorBox(tick)->deliver();
    EXPECT_EQ(ticks, 1);

    Signal<void(int)> sig;
    // Bound while the signal has no slot: calling it does nothing and adds no slot. The binder
    // shares the signal's table, so plainA connected later is reached through it with 5.
    ABind1<Signal<void(int)>, int> bound(sig, 5);
    EXPECT_FALSE(hasTarget(sig)) << "a binder asks the slot table first";
    bound();
    EXPECT_EQ(sig.GetNumberSlots(), 0u);
    EXPECT_TRUE(gCalls.empty());
    sig.connect(&plainA);
    EXPECT_TRUE(hasTarget(sig));
    makeFunctorBox(bound)->deliver();
    EXPECT_EQ(gCalls, std::vector<std::string>{"A5"});
}

TEST_F(SignalTest, BoundFunctionBecomesASignalForItsThread)
{
    Worker target;
    // Static so that the lambda needs no capture and converts to a function pointer, and atomic
    // because the worker writes it.
    static std::atomic<pthread_t> ranOn{0};
    auto sig = _bind(+[](int) { ranOn = pthread_self(); }, target.info());
    sig(1);
    target.run([] {});
    EXPECT_TRUE(pthread_equal(ranOn.load(), target.thread().GetSystemId()));
}

// Requesters are told apart by their callbacks: signals made alike for the same members of a
// living receiver, or for the same function, are the same callee whatever their threads, and so
// are such members bound to the numbers of their requests.
TEST_F(SignalTest, CallbacksMadeAlikeForTheSameMembersAreTheSameCallee)
{
    using Callback = boost::function<void(int)>;
    Worker other;
    Recorder r("r"), s("s"), gone("gone");
    // The local signal ends with the lambda, but the callback holds a copy that shares its table,
    // so the connection stays.
    const auto onThread = [](Recorder* receiver, const SmartPtr<ThreadInfo>& thread) {
        Signal<void(int)> call;
        call.connect(receiver, &Recorder::first, thread);
        return Callback(call);
    };
    const auto numbered = [](Recorder* receiver, void (Recorder::*member)(int, unsigned), unsigned request) {
        return Callback(makeABind(guardedCall(receiver, member), request));
    };
    const Callback first = guardedCall(&r, &Recorder::first);
    const Callback goneFirst = guardedCall(&gone, &Recorder::first);
    // Cuts the connection inside goneFirst. A row below compares it with a fresh callback for the
    // same receiver and member, and a cut one is no longer the same callee.
    gone.disconnect_all();
    struct Row {
        Callback a, b;
        bool same;
        const char* what;
    };
    const std::vector<Row> rows = {
        {first, first, true, "one callback"},
        {guardedCall(&r, &Recorder::first), first, true, "made twice"},
        {onThread(&r, other.info()), first, true, "bound to another thread"},
        {_bind(&plainA, other.info()), _bind(&plainA, {}), true, "one function"},
        {guardedCall(&r, &Recorder::second), first, false, "another member"},
        {guardedCall(&s, &Recorder::first), first, false, "another receiver"},
        {_bind(&plainB, {}), _bind(&plainA, {}), false, "another function"},
        {goneFirst, guardedCall(&gone, &Recorder::first), false, "a receiver that cut its connections"},
        {numbered(&r, &Recorder::firstOf, 1), numbered(&r, &Recorder::firstOf, 2), true, "numbered requests"},
        {numbered(&r, &Recorder::secondOf, 1), numbered(&r, &Recorder::firstOf, 1), false, "another numbered member"},
        {numbered(&s, &Recorder::firstOf, 1), numbered(&r, &Recorder::firstOf, 1), false, "another numbered receiver"},
        {numbered(&r, &Recorder::firstOf, 1), first, false, "a numbered and a plain request"},
        {Callback([](int) {}), Callback([](int) {}), false, "lambdas"},
        {Callback(&plainA), Callback(&plainA), false, "plain functions outside a signal"},
        {Callback(), Callback(), false, "empty"},
    };
    for (const Row& row : rows) {
        // Compared both ways round, since the answer must not depend on which callback comes
        // first.
        EXPECT_EQ(sameCallee(row.a, row.b), row.same) << row.what;
        EXPECT_EQ(sameCallee(row.b, row.a), row.same) << row.what;
    }
}

namespace {
std::vector<std::pair<pthread_t, Thread::State>> gStates;
std::vector<pthread_t> gEmittedOn;
std::vector<bool> gRegistered;
// The events are emitted on the threads they tell of, so the lists are filled there and read by
// the test under this lock.
std::mutex gStatesLock;
void recordState(pthread_t id, Thread::State state)
{
    std::lock_guard<std::mutex> guard(gStatesLock);
    gStates.emplace_back(id, state);
    gEmittedOn.push_back(pthread_self());
    // Looked up during the event itself: the running thread is found in the registry, the finished
    // one no longer.
    gRegistered.push_back(Thread::getThread(id) != nullptr);
}
} // namespace

TEST(ThreadEventTest, StartedThreadsReportRunningAndFinishedOnThemselvesAdoptedOnesNothing)
{
    {
        std::lock_guard<std::mutex> guard(gStatesLock);
        gStates.clear();
        gEmittedOn.clear();
        gRegistered.clear();
    }
    // Connected before the worker starts, or its Running event would be missed, and disconnected
    // again before the checks, so that threads of other tests add nothing.
    GetThreadEvent().connect(&recordState);
    pthread_t id;
    {
        // The end of this block ends the worker, so its Finished event is recorded before the
        // lists are read. Only the id is kept for the comparison.
        Worker worker;
        id = worker.thread().GetSystemId();
    }
    std::thread([] {
        // A thread that was started elsewhere and is only adopted for a while. Any event from it
        // would push the number of states above the two that the worker reports.
        ThreadObj adopted("adopted", false, true);
        adopted.AssignCurrentForeignThread();
        adopted.EndForAssignedThread();
    }).join();
    GetThreadEvent().disconnect(&recordState);

    std::lock_guard<std::mutex> guard(gStatesLock);
    ASSERT_EQ(gStates.size(), 2u);
    EXPECT_EQ(gStates[0], std::make_pair(id, Thread::Running));
    EXPECT_EQ(gStates[1], std::make_pair(id, Thread::Finished));
    EXPECT_TRUE(pthread_equal(gEmittedOn[0], id) && pthread_equal(gEmittedOn[1], id));
    EXPECT_EQ(gRegistered, (std::vector<bool>{true, false})) << "Finished comes after leaving the registry";
}
