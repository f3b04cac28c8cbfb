#include "transport/Channels/TcpIpLayer.h"

#include "support/TransportTestSupport.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using hx::ErrorID;
using hx::mem::MemoryAtomList;
using test_support::LayerOverPeer;
using test_support::ready;
using test_support::TestFactory;

namespace {

MemoryAtomList bytes(size_t n, char fill = 'x')
{
    std::string text(n, fill);
    return MemoryAtomList(text.data(), static_cast<uint32_t>(n));
}

// A small frame as the framed channels make it: a header, a message head and a short text of
// 100 bytes in all, each its own stretch.
MemoryAtomList smallFrame(char fill)
{
    MemoryAtomList frame = bytes(4, fill);
    MemoryAtomList head = bytes(9, fill);
    MemoryAtomList text = bytes(87, fill);
    frame.push_back(head);
    frame.push_back(text);
    return frame;
}

std::string text(const MemoryAtomList& list)
{
    std::string s;
    list.peek(s);
    return s;
}

// What the peer reads up to the end of the connection, and how it ended: 0 for a clean end,
// else the error (ECONNRESET for a reset). Waits at most 20 s for each read.
std::pair<std::string, int> readToTheEnd(int peer)
{
    const timeval patience{20, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string received;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {received, n == 0 ? 0 : errno};
        received.append(buffer, static_cast<size_t>(n));
    }
}

// The first `count` bytes the peer reads, fewer when the connection ends or stays silent for
// 20 s.
std::string readBytes(int peer, size_t count)
{
    const timeval patience{20, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string received;
    char buffer[65536];
    while (received.size() < count) {
        const ssize_t n = recv(peer, buffer, std::min(sizeof buffer, count - received.size()), 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

// A factory owned by a call-queue thread, and one TCP layer over a raw peer on it.
class TcpLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.run([this] { factory = new TestFactory; });
        pair = test_support::makeLayerOverSeqPacketPeer(*factory);
        ASSERT_TRUE(pair.layer);
    }
    void TearDown() override
    {
        factory->runOnNetworkThread([this] { pair.top.reset(); });
        if (pair.peer >= 0)
            ::close(pair.peer);
        owner.run([this] { factory.reset(); });
    }

    // The layer over a loopback TCP connection instead.
    void useTcpPeer()
    {
        TearDown();
        owner.run([this] { factory = new TestFactory; });
        pair = test_support::makeLayerOverTcpPeer(*factory);
        ASSERT_TRUE(pair.layer);
    }
    void open()
    {
        std::promise<void> opened;
        factory->runOnNetworkThread([&] { pair.top->connect([&] { opened.set_value(); }, {}); });
        std::future<void> done = opened.get_future();
        ASSERT_TRUE(ready(done));
    }
    sl::State state()
    {
        sl::State s = sl::DESTROYED;
        factory->runOnNetworkThread([&] { s = pair.top->state(); });
        return s;
    }
    // Writes on the network thread; the future tells the written callback's code.
    std::future<ErrorID> write(const MemoryAtomList& data, std::vector<std::string>* order = nullptr,
                               const std::string& name = "")
    {
        auto written = std::make_shared<std::promise<ErrorID>>();
        factory->runOnNetworkThread([&] {
            pair.top->write(data, [this, written, order, name](ErrorID e) {
                if (order)
                    order->push_back(name + " " + std::to_string(test_support::drainRecords(pair.peer).size()));
                written->set_value(e);
            });
        });
        return written->get_future();
    }
    // Writes on the calling thread while holding the stack lock, as a top adapter's sender
    // does; the future tells the thread the written callback ran on.
    std::future<std::thread::id> writeHere(const MemoryAtomList& data)
    {
        auto calledOn = std::make_shared<std::promise<std::thread::id>>();
        std::lock_guard<sl::TransportLayer::StackLock> hold(*pair.layer->stackLock());
        pair.layer->write(data, [calledOn](ErrorID) { calledOn->set_value(std::this_thread::get_id()); });
        return calledOn->get_future();
    }
    void closeWith(ErrorID reason)
    {
        factory->runOnNetworkThread([&] { pair.top->close(reason); });
    }

    test_support::Worker owner{"owner"};
    SmartPtr<TestFactory> factory;
    LayerOverPeer pair;
};

} // namespace

TEST_F(TcpLayerTest, AWriteLeavesInSocketWritesOfAtMost64KiBWithOneCallbackAfterTheLast)
{
    open();
    std::future<ErrorID> written = write(bytes(20000));
    ASSERT_TRUE(ready(written));
    EXPECT_EQ(written.get(), hx::NoError);
    EXPECT_EQ(test_support::drainRecords(pair.peer), (std::vector<size_t>{20000}));

    written = write(bytes(150000));
    ASSERT_TRUE(ready(written));
    EXPECT_EQ(test_support::drainRecords(pair.peer), (std::vector<size_t>{65536, 65536, 18928}));
}

// Writes queued meanwhile leave together: one socket write takes the queued data of several
// writes, in call order and whole, up to its bounds of 64 KiB and 64 stretches, and each
// callback runs once its own bytes have left.
TEST_F(TcpLayerTest, QueuedWritesLeaveTogetherInOrderWithACallbackEach)
{
    std::string expected;
    std::vector<std::string> order;
    std::vector<std::future<ErrorID>> written;
    const size_t sizes[] = {10, 3000, 0, 20000, 5};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        expected += std::string(sizes[i], static_cast<char>('a' + i));
        written.push_back(write(bytes(sizes[i], static_cast<char>('a' + i)), &order, std::to_string(i)));
    }
    open();
    for (std::future<ErrorID>& done : written)
        ASSERT_TRUE(ready(done));
    // Each callback sees what the peer holds and drains it: all of it at the first.
    EXPECT_EQ(order, (std::vector<std::string>{"0 1", "1 0", "2 0", "3 0", "4 0"}));

    // A hundred writes of a thousand bytes: more stretches than one socket write takes.
    written.clear();
    expected.clear();
    std::promise<void> queued;
    factory->runOnNetworkThread([&] {
        for (int i = 0; i < 100; ++i) {
            const std::string text(1000, static_cast<char>('A' + i % 26));
            expected += text;
            pair.top->write(MemoryAtomList(text.data(), 1000), {});
        }
        pair.top->write(MemoryAtomList(), [&](ErrorID) { queued.set_value(); });
    });
    std::future<void> last = queued.get_future();
    ASSERT_TRUE(ready(last));
    std::string received;
    char buffer[65536];
    size_t records = 0;
    for (ssize_t n; (n = recv(pair.peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0; ++records)
        received.append(buffer, static_cast<size_t>(n));
    EXPECT_GT(records, 1u);
    EXPECT_LT(records, 10u);
    EXPECT_TRUE(received == expected);
}

TEST_F(TcpLayerTest, WritesLeaveInCallOrderEachCallbackBeforeTheNextWriteStarts)
{
    open();
    std::vector<std::string> order; // each callback with the records the peer holds by then
    std::future<ErrorID> first = write(bytes(9000, 'a'), &order, "first");
    std::future<ErrorID> empty = write(MemoryAtomList(), &order, "empty");
    std::future<ErrorID> second = write(bytes(100, 'b'), &order, "second");
    ASSERT_TRUE(ready(first) && ready(empty) && ready(second));
    EXPECT_EQ(empty.get(), hx::NoError);
    EXPECT_EQ(order, (std::vector<std::string>{"first 1", "empty 0", "second 1"}));
}

TEST_F(TcpLayerTest, DataWrittenBeforeTheOpenLeavesWhenTheLayerOpens)
{
    std::future<ErrorID> written = write(bytes(10));
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    open();
    ASSERT_TRUE(ready(written));
    EXPECT_EQ(test_support::drainRecords(pair.peer), (std::vector<size_t>{10}));
}

TEST_F(TcpLayerTest, ReadsAreAllOrNothing)
{
    open();
    ASSERT_EQ(send(pair.peer, "hello", 5, 0), 5);
    ASSERT_TRUE(test_support::waitUntil([&] {
        uint32_t n = 0;
        factory->runOnNetworkThread([&] { n = pair.layer->bytesAvailable(); });
        return n == 5;
    }));
    factory->runOnNetworkThread([&] {
        MemoryAtomList got("<", 1);
        EXPECT_EQ(pair.top->read(6, &got), hx::sl_WrongState);
        EXPECT_EQ(text(got), "<");
        EXPECT_EQ(pair.top->read(0, &got), hx::NoError);
        EXPECT_EQ(pair.top->read(2, &got), hx::NoError);
        EXPECT_EQ(pair.top->read(3, &got), hx::NoError);
        EXPECT_EQ(text(got), "<hello");
        EXPECT_EQ(pair.layer->bytesAvailable(), 0u);
        EXPECT_EQ(pair.top->readAll(&got), hx::NoError);
        EXPECT_EQ(text(got), "<hello");
        EXPECT_EQ(pair.top->state(), sl::CONNECTED);
    });
    // Short reads on a layer that is no longer open report the other code.
    closeWith(hx::NoError);
    std::future<ErrorID> closed = pair.top->closed.get_future();
    ASSERT_TRUE(ready(closed));
    factory->runOnNetworkThread([&] {
        MemoryAtomList got;
        EXPECT_EQ(pair.top->read(1, &got), hx::hx_CouldNotReadFile);
        EXPECT_EQ(pair.top->read(0, &got), hx::NoError);
    });
}

TEST_F(TcpLayerTest, BytesLeftUnreadRaiseNoFurtherEventTheNextArrivalDoes)
{
    open();
    ASSERT_EQ(send(pair.peer, "abc", 3, 0), 3);
    ASSERT_TRUE(test_support::waitUntil([&] {
        size_t n = 0;
        factory->runOnNetworkThread([&] { n = pair.top->chunks.size(); });
        return n == 1;
    }));
    ASSERT_EQ(send(pair.peer, "de", 2, 0), 2);
    ASSERT_TRUE(test_support::waitUntil([&] {
        size_t n = 0;
        factory->runOnNetworkThread([&] { n = pair.top->chunks.size(); });
        return n == 2;
    }));
    factory->runOnNetworkThread([&] {
        EXPECT_EQ(pair.top->chunks, (std::vector<uint32_t>{3, 2}));
        MemoryAtomList got;
        EXPECT_EQ(pair.top->readAll(&got), hx::NoError);
        EXPECT_EQ(text(got), "abcde");
    });
}

// A paused layer starts no receive: of three records sent meanwhile only the one its pending
// receive takes arrives, and resuming brings the others.
TEST_F(TcpLayerTest, APausedLayerTakesNoMoreBytesUntilResumed)
{
    open();
    factory->runOnNetworkThread([&] { pair.top->pauseReading(true); });
    for (const char* record : {"one", "two", "three"})
        ASSERT_EQ(send(pair.peer, record, std::strlen(record), 0), static_cast<ssize_t>(std::strlen(record)));
    auto chunks = [&] {
        std::vector<uint32_t> seen;
        factory->runOnNetworkThread([&] { seen = pair.top->chunks; });
        return seen;
    };
    ASSERT_TRUE(test_support::waitUntil([&] { return chunks().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // room for a receive that should not start
    EXPECT_EQ(chunks(), std::vector<uint32_t>{3});

    factory->runOnNetworkThread([&] { pair.top->pauseReading(false); });
    ASSERT_TRUE(test_support::waitUntil([&] { return chunks().size() == 3; }));
    EXPECT_EQ(chunks(), (std::vector<uint32_t>{3, 3, 5}));
}

// The end is reported once, with the first non-zero reason; close(NoError) means 100200.
TEST_F(TcpLayerTest, CloseReportsTheFirstReasonOnce)
{
    struct Row {
        std::vector<ErrorID> closes;
        ErrorID reported;
    };
    const Row rows[] = {
        {{hx::sl_DisconnectByUser}, hx::sl_DisconnectByUser},
        {{hx::NoError}, hx::sl_ConnectionClosed},
        {{hx::sl_DisconnectByUser, hx::sl_DisconnectByOtherUsersRequest}, hx::sl_DisconnectByUser},
    };
    for (const Row& row : rows) {
        TearDown();
        SetUp();
        open();
        factory->runOnNetworkThread([&] {
            for (ErrorID reason : row.closes)
                pair.top->close(reason);
            EXPECT_EQ(pair.top->state(), sl::CONNECTED); // nothing happens before the queued call
        });
        std::future<ErrorID> closed = pair.top->closed.get_future();
        ASSERT_TRUE(ready(closed));
        EXPECT_EQ(closed.get(), row.reported);
        EXPECT_EQ(state(), sl::CLOSED);
        closeWith(hx::sl_DisconnectByUser); // "is already closed"
        factory->runOnNetworkThread([] {});
        factory->runOnNetworkThread([&] { EXPECT_EQ(pair.top->closeReasons.size(), 1u); });
    }
}

// A close still sends what was written before it, then ends the sending side. Bytes of the
// peer that the paused layer never took are drained rather than left unread, which would reset
// the connection and throw away what the system still holds for the peer: the peer reads
// every byte and a clean end, and the close is reported once the peer has closed as well.
TEST_F(TcpLayerTest, ACloseSendsWhatIsQueuedAndEndsWithoutAReset)
{
    ASSERT_NO_FATAL_FAILURE(useTcpPeer());
    open();
    factory->runOnNetworkThread([&] { pair.top->pauseReading(true); });
    const std::string unread(60000, 'u');
    ASSERT_GT(send(pair.peer, unread.data(), unread.size(), MSG_DONTWAIT), 16384);
    factory->runOnNetworkThread([&] {
        pair.top->write(bytes(300000, 'a'), {});
        pair.top->write(bytes(100, 'b'), {});
        pair.top->close(hx::sl_DisconnectByUser);
    });
    const auto [received, ending] = readToTheEnd(pair.peer);
    EXPECT_EQ(ending, 0);
    EXPECT_EQ(received.size(), 300100u);
    EXPECT_TRUE(received == std::string(300000, 'a') + std::string(100, 'b'));

    ::shutdown(pair.peer, SHUT_WR);
    std::future<ErrorID> closed = pair.top->closed.get_future();
    ASSERT_TRUE(ready(closed));
    EXPECT_EQ(closed.get(), hx::sl_DisconnectByUser);
    EXPECT_EQ(state(), sl::CLOSED);
}

// A write from another thread that comes while a close lingers, once the sending side is shut,
// stays queued as one made on the network thread does: sent, it would fail and end the linger at
// once, closing the socket before the peer's late bytes are read, so that they reset the
// connection. The close is reported when the linger runs out, not before.
TEST_F(TcpLayerTest, AWriteFromAnotherThreadWhileACloseLingersDoesNotCutTheLingerShort)
{
    ASSERT_NO_FATAL_FAILURE(useTcpPeer());
    open();
    const auto asked = std::chrono::steady_clock::now();
    closeWith(hx::sl_DisconnectByUser);
    const auto [received, ending] = readToTheEnd(pair.peer);
    ASSERT_EQ(ending, 0) << "the sending side is shut";
    writeHere(bytes(100));
    std::future<ErrorID> closed = pair.top->closed.get_future();
    ASSERT_TRUE(ready(closed));
    EXPECT_EQ(closed.get(), hx::sl_DisconnectByUser);
    const auto lingeredMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_GE(lingeredMs, static_cast<long long>(sl::TcpIpLayer::cLingerMs));
}

TEST_F(TcpLayerTest, ThePeerClosingEndsTheConnection)
{
    open();
    ::shutdown(pair.peer, SHUT_RDWR);
    std::future<ErrorID> closed = pair.top->closed.get_future();
    ASSERT_TRUE(ready(closed));
    EXPECT_EQ(closed.get(), hx::sl_ConnectionClosed);
    EXPECT_EQ(state(), sl::CLOSED);
}

// Linux sends without SIGPIPE: writing into a connection the peer has closed ends it instead
// of killing the process.
TEST_F(TcpLayerTest, WritingToAClosedPeerEndsTheConnectionWithoutASignal)
{
    open();
    ::shutdown(pair.peer, SHUT_RD); // the peer reads no more; our receive stays pending
    bool calledBack = false;
    factory->runOnNetworkThread([&] { pair.top->write(bytes(100000), [&](ErrorID) { calledBack = true; }); });
    std::future<ErrorID> closed = pair.top->closed.get_future();
    ASSERT_TRUE(ready(closed));
    EXPECT_EQ(closed.get(), hx::sl_ConnectionClosed);
    factory->runOnNetworkThread([&] { EXPECT_FALSE(calledBack); });
}

TEST_F(TcpLayerTest, ClosingANeverOpenedLayerRaisesNothing)
{
    closeWith(hx::sl_DisconnectByUser);
    factory->runOnNetworkThread([] {});
    factory->runOnNetworkThread([&] {
        EXPECT_TRUE(pair.top->closeReasons.empty());
        EXPECT_EQ(pair.top->state(), sl::CLOSED);
    });
}

TEST_F(TcpLayerTest, ALayerOpensOnce)
{
    open();
    std::promise<ErrorID> refused;
    factory->runOnNetworkThread([&] {
        pair.top->accept([] { ADD_FAILURE() << "opened twice"; }, [&](ErrorID e) { refused.set_value(e); });
    });
    std::future<ErrorID> second = refused.get_future();
    ASSERT_TRUE(ready(second));
    EXPECT_EQ(second.get(), hx::sl_WrongState);
}

// Completions that arrive after the layer is gone (a pending receive and a pending write,
// data that arrives later, a queued close) touch nothing: the sanitizers watch.
TEST_F(TcpLayerTest, CompletionsAfterDestructionDoNothing)
{
    open();
    factory->runOnNetworkThread([&] {
        pair.top->write(bytes(300000), [](ErrorID) { ADD_FAILURE() << "written after destruction"; });
        pair.top->close(hx::sl_DisconnectByUser);
        pair.top.reset();
    });
    ASSERT_EQ(send(pair.peer, "late", 4, MSG_NOSIGNAL), -1); // the socket is closed with the layer
    factory->runOnNetworkThread([] {});
    factory->runOnNetworkThread([] {});
}

// A socket that takes only part of a write's bytes gets the rest with its next write, from
// where it stopped, also across the ends of the queued writes: the peer reads the bytes of
// writes of many sizes, more than the system buffers hold, exactly in their order.
TEST_F(TcpLayerTest, PartlyTakenSocketWritesGoOnWhereTheyStopped)
{
    ASSERT_NO_FATAL_FAILURE(useTcpPeer());
    open();
    std::string expected(12u << 20, '\0');
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>((i * 7919) >> 5);
    const size_t sizes[] = {1, 100, 8191, 65536, 70001, 3, 200000, 65535, 1u << 20};
    std::promise<void> lastWritten;
    factory->runOnNetworkThread([&] {
        for (size_t at = 0, i = 0; at < expected.size(); ++i) {
            const size_t n = std::min(sizes[i % std::size(sizes)], expected.size() - at);
            const bool last = at + n == expected.size();
            pair.top->write(MemoryAtomList(expected.data() + at, static_cast<uint32_t>(n)), [&, last](ErrorID) {
                if (last)
                    lastWritten.set_value();
            });
            at += n;
        }
    });
    const std::string received = readBytes(pair.peer, expected.size());
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    std::future<void> done = lastWritten.get_future();
    EXPECT_TRUE(ready(done));
}

// A write made inside a written callback queues behind the running send: one socket write is
// outstanding at a time, so its pieces are never changed under it.
TEST_F(TcpLayerTest, AWriteFromAWrittenCallbackQueuesBehind)
{
    open();
    std::promise<void> last;
    factory->runOnNetworkThread([&] {
        pair.top->write(bytes(9000, 'a'), [&](ErrorID) {
            pair.top->write(bytes(9000, 'b'), {});
            pair.top->write(bytes(1, 'c'), [&](ErrorID) { last.set_value(); });
        });
    });
    std::future<void> done = last.get_future();
    ASSERT_TRUE(ready(done));
    std::string received;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(pair.peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        received.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(received, std::string(9000, 'a') + std::string(9000, 'b') + "c");
}

TEST_F(TcpLayerTest, AWriteFromAnotherThreadHoldingTheStackLockLeavesThereAndItsRestFromTheNetworkThread)
{
    open();
    const std::thread::id self = std::this_thread::get_id();

    // More than the socket holds: the peer reads it all, the last part sent by the network thread.
    const size_t total = 4u << 20;
    std::future<std::thread::id> large = writeHere(bytes(total));
    EXPECT_EQ(readBytes(pair.peer, total).size(), total);
    ASSERT_TRUE(ready(large));
    EXPECT_NE(large.get(), self);

    std::future<std::thread::id> small = writeHere(bytes(100));
    ASSERT_TRUE(ready(small));
    EXPECT_EQ(small.get(), self);
    EXPECT_EQ(test_support::drainRecords(pair.peer), (std::vector<size_t>{100}));
}

// A thread that writes again before the network thread's next socket completion leaves that
// write, and the ones it queues behind it, to the network thread, which sends them in one
// socket write; after that completion a lone write leaves from the calling thread at once, and
// the next one in a row from the network thread again.
TEST_F(TcpLayerTest, WritesFromAnotherThreadInARowLeaveTogetherFromTheNetworkThread)
{
    open();
    const std::thread::id self = std::this_thread::get_id();
    std::vector<std::future<std::thread::id>> calledOn;
    {
        // The network thread cannot send meanwhile.
        std::lock_guard<sl::TransportLayer::StackLock> hold(*pair.layer->stackLock());
        for (int i = 0; i < 50; ++i)
            calledOn.push_back(writeHere(bytes(100, static_cast<char>('a' + i % 26))));
    }
    for (std::future<std::thread::id>& done : calledOn)
        ASSERT_TRUE(ready(done));
    EXPECT_EQ(calledOn[0].get(), self);
    for (size_t i = 1; i < calledOn.size(); ++i)
        EXPECT_NE(calledOn[i].get(), self) << "write " << i;
    EXPECT_EQ(test_support::drainRecords(pair.peer), (std::vector<size_t>{100, 4900}));

    std::future<std::thread::id> lone = writeHere(bytes(100));
    ASSERT_TRUE(ready(lone));
    EXPECT_EQ(lone.get(), self);
    EXPECT_EQ(test_support::drainRecords(pair.peer), (std::vector<size_t>{100}));
    // The next one in a row wakes the network thread again, which sent the burst before.
    std::future<std::thread::id> next = writeHere(bytes(100));
    ASSERT_TRUE(ready(next));
    EXPECT_NE(next.get(), self);
    EXPECT_EQ(test_support::drainRecords(pair.peer), (std::vector<size_t>{100}));

    // A write of a quarter of a socket write leaves from the calling thread even in a row.
    std::future<std::thread::id> large = writeHere(bytes(16384));
    ASSERT_TRUE(ready(large));
    EXPECT_EQ(large.get(), self);
    EXPECT_EQ(test_support::drainRecords(pair.peer), (std::vector<size_t>{16384}));
}

// Short stretches, as small frames are made of, are copied together: one socket write carries
// hundreds of such frames, in order, and still no more than 64 KiB.
TEST_F(TcpLayerTest, ManySmallFramesQueuedMeanwhileLeaveInSocketWritesOfUpTo64KiB)
{
    std::vector<iovec> stretches;
    ASSERT_EQ(smallFrame('a').get_data_segments(stretches, -1).first, 3);
    open();
    std::string expected;
    std::promise<void> lastWritten;
    factory->runOnNetworkThread([&] {
        for (int i = 0; i < 1000; ++i) {
            const char fill = static_cast<char>('a' + i % 26);
            expected += std::string(100, fill);
            sl::TransportLayer::WrittenCallback written;
            if (i == 999)
                written = [&](ErrorID) { lastWritten.set_value(); };
            pair.top->write(smallFrame(fill), written);
        }
    });
    std::future<void> done = lastWritten.get_future();
    ASSERT_TRUE(ready(done));
    std::string received;
    std::vector<size_t> records;
    char buffer[65536];
    for (ssize_t n; (n = recv(pair.peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        received.append(buffer, static_cast<size_t>(n));
        records.push_back(static_cast<size_t>(n));
    }
    // The first leaves alone, the rest queued meanwhile.
    EXPECT_EQ(records, (std::vector<size_t>{100, 65536, 34364}));
    EXPECT_TRUE(received == expected);
}

// A socket that takes only part of a write, anywhere within the copied stretches, gets the
// rest with the next one: the peer reads every frame whole and in order.
TEST_F(TcpLayerTest, SmallFramesThatFillTheSocketLeaveWholeAndInOrderAfterPartialWrites)
{
    ASSERT_NO_FATAL_FAILURE(useTcpPeer());
    open();
    // Far more than the loopback connection holds while the peer does not read.
    constexpr int kFrames = 60000;
    std::string expected;
    factory->runOnNetworkThread([&] {
        for (int i = 0; i < kFrames; ++i) {
            // Each frame's bytes differ from its neighbours', so a lost or repeated piece shows.
            const char fill = static_cast<char>('a' + i % 26);
            expected += std::string(100, fill);
            pair.top->write(smallFrame(fill), {});
        }
    });
    const std::string received = readBytes(pair.peer, expected.size());
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

// Lists of many stretches leave whole and in order: the short ones copied together, the longer
// ones straight from their blocks, a socket write taking at most 64 pieces, and a list of more
// stretches than one socket write looks at going on in the next before the write behind it.
TEST_F(TcpLayerTest, ListsOfManyStretchesLeaveWholeInOrderInWritesOfAtMost64Pieces)
{
    std::string expected;
    // A short and a long stretch in turn, a piece or two each pair: far more than 64 pieces.
    MemoryAtomList mixed;
    for (int i = 0; i < 100; ++i) {
        const char fill = static_cast<char>('a' + i % 26);
        MemoryAtomList shortStretch = bytes(4, fill);
        MemoryAtomList longStretch = bytes(600, static_cast<char>('A' + i % 26));
        mixed.push_back(shortStretch);
        mixed.push_back(longStretch);
        expected += std::string(4, fill) + std::string(600, static_cast<char>('A' + i % 26));
    }
    MemoryAtomList many;
    for (int i = 0; i < 2000; ++i) {
        const char fill = static_cast<char>('a' + i % 26);
        MemoryAtomList stretch = bytes(4, fill);
        many.push_back(stretch);
        expected += std::string(4, fill);
    }
    expected += std::string(10, 'z');
    write(mixed);
    write(many);
    std::future<ErrorID> last = write(bytes(10, 'z'));
    open();
    ASSERT_TRUE(ready(last));
    std::string received;
    char buffer[65536];
    for (ssize_t n; (n = recv(pair.peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        received.append(buffer, static_cast<size_t>(n));
        // No piece here holds more than a short and a long stretch.
        EXPECT_LE(static_cast<size_t>(n), 64u * 604u);
    }
    EXPECT_TRUE(received == expected);
}

// The rest a write from another thread leaves waiting is the layer's own: the caller's list
// keeps its bytes, also when the socket took part of them, and can be read and written again.
TEST_F(TcpLayerTest, AWriteFromAnotherThreadLeavesTheCallersListAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(useTcpPeer());
    open();
    // Many descriptors, more than the system buffers hold while the peer does not read.
    const size_t pieces = 4096;
    const size_t pieceSize = 8000;
    MemoryAtomList data;
    std::string expected;
    for (size_t i = 0; i < pieces; ++i) {
        const std::string piece(pieceSize, static_cast<char>('a' + i % 26));
        MemoryAtomList part(piece.data(), static_cast<uint32_t>(piece.size()));
        data.push_back(part);
        expected += piece;
    }
    writeHere(data);
    EXPECT_EQ(data.length(), expected.size());
    EXPECT_TRUE(text(data) == expected);
    writeHere(data);
    const std::string received = readBytes(pair.peer, 2 * expected.size());
    EXPECT_EQ(received.size(), 2 * expected.size());
    EXPECT_TRUE(received == expected + expected);
}

// A write from another thread goes to the socket only while nothing written before waits:
// behind the queued rest of an earlier one it queues too, and so does the network thread's.
TEST_F(TcpLayerTest, WritesFromAnotherThreadLeaveBehindWhatWaitsBeforeThem)
{
    ASSERT_NO_FATAL_FAILURE(useTcpPeer());
    open();
    // More than the system buffers hold while the peer does not read.
    const size_t large = 32u << 20;
    writeHere(bytes(large, 'd'));
    writeHere(bytes(100, 'x'));
    factory->runOnNetworkThread([&] { pair.top->write(bytes(100, 'w'), {}); });
    const std::string received = readBytes(pair.peer, large + 200);
    EXPECT_EQ(received.size(), large + 200);
    EXPECT_TRUE(received == std::string(large, 'd') + std::string(100, 'x') + std::string(100, 'w'));
}
