/*
 * Tests the chain that transport layers form, with recording layers at its ends in place of
 * sockets: requests pass down from the top to the bottom, events pass up from the bottom to the
 * top. The later tests cover threads. A layer takes the thread that creates it as its worker, and
 * posted calls, handed writes and the destruction of a released stack are expected there. Those
 * tests therefore create their layers inside a worker's call and learn through promises where and
 * when something ran.
 */
#include "transport/Channels/TransportLayer.h"

#include "support/Worker.h"
#include "threading/Threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

using hx::ErrorID;
using hx::mem::MemoryAtomList;
using sl::TransportLayer;

namespace {

// A bottom layer that records the requests reaching it and buffers bytes like a socket would.
class RecordingBottom : public TransportLayer {
public:
    // Succeeds from within the call, as connect and write do too, so a test can check the outcome
    // right after the request.
    void accept(const SuccessCallback& success, const FailureCallback&) override
    {
        calls.push_back("accept");
        success();
    }
    void connect(const SuccessCallback& success, const FailureCallback&) override
    {
        calls.push_back("connect");
        success();
    }
    // Only records the request and raises no onClose; a test that wants the event calls it on the
    // bottom itself.
    void close(ErrorID reason) override { calls.push_back("close " + std::to_string(reason)); }
    ErrorID read(uint64_t count, MemoryAtomList* destination) override
    {
        calls.push_back("read " + std::to_string(count));
        // Takes the bytes out of the buffer, so a following readAll finds only the rest.
        return buffered.pop_front(*destination, static_cast<uint32_t>(count));
    }
    ErrorID readAll(MemoryAtomList* destination) override
    {
        calls.push_back("readAll");
        destination->push_back(buffered);
        return hx::NoError;
    }
    void write(const MemoryAtomList& data, const WrittenCallback& written) override
    {
        calls.push_back("write " + std::to_string(data.length()));
        written(hx::NoError);
    }
    void logProfile() override { calls.push_back("logProfile"); }
    sl::State state() const override { return sl::CONNECTED; }

    std::vector<std::string> calls;
    MemoryAtomList buffered;
};

// A top layer that records the events reaching it.
class RecordingTopLayer : public TransportLayer {
public:
    // The counter is optional: with null the destruction goes uncounted.
    explicit RecordingTopLayer(int* destroyed = nullptr) : mDestroyed(destroyed) {}
    ~RecordingTopLayer() override
    {
        if (mDestroyed)
            ++*mDestroyed;
    }
    void onReadable() override { events.push_back("readable"); }
    void onClose(ErrorID reason) override { events.push_back("close " + std::to_string(reason)); }

    std::vector<std::string> events;

private:
    // Not owned; the counter must outlive the layer, whose destructor writes to it.
    int* mDestroyed;
};

// A pass-through layer that counts its destruction.
class Middle : public TransportLayer {
public:
    explicit Middle(int* destroyed) : mDestroyed(destroyed) {}
    ~Middle() override { ++*mDestroyed; }

private:
    int* mDestroyed;
};

// A pass-through layer that tells on which thread it was destroyed.
class DestroyedOn : public TransportLayer {
public:
    explicit DestroyedOn(std::promise<pthread_t>* where) : mWhere(where) {}
    // A promise can be set only once, so each layer needs one of its own.
    ~DestroyedOn() override { mWhere->set_value(pthread_self()); }

private:
    std::promise<pthread_t>* mWhere;
};

// A top layer that hands its writes to the worker thread, as the framed and JSON adapters do
// when their stack is busy.
class HandingLayer : public TransportLayer {
public:
    // The flag tells whether the write may run on the calling thread. With false it goes to the
    // worker; with true it does so only while handed writes are still ahead of it.
    void handOver(const boost::function<void()>& write) { writeHereOrOnWorker(false, write); }
    void writeIfFree(const boost::function<void()>& write) { writeHereOrOnWorker(true, write); }
};

// A registered, running thread without a call queue: what is posted to it is dropped.
class QueuelessThread : public hx::threading::Thread {
public:
    explicit QueuelessThread(std::function<void()> body) : Thread("queueless", false, true), mBody(std::move(body)) {}
    int32_t OnBeginThread() override
    {
        // The thread lives as long as the body does, so a body that blocks keeps it alive without
        // it ever taking a call.
        mBody();
        return 0;
    }

private:
    std::function<void()> mBody;
};

} // namespace

TEST(TransportLayerTest, AppendBuildsTheStackTopDownAndKeepsLowerLayersAttached)
{
    // Declared before the layers, because locals are destroyed in reverse order and the middle
    // layers still count into it then.
    int destroyed = 0;
    SmartPtr<RecordingTopLayer> top(new RecordingTopLayer);
    SmartPtr<TransportLayer> middle(new Middle(&destroyed));
    SmartPtr<RecordingBottom> bottom(new RecordingBottom);
    top->append(middle);
    // Attaches at the lower end of the chain, not directly below the top: the bottom lands under
    // the middle layer.
    top->append(bottom);

    EXPECT_EQ(top->lowerLayer(), middle.get());
    EXPECT_EQ(middle->upperLayer(), top.get());
    EXPECT_EQ(middle->lowerLayer(), bottom.get());
    EXPECT_EQ(bottom->upperLayer(), middle.get());
    EXPECT_EQ(bottom->lowerLayer(), nullptr);
    EXPECT_EQ(top->upperLayer(), nullptr);

    // A layer that brings its own lower layer keeps it: the chain grows below the bottom.
    SmartPtr<TransportLayer> second(new Middle(&destroyed));
    SmartPtr<RecordingBottom> secondBottom(new RecordingBottom);
    second->append(secondBottom);
    SmartPtr<RecordingTopLayer> other(new RecordingTopLayer);
    // Gives the chain other, second, secondBottom; the link made before this append must survive
    // it.
    other->append(second);
    EXPECT_EQ(second->lowerLayer(), secondBottom.get());
    EXPECT_EQ(secondBottom->upperLayer(), second.get());
}

TEST(TransportLayerTest, RequestsTravelDownAndEventsTravelUp)
{
    int destroyed = 0;
    SmartPtr<RecordingTopLayer> top(new RecordingTopLayer);
    SmartPtr<RecordingBottom> bottom(new RecordingBottom);
    top->append(new Middle(&destroyed));
    top->append(bottom);
    // The six bytes are read in two steps into one list: read(2) takes "ab", readAll adds "cdef",
    // and together they must give "abcdef" again.
    bottom->buffered.write("abcdef");

    int successes = 0;
    // Starts as an error, so that NoError at the end can only come from the write's callback.
    ErrorID written = hx::sl_WrongState;
    top->accept([&] { ++successes; }, {});
    top->connect([&] { ++successes; }, {});
    MemoryAtomList data("xyz", 3);
    top->write(data, [&](ErrorID e) { written = e; });
    MemoryAtomList got;
    EXPECT_EQ(top->read(2, &got), hx::NoError);
    EXPECT_EQ(top->readAll(&got), hx::NoError);
    top->logProfile();
    top->close(hx::sl_DisconnectByUser);
    EXPECT_EQ(top->state(), sl::CONNECTED);

    // The state query also reached the bottom but is not recorded, so it is missing from this
    // list. The close appears with the number of its reason.
    EXPECT_EQ(bottom->calls, (std::vector<std::string>{"accept", "connect", "write 3", "read 2", "readAll",
                                                       "logProfile", "close 100203"}));
    EXPECT_EQ(successes, 2);
    EXPECT_EQ(written, hx::NoError);
    std::string text;
    got.peek(text);
    EXPECT_EQ(text, "abcdef");

    // Raised at the bottom, the events must pass the middle layer, which overrides nothing, to
    // reach the top.
    bottom->onReadable();
    bottom->onClose(hx::sl_ConnectionClosed);
    EXPECT_EQ(top->events, (std::vector<std::string>{"readable", "close 100200"}));
}

TEST(TransportLayerTest, ReleasingTheTopReleasesTheStackAndCutsAStrayLowerLayerOff)
{
    int destroyed = 0;
    SmartPtr<RecordingTopLayer> top(new RecordingTopLayer(&destroyed));
    SmartPtr<RecordingBottom> bottom(new RecordingBottom);
    top->append(new Middle(&destroyed));
    top->append(bottom);
    top.reset();
    // The top and the middle layer are counted; the bottom does not count and is still held by its
    // own pointer.
    EXPECT_EQ(destroyed, 2);
    // The bottom, still held here, no longer reports to a layer that is gone.
    EXPECT_EQ(bottom->upperLayer(), nullptr);
    // With the link cut these events end at the bottom. A link left in place would lead them into
    // the destroyed middle layer.
    bottom->onReadable();
    bottom->onClose(hx::sl_ConnectionClosed);
}

TEST(TransportLayerTest, AStackReleasedOnAnotherThreadIsDestroyedOnItsWorker)
{
    // Its socket completions run there: none may meet the stack half destroyed.
    test_support::Worker worker;
    std::promise<pthread_t> top;
    std::promise<pthread_t> bottom;
    SmartPtr<TransportLayer> stack;
    worker.run([&] {
        stack = new DestroyedOn(&top);
        stack->append(new DestroyedOn(&bottom));
    });
    // Drops the last reference on the test thread, which is not the stack's worker, so the
    // destruction has to move over there.
    stack.reset();
    for (std::promise<pthread_t>* layer : {&top, &bottom}) {
        std::future<pthread_t> destroyed = layer->get_future();
        // The reset may return before the worker has destroyed the layers, hence the bounded wait
        // for each.
        ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_TRUE(pthread_equal(destroyed.get(), worker.thread().GetSystemId()));
    }
}

TEST(TransportLayerTest, ALayerWithNothingBelowAnswersAsClosed)
{
    test_support::Worker worker;
    std::promise<ErrorID> failed;
    SmartPtr<TransportLayer> lonely;
    worker.run([&] {
        lonely = new TransportLayer;
        EXPECT_EQ(lonely->state(), sl::CLOSED);
        MemoryAtomList got;
        // Zero bytes can be had even with nothing below, so this succeeds, while a single byte is
        // already an error.
        EXPECT_EQ(lonely->read(0, &got), hx::NoError);
        EXPECT_EQ(lonely->read(1, &got), hx::hx_CouldNotReadFile);
        // The failure is awaited outside this call, so the test holds whether it is reported at
        // once or through the worker's queue.
        lonely->connect([] { ADD_FAILURE() << "no success without a lower layer"; }, [&](ErrorID e) { failed.set_value(e); });
    });
    std::future<ErrorID> reason = failed.get_future();
    ASSERT_EQ(reason.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(reason.get(), hx::sl_WrongState);
    worker.run([&] { lonely.reset(); });
}

TEST(TransportLayerTest, Post2WorkerQueuesOnTheWorkerAfterTheCurrentCall)
{
    test_support::Worker worker;
    SmartPtr<TransportLayer> layer;
    std::vector<std::string> order;
    std::promise<pthread_t> ranOn;
    worker.run([&] {
        layer = new TransportLayer;
        EXPECT_TRUE(layer->isWorkerThread());
        // Posting from the worker itself must queue as well: run in place, the call would put
        // "posted" ahead of "current call ends".
        layer->post2worker([&] {
            order.push_back("posted");
            ranOn.set_value(pthread_self());
        });
        order.push_back("current call ends");
    });
    // The answer depends on the calling thread: the same layer said true inside the worker's call.
    EXPECT_FALSE(layer->isWorkerThread());
    std::future<pthread_t> posted = ranOn.get_future();
    ASSERT_EQ(posted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(posted.get(), worker.thread().GetSystemId());
    EXPECT_EQ(order, (std::vector<std::string>{"current call ends", "posted"}));

    // From another thread the call lands on the worker too.
    std::promise<bool> fromOutside;
    layer->post2worker([&] { fromOutside.set_value(layer->isWorkerThread()); });
    std::future<bool> onWorker = fromOutside.get_future();
    ASSERT_EQ(onWorker.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(onWorker.get());
    worker.run([&] { layer.reset(); });
}

TEST(TransportLayerTest, Post2WorkerAfterTheWorkerEndedIsDropped)
{
    SmartPtr<TransportLayer> layer;
    {
        // The end of this block ends the worker, while the layer made on it lives on.
        test_support::Worker worker;
        worker.run([&] { layer = new TransportLayer; });
    }
    bool ran = false;
    layer->post2worker([&] { ran = true; });
    // The layer still holds the thread's identity after the thread has ended, so the post above
    // had something to ask and could drop the call.
    EXPECT_TRUE(layer->context().threadInfo());
    EXPECT_FALSE(ran);
}

// A worker thread that takes no calls drops the handed writes: what a write holds (its adapter,
// and with it the whole stack) must not stay held by the layer for good.
TEST(TransportLayerTest, AHandedWriteThatTheWorkerNeverTakesIsDroppedWithWhatItHolds)
{
    SmartPtr<HandingLayer> layer;
    std::promise<void> made;
    std::promise<void> finish;
    QueuelessThread worker([&] {
        // Made inside the body, so that this thread without a queue becomes the layer's worker.
        layer = new HandingLayer;
        made.set_value();
        finish.get_future().wait();
    });
    worker.Start();
    made.get_future().wait();
    // The thread must still be alive, or the write would be dropped for the reason the previous
    // test covers.
    ASSERT_TRUE(layer->context().threadInfo()->isAlive());

    // Serves as a probe: the write's copy raises the count to 2, and it falls back to 1 only when
    // the write itself is destroyed.
    const auto held = std::make_shared<int>(0);
    layer->handOver([held] {});
    EXPECT_EQ(held.use_count(), 1) << "the dropped write is still held";

    finish.set_value();
    worker.Join();
    layer.reset();
}

// Writes handed over while the worker thread is busy leave there in their order, a free write
// behind them included; once they have run, a free write goes out on the sending thread again.
TEST(TransportLayerTest, HandedWritesRunInOrderOnTheWorkerAndTheNextFreeWriteRunsHere)
{
    test_support::Worker worker;
    SmartPtr<HandingLayer> layer;
    worker.run([&] { layer = new HandingLayer; });
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Keeps the worker busy until the gate opens, so both writes below are handed in while neither
    // can run yet.
    layer->post2worker([opened] { opened.wait(); });

    std::vector<std::string> order;
    std::promise<void> bothRan;
    const pthread_t sender = pthread_self();
    const auto where = [sender] { return pthread_self() == sender ? "here" : "worker"; };
    layer->handOver([&] { order.push_back(std::string("handed ") + where()); });
    // Run here at once, this write would overtake the handed one; it has to join the queue behind
    // it.
    layer->writeIfFree([&] {
        order.push_back(std::string("free ") + where());
        bothRan.set_value();
    });
    gate.set_value();
    ASSERT_EQ(bothRan.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The promise is set while the handed call is still running, and until that call returns the
    // layer may count its writes as pending. This empty call is queued behind it, so its end means
    // that the next free write finds nothing ahead.
    worker.run([] {}); // the handed call has returned

    // Runs within this call on the test thread, so the order can be compared right after it
    // without a wait.
    layer->writeIfFree([&] { order.push_back(std::string("next free ") + where()); });
    EXPECT_EQ(order, (std::vector<std::string>{"handed worker", "free worker", "next free here"}));
    worker.run([&] { layer.reset(); });
}
