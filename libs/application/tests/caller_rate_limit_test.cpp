// The per-caller limit of a session's log: at most 20 calls of one caller within any 1000 ms
// of the process clock, callers counted apart, refused calls not counted.
#include "domainmodel/session/CallerRateLimit.h"

#include "time/TestClock.h"

#include <gtest/gtest.h>

using application::dm::CallerRateLimit;

namespace {

class CallerRateLimitTest : public ::testing::Test {
protected:
    CallerRateLimitTest() { hx::time::test_clock::freeze(true); }
    ~CallerRateLimitTest() override { hx::time::test_clock::freeze(false); }

    int admitted(const std::string& caller, int calls)
    {
        int count = 0;
        for (int i = 0; i < calls; ++i)
            count += limit.admit(caller) ? 1 : 0;
        return count;
    }
    static void advanceMs(uint64_t ms) { hx::time::test_clock::advance(ms * 1000); }

    CallerRateLimit limit{20};
};

TEST_F(CallerRateLimitTest, TwentyCallsOfOneCallerPassWithinOneSecondAndOthersAreCountedApart)
{
    EXPECT_EQ(20, admitted("peer-a", 25));
    EXPECT_EQ(20, admitted("peer-b", 20));
    EXPECT_FALSE(limit.admit("peer-a"));
}

TEST_F(CallerRateLimitTest, TheWindowSlidesWithTheOldestAdmittedCall)
{
    EXPECT_EQ(10, admitted("peer", 10));
    advanceMs(500);
    EXPECT_EQ(10, admitted("peer", 15)); // five refused, not counted
    advanceMs(499);
    EXPECT_FALSE(limit.admit("peer")); // 999 ms after the first ten
    advanceMs(1);
    EXPECT_EQ(10, admitted("peer", 12)); // the first ten have left the window
}

} // namespace
