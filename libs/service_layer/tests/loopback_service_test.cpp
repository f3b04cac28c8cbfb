// The loopback echo service and the keep-alive over a connected RPC service: the three
// handlers as a peer calls them, the client operations as the peer answers them (also with
// answers they cannot read), and the keep-alive's echoes on the stepped test clock.
#include "rpc/KeepAliveService.h"
#include "rpc/LoopbackService.h"

#include "support/CallRecorder.h"
#include "support/JsonPeer.h"
#include "support/ServiceHarness.h"
#include "support/SteppedTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using service::KeepAliveService;
using service::LoopbackService;
using test_support::callNumber;

namespace {

using test_support::cHome;

// Runs the services on a worker thread against a scripted JSON peer. The tests touch the service
// objects only inside jobs on that worker, and compare the raw lines the peer received on its
// connection 0.
class LoopbackServiceTest : public ::testing::Test {
protected:
    // Starts the services and answers the time query and the binding.
    void startBound(bool withKeepAlive = false)
    {
        // The keep-alive is registered only on request, so that its echoes cannot mix into the
        // lines that the other tests compare exactly.
        services.start([withKeepAlive](service::ServiceRepository& repository) {
            repository.registerType<LoopbackService>();
            if (withKeepAlive)
                repository.registerType<KeepAliveService>();
        });
        services.worker.run([&] {
            loopback = services.repository->instance<LoopbackService>();
            if (withKeepAlive)
                keepAlive = services.repository->instance<KeepAliveService>();
        });
        // A failed ASSERT here leaves only this helper; the calling test goes on and then fails at
        // its own waits.
        ASSERT_TRUE(test_support::answerBringUp(peer, services));
    }
    void TearDown() override
    {
        // The references are dropped on the worker, where the services are used, and before stop()
        // takes that worker's services down.
        services.worker.run([&] {
            loopback.reset();
            keepAlive.reset();
        });
        services.stop();
    }
    // The lines after the bring-up (time query and binding).
    std::vector<std::string> laterLines()
    {
        // Needs at least two received lines, since begin() + 2 would otherwise point past the end.
        // The tests therefore wait for their full number of lines first.
        std::vector<std::string> lines = peer.lines(0);
        return std::vector<std::string>(lines.begin() + 2, lines.end());
    }

    // The order of these members matters: the harness takes the peer's port in its initializer, so
    // the peer must be constructed first. In reverse, the two service references go before the
    // harness and the harness before the peer.
    test_support::JsonPeer peer;
    test_support::ServiceHarness services{peer.port()};
    SmartPtr<LoopbackService> loopback;
    SmartPtr<KeepAliveService> keepAlive;
};

TEST_F(LoopbackServiceTest, IncomingEchoesAreAnsweredAndUndecodableOnesRefused)
{
    startBound();
    // The method is accepted with the prefix peer/, with server/ and with none. echo returns only
    // the first of its values and needs at least one, while echo_wo_args ignores what it is given.
    // For echoMultiple a count of 0 yields just the end of the stream, while -1 and 1001 are
    // refused.
    const std::string calls[] = {
        R"({"method":"peer/loopback::echo","params":["t1","t2"],"id":["p",1]})",
        R"({"method":"loopback::echo_wo_args","params":[9],"id":["p",2]})",
        R"({"method":"server/loopback::echoMultiple","params":["x",3],"id":["p",3]})",
        R"({"method":"server/loopback::echoMultiple","params":["y",0],"id":["p",4]})",
        R"({"method":"server/loopback::echoMultiple","params":["z",1001],"id":["p",5]})",
        R"({"method":"server/loopback::echoMultiple","params":["z",-1],"id":["p",6]})",
        R"({"method":"server/loopback::echo","params":[],"id":["p",7]})",
        R"({"method":"server/loopback::echo_wo_args","params":[],"id":["p",8]})",
        // a thousand echoes of a 2000-character text would queue 2 MB of answers for 2 kB
        R"({"method":"server/loopback::echoMultiple","params":[")" + std::string(2000, 'w') + R"(",1000],"id":["p",9]})",
    };
    for (const std::string& call : calls)
        peer.send(0, call + "\n");
    // Two lines come from the bring-up. Of the nine calls, the one with count 3 gets three results
    // and an end, and the other eight get one line each: 4 + 8 = 12.
    ASSERT_TRUE(peer.waitForLines(0, 2 + 12));
    EXPECT_EQ(laterLines(), (std::vector<std::string>{
                                R"({"result":["t1"],"id":["p",1]})",
                                R"({"result":[],"id":["p",2]})",
                                R"({"result":["x"],"id":["p",3]})",
                                R"({"result":["x"],"id":["p",3]})",
                                R"({"result":["x"],"id":["p",3]})",
                                R"({"error":[100208,"sl_EndOfStream"],"id":["p",3]})",
                                R"({"error":[100208,"sl_EndOfStream"],"id":["p",4]})",
                                R"({"error":[100518,"hx_WrongParameter"],"id":["p",5]})",
                                R"({"error":[100518,"hx_WrongParameter"],"id":["p",6]})",
                                R"({"error":[100002,"sl_DataContentError"],"id":["p",7]})",
                                R"({"result":[],"id":["p",8]})",
                                R"({"error":[100518,"hx_WrongParameter"],"id":["p",9]})",
                            }));
}

TEST_F(LoopbackServiceTest, ClientEchoesSendTheirValuesAndDecodeTheAnswers)
{
    // The callbacks capture these locals by reference and run on the worker, so the test reads
    // them back in a job there as well.
    startBound();
    int plain = 0;
    std::vector<std::string> texts;
    std::map<std::string, std::string> map;
    test_support::CallRecorder failures;
    // All five calls are made in one job, so their numbers follow each other from 2 to 6 in the
    // order written here.
    services.worker.run([&] {
        loopback->echo([&plain] { ++plain; }, failures.onFailure());
        loopback->echo("a", "b", [&texts](const std::string& a, const std::string& b) { texts = {a, b}; },
                       failures.onFailure());
        // An empty map still counts as one parameter and goes out as an empty list inside the
        // parameter list.
        loopback->echo(LoopbackService::Map(), [&map](const LoopbackService::Map& values) { map = values; },
                       failures.onFailure());
        loopback->echoMultiple("x", 3, [&texts](const std::string& text) { texts.push_back(text); },
                               failures.onFailure());
        loopback->echo(LoopbackService::NoValue(), failures.onFailure()); // an empty callback is skipped
    });
    ASSERT_TRUE(peer.waitForLines(0, 7));
    EXPECT_EQ(laterLines(), (std::vector<std::string>{
                                R"({"method":"server/loopback::echo","params":[],"id":[")" + cHome + R"(",2]})",
                                R"({"method":"server/loopback::echo","params":["a","b"],"id":[")" + cHome + R"(",3]})",
                                R"({"method":"server/loopback::echo","params":[[]],"id":[")" + cHome + R"(",4]})",
                                R"({"method":"server/loopback::echoMultiple","params":["x",3],"id":[")" + cHome + R"(",5]})",
                                R"({"method":"server/loopback::echo","params":[],"id":[")" + cHome + R"(",6]})",
                            }));
    // A value in the answer to the plain echo does not disturb it. The map answer holds the key k
    // twice, and the first value wins. Two results share the number 5, because a stream keeps its
    // call open until the error that ends it.
    peer.send(0, R"({"result":["anything"],"id":["",2]})" "\n"
                 R"({"result":["a","b"],"id":["",3]})" "\n"
                 R"({"result":[[["k","first"],["k","second"]]],"id":["",4]})" "\n"
                 R"({"result":["m1"],"id":["",5]})" "\n" R"({"result":["m2"],"id":["",5]})" "\n"
                 R"({"error":[100208,"sl_EndOfStream"],"id":["",5]})" "\n"
                 R"({"result":[],"id":["",6]})" "\n");
    // A stream reports its end through the failure callback, so this one outcome shows that the
    // answers sent before it have been handled.
    ASSERT_TRUE(failures.waitForOutcomes(1));
    services.worker.run([&] {
        EXPECT_EQ(plain, 1);
        // The answer with two texts assigns the vector and the stream then appends to it, so the
        // expected content also fixes the order in which the answers were handled.
        EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "m1", "m2"}));
        EXPECT_EQ(map, (LoopbackService::Map{{"k", "first"}}));
    });
    EXPECT_EQ(failures.failures(), (std::vector<hx::ErrorID>{hx::sl_EndOfStream}));
}

TEST_F(LoopbackServiceTest, AnEchoAnswerThatCannotBeReadFailsItsCallOnceAndAStreamGoesOn)
{
    startBound();
    // Each case pairs a call with an answer of the wrong shape. The success callbacks are left
    // empty, since only the failure is of interest.
    const struct {
        const char* what;
        std::function<void(LoopbackService&, test_support::CallRecorder&)> echo;
        const char* result;
    } cases[] = {
        {"a number for the text",
         [](LoopbackService& loopback, test_support::CallRecorder& outcome) {
             loopback.echo("t", LoopbackService::OneText(), outcome.onFailure());
         },
         "[5]"},
        {"one text of two",
         [](LoopbackService& loopback, test_support::CallRecorder& outcome) {
             loopback.echo("a", "b", LoopbackService::TwoTexts(), outcome.onFailure());
         },
         R"(["a"])"},
        {"a map of numbers",
         [](LoopbackService& loopback, test_support::CallRecorder& outcome) {
             loopback.echo(LoopbackService::Map(), LoopbackService::OneMap(), outcome.onFailure());
         },
         "[[[1,2]]]"},
    };
    // Sized once and not resized afterwards, so the recorders stay where they are while calls are
    // pending on them.
    std::vector<test_support::CallRecorder> outcomes(std::size(cases));
    std::vector<std::string> streamed;
    test_support::CallRecorder streamEnd;
    services.worker.run([&] {
        for (size_t i = 0; i < std::size(cases); ++i)
            cases[i].echo(*loopback, outcomes[i]);
        loopback->echoMultiple("m", 2, [&streamed](const std::string& text) { streamed.push_back(text); },
                               streamEnd.onFailure());
    });
    // Two lines of bring-up, three cases and one stream call make 6.
    ASSERT_TRUE(peer.waitForLines(0, 2 + std::size(cases) + 1));
    std::string answers;
    // Numbers are given out in call order after the bring-up, so case i has the number 2 + i: 2, 3
    // and 4. The stream, called last, has 5.
    for (size_t i = 0; i < std::size(cases); ++i)
        answers += R"({"result":)" + std::string(cases[i].result) + R"(,"id":["",)" + std::to_string(2 + i) + "]}\n";
    const std::string stream = R"(,"id":["",)" + std::to_string(2 + std::size(cases)) + "]}\n";
    // The stream first gets a number where a text belongs, then a readable text, then its end.
    answers += R"({"result":[7])" + stream + R"({"result":["m"])" + stream +
               R"({"error":[100208,"sl_EndOfStream"])" + stream;
    peer.send(0, answers);
    // The stream's end is the last line sent, so the answers to the three cases have been dealt
    // with by then.
    ASSERT_TRUE(streamEnd.waitForOutcomes(1));
    services.worker.run([] {});
    // Comparing the whole list shows that exactly one failure was reported for each call, not
    // merely that one occurred.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(outcomes[i].failures(), (std::vector<hx::ErrorID>{hx::sl_DataContentError})) << cases[i].what;
    // A stream's unreadable answer is dropped; the stream goes on to its end.
    services.worker.run([&] { EXPECT_EQ(streamed, (std::vector<std::string>{"m"})); });
    EXPECT_EQ(streamEnd.failures(), (std::vector<hx::ErrorID>{hx::sl_EndOfStream}));
}

TEST_F(LoopbackServiceTest, WithoutConnectionEchoesFailAfterReturning)
{
    startBound();
    services.worker.run([&] { services.network->setConnected(false); });
    // The loss of the connection is polled for, so the echo is not issued before the RPC service
    // shows the changed state.
    ASSERT_TRUE(services.eventually([&] { return services.rpc->state() == 1; }));
    test_support::CallRecorder failures;
    // Preset to a value the expectation rejects, so the test cannot pass if the job never stores a
    // count.
    size_t inside = 9;
    services.worker.run([&] {
        loopback->echo("t", LoopbackService::OneText(), failures.onFailure());
        // Read in the same job, directly after echo() returns. A count of 0 shows that the failure
        // is not reported from within the call, so a caller need not expect its callback while it
        // is still calling.
        inside = failures.failures().size();
    });
    EXPECT_EQ(inside, 0u);
    ASSERT_TRUE(failures.waitForOutcomes(1));
    EXPECT_EQ(failures.failures(), (std::vector<hx::ErrorID>{hx::sl_NotConnectedToServer}));
}

TEST_F(LoopbackServiceTest, KeepAliveEchoesOncePerPeriodOnlyWhileEnabled)
{
    // Made before the services start, so that the keep-alive's time comes from the stepped clock
    // from the beginning.
    test_support::SteppedTimer stepped;
    startBound(true);
    auto echoes = [&] {
        const std::vector<std::string> lines = peer.lines(0);
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("loopback::echo") != std::string::npos; });
    };
    // At 16 ms a tick, 3 * 5000 / 16 = 937 ticks make 14992 ms. Two full default periods pass, and
    // a keep-alive that was running without enable() would have echoed.
    stepped.ticks(3 * 5000 / 16);
    // The absence of an echo cannot be waited for. The empty job runs behind work already queued
    // on the worker, so the count is taken after that work.
    services.worker.run([] {});
    EXPECT_EQ(echoes(), 0);
    services.worker.run([&] {
        EXPECT_EQ(keepAlive->periodMs(), 5000u);
        // Enabling sends an echo at once, before any tick: it is the third line, after the two of
        // the bring-up.
        keepAlive->enable(60000);
    });
    ASSERT_TRUE(peer.waitForLines(0, 3));
    EXPECT_EQ(echoes(), 1);
    // 60000 / 16 + 2 = 3752 ticks make 60032 ms, just past one period and far from a second, so
    // exactly one more echo is due.
    stepped.ticks(60000 / 16 + 2);
    ASSERT_TRUE(peer.waitForLines(0, 4));
    EXPECT_EQ(echoes(), 2);
    services.worker.run([&] {
        // Disabling also discards the chosen period: the 60000 set above is gone and the default
        // is back.
        keepAlive->disable();
        EXPECT_EQ(keepAlive->periodMs(), 5000u);
    });
    // 4 * 5000 / 16 = 1250 ticks make 20000 ms, four default periods in which a keep-alive still
    // running at the restored period would have echoed.
    stepped.ticks(4 * 5000 / 16);
    services.worker.run([] {});
    EXPECT_EQ(echoes(), 2);
}

} // namespace
