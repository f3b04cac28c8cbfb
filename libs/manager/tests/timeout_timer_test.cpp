#include "support/SteppedTimer.h"
#include "time/LayerTimer.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using hx::time::TimeOutTimer;
using test_support::SteppedTimer;

namespace {

class TimeOutTimerTest : public ::testing::Test {
protected:
    boost::function<void()> note(const std::string& name)
    {
        return [this, name] { fired.push_back(name); };
    }
    ~TimeOutTimerTest() override { EXPECT_EQ(TimeOutTimer::waiting(), 0u); }

    SteppedTimer stepped;
    std::vector<std::string> fired;
};

} // namespace

TEST_F(TimeOutTimerTest, FiresAtTheFirstTickAtOrAfterItsDeadline)
{
    TimeOutTimer::start(0, note("now"), "now");
    TimeOutTimer::start(1000, note("second"), "second");
    stepped.ticks(1);
    EXPECT_EQ(fired, std::vector<std::string>{"now"});
    stepped.ticks(61); // 992 ms after the start
    EXPECT_EQ(fired.size(), 1u);
    stepped.ticks(1); // 1008 ms
    EXPECT_EQ(fired, (std::vector<std::string>{"now", "second"}));
}

TEST_F(TimeOutTimerTest, DeadlineOrderWithEqualDeadlinesInStartOrder)
{
    TimeOutTimer::start(300, note("300"), "");
    TimeOutTimer::start(100, note("100 first"), "");
    TimeOutTimer::start(100, note("100 second"), "");
    TimeOutTimer::start(0, note("0"), "");
    TimeOutTimer::start(-5, note("negative"), ""); // counts as 0
    stepped.ticks(20);
    EXPECT_EQ(fired, (std::vector<std::string>{"0", "negative", "100 first", "100 second", "300"}));
}

TEST_F(TimeOutTimerTest, StopAnswersWhetherATimeOutWasWaiting)
{
    const long fires = TimeOutTimer::start(0, note("fires"), "fires");
    const long stopped = TimeOutTimer::start(0, note("stopped"), "stopped");
    EXPECT_NE(fires, stopped);
    EXPECT_TRUE(TimeOutTimer::stop(stopped));
    EXPECT_FALSE(TimeOutTimer::stop(stopped));
    stepped.ticks(1);
    EXPECT_EQ(fired, std::vector<std::string>{"fires"});
    EXPECT_FALSE(TimeOutTimer::stop(fires)); // already fired
    EXPECT_FALSE(TimeOutTimer::stop(0));
    EXPECT_EQ(TimeOutTimer::start(0, boost::function<void()>(), "empty"), 0);
}

TEST_F(TimeOutTimerTest, DrivingEntryExistsWhileTimeOutsWait)
{
    hx::time::LayerTimer& timer = stepped.timer();
    stepped.ticks(1);
    const size_t idle = timer.activeTimers();
    const long id = TimeOutTimer::start(500, note("a"), "a");
    stepped.ticks(1);
    EXPECT_EQ(timer.activeTimers(), idle + 1);
    EXPECT_TRUE(TimeOutTimer::stop(id));
    stepped.ticks(1);
    EXPECT_EQ(timer.activeTimers(), idle);

    TimeOutTimer::start(0, note("b"), "b");
    stepped.ticks(2); // fires, and its removal is carried out one tick later
    EXPECT_EQ(timer.activeTimers(), idle);
}

TEST_F(TimeOutTimerTest, CallbackMayStartAndStopTimeOuts)
{
    long doomed = TimeOutTimer::start(100, note("doomed"), "doomed");
    TimeOutTimer::start(
        0,
        [this, doomed] {
            fired.push_back("first");
            EXPECT_TRUE(TimeOutTimer::stop(doomed));
            TimeOutTimer::start(0, note("follow-up"), "follow-up");
        },
        "first");
    stepped.ticks(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "follow-up"}));
}

// The process's timer goes (the manager's release, or one test's timer after another) while a
// time-out still waits: the time-outs started on the next timer fire on it, and so does the one
// left over, at its deadline.
TEST(TimeOutTimerAcrossTimers, ATimeOutLeftWaitingWhenTheTimerGoesHoldsUpNoneOnTheNextTimer)
{
    std::vector<std::string> fired;
    const auto note = [&fired](const std::string& name) { return [&fired, name] { fired.push_back(name); }; };
    {
        SteppedTimer first;
        TimeOutTimer::start(1000, note("left over"), "left over");
        first.ticks(1);
    }
    SteppedTimer next;
    TimeOutTimer::start(50, note("next"), "next");
    next.ticks(4); // 64 ms
    EXPECT_EQ(fired, std::vector<std::string>{"next"});
    next.ticks(62); // past the first time-out's deadline
    EXPECT_EQ(fired, (std::vector<std::string>{"next", "left over"}));
    EXPECT_EQ(TimeOutTimer::waiting(), 0u);
}

// After the process's timer went (the manager's release) and before another is made, a time-out
// left over may still be stopped, by an owner that goes late.
TEST(TimeOutTimerAcrossTimers, ATimeOutLeftOverIsStoppedWhileNoTimerExists)
{
    long leftOver = 0;
    {
        SteppedTimer gone;
        leftOver = TimeOutTimer::start(1000, [] {}, "left over");
        gone.ticks(1);
    }
    ASSERT_EQ(hx::time::LayerTimer::GetSingletonPtr(), nullptr);
    EXPECT_TRUE(TimeOutTimer::stop(leftOver));
    EXPECT_EQ(TimeOutTimer::waiting(), 0u);
}
