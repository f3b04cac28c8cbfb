#include "support/SteppedTimer.h"
#include "time/RetryBackOff.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

using hx::time::RetryBackOff;
using hx::time::TimeOutTimer;

namespace {

constexpr int cTickMs = 16;

// Lets the pause pass on the stepped timer; true when the armed call ran.
bool passed(test_support::SteppedTimer& stepped, const int& calls, int pauseMs)
{
    const int before = calls;
    stepped.ticks(pauseMs / cTickMs + 1);
    return calls == before + 1;
}

} // namespace

// An owner whose lookup changed stops the retry and asks anew; the retry's call that its timer
// had handed on just before still comes to the owner. That late call must leave the retry armed
// since alone: otherwise a second retry runs beside it, and the owner's end stops only one.
TEST(RetryBackOffTest, TheLateCallOfAStoppedRetryLeavesTheRetryArmedSinceAlone)
{
    test_support::SteppedTimer stepped;
    RetryBackOff retry("retry under test");
    int calls = 0;
    const auto call = [&calls] { ++calls; };
    retry.arm(call);
    ASSERT_TRUE(passed(stepped, calls, RetryBackOff::cFirstPauseMs));
    // The owner changes before the handed-on call has reached it, and its new lookup fails.
    retry.stopAndResetPause();
    retry.arm(call);
    retry.fired();
    retry.arm(call);
    EXPECT_EQ(TimeOutTimer::waiting(), 1u);
    // The retry armed since is the one that comes, after the first pause, and counts.
    ASSERT_TRUE(passed(stepped, calls, RetryBackOff::cFirstPauseMs));
    retry.fired();
    retry.arm(call);
    EXPECT_EQ(TimeOutTimer::waiting(), 1u);
    retry.stop();
    EXPECT_EQ(TimeOutTimer::waiting(), 0u);
}
