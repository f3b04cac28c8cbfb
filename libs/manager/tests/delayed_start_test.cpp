#include "command_line/CommandLine.h"
#include "command_line/DelayedStart.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using hx::commandLineInterface;
using hx::DelayedStart;

namespace {

// Wait cycles counted on a frozen process clock that each cycle moves on by its two 1 ms sleeps.
class DelayedStartTest : public testing::Test {
protected:
    DelayedStartTest() { hx::time::test_clock::freeze(true); }
    ~DelayedStartTest() override { hx::time::test_clock::freeze(false); }

    int cyclesAt(const std::string& line, int index, bool waitIfMissing = false)
    {
        commandLineInterface commandLine(line, nullptr, false);
        int cycles = 0;
        DelayedStart::wait4Index(commandLine, index, waitIfMissing, [&] {
            ++cycles;
            hx::time::test_clock::advance(2000);
        });
        return cycles;
    }

    // An endless wait: each cycle lets an hour pass; after 1000 cycles a debugger's flag ends it.
    int cyclesUntilReleased(const std::string& line, int index, bool waitIfMissing)
    {
        commandLineInterface commandLine(line, nullptr, false);
        int cycles = 0;
        DelayedStart::wait4Index(commandLine, index, waitIfMissing, [&] {
            hx::time::test_clock::advance(3600ull * 1000 * 1000);
            if (++cycles == 1000)
                DelayedStart::mLeaveWait4Ever = true;
        });
        return cycles;
    }
};

} // namespace

TEST_F(DelayedStartTest, WaitPointsWaitForTheTimeOfTheirFirstOccurrence)
{
    struct Case {
        const char* line;
        int index;
        int cycles; // of 2 ms each
    };
    const Case cases[] = {
        {"", 0, 0},
        {"--other 1", 0, 0},
        {"--delayedStart 0 3000", 0, 1500},
        {"--delayedStart 0 3000", 1, 0},
        {"--delayedStart 1 500 --delayedStart 0 2000", 0, 1000},
        {"--delayedStart 1 500 --delayedStart 0 2000", 1, 250},
        {"--delayedStart 0 100 --delayedStart 0 900", 0, 50}, // only the first counts
        {"--delayedStart 0 0", 0, 1},                          // at least one cycle
        {"--delayedStart 0 3", 0, 2},
        {"--delayedStart abc 100 --delayedStart 2 4", 2, 2}, // a rejected occurrence is skipped
        {"--delayedStart", 0, 0},                            // the index has no default
    };
    for (const Case& c : cases)
        EXPECT_EQ(cyclesAt(c.line, c.index), c.cycles) << c.line << " @" << c.index;
}

TEST_F(DelayedStartTest, WaitingForEverIgnoresTheClock)
{
    EXPECT_EQ(cyclesUntilReleased("--delayedStart 0", 0, false), 1000);
    EXPECT_FALSE(DelayedStart::mLeaveWait4Ever) << "the flag releases one wait only";
    EXPECT_EQ(cyclesUntilReleased("--delayedStart 1 5", 0, true), 1000) << "missing index with waitIfMissing";
    EXPECT_EQ(cyclesAt("--delayedStart 1 5", 0, false), 0);
}

TEST_F(DelayedStartTest, OptionIsRegisteredOnceWithItsHelp)
{
    commandLineInterface commandLine("--delayedStart 3 10", nullptr, false);
    DelayedStart::setupCommandLine(commandLine);
    DelayedStart::setupCommandLine(commandLine);
    ASSERT_TRUE(commandLine.hasArgument("delayedStart"));
    ASSERT_NE(commandLine.getArgumentList("delayedStart", 0), nullptr);
    std::ostringstream help;
    commandLine.printHelp(help, "delayedStart");
    EXPECT_NE(help.str().find("Specifies wait-points during application start. The first\n"), std::string::npos)
        << help.str();
    EXPECT_NE(help.str().find("means waiting forever."), std::string::npos);

    // the process-wide command line, without this wait-point: passes at once
    commandLineInterface::globalInstance("--delayedStart 3 10");
    DelayedStart passed(0);
}
