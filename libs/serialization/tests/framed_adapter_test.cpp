// The framed channel adapter over a scripted layer below, joined to a hub: the open and its
// greeting, delivery to the hub and the queue without one, messages from other threads (also
// while the worker holds the stack lock), closing on refused input, and the idle time-out on
// the stepped timer.

#include "transport/Channels/FrameWriter.h"
#include "transport/Channels/MessageBody.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

#include "presentation/AddressLabel.h"
#include "support/FramedTestSupport.h"
#include "support/SteppedTimer.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <boost/thread/mutex.hpp>

#include <future>
#include <memory>
#include <string>
#include <vector>

using hx::mem::MemoryAtomList;
using sl::FramedProtocol;
using sl::SourceSink2TransportLayerAdapter;
using test_support::bytesOf;
using test_support::messageOf;
using test_support::textOf;

namespace {

// The layer below: bytes the test feeds are read from it, frames the adapter writes are kept,
// the open and the end are queued like the TCP layer's. Used on the worker thread, and for
// writes on a sending thread that holds the stack lock.
class ScriptedLayer : public sl::TransportLayer {
public:
    ~ScriptedLayer() override
    {
        if (destroyed)
            *destroyed = true;
    }
    void connect(const SuccessCallback& success, const FailureCallback& failure) override { open(success, failure); }
    void accept(const SuccessCallback& success, const FailureCallback& failure) override { open(success, failure); }
    void close(hx::ErrorID reason) override
    {
        if (mPendingFailure) {
            // Like a handshake layer: the end of the connection fails the open.
            FailureCallback failure;
            failure.swap(mPendingFailure);
            closeReasons.push_back(reason);
            post2worker([failure, reason] { failure(reason); });
            return;
        }
        if (mState != sl::CONNECTED)
            return;
        mState = sl::CLOSED;
        closeReasons.push_back(reason);
        post2worker([this, reason] { onClose(reason ? reason : hx::sl_ConnectionClosed); });
    }
    hx::ErrorID read(uint64_t count, MemoryAtomList* to) override
    {
        if (count > mBuffer.length())
            return mState == sl::CONNECTED ? hx::sl_WrongState : hx::hx_CouldNotReadFile;
        return mBuffer.pop_front(*to, static_cast<uint32_t>(count));
    }
    void write(const MemoryAtomList& data, const WrittenCallback& written) override
    {
        for (const std::string& frame : test_support::framesOf(bytesOf(data)))
            frames.push_back(frame);
        if (!isWorkerThread())
            ++writesFromOtherThreads;
        if (written && peerReads)
            post2worker([written] { written(hx::NoError); });
    }
    void pauseReading(bool paused) override { readingPaused = paused; }
    sl::State state() const override { return mState; }

    void feed(const std::string& bytes)
    {
        mBuffer.write(bytes);
        onReadable();
    }
    uint32_t unread() const { return mBuffer.length(); }
    std::vector<std::string> frames;
    std::vector<hx::ErrorID> closeReasons;
    int writesFromOtherThreads = 0;
    // False: no write ever finishes, as with a peer that reads nothing.
    bool peerReads = true;
    bool readingPaused = false;
    // False: the open never finishes, as with a handshake the peer leaves unanswered.
    bool opens = true;
    std::shared_ptr<bool> destroyed;

private:
    void open(const SuccessCallback& success, const FailureCallback& failure)
    {
        if (!opens) {
            mPendingFailure = failure;
            return;
        }
        mState = sl::CONNECTED;
        post2worker(success);
    }

    FailureCallback mPendingFailure;

    sl::State mState = sl::CLOSED;
    MemoryAtomList mBuffer;
};

// A hub member that keeps what reaches it.
class Sink : public sl::SourceSinkConnector {
public:
    explicit Sink(const SmartPtr<hx::threading::ThreadInfo>& thread)
        : SourceSinkConnector(sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "sink", thread})
    {
    }
    ~Sink() override { disconnect_all(); }
    unsigned getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override {}

    std::vector<std::pair<std::string, int>> received() const
    {
        boost::mutex::scoped_lock lock(mMutex);
        return mReceived;
    }

protected:
    void onAddedConnector(int) override {}
    void onRemovedConnector(int, const std::string&) override {}
    void onWriteEvent(SmartPtr<sl::SerialScatterGather>& package) override
    {
        boost::mutex::scoped_lock lock(mMutex);
        mReceived.emplace_back(bytesOf(package->textPart()) + "|" + bytesOf(package->binaryPart()),
                               package->sourceChannel());
    }

private:
    mutable boost::mutex mMutex;
    std::vector<std::pair<std::string, int>> mReceived;
};

// Notes the last error of every channel that reports its end.
class CloseRecord : public hx::delegate::CallBack {
public:
    ~CloseRecord() override { disconnect_all(); }
    void onClosed(sl::SourceSinkConnector* closed) { reasons.push_back(closed->getLastError()); }
    std::vector<hx::ErrorID> reasons;
};

std::string version0Frame(const std::string& text, const std::string& appendix = "")
{
    MemoryAtomList body;
    sl::MessageBody::encode(*messageOf(text, appendix), 0, nullptr, body);
    MemoryAtomList frame;
    sl::FrameWriter::fullMessage(body, frame);
    return bytesOf(frame);
}

std::string acknowledgement(uint16_t id)
{
    return bytesOf(sl::FrameWriter::acknowledge(id, 60000, hx::time::DateTime::Current()));
}

std::string emptyPieces(int count)
{
    std::string pieces;
    for (int i = 0; i < count; ++i) {
        MemoryAtomList frame;
        sl::FrameWriter::putVersion1Header(frame, FramedProtocol::PartlyMessage, static_cast<uint16_t>(i));
        pieces += bytesOf(frame);
    }
    return pieces;
}

std::string piece(uint16_t id)
{
    const std::string text = textOf(3000);
    MemoryAtomList body(text.data(), static_cast<uint32_t>(text.size()));
    return bytesOf(sl::FrameWriter::nextPiece(body, id));
}

// An adapter made on the worker thread over a scripted layer, and a sink on the same thread.
class FramedAdapterTest : public testing::Test {
protected:
    void make(int version, int level = 7)
    {
        worker.run([&] {
            adapter = level < 0 ? SourceSink2TransportLayerAdapter::create_woCompression(sl::NETWORK_CHANNEL_CONNECTOR, version)
                                : SourceSink2TransportLayerAdapter::create_wCompression(sl::NETWORK_CHANNEL_CONNECTOR,
                                                                                        level, version);
            below = new ScriptedLayer;
            adapter->append(SmartPtr<sl::TransportLayer>(below));
            adapter->getClosedEvent().connect(&closes, &CloseRecord::onClosed);
        });
    }
    void open()
    {
        worker.run([&] {
            adapter->connect([this] { framesAtOpen = below->frames.size(); }, {});
        });
        settle();
    }
    // Lets the calls queued on the worker run.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            worker.run([] {});
    }
    // A sink on the worker thread joined to the adapter.
    void joinSink()
    {
        worker.run([&] {
            sink = new Sink(worker.info());
            sl::SourceSinkConnector::connect(*sink, *adapter);
        });
        settle();
    }
    void feed(const std::string& bytes)
    {
        worker.run([&] { below->feed(bytes); });
        settle();
    }
    void TearDown() override
    {
        worker.run([&] {
            if (sink)
                sl::SourceSinkConnector::disconnect(*sink, *adapter);
            adapter.reset();
            sink.reset();
        });
    }

    test_support::Worker worker;
    SmartPtr<SourceSink2TransportLayerAdapter> adapter;
    ScriptedLayer* below = nullptr;
    SmartPtr<Sink> sink;
    size_t framesAtOpen = 99;
    CloseRecord closes;
    std::vector<hx::ErrorID>& closedWith = closes.reasons;
};

} // namespace

TEST_F(FramedAdapterTest, Version1WritesItsGreetingBeforeTheOpenIsReported)
{
    make(1);
    open();
    EXPECT_EQ(framesAtOpen, 1u);
    ASSERT_EQ(below->frames.size(), 1u);
    EXPECT_EQ(below->frames[0], std::string("\x01\x02\x00\x00\x00\x00", 6));
    EXPECT_TRUE(adapter->isConnected());
    EXPECT_EQ(adapter->compressionLevel(), 7);

    make(0, -1);
    open();
    EXPECT_EQ(framesAtOpen, 0u);
    EXPECT_TRUE(below->frames.empty());
    EXPECT_EQ(adapter->compressionLevel(), 0);
}

TEST_F(FramedAdapterTest, MessagesWaitForAHubPeerAndReachItInArrivalOrder)
{
    make(1);
    open();
    feed(version0Frame("first", "a") + version0Frame("second", "b"));
    feed(piece(9) + version0Frame("third"));
    EXPECT_EQ(adapter->queuedMessages(), 3u);

    worker.run([&] {
        sink = new Sink(worker.info());
        sl::SourceSinkConnector::connect(*sink, *adapter);
    });
    settle();
    feed(version0Frame("fourth"));
    const int channel = adapter->getChannelId();
    EXPECT_EQ(sink->received(), (std::vector<std::pair<std::string, int>>{
                                    {"first|a", channel}, {"second|b", channel}, {"third|", channel}, {"fourth|", channel}}));
    EXPECT_EQ(adapter->queuedMessages(), 0u);
}

TEST_F(FramedAdapterTest, MessagesFiredOnAnotherThreadLeaveInTheirOrder)
{
    make(0, -1);
    open();
    joinSink();
    for (int i = 0; i < 50; ++i)
        sink->getWriteEvent()(sl::AddressLabel(sl::AddressLabel::cAllChannels),
                              messageOf("message " + std::to_string(i)), sl::SourceSinkConnector::gEmptyEvent);
    settle();
    ASSERT_EQ(below->frames.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(below->frames[i].substr(4 + 9), "message " + std::to_string(i));
}

TEST_F(FramedAdapterTest, SmallMessagesLeaveFromTheSendingThreadAndLargeOnesFromTheWorkerInTheirOrder)
{
    make(0, -1);
    open();
    joinSink();
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i) {
        const std::string text = "message " + std::to_string(i);
        // Above the 64 KiB a sending thread frames itself.
        const std::string appendix = i % 5 == 2 ? textOf(70 * 1024) : "";
        sink->getWriteEvent()(sl::AddressLabel(sl::AddressLabel::cAllChannels), messageOf(text, appendix),
                              sl::SourceSinkConnector::gEmptyEvent);
        expected.push_back(version0Frame(text, appendix));
    }
    // Each write that finishes lets the next leave on a later turn of the worker.
    size_t written = 0;
    for (int turn = 0; turn < 10000 && written < expected.size(); ++turn)
        worker.run([&] { written = below->frames.size(); });
    ASSERT_EQ(below->frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(below->frames[i] == expected[i]) << "frame " << i;
    // The first found the stack idle.
    EXPECT_GE(below->writesFromOtherThreads, 1);
}

// The worker may hold the stack lock for long (a completion that hands messages up): a sender
// that finds it held does not wait for it but leaves its message to the worker, and the
// messages it sends later still leave after that one.
TEST_F(FramedAdapterTest, AMessageSentWhileTheWorkerHoldsTheStackLockLeavesFromTheWorkerFirst)
{
    make(0, -1);
    open();
    joinSink();
    std::promise<void> holding, released;
    std::shared_future<void> release = released.get_future().share();
    adapter->post2worker([&holding, release] {
        holding.set_value();
        release.wait();
    });
    holding.get_future().wait();
    const auto send = [this](int i) {
        sink->getWriteEvent()(sl::AddressLabel(sl::AddressLabel::cAllChannels), messageOf("message " + std::to_string(i)),
                              sl::SourceSinkConnector::gEmptyEvent);
    };
    send(0);
    released.set_value();
    for (int i = 1; i < 20; ++i)
        send(i);
    settle();
    ASSERT_EQ(below->frames.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(below->frames[i], version0Frame("message " + std::to_string(i))) << "frame " << i;
    EXPECT_LT(below->writesFromOtherThreads, 20);
}

TEST_F(FramedAdapterTest, RefusedInputClosesTheChannelWithItsReason)
{
    struct Case {
        const char* what;
        int level;
        std::string input;
        bool sendLongText;
        hx::ErrorID reason;
    };
    const Case cases[] = {
        {"first header byte 2", 7, std::string("\x02\x00\x00\x09", 4), false, hx::sl_DataContentError},
        {"priority byte 9", 7, std::string("\x00\x00\x00\x09" "\x00\x00\x00\x00\x00\x00\x00\x00\x09", 13), false,
         hx::sl_DataContentError},
        {"a compression level zlib refuses", 42, "", true, hx::dl_CompressionError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closedWith.clear();
        make(1, c.level);
        open();
        if (c.sendLongText)
            worker.run([&] {
                SmartPtr<sl::SerialScatterGather> m = messageOf(textOf(100));
                adapter->onWriteEvent(m);
            });
        else
            feed(c.input);
        settle();
        EXPECT_EQ(below->closeReasons, std::vector<hx::ErrorID>{c.reason});
        EXPECT_EQ(closedWith, std::vector<hx::ErrorID>{c.reason});
        EXPECT_TRUE(adapter->isClosed());
        EXPECT_EQ(adapter->queuedMessages(), 0u);
    }
}

TEST_F(FramedAdapterTest, ANewOpenStartsFreshCompressionStreams)
{
    make(1);
    for (int round = 0; round < 2; ++round) {
        open();
        worker.run([&] {
            below->frames.clear();
            SmartPtr<sl::SerialScatterGather> m = messageOf(textOf(200));
            adapter->onWriteEvent(m);
        });
        ASSERT_EQ(below->frames.size(), 1u);
        EXPECT_EQ(below->frames[0].substr(6 + 9, 2), "\x68\xDE");
        worker.run([&] { adapter->close(hx::NoError); });
        settle();
    }
}

TEST_F(FramedAdapterTest, IdleChannelsCloseAfter15SecondsWithoutMessagesOrPieces)
{
    struct Case {
        const char* what;
        int everySeconds;
        std::string arriving;
        bool closes;
    };
    const Case cases[] = {
        {"acknowledgements only", 1, acknowledgement(3), true},
        {"a message every 10 s", 10, version0Frame("keep"), false},
        {"a piece every 5 s", 5, piece(4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closedWith.clear();
        test_support::SteppedTimer timer;
        make(1);
        open();
        for (int second = 1; second <= 17; ++second) {
            timer.ticks(63); // about a second of 16 ms ticks
            if (second % c.everySeconds == 0)
                feed(c.arriving);
            settle();
            if (second < 15) {
                ASSERT_TRUE(adapter->isConnected()) << second;
            }
        }
        EXPECT_EQ(adapter->isClosed(), c.closes);
        EXPECT_EQ(closedWith, c.closes ? std::vector<hx::ErrorID>{hx::sl_TimeOut} : std::vector<hx::ErrorID>{});
        worker.run([&] { adapter.reset(); });
    }
}

// A peer that floods empty pieces and never reads: the channel stops reading once a bounded
// backlog of acknowledgements waits, the socket below is paused, and with nothing that counts
// as activity the idle time-out closes the channel.
TEST_F(FramedAdapterTest, APeerThatFloodsEmptyPiecesAndNeverReadsIsHeldBackAndTimedOut)
{
    test_support::SteppedTimer timer;
    make(1);
    worker.run([&] { below->peerReads = false; });
    open();
    const std::string flood = emptyPieces(5000);
    for (int second = 1; second <= 17; ++second) {
        timer.ticks(63); // about a second of 16 ms ticks
        if (second % 5 == 1)
            feed(flood);
        settle();
    }
    EXPECT_EQ(closedWith, std::vector<hx::ErrorID>{hx::sl_TimeOut});
    worker.run([&] {
        EXPECT_TRUE(below->readingPaused);
        const size_t piecesRead = (4 * flood.size() - below->unread()) / 6;
        EXPECT_LE(piecesRead, sl::FramedExchange::kMaxQueuedControlBytes / 18 + 1);
        EXPECT_EQ(below->frames.size(), 1u); // the greeting, never finished
        adapter.reset();
    });
}

// An accepted stack whose layers below never open (a handshake the peer leaves unanswered):
// the time-out closes it after 15 s, which fails the open, and the stack, held only by its
// open's completion as on the factory's accept path, goes with its socket.
TEST_F(FramedAdapterTest, AnOpenThatNeverFinishesIsClosedByTheTimeOutAndTheStackReleased)
{
    test_support::SteppedTimer timer;
    make(1);
    auto destroyed = std::make_shared<bool>(false);
    auto failures = std::make_shared<std::vector<hx::ErrorID>>();
    worker.run([&] {
        below->opens = false;
        below->destroyed = destroyed;
        adapter->accept([held = adapter] {}, [failures](hx::ErrorID reason) { failures->push_back(reason); });
        adapter.reset();
        below = nullptr;
    });
    for (int second = 1; second <= 17; ++second) {
        timer.ticks(63); // about a second of 16 ms ticks
        settle();
        if (second < 15) {
            ASSERT_TRUE(failures->empty()) << second;
        }
    }
    EXPECT_EQ(*failures, std::vector<hx::ErrorID>{hx::sl_TimeOut});
    EXPECT_TRUE(*destroyed);
}
