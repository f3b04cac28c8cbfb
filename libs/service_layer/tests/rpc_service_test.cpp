// The RPC service against a test peer: time query then binding on every connection, the
// candidate names after refusals with their pauses and their limit, the retry of a failed
// binding, the time question asked again after a time-out, and the server clock on the stepped
// test clock, a stop of the process included.
#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/JsonPeer.h"
#include "support/ServiceHarness.h"
#include "support/SteppedTimer.h"
#include "time/Clock.h"
#include "time/RetryBackOff.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>

using test_support::callNumber;

namespace {

const std::string cTimeCall = R"({"method":"server/utils::getServerTime","params":[],"id":["",0]})";
const std::regex cBindCall(
    R"re(\{"method":"server/auth::bindEndpoint","params":\["([^"]*)","([0-8a-y]{8})"\],"id":\["([^"]*)",(\d+)\]\})re");

struct Bind {
    std::string name, lockCode;
};

Bind bindOf(const std::string& line)
{
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, cBindCall)) << line;
    return match.empty() ? Bind{} : Bind{match[1], match[2]};
}

std::string text(const hx::time::DateTime& time)
{
    return std::to_string(time.seconds) + "." + std::to_string(time.milliseconds);
}

int64_t msOf(const hx::time::DateTime& time)
{
    return time.seconds * 1000 + time.milliseconds;
}

std::string refusal(const std::string& line)
{
    return R"({"error":[100418,"dl_WrongLockCode"],"id":["",)" + std::to_string(callNumber(line)) + "]}\n";
}

std::string timedOut(const std::string& line)
{
    return R"({"error":[100001,"sl_TimeOut"],"id":["",)" + std::to_string(callNumber(line)) + "]}\n";
}

bool isTimeCall(const std::string& line)
{
    return line.rfind(R"({"method":"server/utils::getServerTime","params":[],"id":[)", 0) == 0;
}

class RpcServiceTest : public ::testing::Test {
protected:
    // The service started, its first time question refused (which is not asked again), and
    // the binding called.
    void startWithTimeRefused()
    {
        services.start();
        ASSERT_TRUE(peer.waitForLines(0, 2));
        peer.send(0, R"({"error":[100121,"sl_UnknownMethod"],"id":["",0]})" "\n");
        ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 1; }));
    }
    // Lets the pause pass on the stepped clock and waits for the line that connection sends
    // then; false when it came a tick early or not at all.
    bool nextLineAfter(test_support::SteppedTimer& stepped, size_t connection, unsigned int pauseMs)
    {
        const size_t before = peer.lines(connection).size();
        stepped.ticks(static_cast<int>(pauseMs / 16) - 1);
        services.worker.run([] {});
        if (peer.lines(connection).size() != before)
            return false;
        stepped.ticks(2);
        return peer.waitForLines(connection, before + 1);
    }
    // The service started and its first time question answered with 2026-12-14T10:00:00.250Z.
    void startAnsweredAtTen()
    {
        services.start();
        ASSERT_TRUE(peer.waitForLines(0, 2));
        peer.send(0, R"({"result":["2026-12-14T10:00:00Z",250],"id":["",0]})" "\n");
        ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 1; }));
    }
    // That answer's time in milliseconds since the epoch.
    static int64_t tenMs()
    {
        bool ok = false;
        return hx::time::DateTime::FromISO8601("2026-12-14T10:00:00Z", ok).seconds * 1000 + 250;
    }

    test_support::JsonPeer peer;
    test_support::ServiceHarness services{peer.port()};
};

TEST_F(RpcServiceTest, EachConnectionAsksTheTimeThenBindsTheRootName)
{
    services.start();
    ASSERT_TRUE(peer.waitForLines(0, 2));
    EXPECT_EQ(peer.lines(0)[0], cTimeCall);
    const Bind first = bindOf(peer.lines(0)[1]);
    EXPECT_EQ(first.name, "studio.local.$3e8");
    services.worker.run([&] {
        EXPECT_EQ(services.rpc->state(), 2);
        EXPECT_TRUE(services.rpc->isConnecting());
        EXPECT_FALSE(services.rpc->isConnected());
    });
    peer.send(0, R"({"result":["studio.local.$3e8"],"id":["",1]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    services.worker.run([&] { EXPECT_EQ(services.rpc->home(), "studio.local.$3e8"); });

    // After a loss the name bound before is bound again, with the same lock code.
    services.worker.run([&] { services.network->setConnected(false); });
    ASSERT_TRUE(services.eventually([&] { return services.rpc->state() == 1; }));
    services.worker.run([&] { services.network->setConnected(true); });
    ASSERT_TRUE(peer.waitForLines(1, 2));
    EXPECT_EQ(peer.lines(1)[0], R"({"method":"server/utils::getServerTime","params":[],"id":["studio.local.$3e8",2]})");
    const Bind again = bindOf(peer.lines(1)[1]);
    EXPECT_EQ(again.name, "studio.local.$3e8");
    EXPECT_EQ(again.lockCode, first.lockCode);
    // A binding answer while the name is bound changes nothing.
    peer.send(1, R"({"result":[],"id":["",3]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    services.stop();
}

TEST_F(RpcServiceTest, RefusedNamesGetDigitsAfterGrowingPausesAndStartAgainLaterAfterTwentyTries)
{
    test_support::SteppedTimer stepped;
    test_support::ConsoleLog log(hx::LogError);
    ASSERT_NO_FATAL_FAILURE(startWithTimeRefused());
    const std::string root = "studio.local.$3e8";
    const Bind first = bindOf(peer.lines(0)[1]);
    const std::string digitsPattern[] = {"", "_[0-9]", "_[0-9]", "_[0-9]{2}", "_[0-9]{2}", "_[0-9]{3}", "_[0-9]{3}",
                                         "_[0-9]{4}", "_[0-9]{4}", "_[0-9]{5}"};
    for (size_t attempt = 1; attempt < 20; ++attempt) {
        peer.send(0, refusal(peer.lines(0).back()));
        const unsigned int pause = service::RpcServiceImpl::rebindPauseMs(static_cast<uint32_t>(attempt));
        EXPECT_EQ(pause, std::min(100u << (attempt - 1), 5000u));
        ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == attempt + 1; }));
        ASSERT_TRUE(nextLineAfter(stepped, 0, pause)) << attempt;
        const Bind candidate = bindOf(peer.lines(0).back());
        EXPECT_EQ(candidate.lockCode, first.lockCode);
        const std::string& digits = digitsPattern[std::min<size_t>(attempt, 9)];
        EXPECT_TRUE(std::regex_match(candidate.name, std::regex(std::regex_replace(root, std::regex(R"([.$])"), R"(\$&)") + digits)))
            << candidate.name;
    }
    peer.send(0, refusal(peer.lines(0).back()));
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 21; }));
    stepped.ticks(400);
    services.worker.run([&] {
        EXPECT_EQ(services.rpc->sentMsgs(), 21u); // the time query and twenty bindings
        EXPECT_EQ(services.rpc->state(), 2);
    });
    EXPECT_NE(log.take().find("stop retryBindEndpointName due to: dl_WrongLockCode after 20 attempts"), std::string::npos);

    // Thirty seconds later the search starts again from the root name.
    stepped.ticks(30000 / 16 - 400);
    ASSERT_TRUE(peer.waitForLines(0, 22));
    EXPECT_EQ(bindOf(peer.lines(0).back()).name, root);
    peer.send(0, R"({"result":[],"id":["",)" + std::to_string(callNumber(peer.lines(0).back())) + "]}\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    services.stop();
}

TEST_F(RpcServiceTest, AFailedBindingIsTriedAgainAfterThirtySeconds)
{
    test_support::SteppedTimer stepped;
    ASSERT_NO_FATAL_FAILURE(startWithTimeRefused());
    peer.send(0, R"({"error":[100001,"sl_TimeOut"],"id":["",1]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 2; }));
    ASSERT_TRUE(nextLineAfter(stepped, 0, 30000));
    EXPECT_EQ(bindOf(peer.lines(0)[2]).name, "studio.local.$3e8");
    peer.send(0, R"({"result":[],"id":["",2]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    services.stop();
}

TEST_F(RpcServiceTest, TheServerClockFollowsTheSteadyClockAfterATimeAnswerAndIsTheCalendarBefore)
{
    test_support::SteppedTimer stepped;
    services.start();
    ASSERT_TRUE(peer.waitForLines(0, 2));
    services.worker.run([&] {
        const hx::time::DateTime wall = hx::time::DateTime::Current();
        const hx::time::DateTime server = services.rpc->currentServerTime();
        EXPECT_LE(std::llabs(server.seconds - wall.seconds), 2);
    });
    peer.send(0, R"({"result":["2026-12-14T10:00:00Z",250],"id":["",0]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 1; }));
    bool ok = false;
    const int64_t ten = hx::time::DateTime::FromISO8601("2026-12-14T10:00:00Z", ok).seconds;
    services.worker.run([&] {
        EXPECT_EQ(text(services.rpc->currentServerTime()), text({ten, 250}));
    });
    stepped.ticks(125); // 2000 ms
    services.worker.run([&] {
        EXPECT_EQ(text(services.rpc->currentServerTime()), text({ten + 2, 250}));
    });
    peer.send(0, R"({"result":[],"id":["",1]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    services.worker.run([&] { EXPECT_EQ(text(services.rpc->connectServerTime()), text({ten + 2, 250})); });
    services.stop();
}

// A server whose clock has passed the largest signed 32-bit second (2038-01-19T03:14:07Z): its
// time is taken and goes on past that second, as a stamp made then must.
TEST_F(RpcServiceTest, AServerTimePastTheYear2038IsTakenAndGoesOn)
{
    test_support::SteppedTimer stepped;
    services.start();
    ASSERT_TRUE(peer.waitForLines(0, 2));
    peer.send(0, R"({"result":["2038-01-19T03:14:07Z",500],"id":["",0]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 1; }));
    stepped.ticks(125); // 2000 ms
    services.worker.run([&] {
        EXPECT_EQ(text(services.rpc->currentServerTime()), text({2147483649, 500}));
        EXPECT_EQ(services.rpc->currentServerTime().ToISO8601_w_MS(true), "2038-01-19T03:14:09:500Z");
    });
    services.stop();
}

// A server whose clock stands before 1970 (a clock that lost its setting and counts back from
// the epoch): its time still reads as a second and 0 to 999 milliseconds, as every stamp
// expects.
TEST_F(RpcServiceTest, AServerTimeBeforeTheEpochKeepsItsMillisecondsWithinTheSecond)
{
    test_support::SteppedTimer stepped;
    services.start();
    ASSERT_TRUE(peer.waitForLines(0, 2));
    peer.send(0, R"({"result":["1969-12-31T23:59:57Z",500],"id":["",0]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 1; }));
    services.worker.run([&] {
        EXPECT_EQ(text(services.rpc->currentServerTime()), text({-3, 500}));
        EXPECT_EQ(services.rpc->currentServerTime().ToISO8601_w_MS(true), "1969-12-31T23:59:57:500Z");
    });
    stepped.ticks(125); // 2000 ms
    services.worker.run([&] { EXPECT_EQ(text(services.rpc->currentServerTime()), text({-1, 500})); });
    services.stop();
}

// A stop of the process (or a sleep of the computer) while the link lives on: the process clock
// absorbs the step, so that its timers do not all fall due at once, but the server clock counts
// the time that passed, or every stamp after the stop would lie that far in the past.
TEST_F(RpcServiceTest, TheServerClockCountsTheTimeTheProcessStoodStill)
{
    test_support::SteppedTimer stepped;
    ASSERT_NO_FATAL_FAILURE(startAnsweredAtTen());
    const int64_t tenMs = RpcServiceTest::tenMs();
    services.worker.run([&] {
        const uint64_t processMs = hx::time::time_ms();
        hx::time::test_clock::stepUnderlying(150LL * 1000000); // stopped for 150 s
        EXPECT_EQ(msOf(services.rpc->currentServerTime()), tenMs + 150000);
        EXPECT_LT(hx::time::time_ms() - processMs, 1000u);
    });
    stepped.ticks(125); // 2000 ms
    services.worker.run([&] { EXPECT_EQ(msOf(services.rpc->currentServerTime()), tenMs + 152000); });
    services.stop();
}

// Two clients of one server whose time answers took different round trips still agree on its
// clock within half the longer trip: the server's reading counts as taken halfway.
TEST_F(RpcServiceTest, TheServerClockCountsTheTimeAnswerAsReadHalfwayThroughItsRoundTrip)
{
    test_support::SteppedTimer stepped;
    services.start();
    ASSERT_TRUE(peer.waitForLines(0, 2));
    stepped.ticks(25); // 400 ms between the question and the answer
    peer.send(0, R"({"result":["2026-12-14T10:00:00Z",250],"id":["",0]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 1; }));
    bool ok = false;
    const int64_t ten = hx::time::DateTime::FromISO8601("2026-12-14T10:00:00Z", ok).seconds;
    services.worker.run([&] { EXPECT_EQ(text(services.rpc->currentServerTime()), text({ten, 450})); });
    services.stop();
}

// Without a time answer the server clock is the calendar clock as read at the start, going on
// with the process clock: a later step of the calendar clock does not move it.
TEST_F(RpcServiceTest, AnUnreadableTimeLeavesTheCalendarClockGoingOnWithTheProcessClock)
{
    test_support::SteppedTimer stepped;
    services.start();
    ASSERT_TRUE(peer.waitForLines(0, 2));
    peer.send(0, R"({"result":["half past nine",250],"id":["",0]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 1; }));
    int64_t beforeMs = 0;
    services.worker.run([&] {
        EXPECT_EQ(services.rpc->sessionServerTimeOffsetMs(), 0);
        EXPECT_LE(std::llabs(services.rpc->currentServerTime().seconds - hx::time::DateTime::Current().seconds), 2);
        beforeMs = msOf(services.rpc->currentServerTime());
    });
    stepped.ticks(125); // 2000 ms
    services.worker.run([&] { EXPECT_EQ(msOf(services.rpc->currentServerTime()) - beforeMs, 2000); });
    services.stop();
}

// A time query of a later connection that fails, or whose answer does not read (a text that is
// no time, milliseconds that are no number or none of a second: -1 would read as 49 days), leaves
// the server clock where the last good answer put it.
TEST_F(RpcServiceTest, AFailedOrUnreadableLaterTimeAnswerKeepsTheLastServerClock)
{
    test_support::SteppedTimer stepped;
    ASSERT_NO_FATAL_FAILURE(startAnsweredAtTen());
    const int64_t tenMs = RpcServiceTest::tenMs();
    const struct {
        const char* answer;
        size_t recMsgs;
    } laterAnswers[] = {
        {R"({"error":[100001,"sl_TimeOut"],"id":["",)", 2},
        {R"({"result":["half past nine",250],"id":["",)", 3},
        {R"({"result":["2026-12-14T11:00:00Z","250"],"id":["",)", 4},
        {R"({"result":["2026-12-14T11:00:00Z",-1],"id":["",)", 5},
        {R"({"result":["2026-12-14T11:00:00Z",1000],"id":["",)", 6},
    };
    int64_t elapsedMs = 0;
    for (size_t connection = 1; connection <= std::size(laterAnswers); ++connection) {
        services.worker.run([&] { services.network->setConnected(false); });
        ASSERT_TRUE(services.eventually([&] { return services.rpc->state() == 1; }));
        services.worker.run([&] { services.network->setConnected(true); });
        ASSERT_TRUE(peer.waitForLines(connection, 2));
        peer.send(connection, laterAnswers[connection - 1].answer +
                                  std::to_string(callNumber(peer.lines(connection)[0])) + "]}\n");
        ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == laterAnswers[connection - 1].recMsgs; }));
        stepped.ticks(125); // 2000 ms
        elapsedMs += 2000;
        services.worker.run([&] { EXPECT_EQ(msOf(services.rpc->currentServerTime()), tenMs + elapsedMs) << connection; });
    }
    services.stop();
}

// Without a time answer every stamp of the connection (chat postings, case records, the session
// meter) would be the computer's own clock: a question that timed out, on the endpoint or at the
// server, is asked again after pauses doubling from 2 s to a minute, until an answer comes.
TEST_F(RpcServiceTest, ATimedOutTimeQuestionIsAskedAgainAfterDoublingPausesUntilAnswered)
{
    test_support::SteppedTimer stepped;
    services.start();
    ASSERT_TRUE(peer.waitForLines(0, 2));
    peer.send(0, R"({"result":[],"id":["",1]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    // The first question is left unanswered until the endpoint times it out.
    for (int tick = 0; tick < 20000 / 16 && peer.lines(0).size() == 2; ++tick) {
        stepped.ticks(1);
        services.worker.run([] {});
    }
    ASSERT_TRUE(peer.waitForLines(0, 3));
    constexpr unsigned int first = hx::time::RetryBackOff::cFirstPauseMs;
    constexpr unsigned int longest = hx::time::RetryBackOff::cLongestPauseMs;
    for (const unsigned int pauseMs : {2 * first, 4 * first, 8 * first, 16 * first, longest, longest}) {
        ASSERT_TRUE(isTimeCall(peer.lines(0).back())) << peer.lines(0).back();
        peer.send(0, timedOut(peer.lines(0).back()));
        ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == peer.lines(0).size() - 1; }));
        ASSERT_TRUE(nextLineAfter(stepped, 0, pauseMs)) << pauseMs;
    }
    ASSERT_TRUE(isTimeCall(peer.lines(0).back()));
    peer.send(0, R"({"result":["2026-12-14T10:00:00Z",250],"id":["",)" +
                     std::to_string(callNumber(peer.lines(0).back())) + "]}\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == peer.lines(0).size() - 1; }));
    stepped.ticks(3800); // 60800 ms, past the longest pause
    services.worker.run([&] {
        EXPECT_EQ(peer.lines(0).size(), 9u);
        // Within half the answer's round trip of a tick or two.
        EXPECT_LE(std::llabs(msOf(services.rpc->currentServerTime()) - (tenMs() + 60800)), 16);
    });
    services.stop();
}

// A time question waiting to be asked again belongs to its connection: the next one asks anew
// and starts again with the first pause; a refusal waits for the next connection.
TEST_F(RpcServiceTest, AConnectionChangeEndsTheTimeQuestionsRepeatAndARefusalIsNotAskedAgain)
{
    test_support::SteppedTimer stepped;
    services.start();
    ASSERT_TRUE(peer.waitForLines(0, 2));
    peer.send(0, timedOut(peer.lines(0)[0]) + R"({"result":[],"id":["",1]})" "\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    ASSERT_TRUE(nextLineAfter(stepped, 0, hx::time::RetryBackOff::cFirstPauseMs));
    peer.send(0, timedOut(peer.lines(0).back()));
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 3; }));
    stepped.ticks(1000 / 16); // a second into the pause of 4 s
    services.worker.run([&] { services.network->setConnected(false); });
    ASSERT_TRUE(services.eventually([&] { return services.rpc->state() == 1; }));
    services.worker.run([&] { services.network->setConnected(true); });
    ASSERT_TRUE(peer.waitForLines(1, 2));
    peer.send(1, timedOut(peer.lines(1)[0]) + R"({"result":[],"id":["",)" +
                     std::to_string(callNumber(peer.lines(1)[1])) + "]}\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    ASSERT_TRUE(nextLineAfter(stepped, 1, hx::time::RetryBackOff::cFirstPauseMs));
    ASSERT_TRUE(isTimeCall(peer.lines(1).back()));
    peer.send(1, R"({"result":["2026-12-14T10:00:00Z",250],"id":["",)" +
                     std::to_string(callNumber(peer.lines(1).back())) + "]}\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->recMsgs() == 6; }));
    stepped.ticks(61000 / 16);
    services.worker.run([] {});
    EXPECT_EQ(peer.lines(0).size(), 3u);
    EXPECT_EQ(peer.lines(1).size(), 3u);

    services.worker.run([&] { services.network->setConnected(false); });
    ASSERT_TRUE(services.eventually([&] { return services.rpc->state() == 1; }));
    services.worker.run([&] { services.network->setConnected(true); });
    ASSERT_TRUE(peer.waitForLines(2, 2));
    peer.send(2, R"({"error":[100121,"sl_UnknownMethod"],"id":["",)" + std::to_string(callNumber(peer.lines(2)[0])) +
                     "]}\n" R"({"result":[],"id":["",)" + std::to_string(callNumber(peer.lines(2)[1])) + "]}\n");
    ASSERT_TRUE(services.eventually([&] { return services.rpc->isConnected(); }));
    stepped.ticks(61000 / 16);
    services.worker.run([] {});
    EXPECT_EQ(peer.lines(2).size(), 2u);
    services.stop();
}

TEST_F(RpcServiceTest, LockCodesComeFromTheOsRandomSourceAndDiffer)
{
    test_support::JsonPeer otherPeer;
    test_support::ServiceHarness other{otherPeer.port()};
    services.start();
    other.start();
    ASSERT_TRUE(peer.waitForLines(0, 2));
    ASSERT_TRUE(otherPeer.waitForLines(0, 2));
    EXPECT_NE(bindOf(peer.lines(0)[1]).lockCode, bindOf(otherPeer.lines(0)[1]).lockCode);
    other.stop();
    services.stop();
}

} // namespace
