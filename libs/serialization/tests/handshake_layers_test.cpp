#include "support/FrozenClock.h"
#include "support/ScriptedStack.h"
#include "support/Worker.h"
#include "time/TestClock.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/SessionTokenLines.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/Socks5Messages.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using test_support::RecordingTopLayer;
using test_support::ScriptedPeerLayer;
using sl::SessionTokenLines;
using sl::Socks5Messages;

namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

const unsigned char* raw(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// A recording top layer, the layers under test, a scripted peer at the bottom.
struct Stack {
    explicit Stack(std::vector<SmartPtr<sl::TransportLayer>> middle) : top(new RecordingTopLayer), peer(new ScriptedPeerLayer)
    {
        for (const auto& layer : middle)
            top->append(layer);
        top->append(peer);
    }
    // The open's outcome: the failure code, NoError for success; -1 when none or several came.
    int64_t outcome() const
    {
        if (top->successes + top->failures.size() != 1)
            return -1;
        return top->successes ? hx::NoError : top->failures.front();
    }

    SmartPtr<RecordingTopLayer> top;
    SmartPtr<ScriptedPeerLayer> peer;
};

SmartPtr<sl::TransportLayer> socks5(const std::string& host, unsigned port, const std::string& user = "",
                                    const std::string& password = "")
{
    return SmartPtr<sl::TransportLayer>(sl::Socks5ClientLayer::create(sl::Url(host, port), user, password));
}

SmartPtr<sl::TransportLayer> tokenCheck(const std::string& token)
{
    return SmartPtr<sl::TransportLayer>(sl::SessionTokenCheckLayer::create(token));
}

// One peer script: what the peer sends, what the layer must send, the open's outcome and the
// bytes that reach the layer above.
struct Exchange {
    const char* name;
    std::string peerSends;
    std::string layerSends;
    hx::ErrorID outcome;
    std::string passedUp;
};

// Runs the exchange with the peer's bytes all in one segment (0) or in segments of that size,
// then lets the peer end the connection.
void runExchange(const Exchange& e, size_t segment, bool accepting, const SmartPtr<sl::TransportLayer>& layer)
{
    SCOPED_TRACE(std::string(e.name) + (segment ? ", one byte per segment" : ", one segment"));
    Stack stack({layer});
    stack.top->open(accepting);
    ScriptedPeerLayer::settle();
    stack.peer->deliverInSegments(e.peerSends, segment ? segment : std::max<size_t>(e.peerSends.size(), 1));
    EXPECT_EQ(stack.peer->takeSent(), e.layerSends);
    EXPECT_EQ(stack.top->received, e.passedUp);
    if (!segment && !e.passedUp.empty()) {
        EXPECT_EQ(stack.top->readableEvents, 1) << "the last reply and the user data arrive in one event";
    }
    stack.peer->close(hx::NoError);
    ScriptedPeerLayer::settle();
    EXPECT_EQ(stack.outcome(), e.outcome);
    // After a success the end climbs up; after a failure the layer above hears none.
    EXPECT_EQ(stack.top->closes, e.outcome == hx::NoError ? std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}
                                                          : std::vector<hx::ErrorID>{});
}

// Runs the worker thread's queue until the condition holds or the time has passed.
void settleFor(std::chrono::milliseconds most, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + most;
    while (!done() && std::chrono::steady_clock::now() < end) {
        ScriptedPeerLayer::settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class HandshakeLayers : public testing::Test {
protected:
    void onWorker(const boost::function<void()>& body) { ASSERT_TRUE(worker.run(body)); }
    test_support::Worker worker{"handshake"};
};

const std::string kGreeting = bytes({5, 1, 0});
const std::string kGreetingWithLogin = bytes({5, 1, 2});
const std::string kConnectTo8123 = bytes({5, 1, 0, 1, 0x7F, 0, 0, 1, 0x1F, 0xBB});
const std::string kIPv4Success = bytes({5, 0, 0, 1, 10, 0, 0, 1, 0x30, 0x39});

} // namespace

TEST(Socks5Messages, RequestsCarryTheFieldsInWireOrder)
{
    EXPECT_EQ(Socks5Messages::createAuthMethodsMessage(false), bytes({5, 1, 0}));
    EXPECT_EQ(Socks5Messages::createAuthMethodsMessage(true), bytes({5, 1, 2}));
    EXPECT_EQ(Socks5Messages::createAuthCredentialsMessage("u", "p"), bytes({1, 1, 'u', 1, 'p'}));
    EXPECT_EQ(Socks5Messages::createAuthCredentialsMessage("", ""), bytes({1, 0, 0}));
    const std::string longName(300, 'n');
    EXPECT_EQ(Socks5Messages::createAuthCredentialsMessage(longName, "pw"),
              bytes({1, 0xFF}) + std::string(255, 'n') + bytes({2, 'p', 'w'}));

    std::string request = "kept";
    ASSERT_TRUE(Socks5Messages::createConnectMessage("127.0.0.1", 8123, request));
    EXPECT_EQ(request, "kept" + bytes({5, 1, 0, 1, 0x7F, 0, 0, 1, 0x1F, 0xBB}));
    for (const auto& [host, port] : {std::pair<std::string, int64_t>{"localhost", 80},
                                     {"::1", 80},
                                     {"1.2.3", 80},
                                     {"127.0.0.1 ", 80},
                                     {"", 80},
                                     {"127.0.0.1", 0},
                                     {"127.0.0.1", 65536},
                                     {"127.0.0.1", -1}}) {
        std::string out;
        EXPECT_FALSE(Socks5Messages::createConnectMessage(host, port, out)) << host << ":" << port;
        EXPECT_TRUE(out.empty());
    }
}

TEST(Socks5Messages, RepliesAreJudgedByVersionAndCode)
{
    using Choice = Socks5Messages::MethodChoice;
    const struct {
        std::string reply;
        Choice choice;
    } methods[] = {{bytes({5, 0}), Choice::NoAuthentication}, {bytes({5, 2}), Choice::UserPassword},
                   {bytes({5, 0xFF}), Choice::Refused},        {bytes({5, 1}), Choice::Refused},
                   {bytes({4, 0}), Choice::Refused},           {bytes({0, 2}), Choice::Refused}};
    for (const auto& m : methods)
        EXPECT_EQ(Socks5Messages::parseAuthMethodReply(raw(m.reply)), m.choice);

    EXPECT_TRUE(Socks5Messages::parseAuthReply(raw(bytes({1, 0}))));
    for (const std::string& status : {bytes({1, 1}), bytes({5, 0}), bytes({0, 0})})
        EXPECT_FALSE(Socks5Messages::parseAuthReply(raw(status)));

    const struct {
        std::string head;
        hx::ErrorID result;
        size_t length;
    } connects[] = {
        {bytes({5, 0, 0, 1, 127}), hx::NoError, 10},
        {bytes({5, 0, 0, 3, 9}), hx::NoError, 7 + 9},
        {bytes({5, 0, 0, 3, 0}), hx::NoError, 7},
        {bytes({5, 0, 0, 4, 0}), hx::NoError, 22},
        {bytes({5, 5, 0, 1, 0}), hx::sl_ConnectionRefused, 0},
        {bytes({5, 1, 0, 0, 0}), hx::sl_ConnectionRefused, 0}, // refused whatever the address type
        {bytes({5, 0, 0, 2, 0}), hx::sl_UnsupportedProtocol, 0},
        {bytes({4, 0, 0, 1, 0}), hx::sl_UnsupportedProtocol, 0},
        {bytes({0, 0x5A, 0, 1, 0}), hx::sl_UnsupportedProtocol, 0},
    };
    for (const auto& c : connects) {
        const auto head = Socks5Messages::parseConnectReply(raw(c.head));
        EXPECT_EQ(head.result, c.result);
        if (c.result == hx::NoError) {
            EXPECT_EQ(head.replyLength, c.length);
        }
    }
}

TEST(SessionTokenLines, LinesAreSplitAtExactlyOneSpaceAndJudgedByRole)
{
    EXPECT_EQ(SessionTokenLines::tokenLine("abc"), "STOKEN abc\n");
    EXPECT_EQ(SessionTokenLines::answerLine(true), "CHECK OK\n");
    EXPECT_EQ(SessionTokenLines::answerLine(false), "CHECK INVALID\n");

    using Verdict = SessionTokenLines::Verdict;
    const struct {
        std::string line;
        Verdict verdict;
    } answers[] = {{"CHECK OK", Verdict::Accepted},      {"CHECK INVALID", Verdict::Refused},
                   {"CHECK OK\r", Verdict::Malformed},   {"CHECK  OK", Verdict::Malformed},
                   {"CHECK", Verdict::Malformed},        {"CHECK ok", Verdict::Malformed},
                   {"STOKEN OK", Verdict::Malformed},    {"", Verdict::Malformed}};
    for (const auto& a : answers)
        EXPECT_EQ(SessionTokenLines::judgeAnswer(a.line), a.verdict) << a.line;

    const struct {
        std::string line;
        Verdict verdict;
    } tokenLines[] = {{"STOKEN s3cret", Verdict::Accepted},      {"STOKEN s3creT", Verdict::Refused},
                      {"STOKEN s3cre", Verdict::Refused},        {"STOKEN s3crets", Verdict::Refused},
                      {"STOKEN ", Verdict::Refused},             {"STOKEN s3 cret", Verdict::Malformed},
                      {"CHECK s3cret", Verdict::Malformed},      {"STOKENs3cret", Verdict::Malformed},
                      {"STOKEN s3cret\r", Verdict::Refused}};
    for (const auto& t : tokenLines)
        EXPECT_EQ(SessionTokenLines::judgeTokenLine(t.line, "s3cret"), t.verdict) << t.line;
}

TEST_F(HandshakeLayers, Socks5ClientExchanges)
{
    const std::string longUser(300, 'u');
    const struct {
        Exchange exchange;
        std::string user, password, host;
    } cases[] = {
        {{"no login", bytes({5, 0}) + kIPv4Success, kGreeting + kConnectTo8123, hx::NoError, ""}, "", "", "127.0.0.1"},
        {{"one-byte login",
          bytes({5, 2, 1, 0}) + kIPv4Success + "target data",
          kGreetingWithLogin + bytes({1, 1, 'u', 1, 'p'}) + kConnectTo8123,
          hx::NoError,
          "target data"},
         "u", "p", "127.0.0.1"},
        {{"long user name cut to 255 bytes", bytes({5, 2, 1, 0}) + kIPv4Success,
          kGreetingWithLogin + bytes({1, 0xFF}) + std::string(255, 'u') + bytes({2, 'p', 'w'}) + kConnectTo8123,
          hx::NoError, ""},
         longUser, "pw", "127.0.0.1"},
        {{"reply naming a host, then data", bytes({5, 0, 5, 0, 0, 3, 4, 'h', 'o', 's', 't', 0, 80}) + "{}",
          kGreeting + kConnectTo8123, hx::NoError, "{}"},
         "", "", "127.0.0.1"},
        {{"reply with an IPv6 address, then data", bytes({5, 0, 5, 0, 0, 4}) + std::string(18, '\1') + "[]",
          kGreeting + kConnectTo8123, hx::NoError, "[]"},
         "", "", "127.0.0.1"},
        {{"CONNECT refused", bytes({5, 0, 5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), kGreeting + kConnectTo8123,
          hx::sl_ConnectionRefused, ""},
         "", "", "127.0.0.1"},
        {{"no acceptable method", bytes({5, 0xFF}), kGreetingWithLogin, hx::sl_UnsupportedProtocol, ""}, "u", "p",
         "127.0.0.1"},
        {{"method selection of another version", bytes({4, 0}), kGreeting, hx::sl_UnsupportedProtocol, ""}, "", "",
         "127.0.0.1"},
        {{"login refused", bytes({5, 2, 1, 1}), kGreetingWithLogin + bytes({1, 1, 'u', 1, 'x'}),
          hx::sl_UnsupportedProtocol, ""},
         "u", "x", "127.0.0.1"},
        {{"CONNECT reply of another version", bytes({5, 0, 4, 0, 0, 1, 0, 0, 0, 0, 0, 0}), kGreeting + kConnectTo8123,
          hx::sl_UnsupportedProtocol, ""},
         "", "", "127.0.0.1"},
        {{"unknown address type", bytes({5, 0, 5, 0, 0, 9, 0, 0, 0, 0, 0, 0}), kGreeting + kConnectTo8123,
          hx::sl_UnsupportedProtocol, ""},
         "", "", "127.0.0.1"},
        {{"target given by name: no CONNECT", bytes({5, 0}), kGreeting, hx::sl_UnsupportedProtocol, ""}, "", "",
         "localhost"},
        {{"proxy ends the connection mid-reply", bytes({5, 0, 5, 0, 0}), kGreeting + kConnectTo8123,
          hx::sl_ConnectionClosed, ""},
         "", "", "127.0.0.1"},
        {{"proxy sends nothing", "", kGreeting, hx::sl_ConnectionClosed, ""}, "", "", "127.0.0.1"},
        {{"no target: fails before anything is sent", bytes({5, 0}), "", hx::sl_UnsupportedProtocol, ""}, "", "",
         ""},
    };
    onWorker([&] {
        for (const auto& c : cases)
            for (size_t segment : {0, 1})
                runExchange(c.exchange, segment, false, socks5(c.host, 8123, c.user, c.password));
    });
}

TEST_F(HandshakeLayers, SessionTokenExchangesInBothRoles)
{
    const std::string longestToken(1024 - 7, 't'); // "STOKEN " + token: a line of exactly 1 KiB
    const struct {
        Exchange exchange;
        bool accepting;
        std::string token;
    } cases[] = {
        {{"accepted", "CHECK OK\n", "STOKEN tok\n", hx::NoError, ""}, false, "tok"},
        {{"accepted, user data in the same segment", "CHECK OK\nuser data", "STOKEN tok\n", hx::NoError, "user data"},
         false, "tok"},
        {{"refused", "CHECK INVALID\n", "STOKEN tok\n", hx::sl_ConnectionRefused, ""}, false, "tok"},
        {{"carriage return before the line feed", "CHECK OK\r\n", "STOKEN tok\n", hx::sl_UnsupportedProtocol, ""},
         false, "tok"},
        {{"unknown answer", "CHECK MAYBE\n", "STOKEN tok\n", hx::sl_UnsupportedProtocol, ""}, false, "tok"},
        {{"answer with the wrong keyword", "STOKEN tok\n", "STOKEN tok\n", hx::sl_UnsupportedProtocol, ""}, false,
         "tok"},
        {{"NUL inside the answer", std::string("CHECK\0OK\n", 9), "STOKEN tok\n", hx::sl_UnsupportedProtocol, ""},
         false, "tok"},
        {{"empty token: nothing sent", "CHECK OK\n", "", hx::sl_UnsupportedProtocol, ""}, false, ""},
        {{"matching token", "STOKEN tok\nuser data", "CHECK OK\n", hx::NoError, "user data"}, true, "tok"},
        {{"token differing in its last byte", "STOKEN toK\n", "CHECK INVALID\n", hx::sl_ConnectionRefused, ""},
         true, "tok"},
        {{"second space in the token", "STOKEN t k\n", "", hx::sl_UnsupportedProtocol, ""}, true, "t k"},
        {{"token line with the wrong keyword", "CHECK tok\n", "", hx::sl_UnsupportedProtocol, ""}, true, "tok"},
        {{"empty token on both sides", "STOKEN \n", "", hx::sl_UnsupportedProtocol, ""}, true, ""},
        {{"line of 1 KiB", "STOKEN " + longestToken + "\n", "CHECK OK\n", hx::NoError, ""}, true, longestToken},
        {{"line over 1 KiB", "STOKEN " + longestToken + "t\n", "", hx::sl_UnsupportedProtocol, ""}, true,
         longestToken + "t"},
        {{"peer ends the connection mid-line", "STOKEN to", "", hx::sl_ConnectionClosed, ""}, true, "tok"},
    };
    onWorker([&] {
        for (const auto& c : cases)
            for (size_t segment : {0, 1})
                runExchange(c.exchange, segment, c.accepting, tokenCheck(c.token));
    });
}

// An exchange the peer leaves unfinished fails the open with sl_TimeOut once it has taken 15 s of
// the process clock, not before, and closes the stack; the TCP connect before it is not counted.
TEST_F(HandshakeLayers, AnExchangeThePeerLeavesUnfinishedEndsAfterFifteenSeconds)
{
    const test_support::FrozenClock frozen;
    onWorker([] {
        const struct {
            const char* name;
            SmartPtr<sl::TransportLayer> layer;
            bool accepting;
            std::string peerSends;
        } cases[] = {
            {"a SOCKS5 proxy silent after its method selection", socks5("127.0.0.1", 8123), false, bytes({5, 0})},
            {"a SOCKS5 proxy silent in the middle of its CONNECT reply", socks5("127.0.0.1", 8123), false,
             bytes({5, 0, 5, 0, 0})},
            {"a listener that never answers the token", tokenCheck("tok"), false, ""},
            {"a peer that never sends its token", tokenCheck("tok"), true, "STOKEN t"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Stack stack({c.layer});
            stack.top->open(c.accepting);
            ScriptedPeerLayer::settle();
            if (!c.peerSends.empty())
                stack.peer->deliver(c.peerSends);
            hx::time::test_clock::advance(14900 * 1000);
            settleFor(std::chrono::milliseconds(300), [&] { return !stack.top->failures.empty(); });
            EXPECT_TRUE(stack.top->failures.empty()) << "ended before its time";
            hx::time::test_clock::advance(200 * 1000);
            settleFor(std::chrono::seconds(5), [&] { return !stack.top->failures.empty(); });
            EXPECT_EQ(stack.outcome(), hx::sl_TimeOut);
            EXPECT_TRUE(stack.top->closes.empty());
            EXPECT_EQ(stack.peer->state(), sl::CLOSED);
        }
    });
}

// The time-out belongs to one open: a stack dropped during its exchange leaves none behind, and
// an open after one that failed gets its own full 15 s.
TEST_F(HandshakeLayers, AnExchangesTimeOutEndsWithItsOpen)
{
    const test_support::FrozenClock frozen;
    onWorker([] {
        {
            Stack dropped({tokenCheck("tok")});
            dropped.top->open(false);
            ScriptedPeerLayer::settle();
        }
        hx::time::test_clock::advance(15100 * 1000);
        settleFor(std::chrono::milliseconds(300), [] { return false; });

        Stack stack({tokenCheck("tok")});
        stack.top->open(false);
        ScriptedPeerLayer::settle();
        stack.peer->close(hx::NoError);
        ScriptedPeerLayer::settle();
        ASSERT_EQ(stack.outcome(), hx::sl_ConnectionClosed);
        hx::time::test_clock::advance(10000 * 1000);
        stack.top->open(false);
        ScriptedPeerLayer::settle();
        hx::time::test_clock::advance(14900 * 1000);
        settleFor(std::chrono::milliseconds(300), [&] { return stack.top->failures.size() > 1; });
        EXPECT_EQ(stack.top->failures.size(), 1u) << "the first open's time-out ended the second";
        hx::time::test_clock::advance(200 * 1000);
        settleFor(std::chrono::seconds(5), [&] { return stack.top->failures.size() > 1; });
        EXPECT_EQ(stack.top->failures, (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed, hx::sl_TimeOut}));
    });
}

TEST_F(HandshakeLayers, ASecondOpenFailsAloneWithWrongState)
{
    onWorker([] {
        Stack stack({tokenCheck("tok")});
        stack.top->open(false);
        ScriptedPeerLayer::settle();
        stack.top->open(false);
        ScriptedPeerLayer::settle();
        EXPECT_EQ(stack.top->failures, std::vector<hx::ErrorID>{hx::sl_WrongState});
        stack.peer->deliver("CHECK OK\n");
        ScriptedPeerLayer::settle();
        EXPECT_EQ(stack.top->successes, 1);
        EXPECT_EQ(stack.top->lowerLayer()->state(), sl::CONNECTED);
        stack.top->open(true);
        ScriptedPeerLayer::settle();
        EXPECT_EQ(stack.top->failures, (std::vector<hx::ErrorID>{hx::sl_WrongState, hx::sl_WrongState}));
        EXPECT_EQ(stack.peer->takeSent(), "STOKEN tok\n");
    });
}

TEST_F(HandshakeLayers, ALowerFailureBecomesTheUpperLayersFailure)
{
    onWorker([] {
        Stack stack({tokenCheck("tok"), socks5("127.0.0.1", 8123)});
        stack.top->open(false);
        ScriptedPeerLayer::settle();
        stack.peer->deliver(bytes({5, 0xFF}));
        ScriptedPeerLayer::settle();
        EXPECT_EQ(stack.outcome(), hx::sl_UnsupportedProtocol);
        EXPECT_EQ(stack.peer->takeSent(), kGreeting) << "the token line never leaves";
        EXPECT_TRUE(stack.top->closes.empty());

        Stack through({tokenCheck("tok"), socks5("127.0.0.1", 8123)});
        through.top->open(false);
        ScriptedPeerLayer::settle();
        through.peer->deliver(bytes({5, 0}) + kIPv4Success + "CHECK OK\nhello");
        ScriptedPeerLayer::settle();
        EXPECT_EQ(through.outcome(), hx::NoError);
        EXPECT_EQ(through.peer->takeSent(), kGreeting + kConnectTo8123 + "STOKEN tok\n");
        EXPECT_EQ(through.top->received, "hello");
    });
}

TEST_F(HandshakeLayers, ACloseFromAboveEndsTheOpenWithOneFailure)
{
    onWorker([] {
        const struct {
            bool beforeTheLowerLayerOpened;
            hx::ErrorID reason;
            hx::ErrorID failure;
        } cases[] = {{false, hx::NoError, hx::sl_ConnectionClosed},
                     {false, hx::sl_TimeOut, hx::sl_TimeOut},
                     {true, hx::NoError, hx::sl_ConnectionClosed}};
        for (const auto& c : cases) {
            Stack stack({socks5("127.0.0.1", 8123)});
            stack.top->open(false);
            if (!c.beforeTheLowerLayerOpened)
                ScriptedPeerLayer::settle();
            stack.top->close(c.reason);
            ScriptedPeerLayer::settle();
            stack.peer->deliver(bytes({5, 0}) + kIPv4Success);
            ScriptedPeerLayer::settle();
            EXPECT_EQ(stack.top->failures, std::vector<hx::ErrorID>{c.failure});
            EXPECT_EQ(stack.top->successes, 0);
            EXPECT_TRUE(stack.top->closes.empty());
            EXPECT_EQ(stack.top->lowerLayer()->state(), sl::CLOSED);
        }
    });
}
