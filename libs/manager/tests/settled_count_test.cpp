// A count of what a process holds, compared with the count before some work: threads and
// descriptors of the work just ended may go only after the count stood still for a while, and
// however long that takes on a loaded machine, it is no leak; a count that stays higher is one,
// and so is one back at the count before only for a moment.
#include "support/Settled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void shortPause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace

TEST(SettledCount, ACountThatComesDownOnlyAfterStandingStillIsNoLeakAndOneThatStaysUpIs)
{
    const int before = 4;
    const auto start = Clock::now();
    // One thread more for a second and a half, then it ends.
    const auto ending = [&] { return Clock::now() - start < std::chrono::milliseconds(1500) ? before + 1 : before; };
    const auto noMore = [&](const int& held) { return held <= before; };
    EXPECT_EQ(test_support::firstFitting<int>(ending, noMore, shortPause), before);

    const auto leaked = [&] { return before + 1; };
    EXPECT_EQ(test_support::firstFitting<int>(leaked, noMore, shortPause, std::chrono::seconds(1)), before + 1);
}

TEST(SettledCount, ACountThatDipsToTheOneBeforeForAMomentAndRisesAgainIsALeak)
{
    const int before = 4;
    const auto start = Clock::now();
    // A thread of the ended work goes after 300 ms, a leaked one starts 200 ms later.
    const auto dipping = [&] {
        const auto passed = Clock::now() - start;
        return passed >= std::chrono::milliseconds(300) && passed < std::chrono::milliseconds(500) ? before
                                                                                                   : before + 1;
    };
    const auto noMore = [&](const int& held) { return held <= before; };
    EXPECT_EQ(test_support::firstFitting<int>(dipping, noMore, shortPause, std::chrono::seconds(3)), before + 1);
}

TEST(SettledCount, ACountGoingUpAndDownUntilTheDeadlineIsALeakWhereverItsLastReadFalls)
{
    const int before = 4;
    const auto noMore = [&](const int& held) { return held <= before; };
    // Flipping every 300 ms, the last read before the deadline falls on either count, and the
    // first one too: a count that fits at first and only then starts to flip is no less a leak.
    for (const int phase : {0, 300, -300}) {
        SCOPED_TRACE(phase);
        const auto start = Clock::now() + std::chrono::milliseconds(phase);
        const auto flipping = [&] {
            const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            return (passed.count() / 300) % 2 ? before : before + 1;
        };
        EXPECT_EQ(test_support::firstFitting<int>(flipping, noMore, shortPause, std::chrono::seconds(2)), before + 1);
    }
}

TEST(SettledCount, OneLongPauseBetweenTwoFittingReadsDoesNotStandForASecondOfThem)
{
    const int before = 4;
    const auto noMore = [&](const int& held) { return held <= before; };
    // Flipping every second read, with one stall of a loaded machine between two fitting reads.
    int reads = 0;
    const auto flipping = [&] { return (reads++ / 2) % 2 ? before : before + 1; };
    bool stalled = false;
    const auto pause = [&] {
        const bool stall = !stalled && reads == 3;
        stalled = stalled || stall;
        std::this_thread::sleep_for(std::chrono::milliseconds(stall ? 1100 : 20));
    };
    EXPECT_EQ(test_support::firstFitting<int>(flipping, noMore, pause, std::chrono::seconds(2)), before + 1);
}

TEST(SettledCount, ACountBeforeTheWorkSettlesOnlyOnAValueThatHeldForASecondAndFiveReads)
{
    // Threads of earlier work still going, one every 700 ms: five quick equal reads are no
    // second of them, and a second counted from an earlier value is none of this one's.
    {
        const auto start = Clock::now();
        const auto going = [&] {
            return 9 - std::min<int>(3, (Clock::now() - start) / std::chrono::milliseconds(700));
        };
        EXPECT_EQ(test_support::settled<int>(going, shortPause), 6);
    }
    // After a change, one long pause between two equal reads does not stand for five of them,
    // however many reads came before the change.
    int reads = 0;
    const auto changing = [&] {
        const int read = reads++;
        return read < 5 ? 5 : read < 7 ? 6 : 7;
    };
    const auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(reads == 6 ? 1100 : 20)); };
    EXPECT_EQ(test_support::settled<int>(changing, pause), 7);
}

TEST(SettledCount, AfterADipOneLongPauseBetweenTwoFittingReadsDoesNotStandForFiveOfThem)
{
    const int before = 4;
    const auto noMore = [&](const int& held) { return held <= before; };
    // Five fitting reads, one that does not fit, then two fitting ones across a stall, and a
    // leak from then on: the reads before the dip count for nothing after it.
    int reads = 0;
    const auto dipping = [&] {
        const int read = reads++;
        return read < 5 || read == 6 || read == 7 ? before : before + 1;
    };
    const auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(reads == 7 ? 1100 : 20)); };
    EXPECT_EQ(test_support::firstFitting<int>(dipping, noMore, pause, std::chrono::seconds(3)), before + 1);
}

TEST(SettledCount, EqualReadsAcrossOneLongPauseAreNoSettledNorFittingCount)
{
    // A count still coming up, or a leak about to show, is read equal two or four times with a
    // stall after the first read, so that those reads span a second: a fifth read is still
    // wanted, and it shows the count has moved on.
    const int before = 4;
    const auto noMore = [&](const int& held) { return held <= before; };
    for (const int equalReads : {2, 4}) {
        SCOPED_TRACE(equalReads);
        int reads = 0;
        bool stalled = false;
        const auto pause = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(stalled ? 20 : 1100));
            stalled = true;
        };
        const auto rising = [&] { return reads++ < equalReads ? 5 : 6; };
        EXPECT_EQ(test_support::settled<int>(rising, pause), 6);

        reads = 0;
        stalled = false;
        const auto leaking = [&] { return reads++ < equalReads ? before : before + 1; };
        // Room past the stall for a second one of a loaded machine before the deadline.
        EXPECT_EQ(test_support::firstFitting<int>(leaking, noMore, pause, std::chrono::seconds(3)), before + 1);
    }
}
