// Two framed exchanges joined by an in-memory wire: greetings, pieces and acknowledgements,
// the write window, segmentation, the two framings meeting and refused input.

#include "transport/Channels/FrameWriter.h"
#include "transport/Channels/FramedExchange.h"
#include "transport/Channels/MessageBody.h"

#include "time/Clock.h"
#include "time/TestClock.h"
#include "tools/ByteOrder.h"

#include "support/FramedTestSupport.h"
#include "support/FrozenClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using hx::mem::MemoryAtomList;
using sl::CompressionStreams;
using sl::FramedExchange;
using sl::FramedProtocol;
using sl::SerialScatterGather;
using test_support::FrozenClock;
using test_support::bytesOf;
using test_support::messageOf;
using test_support::textOf;

namespace {

// One end of the wire: what the exchange wrote, frame by frame, and the bytes it has to read.
// Writes are confirmed at once unless the test holds them back.
class End : public FramedExchange::Link {
public:
    End(int version, int level) : exchange(*this, version, level) {}

    void connect()
    {
        exchange.startConnection();
        exchange.onConnected();
    }

    hx::ErrorID readBytes(uint32_t n, MemoryAtomList& to) override
    {
        return n > inbound.length() ? hx::sl_WrongState : inbound.pop_front(to, n);
    }
    void writeBytes(const MemoryAtomList& bytes, const boost::function<void(hx::ErrorID)>& done) override
    {
        for (const std::string& frame : test_support::framesOf(bytesOf(bytes)))
            written.push_back(frame);
        ++writes;
        if (holdWrites)
            confirmations.push_back(done);
        else
            done(hx::NoError);
    }
    void onMessage(const SmartPtr<SerialScatterGather>& m) override
    {
        received.push_back({bytesOf(m->textPart()), bytesOf(m->binaryPart())});
        writesAtDelivery.push_back(writes);
    }
    // A released hold reads the bytes already received, as the channel does.
    void holdReading(bool held) override
    {
        holds.push_back(held);
        if (!held)
            readErrors.push_back(exchange.onReadable());
    }

    // Lets the oldest held-back write finish.
    void confirmOne()
    {
        auto done = confirmations.front();
        confirmations.erase(confirmations.begin());
        done(hx::NoError);
    }
    // Everything written so far, as one byte stream, forgotten here.
    std::string takeWritten()
    {
        while (!confirmations.empty())
            confirmOne();
        std::string all;
        for (const std::string& frame : written)
            all += frame;
        written.clear();
        return all;
    }
    hx::ErrorID receive(const std::string& stream, size_t segment = 0)
    {
        if (segment == 0)
            segment = stream.size() ? stream.size() : 1;
        for (size_t at = 0; at < stream.size(); at += segment) {
            inbound.write(stream.substr(at, segment));
            if (hx::ErrorID error = exchange.onReadable())
                return error;
        }
        return hx::NoError;
    }
    // Commands of the frames written so far (0-6), without taking them.
    std::vector<int> writtenCommands() const { return test_support::commandsOf(written); }

    FramedExchange exchange;
    MemoryAtomList inbound;
    std::vector<std::string> written;
    int writes = 0;
    bool holdWrites = false;
    std::vector<boost::function<void(hx::ErrorID)>> confirmations;
    std::vector<std::pair<std::string, std::string>> received;
    // How many writes had been made when each message was delivered.
    std::vector<int> writesAtDelivery;
    std::vector<bool> holds;
    std::vector<hx::ErrorID> readErrors;
};

std::string emptyPiece(uint16_t id)
{
    MemoryAtomList frame;
    sl::FrameWriter::putVersion1Header(frame, FramedProtocol::PartlyMessage, id);
    return bytesOf(frame);
}

std::string exchangeVersion0Frame(const std::string& text)
{
    MemoryAtomList body;
    sl::MessageBody::encode(*messageOf(text), 0, nullptr, body);
    MemoryAtomList frame;
    sl::FrameWriter::fullMessage(body, frame);
    return bytesOf(frame);
}

// Carries what `from` wrote to `to`.
hx::ErrorID carry(End& from, End& to, size_t segment = 0)
{
    return to.receive(from.takeWritten(), segment);
}

void connectBoth(End& a, End& b)
{
    a.connect();
    b.connect();
    ASSERT_EQ(carry(a, b), hx::NoError);
    ASSERT_EQ(carry(b, a), hx::NoError);
    ASSERT_EQ(carry(a, b), hx::NoError);
}

uint16_t idOf(const std::string& frame)
{
    return hx::readBe16(reinterpret_cast<const unsigned char*>(frame.data() + 4));
}

uint16_t acknowledgedIdOf(const std::string& frame)
{
    return hx::readLe16(reinterpret_cast<const unsigned char*>(frame.data() + 6));
}

} // namespace

TEST(FramedExchange, Version1GreetsFirstVersion0DoesNot)
{
    End v1(1, 7);
    End v0(0, -1);
    v1.connect();
    v0.connect();
    ASSERT_EQ(v1.written.size(), 1u);
    EXPECT_EQ(v1.written[0], std::string("\x01\x02\x00\x00\x00\x00", 6));
    EXPECT_TRUE(v0.written.empty());

    // Both answer a greeting with a 19-byte version-1 response naming the request's id.
    for (End* end : {&v1, &v0}) {
        end->takeWritten();
        ASSERT_EQ(end->receive(bytesOf(sl::FrameWriter::greetingRequest(77))), hx::NoError);
        ASSERT_EQ(end->written.size(), 1u);
        EXPECT_EQ(end->written[0].size(), 19u);
        EXPECT_EQ(end->written[0][1], FramedProtocol::GreetingResponse);
        EXPECT_EQ(acknowledgedIdOf(end->written[0]), 77);
    }
}

TEST(FramedExchange, A5000ByteBodyGoesOutInThreeAcknowledgedPieces)
{
    End a(1, 7);
    End b(1, 7);
    connectBoth(a, b);
    const std::string appendix = textOf(5000 - 9 - 100, 'k');
    ASSERT_EQ(a.exchange.send(*messageOf(textOf(20), appendix + textOf(80, 'x'), 2)), hx::NoError);
    ASSERT_EQ(a.written.size(), 3u);
    std::vector<size_t> bodySizes;
    for (const std::string& frame : a.written)
        bodySizes.push_back(frame.size() - 6);
    EXPECT_EQ(bodySizes, (std::vector<size_t>{2048, 2048, 904}));
    EXPECT_EQ(a.writtenCommands(), (std::vector<int>{4, 4, 5}));
    EXPECT_EQ(idOf(a.written[1]), idOf(a.written[0]) + 1);
    EXPECT_EQ(idOf(a.written[2]), idOf(a.written[0]) + 2);
    const uint16_t firstId = idOf(a.written[0]);
    EXPECT_EQ(a.exchange.flowControl().getPendingBytes(2), 5000u + 3 * 6);

    ASSERT_EQ(carry(a, b), hx::NoError);
    ASSERT_EQ(b.received.size(), 1u);
    EXPECT_EQ(b.received[0].first, textOf(20));
    EXPECT_EQ(b.received[0].second, appendix + textOf(80, 'x'));
    ASSERT_EQ(b.writtenCommands(), (std::vector<int>{6, 6, 6}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(acknowledgedIdOf(b.written[i]), firstId + i);

    ASSERT_EQ(carry(b, a), hx::NoError);
    EXPECT_EQ(a.exchange.flowControl().getPendingBytes(2), 0u);
}

TEST(FramedExchange, TheReceiptsOfOneReadLeaveInOneWriteAfterTheMessageWasDelivered)
{
    End a(1, -1);
    End b(1, -1);
    connectBoth(a, b);
    ASSERT_EQ(a.exchange.send(*messageOf("", textOf(5000))), hx::NoError);
    b.writes = 0;
    ASSERT_EQ(carry(a, b), hx::NoError);
    ASSERT_EQ(b.received.size(), 1u);
    EXPECT_EQ(b.writesAtDelivery[0], 0) << "delivered before any receipt was written";
    EXPECT_EQ(b.writes, 1);
    EXPECT_EQ(b.writtenCommands(), (std::vector<int>{6, 6, 6}));
}

TEST(FramedExchange, AcknowledgementsOvertakeMessageFramesWaitingForAWrite)
{
    End a(1, 7);
    End b(1, 7);
    connectBoth(a, b);
    // B's large message leaves in writes of at most 64 KiB, one at a time.
    b.holdWrites = true;
    b.writes = 0;
    ASSERT_EQ(b.exchange.send(*messageOf("", textOf(1u << 20))), hx::NoError);
    ASSERT_EQ(b.writes, 1);
    const size_t firstWrite = b.written.size();
    EXPECT_LE(firstWrite * 2054, FramedExchange::kMaxWriteBytes);
    EXPECT_GT(b.exchange.queuedFrames(), 0u);

    ASSERT_EQ(a.exchange.send(*messageOf("", textOf(5000))), hx::NoError);
    ASSERT_EQ(carry(a, b), hx::NoError);
    EXPECT_EQ(b.written.size(), firstWrite); // the acknowledgements wait for the write on its way
    b.confirmOne();
    const std::vector<int> next = b.writtenCommands();
    ASSERT_GT(next.size(), firstWrite + 3);
    EXPECT_EQ(std::vector<int>(next.begin() + firstWrite, next.begin() + firstWrite + 4),
              (std::vector<int>{6, 6, 6, 4}));

    while (b.exchange.queuedFrames() > 0 || !b.confirmations.empty())
        ASSERT_EQ(carry(b, a), hx::NoError);
    ASSERT_EQ(a.received.size(), 1u);
    EXPECT_EQ(a.received[0].second, textOf(1u << 20));
}

TEST(FramedExchange, SmallMessagesQueuedMeanwhileLeaveInOneWrite)
{
    End a(0, -1);
    a.connect();
    a.holdWrites = true;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.exchange.send(*messageOf("message " + std::to_string(i))), hx::NoError);
    EXPECT_EQ(a.writes, 1);
    a.confirmOne();
    EXPECT_EQ(a.writes, 2);
    EXPECT_EQ(a.written.size(), 100u);
    EXPECT_EQ(a.exchange.queuedFrames(), 0u);
}

TEST(FramedExchange, EverySegmentationReadsTheSameMessages)
{
    auto run = [](size_t segment) {
        End a(1, 7);
        End b(1, 7);
        connectBoth(a, b);
        a.exchange.send(*messageOf(textOf(3000), "one" + textOf(3000, 'b'), 1));
        a.exchange.send(*messageOf(textOf(10), "two", 5));
        a.exchange.send(*messageOf(textOf(2041), "", 1));
        EXPECT_EQ(carry(a, b, segment), hx::NoError);
        EXPECT_EQ(b.writtenCommands(), (std::vector<int>{6, 6, 6, 6}));
        return b.received;
    };
    const auto whole = run(0);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0], std::make_pair(textOf(3000), "one" + textOf(3000, 'b')));
    EXPECT_EQ(whole[1], std::make_pair(textOf(10), std::string("two")));
    EXPECT_EQ(whole[2], std::make_pair(textOf(2041), std::string()));
    EXPECT_EQ(run(1), whole);
    EXPECT_EQ(run(7), whole);
}

TEST(FramedExchange, Versions0And1UnderstandEachOtherWithTheSameCompressionSetting)
{
    for (const int level : {-1, 7}) {
        SCOPED_TRACE(level);
        End v1(1, level);
        End v0(0, level);
        connectBoth(v1, v0);
        v0.takeWritten();

        ASSERT_EQ(v1.exchange.send(*messageOf(textOf(100), textOf(3000, 'c'))), hx::NoError);
        ASSERT_EQ(carry(v1, v0), hx::NoError);
        ASSERT_EQ(v0.received.size(), 1u);
        EXPECT_EQ(v0.received[0], std::make_pair(textOf(100), textOf(3000, 'c')));
        EXPECT_EQ(v0.writtenCommands(), (std::vector<int>{6, 6}));
        ASSERT_EQ(carry(v0, v1), hx::NoError);
        EXPECT_EQ(v1.exchange.flowControl().getPendingBytes(0), 0u);

        ASSERT_EQ(v0.exchange.send(*messageOf(textOf(3000), "from 0")), hx::NoError);
        EXPECT_EQ(v0.writtenCommands(), std::vector<int>{0});
        ASSERT_EQ(carry(v0, v1), hx::NoError);
        ASSERT_EQ(v1.received.size(), 1u);
        EXPECT_EQ(v1.received[0], std::make_pair(textOf(3000), std::string("from 0")));
        EXPECT_TRUE(v1.written.empty());
    }
}

TEST(FramedExchange, ShortTextsLeaveTheStreamsAlone)
{
    End a(1, 7);
    End b(1, 7);
    connectBoth(a, b);
    ASSERT_EQ(a.exchange.send(*messageOf(textOf(35), "", 4)), hx::NoError);
    ASSERT_EQ(carry(a, b), hx::NoError);
    EXPECT_EQ(a.exchange.streams()->state(4), CompressionStreams::NotSetUp);
    EXPECT_EQ(b.exchange.streams()->state(4), CompressionStreams::NotSetUp);
    ASSERT_EQ(b.received.size(), 1u);
}

TEST(FramedExchange, TheEffectivePriorityIsTheLargestLevelClampedTo0To8)
{
    struct Case {
        sl::PriorityLevel own, application, stack, expected;
    };
    for (const Case& c : {Case{2, 0, 5, 5}, Case{3, 6, 1, 6}, Case{4, 20, 0, 8}, Case{-3, -1, -7, 0}}) {
        auto m = messageOf("x");
        SmartPtr<sl::TransportProperties> stack(new sl::TransportProperties(c.own));
        m->SetStackProperties(stack); // the message's own priority
        stack->setLevel(c.stack);
        m->SetApplicationProperties(SmartPtr<sl::TransportProperties>(new sl::TransportProperties(c.application)));
        EXPECT_EQ(FramedExchange::effectivePriority(*m), c.expected);
        End end(1, 7);
        end.exchange.send(*m);
        ASSERT_EQ(end.written.size(), 1u);
        EXPECT_EQ(end.written[0][6 + 8], c.expected);
    }
}

TEST(FramedExchange, ANewConnectionForgetsThePartlyReadFrameAndStartsFreshStreams)
{
    End a(1, 7);
    End b(1, 7);
    connectBoth(a, b);
    a.exchange.send(*messageOf(textOf(100), textOf(3000)));
    const std::string stream = a.takeWritten();
    ASSERT_EQ(b.receive(stream.substr(0, 2100)), hx::NoError); // a piece and a bit
    b.takeWritten();

    a.connect();
    b.connect();
    b.inbound.clear(); // what the old connection left behind goes with it
    ASSERT_EQ(carry(a, b), hx::NoError);
    ASSERT_EQ(carry(b, a), hx::NoError);
    a.takeWritten();
    a.exchange.send(*messageOf(textOf(100), "again"));
    EXPECT_EQ(a.written[0].substr(6 + 9, 2), "\x68\xDE");
    ASSERT_EQ(carry(a, b), hx::NoError);
    ASSERT_EQ(b.received.size(), 1u);
    EXPECT_EQ(b.received[0], std::make_pair(textOf(100), std::string("again")));
}

TEST(FramedExchange, RefusedInputDeliversNothing)
{
    End sender(1, 7);
    sender.exchange.send(*messageOf(textOf(100), "tail"));
    sender.exchange.send(*messageOf(textOf(100), "tail"));
    ASSERT_EQ(sender.written.size(), 2u);
    const std::string good = sender.written[0];
    std::string corrupt = sender.written[1];
    corrupt[6 + 9 + 3] ^= 0x55; // inside the deflated text

    struct Case {
        const char* what;
        std::string stream;
        hx::ErrorID expected;
    };
    const Case cases[] = {
        {"a corrupted compressed text", good + corrupt, hx::sl_DataContentError},
        {"a priority byte above 8", std::string("\x01\x05\x00\x09\x00\x01" "\x00\x00\x00\x00\x00\x00\x00\x00\x09", 15),
         hx::sl_DataContentError},
        {"a header with first byte 2", std::string("\x02\x05\x00\x09\x00\x01", 6), hx::sl_DataContentError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        End receiver(1, 7);
        EXPECT_EQ(receiver.receive(c.stream), c.expected);
        EXPECT_LE(receiver.received.size(), 1u);
        for (const auto& received : receiver.received)
            EXPECT_EQ(received.first, textOf(100));
    }
}

TEST(FramedExchange, AVersion0MessageOf16MiBIsRefusedBeforeTouchingTheStreams)
{
    End v0(0, 7);
    ASSERT_EQ(v0.exchange.send(*messageOf(textOf(100), std::string(FramedProtocol::kMaxVersion0Body - 50, 'z'))),
              hx::NoError);
    EXPECT_TRUE(v0.written.empty());
    EXPECT_EQ(v0.exchange.streams()->state(0), CompressionStreams::NotSetUp);
    ASSERT_EQ(v0.exchange.send(*messageOf("", std::string(FramedProtocol::kMaxVersion0Body - 9, 'z'))), hx::NoError);
    ASSERT_EQ(v0.written.size(), 1u);
    EXPECT_EQ(v0.written[0].size(), FramedProtocol::kVersion1Mark + 3);
}

// A peer that sends empty pieces and reads nothing: once a write's worth of acknowledgements
// waits, the exchange reads no further and holds the connection's reading, so the rest of
// the flood stays with the peer; and the empty pieces it did read keep nothing alive.
TEST(FramedExchange, AFloodOfEmptyPiecesFromAPeerThatNeverReadsIsHeldBackAndKeepsNothingAlive)
{
    FrozenClock clock;
    End b(1, -1);
    b.holdWrites = true; // the peer never reads, so no write finishes
    b.connect();
    hx::time::test_clock::advance(10 * 1000 * 1000);
    std::string flood;
    for (int i = 0; i < 20000; ++i)
        flood += emptyPiece(static_cast<uint16_t>(i));
    ASSERT_EQ(b.receive(flood), hx::NoError);

    EXPECT_EQ(b.holds, std::vector<bool>{true});
    EXPECT_LE(b.exchange.queuedControlBytes(), FramedExchange::kMaxQueuedControlBytes + 18);
    const size_t piecesRead = (flood.size() - b.inbound.length()) / 6;
    EXPECT_LE(piecesRead, FramedExchange::kMaxQueuedControlBytes / 18 + 1);
    EXPECT_EQ(b.writes, 1); // the greeting, never finished

    hx::time::test_clock::advance(6 * 1000 * 1000);
    EXPECT_TRUE(b.exchange.idleTimedOut(hx::time::time_ms()));
}

// 100,000 greeting requests and 20,000 messages in one burst from a peer that reads its
// answers one write at a time: every request is answered and every message delivered in
// order, and no more than a write's worth of answers waits at any time.
TEST(FramedExchange, ABurstOf100000GreetingRequestsIsAnsweredAndItsMessagesDelivered)
{
    End b(1, -1);
    b.connect();
    b.takeWritten();
    b.holdWrites = true;
    std::string burst;
    for (int i = 0; i < 100000; ++i) {
        burst += bytesOf(sl::FrameWriter::greetingRequest(static_cast<uint16_t>(i % 65535)));
        if (i % 5 == 0)
            burst += exchangeVersion0Frame("message " + std::to_string(i / 5));
    }
    ASSERT_EQ(b.receive(burst), hx::NoError);
    uint64_t largestBacklog = 0;
    while (!b.confirmations.empty()) {
        largestBacklog = std::max(largestBacklog, b.exchange.queuedControlBytes());
        b.confirmOne();
    }
    EXPECT_LE(largestBacklog, FramedExchange::kMaxQueuedControlBytes + 19);
    EXPECT_EQ(b.readErrors, std::vector<hx::ErrorID>(b.readErrors.size(), hx::NoError));
    EXPECT_TRUE(b.inbound.empty());
    ASSERT_EQ(b.received.size(), 20000u);
    EXPECT_EQ(b.received.back().first, "message 19999");
    const std::vector<int> commands = b.writtenCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), int(FramedProtocol::GreetingResponse)), 100000);
    EXPECT_EQ(acknowledgedIdOf(b.written.back()), 99999 % 65535);
}

// Received frames become the command of their number (none for 1 and above 6); a command
// made to send carries its built frame, its priority and its package id.
TEST(FramedExchange, CommandsAreMadeByNumberForFramesReadAndByTypeForFramesSent)
{
    End end(1, -1);
    FramedExchange& exchange = end.exchange;
    struct Case {
        int number;
        const char* type; // empty: no command
    };
    const Case cases[] = {{0, "FullMessageEvent"}, {1, ""},         {2, "IntialGreetingRequest"},
                          {3, "IntialGreetingResponse"}, {4, "PartlyMessageEvent"}, {5, "FinalMessageEvent"},
                          {6, "PackageAcknowledge"}, {7, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const SmartPtr<sl::FramedCommand> command =
            exchange.createCommand(static_cast<FramedProtocol::Command>(c.number), 9);
        const sl::FramedCommand* made = command.get();
        const std::string type = !made                                                ? ""
                                 : dynamic_cast<const sl::FullMessageEvent*>(made)       ? "FullMessageEvent"
                                 : dynamic_cast<const sl::IntialGreetingRequest*>(made)  ? "IntialGreetingRequest"
                                 : dynamic_cast<const sl::IntialGreetingResponse*>(made) ? "IntialGreetingResponse"
                                 : dynamic_cast<const sl::PartlyMessageEvent*>(made)     ? "PartlyMessageEvent"
                                 : dynamic_cast<const sl::FinalMessageEvent*>(made)      ? "FinalMessageEvent"
                                 : dynamic_cast<const sl::PackageAcknowledge*>(made)     ? "PackageAcknowledge"
                                                                                         : "other";
        EXPECT_EQ(type, c.type);
    }

    const SmartPtr<sl::PackageAcknowledge> acknowledgement = exchange.createCommandFromType<sl::PackageAcknowledge>(5);
    const std::string frame = bytesOf(acknowledgement->frame());
    ASSERT_EQ(frame.size(), 18u);
    EXPECT_EQ(frame.substr(0, 4), std::string("\x01\x06\x00\x0C", 4));
    EXPECT_EQ(idOf(frame), acknowledgement->outgoingPackageId());
    EXPECT_EQ(acknowledgedIdOf(frame), 5);
    EXPECT_EQ(acknowledgement->priority(), FramedProtocol::kControlPriority);
}
