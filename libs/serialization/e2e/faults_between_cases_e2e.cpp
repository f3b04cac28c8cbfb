// A case that stops part-way, with a fault of the test connection server still on, must not
// leave it on for the cases after it in the same server run, nor leave off a fault the run was
// started with. The cases run in this order in one run started with a fault.

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using e2e_support::TestServer;

bool has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(FaultsBetweenCases, ACaseStoppedPartWayLeavesItsFaultOn)
{
    const TestServer server;
    if (!server.available())
        GTEST_SKIP() << "runs under testing/connection-server only";
    server.fault("ssh-refuse", true);
    // Here the case ends without switching the fault off, as one that an ASSERT stopped does.
    EXPECT_TRUE(has(server.faultsOn(), "ssh-refuse"));
}

TEST(FaultsBetweenCases, ACaseStoppedPartWayLeavesTheRunsStartFaultsOff)
{
    const TestServer server;
    if (!server.available())
        GTEST_SKIP() << "runs under testing/connection-server only";
    for (const std::string& name : server.startFaults())
        server.fault(name, false);
    EXPECT_TRUE(server.faultsOn().empty());
}

TEST(FaultsBetweenCases, TheNextCaseFindsOnlyTheFaultsTheRunStartedWith)
{
    const TestServer server;
    if (!server.available())
        GTEST_SKIP() << "runs under testing/connection-server only";
    ASSERT_FALSE(server.startFaults().empty()) << "run with --fault";
    std::vector<std::string> on = server.faultsOn();
    std::vector<std::string> started = server.startFaults();
    std::sort(on.begin(), on.end());
    std::sort(started.begin(), started.end());
    EXPECT_EQ(on, started);
}

} // namespace
