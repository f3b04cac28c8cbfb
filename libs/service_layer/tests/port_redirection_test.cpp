// The port redirection between the RPC service, talking to a scripted JSON-RPC peer, and a
// recording network connection: the server address it learns and forgets, and the shared
// remote forwardings with their answers.
#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "network/PortRedirectionServiceImpl.h"
#include "support/JsonPeer.h"
#include "support/ServiceHarness.h"
#include "time/TestClock.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::cHome;

// The answer to a call line, with the call's own id.
std::string answerTo(const std::string& line, const std::string& result)
{
    const auto id = line.rfind("\"id\":");
    return "{\"result\":" + result + "," + line.substr(id, line.size() - id) + "\n";
}

bool isAddressQuestion(const std::string& line)
{
    return line.find("server/utils::getServerAddress") != std::string::npos;
}

const std::string cTimedOut = R"([100001,"sl_TimeOut"])";

// Counts the announcements of the service under test.
struct Announcements : hx::delegate::CallBack {
    void onChange() { ++count; }
    int count = 0;
};

// A requester answered through its own members, as the services that ask for forwardings are;
// a numbered one binds each request's number to its answers, as the screen sharing does, and
// its outcomes carry that number.
struct Requester : hx::delegate::CallBack {
    explicit Requester(bool numbered = false) : numbered(numbered) {}
    ~Requester() override { disconnect_all(); }
    void ask(service::PortRedirectionService& redirection)
    {
        const sl::Url local("127.0.0.1", 6001);
        if (!numbered)
            return redirection.addRemotePortForwarding(local, hx::delegate::guardedCall(this, &Requester::onForwarded),
                                                       hx::delegate::guardedCall(this, &Requester::onFailed));
        const unsigned request = ++requests;
        redirection.addRemotePortForwarding(
            local, hx::delegate::makeABind(hx::delegate::guardedCall(this, &Requester::onNumberForwarded), request),
            hx::delegate::makeABind(hx::delegate::guardedCall(this, &Requester::onNumberFailed), request));
    }
    void onForwarded(const sl::Url& url) { outcomes.push_back(url.toStringAsIP()); }
    void onFailed(hx::ErrorID error) { outcomes.push_back(std::to_string(error)); }
    void onNumberForwarded(const sl::Url& url, unsigned request) { onForwarded(url), markLast(request); }
    void onNumberFailed(hx::ErrorID error, unsigned request) { onFailed(error), markLast(request); }
    void markLast(unsigned request) { outcomes.back() += "#" + std::to_string(request); }
    // What the outcome of the given request reads as.
    std::string outcome(const std::string& what, unsigned request) const
    {
        return numbered ? what + "#" + std::to_string(request) : what;
    }
    const bool numbered;
    unsigned requests = 0;
    std::vector<std::string> outcomes;
};

class PortRedirectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services.start([this](service::ServiceRepository& repository) {
            repository.registerType("NetworkConnectionService", services.network);
            repository.registerType<service::PortRedirectionServiceImpl>();
        });
        services.worker.run([&] {
            redirection = services.repository->instance<service::PortRedirectionServiceImpl>();
            redirection->getChangeEvent().connect(&announcements, &Announcements::onChange);
        });
        ASSERT_TRUE(peer.waitForLines(0, 2));
        peer.send(0, answerTo(peer.lines(0)[1], "[\"" + cHome + "\"]"));
        ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    }
    void TearDown() override
    {
        services.worker.run([&] {
            announcements.disconnect_all();
            redirection.reset();
        });
        services.stop();
        settle(); // the cancellations of the shutdown reach outcomes while it exists
    }

    // Answers the latest address question of the connection (asking one first when none waits).
    void answerAddress(const std::string& result)
    {
        if (!lastAddressCall()) {
            services.worker.run([&] { services.network->notifyChange(); });
            ASSERT_TRUE(services.eventually([&] { return lastAddressCall() != 0; }));
        }
        peer.send(connection, answerTo(peer.lines(connection)[lastAddressCall() - 1], result));
        answered = peer.lines(connection).size();
    }
    // The connection comes back, and with it the RPC service over a new peer connection.
    void reconnect()
    {
        services.worker.run([&] { services.network->setConnected(true); });
        ++connection;
        ASSERT_TRUE(peer.waitForConnections(connection + 1));
        ASSERT_TRUE(peer.waitForLines(connection, 2));
        peer.send(connection, answerTo(peer.lines(connection)[1], "[\"" + cHome + "\"]"));
        ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
        answered = 2;
    }
    // The 1-based index of the newest unanswered "utils::getServerAddress" line, or 0.
    size_t lastAddressCall()
    {
        const auto lines = peer.lines(connection);
        for (size_t index = lines.size(); index > answered; --index)
            if (isAddressQuestion(lines[index - 1]))
                return index;
        return 0;
    }
    // Asks through a change of the connection and waits for the question.
    void askAddress()
    {
        services.worker.run([&] { services.network->notifyChange(); });
        ASSERT_TRUE(services.eventually([&] { return lastAddressCall() != 0; }));
    }
    // Answers every unanswered address question with the error and waits until the endpoint
    // has taken the answers, and with them the redirection. The first question of a connection
    // follows its start on the worker, so it is waited for.
    void refuseAddress(const std::string& error)
    {
        ASSERT_TRUE(services.eventually([&] { return lastAddressCall() != 0; }));
        uint32_t pending = 0;
        services.worker.run([&] { pending = services.endpoint->pendingRpcCalls(); });
        const auto lines = peer.lines(connection);
        uint32_t refused = 0;
        for (size_t index = answered; index < lines.size(); ++index) {
            if (!isAddressQuestion(lines[index]))
                continue;
            const auto id = lines[index].rfind("\"id\":");
            peer.send(connection, "{\"error\":" + error + "," + lines[index].substr(id) + "\n");
            ++refused;
        }
        answered = lines.size();
        ASSERT_NE(refused, 0u);
        ASSERT_TRUE(services.eventually([&] { return services.endpoint->pendingRpcCalls() + refused <= pending; }));
    }
    // Lets the pause pass on the test clock and counts the address questions since the last
    // answer. A time-out started after the step runs after every one due by then, and a marker
    // call reaches the peer after every question asked before it.
    size_t questionsAfter(int pauseMs)
    {
        hx::time::test_clock::advance(static_cast<uint64_t>(pauseMs) * 1000);
        const auto fenced = std::make_shared<std::promise<void>>();
        auto fence = fenced->get_future();
        hx::time::TimeOutTimer::start(0, [fenced] { fenced->set_value(); }, "PortRedirectionTest fence");
        EXPECT_EQ(fence.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        settle();
        const auto counted = [&](const std::string& what) {
            const auto lines = peer.lines(connection);
            const auto sent = [&](const std::string& line) { return line.find(what) != std::string::npos; };
            return static_cast<size_t>(std::count_if(lines.begin() + static_cast<long>(answered), lines.end(), sent));
        };
        const size_t markers = counted("test::marker");
        services.worker.run([&] {
            services.rpc->rpc2server("test::marker", "[]", [](const std::string&) {}, [](hx::ErrorID) {});
        });
        EXPECT_TRUE(services.eventually([&] { return counted("test::marker") > markers; }));
        return counted("server/utils::getServerAddress");
    }
    std::string address()
    {
        std::string text;
        services.worker.run([&] { text = redirection->serverAddress(); });
        return text;
    }
    bool addressBecomes(const std::string& expected)
    {
        return services.eventually([&] { return redirection->serverAddress() == expected; });
    }
    // The server answers the address query with the one address, and the redirection takes it.
    bool learnsServerAddress(const std::string& address)
    {
        answerAddress(R"([[")" + address + R"("]])");
        return addressBecomes(address);
    }
    // Lets every call posted so far run on the worker.
    void settle() { services.worker.run([] {}); services.worker.run([] {}); }

    void request(const std::string& who, unsigned port = 6001)
    {
        redirection->addRemotePortForwarding(
            sl::Url("127.0.0.1", port), [this, who](const sl::Url& url) { outcomes.push_back(who + ":" + url.toStringAsIP()); },
            [this, who](hx::ErrorID error) { outcomes.push_back(who + ":" + std::to_string(error)); });
    }

    test_support::JsonPeer peer;
    test_support::ServiceHarness services{peer.port()};
    SmartPtr<service::PortRedirectionServiceImpl> redirection;
    Announcements announcements;
    size_t connection = 0; // the peer connection of the RPC service
    size_t answered = 2;
    std::vector<std::string> outcomes;
};

TEST_F(PortRedirectionTest, TheServerAddressIsStoredBareAndAnnouncedOnlyWhenItChanges)
{
    struct Row {
        std::string answer, stored;
        int announcements;
    };
    const std::vector<Row> rows = {
        {R"([["127.0.0.1"]])", "127.0.0.1", 1},
        {R"([["\"10.0.0.5\""]])", "10.0.0.5", 2},
        {R"([["'10.0.0.6'"]])", "10.0.0.6", 3},
        {R"([["\n10.0.0.7\n"]])", "10.0.0.7", 4},
        {R"([[" 10.0.0.7\t"]])", "10.0.0.7", 4},  // equal after trimming: no announcement
        {R"([[]])", "10.0.0.7", 4},               // an empty list keeps the address
        {R"([["10.0.0.8","10.0.0.9"]])", "10.0.0.8", 5},
        // Wrapped more than once: quotes with a line end after them, as an echoed text comes.
        {R"([["\"10.0.0.10\"\n"]])", "10.0.0.10", 6},
        {R"([["'10.0.0.11'\n"]])", "10.0.0.11", 7},
        {R"([["\t\"'10.0.0.12'\" "]])", "10.0.0.12", 8},
    };
    for (const Row& row : rows) {
        answerAddress(row.answer);
        ASSERT_TRUE(addressBecomes(row.stored)) << row.answer;
        settle();
        services.worker.run([&] {
            EXPECT_EQ(announcements.count, row.announcements) << row.answer;
            EXPECT_TRUE(redirection->isWorking());
        });
    }

    // The connection drops: the address is forgotten with one announcement, a second change
    // while it is empty announces nothing, and nobody is asked while it is down.
    const size_t asked = peer.lines(0).size();
    services.worker.run([&] { services.network->setConnected(false); });
    ASSERT_TRUE(addressBecomes(""));
    services.worker.run([&] { services.network->notifyChange(); });
    settle();
    services.worker.run([&] {
        EXPECT_EQ(announcements.count, 9);
        EXPECT_FALSE(redirection->isWorking());
    });
    EXPECT_EQ(peer.lines(0).size(), asked);
}

// The server answers no address question in time, and then nothing of either service changes
// while the connection stands: the redirection asks again by itself, so that the forwardings of
// the screen sharing, the file transfer and the tools work once the server answers. It waits
// twice as long after each further time-out, up to a minute, as a server that keeps timing out
// is likely overloaded; an answer, and a new connection, start with the first pause again.
TEST_F(PortRedirectionTest, AnAddressQuestionThatTimedOutIsAskedAgainAfterAGrowingPause)
{
    const auto askedAfterOnly = [&](int pauseMs) {
        refuseAddress(cTimedOut);
        EXPECT_EQ(questionsAfter(pauseMs / 2), 0u) << pauseMs;
        EXPECT_EQ(questionsAfter(pauseMs - pauseMs / 2), 1u) << pauseMs;
    };
    for (const int pauseMs : {2000, 4000, 8000, 16000, 32000, 60000, 60000})
        askedAfterOnly(pauseMs);
    answerAddress("[[]]");
    askAddress();
    askedAfterOnly(2000);
    askedAfterOnly(4000);
    services.worker.run([&] { services.network->setConnected(false); });
    reconnect();
    ASSERT_TRUE(services.eventually([&] { return lastAddressCall() != 0; }));
    askedAfterOnly(2000);
    EXPECT_TRUE(learnsServerAddress("10.0.0.5"));
    services.worker.run([&] { EXPECT_TRUE(redirection->isWorking()); });
}

struct RetryRow {
    const char* name;
    std::string refusal;
    bool addressKnown, connectionEnds;
    size_t questionsAfterThePause;
};

void PrintTo(const RetryRow& row, std::ostream* out)
{
    *out << row.name;
}

class PortRedirectionRetryTest : public PortRedirectionTest, public ::testing::WithParamInterface<RetryRow> {};

// Only a question that timed out is asked again by itself, and only while its connection stands
// without the address: a server that refuses the method is not polled, a known address stays
// without asking, and a new connection asks its own question only.
TEST_P(PortRedirectionRetryTest, OnlyAQuestionThatTimedOutForAMissingAddressIsAskedAgain)
{
    const RetryRow& row = GetParam();
    if (row.addressKnown) {
        ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
        askAddress();
    }
    refuseAddress(row.refusal);
    if (row.connectionEnds) {
        services.worker.run([&] { services.network->setConnected(false); });
        reconnect();
        ASSERT_TRUE(services.eventually([&] { return lastAddressCall() != 0; }));
    }
    EXPECT_EQ(questionsAfter(2000), row.questionsAfterThePause);
    EXPECT_EQ(address(), row.addressKnown ? "10.0.0.5" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PortRedirectionRetryTest,
    ::testing::Values(RetryRow{"TimedOut", cTimedOut, false, false, 1},
                      RetryRow{"UnknownMethod", R"([100121,"sl_UnknownMethod"])", false, false, 0},
                      RetryRow{"TimedOutWithTheAddressKnown", cTimedOut, true, false, 0},
                      RetryRow{"TimedOutBeforeTheConnectionEnded", cTimedOut, false, true, 1}),
    [](const ::testing::TestParamInfo<RetryRow>& info) { return std::string(info.param.name); });

TEST_F(PortRedirectionTest, RequestersOfOneLocalAddressShareOneForwardingAndHearOfItsLoss)
{
    ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
    auto& forwardings = services.network->remoteForwardings;

    services.worker.run([&] {
        request("a");
        request("b");
        ASSERT_EQ(forwardings.size(), 1u);
        EXPECT_EQ(forwardings[0].serverAddress, "10.0.0.5");
        EXPECT_EQ(forwardings[0].url.toStringAsIP(), "127.0.0.1:6001");
        forwardings[0].onSuccess(sl::Url("10.0.0.5", 40001));
        EXPECT_TRUE(outcomes.empty()) << "answers are posted, never given inside the call";
    });
    settle();
    services.worker.run([&] {
        EXPECT_EQ(outcomes, (std::vector<std::string>{"a:10.0.0.5:40001", "b:10.0.0.5:40001"}));
        outcomes.clear();
        // An established forwarding answers from the table, through the queue.
        request("c");
        EXPECT_EQ(forwardings.size(), 1u);
        EXPECT_TRUE(outcomes.empty());
    });
    settle();
    services.worker.run([&] {
        EXPECT_EQ(outcomes, (std::vector<std::string>{"c:10.0.0.5:40001"}));
        outcomes.clear();
        // A lost forwarding reaches everyone who received it; the next request starts anew.
        forwardings[0].onFailure(hx::sl_ConnectionClosed);
    });
    settle();
    services.worker.run([&] {
        EXPECT_EQ(outcomes, (std::vector<std::string>{"a:100200", "b:100200", "c:100200"}));
        request("d");
        EXPECT_EQ(forwardings.size(), 2u);
    });
}

// The connection reports its end to the forwarding started last only (the SSH tunnel keeps
// that one's failure callback alone): every requester, established or pending, hears of the
// end once, and after the reconnect each forwarding is made anew, not answered from the table.
TEST_F(PortRedirectionTest, TheConnectionsEndFailsEveryForwardingOnceAndTheNextRequestsMakeThemAnew)
{
    ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
    auto& forwardings = services.network->remoteForwardings;
    services.worker.run([&] {
        request("vnc", 6001);
        request("sftp", 2222);
        forwardings[0].onSuccess(sl::Url("10.0.0.5", 40001));
        forwardings[1].onSuccess(sl::Url("10.0.0.5", 40002));
        request("pending", 6002);
    });
    settle();
    services.worker.run([&] {
        outcomes.clear();
        services.network->setConnected(false, hx::hx_UnknownOsNetworkError);
        forwardings[2].onFailure(hx::hx_UnknownOsNetworkError); // the tunnel's late report
    });
    settle();
    services.worker.run([&] {
        EXPECT_EQ(outcomes, (std::vector<std::string>{"pending:100563", "sftp:100563", "vnc:100563"}));
        outcomes.clear();
    });

    reconnect();
    ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
    services.worker.run([&] {
        request("vnc", 6001);
        ASSERT_EQ(forwardings.size(), 4u);
        EXPECT_EQ(forwardings[3].url.toStringAsIP(), "127.0.0.1:6001");
        forwardings[3].onSuccess(sl::Url("10.0.0.5", 40003));
        // A connection that ends without an error of its own.
        services.network->setConnected(false);
    });
    settle();
    services.worker.run([&] { EXPECT_EQ(outcomes, (std::vector<std::string>{"vnc:10.0.0.5:40003", "vnc:100200"})); });
}

// The tunnel may answer a request of the ended connection only after the reconnect, when the
// same local address was asked for anew: such a late failure takes nothing from the new
// forwarding and its requesters, and a late success does not hand them the dead address.
TEST_F(PortRedirectionTest, LateAnswersToRequestsOfAnEndedConnectionChangeNothingAfterTheReconnect)
{
    ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
    auto& forwardings = services.network->remoteForwardings;
    services.worker.run([&] {
        request("failsLate", 6002);
        request("succeedsLate", 6003);
        services.network->setConnected(false, hx::hx_UnknownOsNetworkError);
    });
    settle();
    reconnect();
    ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
    services.worker.run([&] {
        outcomes.clear();
        request("failsLate", 6002);
        request("succeedsLate", 6003);
        ASSERT_EQ(forwardings.size(), 4u);
        forwardings[2].onSuccess(sl::Url("10.0.0.5", 40012));
        forwardings[0].onFailure(hx::hx_UnknownOsNetworkError);
        forwardings[1].onSuccess(sl::Url("10.0.0.5", 40003));
        forwardings[3].onSuccess(sl::Url("10.0.0.5", 40013));
        request("again", 6002);
        EXPECT_EQ(forwardings.size(), 4u) << "the new forwarding was forgotten";
    });
    settle();
    services.worker.run([&] {
        EXPECT_EQ(outcomes, (std::vector<std::string>{"failsLate:10.0.0.5:40012", "succeedsLate:10.0.0.5:40013",
                                                      "again:10.0.0.5:40012"}));
    });
}

// Without the RPC session the server address is unknown, but the connection and its
// forwardings stand: nobody is told of a loss.
TEST_F(PortRedirectionTest, TheRpcSessionsEndLeavesTheForwardingsStanding)
{
    ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
    services.worker.run([&] {
        request("vnc");
        services.network->remoteForwardings[0].onSuccess(sl::Url("10.0.0.5", 40001));
    });
    settle();
    peer.close(0);
    ASSERT_TRUE(addressBecomes(""));
    settle();
    services.worker.run([&] { EXPECT_EQ(outcomes, (std::vector<std::string>{"vnc:10.0.0.5:40001"})); });
}

// A requester that asks again and again, before and after its forwarding stands, is answered
// every time but kept once, so it hears of the loss once, under its latest request's number when
// it numbers them; another requester is kept beside it.
TEST_F(PortRedirectionTest, ARequesterAskingAgainIsAnsweredEachTimeAndKeptOnce)
{
    ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
    auto& forwardings = services.network->remoteForwardings;
    for (const bool numbered : {false, true}) {
        SCOPED_TRACE(numbered ? "numbered requests" : "plain requests");
        Requester again(numbered), other(numbered);
        const size_t forwarding = forwardings.size();
        services.worker.run([&] {
            again.ask(*redirection);
            again.ask(*redirection); // joins its own pending request
            forwardings[forwarding].onSuccess(sl::Url("10.0.0.5", 40001));
            for (int request = 0; request < 5; ++request)
                again.ask(*redirection);
            other.ask(*redirection);
            EXPECT_EQ(forwardings.size(), forwarding + 1);
        });
        settle();
        std::vector<std::string> answers;
        for (unsigned request = 1; request <= 7; ++request)
            answers.push_back(again.outcome("10.0.0.5:40001", request));
        services.worker.run([&] {
            EXPECT_EQ(again.outcomes, answers);
            EXPECT_EQ(other.outcomes, (std::vector<std::string>{other.outcome("10.0.0.5:40001", 1)}));
            forwardings[forwarding].onFailure(hx::sl_ConnectionClosed);
        });
        settle();
        services.worker.run([&] {
            EXPECT_EQ(again.outcomes.size(), 8u);
            EXPECT_EQ(again.outcomes.back(), again.outcome("100200", 7));
            EXPECT_EQ(other.outcomes,
                      (std::vector<std::string>{other.outcome("10.0.0.5:40001", 1), other.outcome("100200", 1)}));
        });
    }
}

TEST_F(PortRedirectionTest, ANewServerAddressGivesANewForwarding)
{
    ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
    services.worker.run([&] { request("a"); });
    answerAddress(R"([["10.0.0.6"]])");
    ASSERT_TRUE(addressBecomes("10.0.0.6"));
    services.worker.run([&] {
        request("b");
        auto& forwardings = services.network->remoteForwardings;
        ASSERT_EQ(forwardings.size(), 2u);
        EXPECT_EQ(forwardings[1].serverAddress, "10.0.0.6");
    });
}

TEST_F(PortRedirectionTest, WithoutAServerAddressARequestFailsThroughTheQueue)
{
    services.worker.run([&] {
        request("a");
        EXPECT_TRUE(outcomes.empty());
        EXPECT_TRUE(services.network->remoteForwardings.empty());
    });
    settle();
    services.worker.run([&] { EXPECT_EQ(outcomes, (std::vector<std::string>{"a:100209"})); });
}

TEST_F(PortRedirectionTest, ShutdownCancelsPendingRequestersFirstThenEstablishedOnes)
{
    ASSERT_TRUE(learnsServerAddress("10.0.0.5"));
    services.worker.run([&] {
        request("established-1", 6001);
        request("established-2", 6001);
        services.network->remoteForwardings[0].onSuccess(sl::Url("10.0.0.5", 40001));
        request("pending", 6002);
    });
    settle();
    services.worker.run([&] {
        outcomes.clear();
        redirection->onShutdownBegin();
        EXPECT_TRUE(outcomes.empty());
    });
    settle();
    services.worker.run([&] {
        EXPECT_EQ(outcomes, (std::vector<std::string>{"pending:100540", "established-1:100540", "established-2:100540"}));
        // Nothing is left to answer again.
        outcomes.clear();
        services.network->remoteForwardings[1].onSuccess(sl::Url("10.0.0.5", 40002));
    });
    settle();
    services.worker.run([&] { EXPECT_TRUE(outcomes.empty()); });
}

TEST_F(PortRedirectionTest, LocalForwardingsGoStraightToTheConnection)
{
    services.worker.run([&] {
        redirection->addLocalPortForwarding(sl::Url("127.0.0.1", 5900), {}, {});
        ASSERT_EQ(services.network->localForwardings.size(), 1u);
        EXPECT_EQ(services.network->localForwardings[0].url.toStringAsIP(), "127.0.0.1:5900");
    });
}

} // namespace
