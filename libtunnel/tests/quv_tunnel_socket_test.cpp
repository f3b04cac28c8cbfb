#include "support/HttpTestServer.h"
#include "support/TunnelTestSupport.h"
#include "tunnel/QuvTunnelPostBackend.h"
#include "tunnel/QuvTunnelPostSocket.h"

#include <boost/make_shared.hpp>
#include <deque>
#include <gtest/gtest.h>

#include <thread>
#include <limits>
#include <optional>
#include <sstream>

namespace tx {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpRequestSeen;
using test::HttpTestServer;

struct TunnelReadResult {
    ErrorMessage error;
    boost::shared_ptr<ByteArray> data;
};
struct TunnelWriteResult {
    ErrorMessage error;
    std::uint64_t written;
};

boost::shared_ptr<ByteArray> bytesOf(const std::string& text)
{
    return boost::make_shared<ByteArray>(text.begin(), text.end());
}

std::string payloadOf(const HttpRequestSeen& request)
{
    return request.body.substr(6);
}

// The loop clock stands still, so each poll leaves exactly when the test moves the clock.
class QuvTunnelSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoopClock::freeze(); }
    static void TearDownTestSuite() { LoopClock::thaw(); }

    QuvTunnelSocketTest() { backend.setTunnelServer(server.url()); }

    void makeSocket(unsigned int handle = 7)
    {
        socket = boost::make_shared<QuvTunnelPostSocket>(backend, handle);
    }

    // Lets the poll timer fire and waits until the gateway has answered.
    void pollOnce()
    {
        const std::size_t before = server.requests().size();
        LoopClock::advance(std::chrono::milliseconds(socket->pollInterval()));
        ASSERT_TRUE(pump([&] { return server.requests().size() > before && requestAnswered(); }));
    }

    // Leaves the first request, with this payload, under way until the test releases its answer.
    void sendFirstChunkAndHoldItsAnswer(const HttpReply& reply, const std::string& payload = "first")
    {
        makeSocket();
        transferReplies = {reply};
        socket->write(bytesOf(payload), onWrite);
        LoopClock::advance(std::chrono::milliseconds(socket->pollInterval()));
        ASSERT_TRUE(pump([&] { return server.heldCount() == 1; }));
    }

    // Moves the clock to one millisecond before the next poll is due, checks that nothing leaves
    // early, then lets the poll leave and waits for its answer.
    void expectNextRequestAfter(int ms)
    {
        const std::size_t before = server.requests().size();
        LoopClock::advance(std::chrono::milliseconds(ms - 1));
        context.ioService().poll();
        EXPECT_EQ(server.requests().size(), before) << "left before the poll interval of " << ms << " ms";
        LoopClock::advance(1ms);
        ASSERT_TRUE(pump([&] { return server.requests().size() > before && requestAnswered(); }));
    }

    bool requestAnswered() const
    {
        return socket->state() != QuvTunnelPostSocket::TransferInFlight &&
               socket->state() != QuvTunnelPostSocket::CloseInFlight;
    }

    bool pump(const std::function<bool()>& done) { return test::pumpUntil(context, http, done); }

    std::vector<HttpRequestSeen> requestsTo(const std::string& path) const
    {
        std::vector<HttpRequestSeen> found;
        for (const auto& request : server.requests()) {
            if (request.path == path)
                found.push_back(request);
        }
        return found;
    }

    HttpReply answer(const HttpRequestSeen& request)
    {
        if (request.path == "/close.cgi")
            return closeReply;
        if (transferReplies.empty())
            return {200, ""};
        HttpReply next = transferReplies.front();
        transferReplies.pop_front();
        return next;
    }

    std::deque<HttpReply> transferReplies;
    HttpReply closeReply{200, ""};
    Context context;
    HttpContext http{context};
    HttpTestServer server{context, [this](const HttpRequestSeen& r) { return answer(r); }};
    QuvTunnelPostBackend backend{context, http};
    boost::shared_ptr<QuvTunnelPostSocket> socket;
    std::optional<TunnelReadResult> readResult;
    std::optional<TunnelWriteResult> writeResult;
    std::optional<ErrorMessage> closeResult;
    Socket::ReadCallback onRead = [this](const ErrorMessage& e, const boost::shared_ptr<ByteArray>& d) {
        readResult = TunnelReadResult{e, d};
    };
    Socket::WriteCallback onWrite = [this](const ErrorMessage& e, std::uint64_t n) { writeResult = TunnelWriteResult{e, n}; };
    Socket::CloseCallback onClose = [this](const ErrorMessage& e) { closeResult = e; };
};

TEST_F(QuvTunnelSocketTest, PollIntervalGrowsWhileIdleAndShrinksWithTraffic)
{
    makeSocket();
    std::vector<int> seen{socket->pollInterval()};
    for (int i = 0; i < 7; ++i) {
        socket->adjustPollInterval(false);
        seen.push_back(socket->pollInterval());
    }
    for (int i = 0; i < 4; ++i) {
        socket->adjustPollInterval(true);
        seen.push_back(socket->pollInterval());
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 40, 80, 160, 320, 500, 500, 125, 31, 10, 10}));

    backend.setMinimalPollInterval(12);
    backend.setMaximalPollInterval(52);
    socket->adjustPollInterval(false); // 20 from 10
    socket->adjustPollInterval(false); // 40
    socket->adjustPollInterval(false); // 52
    socket->adjustPollInterval(true);
    EXPECT_EQ(socket->pollInterval(), 13);
    backend.setMaximalPollInterval(50);
    socket->adjustPollInterval(false); // 26
    socket->adjustPollInterval(false); // 50
    socket->adjustPollInterval(true);
    EXPECT_EQ(socket->pollInterval(), 12);
}

TEST_F(QuvTunnelSocketTest, PollIntervalDoublingSaturatesAtALargeMaximum)
{
    backend.setMinimalPollInterval(std::numeric_limits<int>::max() / 2 + 1);
    backend.setMaximalPollInterval(std::numeric_limits<int>::max());
    makeSocket();
    socket->adjustPollInterval(false); // twice the start value lies beyond int
    EXPECT_EQ(socket->pollInterval(), std::numeric_limits<int>::max());
    socket->adjustPollInterval(false);
    EXPECT_EQ(socket->pollInterval(), std::numeric_limits<int>::max());
}

TEST_F(QuvTunnelSocketTest, FirstPollLeavesOneMinimalIntervalAfterConnect)
{
    makeSocket(1);
    LoopClock::advance(9ms);
    context.ioService().poll();
    EXPECT_EQ(socket->state(), QuvTunnelPostSocket::Waiting);
    pollOnce();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/transfer.cgi");
    EXPECT_EQ(server.requests()[0].body, std::string("\x01\x01\x00\x00\x00\x00", 6));
    EXPECT_EQ(socket->pollInterval(), 20); // an idle answer
}

TEST_F(QuvTunnelSocketTest, NewDataSkipsOnlyAWaitLongerThanTheFastSendInterval)
{
    struct Case {
        int minPoll;
        int fastSend;
        bool leavesAtOnce;
    };
    for (const Case c : {Case{200, 50, true}, Case{40, 50, false}, Case{50, 50, false}, Case{50, 49, true}}) {
        backend.setMinimalPollInterval(c.minPoll);
        backend.setFastSendInterval(c.fastSend);
        makeSocket();
        socket->write(bytesOf(std::string(100, 'x')), onWrite);
        EXPECT_EQ(socket->state() == QuvTunnelPostSocket::TransferInFlight, c.leavesAtOnce)
            << c.minPoll << " " << c.fastSend;
        socket.reset();
    }
}

TEST_F(QuvTunnelSocketTest, WriteIsConfirmedOnceTakenAndItsBytesLeaveWithTheNextRequest)
{
    makeSocket();
    socket->write(bytesOf(""), onWrite);
    ASSERT_TRUE(pump([&] { return writeResult.has_value(); }));
    EXPECT_EQ(writeResult->error.code, error::NoError);
    EXPECT_EQ(writeResult->written, 0u);
    EXPECT_TRUE(server.requests().empty());

    writeResult.reset();
    socket->write(bytesOf("hello"), onWrite);
    ASSERT_TRUE(pump([&] { return writeResult.has_value(); }));
    EXPECT_EQ(writeResult->written, 5u);
    EXPECT_TRUE(server.requests().empty()) << "the poll is due within the fast send interval";
    pollOnce();
    EXPECT_EQ(payloadOf(server.requests()[0]), "hello");
}

TEST_F(QuvTunnelSocketTest, WritesDuringARequestFillTheNextOneWhichLeavesOnePollIntervalAfterTheAnswer)
{
    // The gateway takes a connection's requests one at a time: what is written meanwhile waits
    // and all of it goes in the next request, one poll interval after the answer: the minimal
    // one after a request that carried bytes, twice the old one after a pure poll.
    struct Case {
        std::string firstPayload;
        int intervalAfterAnswer;
    };
    for (const Case& c : {Case{"first", 10}, Case{"", 20}}) {
        const std::size_t earlier = server.requests().size();
        ASSERT_NO_FATAL_FAILURE(sendFirstChunkAndHoldItsAnswer({200, "", true}, c.firstPayload));
        for (const char* chunk : {"second ", "third"}) {
            writeResult.reset();
            socket->write(bytesOf(chunk), onWrite);
            ASSERT_TRUE(pump([&] { return writeResult.has_value(); })) << "taken while a request is under way";
            EXPECT_EQ(writeResult->written, std::string(chunk).size());
        }
        EXPECT_EQ(server.requests().size(), earlier + 1);
        server.releaseHeld();
        ASSERT_TRUE(pump([&] { return requestAnswered(); }));
        EXPECT_EQ(socket->pollInterval(), c.intervalAfterAnswer);
        ASSERT_NO_FATAL_FAILURE(expectNextRequestAfter(c.intervalAfterAnswer));
        ASSERT_EQ(server.requests().size(), earlier + 2);
        EXPECT_EQ(payloadOf(server.requests()[earlier]), c.firstPayload);
        EXPECT_EQ(payloadOf(server.requests()[earlier + 1]), "second third");
        socket.reset();
    }
}

TEST_F(QuvTunnelSocketTest, AWriteThatFillsTheSendLimitIsConfirmedWhenItsBytesLeave)
{
    ASSERT_NO_FATAL_FAILURE(sendFirstChunkAndHoldItsAnswer({200, "", true}));
    writeResult.reset();
    const std::string large(QuvTunnelPostSocket::sendLimit, 'L');
    socket->write(bytesOf(large), onWrite);
    context.ioService().poll();
    EXPECT_FALSE(writeResult) << "a full send buffer holds the writer back";
    server.releaseHeld();
    ASSERT_TRUE(pump([&] { return requestAnswered(); }));
    EXPECT_FALSE(writeResult) << "confirmed before its bytes left";
    LoopClock::advance(std::chrono::milliseconds(socket->pollInterval()));
    ASSERT_TRUE(pump([&] { return writeResult.has_value(); }));
    EXPECT_EQ(writeResult->error.code, error::NoError);
    EXPECT_EQ(writeResult->written, large.size());
    ASSERT_TRUE(pump([&] { return server.requests().size() == 2u && requestAnswered(); }));
    EXPECT_EQ(payloadOf(server.requests()[1]), large);
}

TEST_F(QuvTunnelSocketTest, AHeldWriteGetsTheFailureAndItsBytesNeverLeave)
{
    ASSERT_NO_FATAL_FAILURE(sendFirstChunkAndHoldItsAnswer({404, "", true}));
    writeResult.reset();
    socket->write(bytesOf(std::string(QuvTunnelPostSocket::sendLimit, 'L')), onWrite);
    server.releaseHeld();
    ASSERT_TRUE(pump([&] { return writeResult.has_value(); }));
    EXPECT_EQ(writeResult->error.code, error::TunnelHttpError);
    EXPECT_EQ(writeResult->written, 0u);
    LoopClock::advance(10s);
    context.ioService().poll();
    EXPECT_EQ(server.requests().size(), 1u);
    std::ostringstream dump;
    socket->dumpDebug(dump);
    EXPECT_NE(dump.str().find(" tx=0 "), std::string::npos) << dump.str();
}

TEST_F(QuvTunnelSocketTest, TheNextRequestLeavesOnePollIntervalAfterTheAnswer)
{
    makeSocket();
    transferReplies = {{200, "from the destination"}};
    pollOnce();
    EXPECT_EQ(socket->pollInterval(), 10); // the answer brought bytes
    ASSERT_NO_FATAL_FAILURE(expectNextRequestAfter(10));
    EXPECT_EQ(socket->pollInterval(), 20); // the second answer was idle
    ASSERT_NO_FATAL_FAILURE(expectNextRequestAfter(20));
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(QuvTunnelSocketTest, AChunkWrittenAfterAnUploadsAnswerLeavesWithTheNextPoll)
{
    makeSocket();
    socket->write(bytesOf("first"), onWrite);
    pollOnce();
    // The poll after an upload is due within the fast send interval: the next chunk waits for it.
    socket->write(bytesOf("second"), onWrite);
    context.ioService().poll();
    EXPECT_EQ(socket->state(), QuvTunnelPostSocket::Waiting);
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(expectNextRequestAfter(10));
    EXPECT_EQ(payloadOf(server.requests()[1]), "second");

    // Without a further chunk the poll timer sends the next request.
    ASSERT_NO_FATAL_FAILURE(expectNextRequestAfter(10));
    EXPECT_EQ(payloadOf(server.requests()[2]), "");
}

TEST_F(QuvTunnelSocketTest, APollTimerThatRanOutBeforeAnOverrideSendsNoSecondRequest)
{
    // The timer's completion is already queued when a close overrides the poll; it must not send
    // a request of its own beside the close request under way.
    makeSocket();
    socket->write(bytesOf("first"), onWrite);
    pollOnce();
    LoopClock::advance(std::chrono::milliseconds(socket->pollInterval()));
    // The loop learns of the due timer from its timer descriptor, which runs on real time: once
    // that has fired, the loop's next turn queues the timer's completion behind the posted
    // close, which then overrides a poll that can no longer be cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    boost::asio::post(context.ioService(), [&] { socket->close(onClose); });
    ASSERT_TRUE(pump([&] { return closeResult.has_value(); }));
    context.ioService().poll();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].path, "/close.cgi");
}

TEST_F(QuvTunnelSocketTest, AnswersArriveThroughSocketEventsWithoutTheLoopsPoll)
{
    // The loop's poll of open transfers never fires on the frozen clock; only libcurl's own
    // socket and timer events move the transfers.
    makeSocket();
    transferReplies = {{200, "pong"}};
    socket->write(bytesOf("ping"), onWrite);
    socket->read(-1, onRead);
    LoopClock::advance(std::chrono::milliseconds(socket->pollInterval()));
    ASSERT_TRUE(test::runUntil(context, [&] { return writeResult.has_value() && readResult.has_value(); }));
    EXPECT_EQ(writeResult->written, 4u);
    EXPECT_EQ(toString(*readResult->data), "pong");
}

TEST_F(QuvTunnelSocketTest, BufferedBytesReachReadsWithTheNextAnswer)
{
    makeSocket();
    transferReplies = {{200, "0123456789ab"}};
    pollOnce();
    socket->read(5, onRead);
    context.ioService().poll();
    EXPECT_FALSE(readResult) << "bytes come with the next answer, not at read";
    pollOnce();
    ASSERT_TRUE(pump([&] { return readResult.has_value(); }));
    EXPECT_EQ(std::string(readResult->data->begin(), readResult->data->end()), "01234");

    readResult.reset();
    socket->read(-1, onRead);
    pollOnce();
    ASSERT_TRUE(pump([&] { return readResult.has_value(); }));
    EXPECT_EQ(std::string(readResult->data->begin(), readResult->data->end()), "56789ab");
}

TEST_F(QuvTunnelSocketTest, GatewayCloseEndsReadsWritesAndCloses)
{
    makeSocket();
    transferReplies = {{500, "close"}};
    socket->read(-1, onRead);
    pollOnce();
    ASSERT_TRUE(pump([&] { return readResult.has_value(); }));
    EXPECT_EQ(socket->state(), QuvTunnelPostSocket::Closed);
    EXPECT_EQ(readResult->error.code, error::SocketClosed);
    EXPECT_EQ(readResult->error.text, "Socket closed");
    EXPECT_EQ(readResult->data, nullptr);

    socket->write(bytesOf("late"), onWrite);
    socket->close(onClose);
    ASSERT_TRUE(pump([&] { return writeResult && closeResult; }));
    EXPECT_EQ(writeResult->error.text, "Tunnel closed connection");
    EXPECT_EQ(closeResult->code, error::NoError);
    EXPECT_TRUE(requestsTo("/close.cgi").empty());
}

TEST_F(QuvTunnelSocketTest, BadAnswersFailTheSocketAndReachEveryCallback)
{
    struct Case {
        HttpReply reply;
        error::Error code;
        std::string text;
    };
    const Case cases[] = {{{500, "oops"}, error::BadTunnelReply, "Tunnel sent wired 500 result"},
                          {{404, ""}, error::TunnelHttpError, "Tunnel sent != 200404"}};
    for (const Case& c : cases) {
        makeSocket();
        readResult.reset();
        writeResult.reset();
        closeResult.reset();
        transferReplies = {c.reply};
        socket->read(-1, onRead);
        socket->write(bytesOf("data"), onWrite);
        pollOnce();
        ASSERT_TRUE(pump([&] { return readResult && writeResult; }));
        EXPECT_EQ(socket->state(), QuvTunnelPostSocket::Failed);
        EXPECT_EQ(readResult->error.code, c.code);
        EXPECT_EQ(readResult->error.text, c.text);
        // The write was taken before the request left; the failure reaches the next one.
        EXPECT_EQ(writeResult->written, 4u);
        writeResult.reset();
        socket->write(bytesOf("more"), onWrite);
        ASSERT_TRUE(pump([&] { return writeResult.has_value(); }));
        EXPECT_EQ(writeResult->error.text, c.text);
        EXPECT_EQ(writeResult->written, 0u);
        // The closer of a failed socket still hears back, with the cause.
        socket->close(onClose);
        ASSERT_TRUE(pump([&] { return closeResult.has_value(); }));
        EXPECT_EQ(closeResult->text, c.text);
        socket.reset();
    }
}

TEST_F(QuvTunnelSocketTest, CloseSendsPendingBytesFirst)
{
    makeSocket(258);
    socket->write(bytesOf("last words"), onWrite);
    socket->writeEof(); // the socket closes the whole connection: the bytes leave at once
    ASSERT_EQ(socket->state(), QuvTunnelPostSocket::TransferInFlight);
    socket->close(onClose);
    ASSERT_TRUE(pump([&] { return requestAnswered(); }));
    // The close request follows one poll interval after the answer.
    ASSERT_NO_FATAL_FAILURE(expectNextRequestAfter(10));
    ASSERT_TRUE(pump([&] { return closeResult.has_value(); }));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(payloadOf(server.requests()[0]), "last words");
    EXPECT_EQ(server.requests()[1].path, "/close.cgi");
    EXPECT_EQ(server.requests()[1].body, std::string("\x01\x02\x01\x00\x00\x00", 6));
    EXPECT_TRUE(server.requests()[1].hasHeaderLine("Connection:Close"));
    EXPECT_EQ(socket->state(), QuvTunnelPostSocket::Closed);
    EXPECT_EQ(closeResult->code, error::NoError);
}

TEST_F(QuvTunnelSocketTest, ACloseDuringATransferIsAnsweredOnceWhenThatTransferEndsTheSocket)
{
    // The forwarder keeps a closing socket until its close callback runs: a callback that never
    // came kept the socket for the tunnel's lifetime. A socket that has ended sends no close request.
    struct Case {
        HttpReply reply;
        error::Error closeCode;
    };
    const Case cases[] = {{{500, "close", true}, error::NoError},
                          {{500, "oops", true}, error::BadTunnelReply},
                          {{404, "", true}, error::TunnelHttpError},
                          {{200, "cut off", true, true}, error::TunnelHttpError}};
    for (const Case& c : cases) {
        const std::size_t earlier = server.requests().size();
        ASSERT_NO_FATAL_FAILURE(sendFirstChunkAndHoldItsAnswer(c.reply));
        int closes = 0;
        socket->close([&](const ErrorMessage& e) {
            ++closes;
            closeResult = e;
        });
        server.releaseHeld();
        ASSERT_TRUE(pump([&] { return closes > 0; })) << c.reply.status << " " << c.reply.body;
        EXPECT_EQ(closeResult->code, c.closeCode) << c.reply.status << " " << c.reply.body;
        LoopClock::advance(10s);
        context.ioService().poll();
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(server.requests().size(), earlier + 1) << "a request after the socket ended";
        socket.reset();
    }
    EXPECT_TRUE(requestsTo("/close.cgi").empty());
}

TEST_F(QuvTunnelSocketTest, CloseWithoutAnswerStillCloses)
{
    http.httpTimeout = 50;
    closeReply.hold = true;
    makeSocket();
    socket->close(onClose);
    LoopClock::advance(10ms); // the request may time out before the server has even seen it
    ASSERT_TRUE(pump([&] { return closeResult.has_value(); }));
    EXPECT_EQ(closeResult->code, error::NoError);
    socket->write(bytesOf("x"), onWrite);
    ASSERT_TRUE(pump([&] { return writeResult.has_value(); }));
    EXPECT_EQ(writeResult->error.code, error::TunnelHttpError);
    EXPECT_EQ(writeResult->error.text, "Error closing, could not connect close.cgi");
}

TEST_F(QuvTunnelSocketTest, PollingPausesWhileNobodyTakesAFullBufferAndGoesOnAtItsDueTime)
{
    // A read or a write ends the pause; the next request leaves when the last answer made it due,
    // at once when that time has passed.
    struct Case {
        bool byRead;
        bool late;
    };
    const std::string chunk(256 * 1024, 'z');
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        makeSocket();
        readResult.reset();
        for (int i = 0; i < 4; ++i)
            transferReplies.push_back({200, chunk});
        for (int i = 0; i < 4; ++i)
            pollOnce();
        const std::size_t requests = server.requests().size();
        if (c.late) {
            LoopClock::advance(10s);
            context.ioService().poll();
            EXPECT_EQ(socket->state(), QuvTunnelPostSocket::Waiting);
            EXPECT_EQ(server.requests().size(), requests) << "polled although a megabyte waits for a reader";
        }
        if (c.byRead)
            socket->read(-1, onRead);
        else
            socket->write(bytesOf("ack"), onWrite);
        if (!c.late) {
            context.ioService().poll();
            EXPECT_EQ(server.requests().size(), requests) << "left before the answer's due time";
            LoopClock::advance(std::chrono::milliseconds(socket->pollInterval()));
        }
        ASSERT_TRUE(pump([&] { return server.requests().size() == requests + 1 && requestAnswered(); }));
        if (c.byRead) {
            ASSERT_TRUE(pump([&] { return readResult.has_value(); }));
            EXPECT_EQ(readResult->data->size(), 4 * chunk.size());
            pollOnce(); // polling goes on
        } else {
            EXPECT_EQ(payloadOf(server.requests().back()), "ack");
        }
        socket.reset();
    }
}

TEST_F(QuvTunnelSocketTest, AnswerForADestroyedSocketIsDropped)
{
    makeSocket();
    transferReplies = {{200, "late", true}};
    socket->read(-1, onRead);
    LoopClock::advance(10ms);
    ASSERT_TRUE(pump([&] { return server.heldCount() == 1; }));
    socket.reset();
    server.releaseHeld();
    // A later request on the same loop comes back after the released answer was handled.
    bool probed = false;
    http.request(HttpContext::Request(server.url() + "/probe"), [&](const HttpContext::Response&) { probed = true; });
    ASSERT_TRUE(pump([&] { return probed; }));
    EXPECT_FALSE(readResult);
}

} // namespace
} // namespace tx
