// The client executable run as the command of the test connection server with a slow line
// (testing/slow_line.py) between it and the server's sshd. With 100 ms each way it still
// connects directly, within the direct connect's 4 s, and goes ONLINE; a stall of 10 s, shorter
// than ssh's keep-alive (a probe after 7 s of silence, the end after three unanswered), leaves the
// connection standing and shows nothing. A stall past it ends the connection: the client shows
// CONNECTING, and once the line is back it is ONLINE again.
#include "ClientProcess.h"
#include "SlowLine.h"
#include "support/Settled.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using test_support::ClientProcess;
using test_support::SlowLine;

class SlowLineE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("MELKO_TEST_SERVER"))
            GTEST_SKIP() << "runs under testing/connection-server only";
    }

    std::unique_ptr<ClientProcess> clientThrough(const SlowLine& line)
    {
        return std::make_unique<ClientProcess>(std::vector<std::string>{},
                                               std::make_shared<test_support::ClientHome>(),
                                               std::map<std::string, std::string>{
                                                   {"MELKO_TEST_SERVER", line.serverDocument()}});
    }
};

TEST_F(SlowLineE2E, ALatencyOf100MsAndAStallShorterThanTheKeepAliveLeaveTheDirectConnectionStanding)
{
    // The direct connect needs about eight round trips before ssh is through: 1.6 s at 200 ms
    // each, well within its 4 s even with sanitizers on a loaded machine (at 400 ms a round trip
    // it took 3.3 s).
    SlowLine line(100);
    ASSERT_TRUE(line.ready());
    const auto client = clientThrough(line);
    ASSERT_TRUE(client->showsLine("ONLINE")) << client->shown();
    EXPECT_EQ(client->lines.size(), 3u) << client->shown();
    ASSERT_EQ(line.openConnections(), 1) << "the client is online through another route";

    ASSERT_TRUE(line.stall());
    EXPECT_FALSE(client->showsLineStartingWith("", 10)) << client->shown();
    ASSERT_TRUE(line.go());
    EXPECT_FALSE(client->showsLineStartingWith("", 5)) << client->shown();
    EXPECT_EQ(line.openConnections(), 1) << "the connection over the line ended";
    EXPECT_EQ(client->exitStatus(SIGTERM), 0) << client->shown();
}

TEST_F(SlowLineE2E, AStallPastTheKeepAliveShowsTheLostConnectionAndTheLineBackBringsTheClientOnline)
{
    SlowLine line(0);
    ASSERT_TRUE(line.ready());
    const auto client = clientThrough(line);
    ASSERT_TRUE(client->showsLine("ONLINE")) << client->shown();
    ASSERT_EQ(line.openConnections(), 1) << "the client is online through another route";

    ASSERT_TRUE(line.stall());
    EXPECT_TRUE(client->showsLine("CONNECTING", 60)) << client->shown();
    ASSERT_TRUE(line.go());
    EXPECT_TRUE(client->showsLine("ONLINE", 60)) << client->shown();
    // The HTTPS tunnel bypasses the line: online again counts only over it. The attempts the
    // line held during the stall close a little after it goes on, one by one, so one open
    // connection counts only where it stays the one: the last held attempt closing on the way
    // to none would show one for a moment.
    const int open = test_support::firstFitting<int>(
        [&] { return line.openConnections(); }, [](const int& count) { return count <= 1; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, std::chrono::seconds(10));
    EXPECT_EQ(open, 1) << "the client came back through another route";
    EXPECT_EQ(client->exitStatus(SIGTERM), 0) << client->shown();
}

} // namespace
