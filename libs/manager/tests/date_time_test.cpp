/*
 * Checks a process clock that stays steady when the clock beneath it is stepped, and the
 * conversion between points in time and ISO 8601 text. The clock tests drive a test clock that can
 * be stepped, frozen and advanced; a test that freezes it releases it again before it ends. The
 * date tests work on a DateTime of whole seconds and milliseconds, and set the time zone for their
 * scope where a result depends on it. The table of accepted and rejected texts runs twice, the
 * second time under a locale with a decimal comma.
 */
#include "time/Clock.h"
#include "time/DateTime.h"
#include "time/TestClock.h"

#include "support/CompiledLocale.h"
#include "support/ScopedZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using hx::time::DateTime;
using test_support::ScopedZone;

namespace {

// 2020-03-05T09:07:03Z
constexpr int64_t kSample = 1583399223;

} // namespace

TEST(ProcessClockTest, NeverDecreasesAndAbsorbsSteps)
{
    uint64_t before = hx::time::time_qs();
    hx::time::test_clock::stepUnderlying(-3600LL * 1000000); // clock set back an hour
    uint64_t afterBack = hx::time::time_qs();
    EXPECT_GE(afterBack, before);
    // In microseconds: less than a second may show between the readings, although the clock
    // beneath moved by an hour.
    EXPECT_LT(afterBack - before, 1000000u);

    hx::time::test_clock::stepUnderlying(3600LL * 1000000); // and forward again
    uint64_t afterForward = hx::time::time_qs();
    EXPECT_GE(afterForward, afterBack);
    EXPECT_LT(afterForward - afterBack, 1000000u);

    for (int i = 0; i < 1000; ++i) {
        uint64_t now = hx::time::time_qs();
        ASSERT_GE(now, afterForward);
        // Moves the bound along, so each reading is compared with the one just before it.
        afterForward = now;
    }
}

TEST(ProcessClockTest, AdvanceLetsTimePassAtOnce)
{
    // While the clock is frozen, readings can be compared for equality; otherwise time would pass
    // between two calls.
    hx::time::test_clock::freeze(true);
    const uint64_t start = hx::time::time_qs();
    EXPECT_EQ(hx::time::time_qs(), start);
    hx::time::test_clock::advance(60ULL * 1000000);
    EXPECT_EQ(hx::time::time_qs(), start + 60ULL * 1000000);
    EXPECT_EQ(hx::time::time_ms(), (start + 60ULL * 1000000) / 1000);
    hx::time::test_clock::freeze(false);
    // Releasing the clock must not take back the minute that was added.
    EXPECT_GE(hx::time::time_qs(), start + 60ULL * 1000000);
}

// A stop of the process: the process clock leaves the step out, the time passed counts it, and
// both go on alike afterwards.
TEST(ProcessClockTest, TimePassedCountsTheStepsTheProcessClockAbsorbs)
{
    hx::time::test_clock::freeze(true);
    const uint64_t processMs = hx::time::time_ms();
    const int64_t passedMs = hx::time::time_passed_ms();
    hx::time::test_clock::stepUnderlying(150LL * 1000000);
    EXPECT_EQ(hx::time::time_ms(), processMs);
    EXPECT_EQ(hx::time::time_passed_ms(), passedMs + 150000);
    // 2000 * 1000 microseconds are 2000 ms. Unlike the step, they count on both clocks, so the
    // time passed stands at 150000 + 2000 = 152000 ms above its start.
    hx::time::test_clock::advance(2000ULL * 1000);
    EXPECT_EQ(hx::time::time_ms(), processMs + 2000);
    EXPECT_EQ(hx::time::time_passed_ms(), passedMs + 152000);
    hx::time::test_clock::freeze(false);
}

TEST(DateTimeTest, FormatsInUtcAndLocalZone)
{
    // The sign in a POSIX zone text is reversed: "CET-1" lies one hour ahead of UTC. The rules
    // after it put summer time between the last Sundays of March and October.
    ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const DateTime value{kSample, 42};
    EXPECT_EQ(value.ToISO8601(true), "2020-03-05T09:07:03Z");
    EXPECT_EQ(value.ToISO8601_w_MS(true), "2020-03-05T09:07:03:042Z");
    EXPECT_EQ(value.ToISO8601_w_MS(false), "2020-03-05T10:07:03:042+01:00");
    EXPECT_EQ(value.ToSimpleDateString(true), "2020-03-05");
    EXPECT_EQ((DateTime{kSample, 5}.ToISO8601_w_MS(true)), "2020-03-05T09:07:03:005Z");
    // Milliseconds are filled up to three digits but not carried over into the seconds: 5 prints
    // as 005, and 1500 as 1500.
    EXPECT_EQ((DateTime{kSample, 1500}.ToISO8601_w_MS(true)), "2020-03-05T09:07:03:1500Z");

    // a summer date prints its own offset, whatever the offset is today
    const DateTime summer{kSample + 120LL * 86400, 0};
    // 120 days after 5 March is 3 July, which falls into summer time.
    EXPECT_EQ(summer.getISO8601_timezone(false), "+02:00");

    std::ostringstream os;
    os << value;
    // The stream operator prints UTC without milliseconds, although the zone set here is an hour
    // ahead and the value holds 42.
    EXPECT_EQ(os.str(), "2020-03-05T09:07:03Z");
}

static void expectTheAcceptedFormsParsedAndTheOthersRejected()
{
    // An offset is subtracted to reach UTC: "+01:00" gives kSample - 3600 and "-05:30" adds 19800.
    // Without a zone the text is read as UTC, and missing seconds count as 0, hence kSample - 3.
    // Milliseconds follow a colon; a fraction after a point is accepted but dropped. Rejected
    // texts leave both fields at 0.
    struct Case {
        const char* text;
        bool ok;
        int64_t seconds;
        uint32_t ms;
    } cases[] = {
        {"2020-03-05T09:07:03:042+01:00", true, kSample - 3600, 42},
        {"2020-03-05T09:07:03Z", true, kSample, 0},
        {"2020-03-05T09:07:03.5-05:30", true, kSample + 5 * 3600 + 30 * 60, 0},
        {"2020-03-05T09:07", true, kSample - 3, 0},
        {"2020-03-05T09:07:03-01:30", true, kSample + 5400, 0},
        {"2020-03-05T09:07:03:1500Z", true, kSample, 1500},
        {"2020-03-05", false, 0, 0},
        {"2020-03-05T09:07:03+0100", false, 0, 0},
        {"05.03.2020T09:07", false, 0, 0},
        {"2020-13-05T09:07", false, 0, 0},
        {"2020-03-05T25:07", false, 0, 0},
        {"2020-03-05Tnoon", false, 0, 0},
        // Zones beyond a day, among them one whose hours would not turn round in an int.
        {"2020-03-05T09:07:03-2147483648:00", false, 0, 0},
        {"2020-03-05T09:07:03+24:00", false, 0, 0},
        {"2020-03-05T09:07:03-01:60", false, 0, 0},
        {"2020-03-05T09:07:03+01:-30", false, 0, 0},
        {"2020-03-05T09:07:03+23:59", true, kSample - 23 * 3600 - 59 * 60, 0},
        // Years whose milliseconds, or those between two times, would not fit in 64 bits, and
        // one whose calendar field would not fit in an int.
        {"2025555554-03-05T09:05:07:999Z", false, 0, 0},
        {"-2147483648-01-01T00:00Z", false, 0, 0},
        {"200000000-12-31T23:59:59Z", false, 0, 0},
        {"-100000001-12-31T23:59:59Z", false, 0, 0},
        {"9999-12-31T23:59:59Z", true, 253402300799, 0},
        {"2020-03-05T09:07:03.250Z", true, kSample, 0},
        {"2020-03-05T09:07:03,5Z", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a parser that does not set it fails
        // the case.
        bool ok = !c.ok;
        const DateTime parsed = DateTime::FromISO8601(c.text, ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(parsed.seconds, c.seconds) << c.text;
        EXPECT_EQ(parsed.milliseconds, c.ms) << c.text;
    }
}

TEST(DateTimeTest, ParsesTheAcceptedFormsAndRejectsTheOthers)
{
    expectTheAcceptedFormsParsedAndTheOthersRejected();
}

// A Qt process takes the person's locale; the seconds' fraction still has a point.
TEST(DateTimeTest, ReadsTheFormsAlikeUnderALocaleWithADecimalComma)
{
    // Has to stay alive during the whole table, since the locale is meant to be in force while the
    // texts are parsed.
    const test_support::DecimalCommaLocale german;
    if (!german.active())
        GTEST_SKIP() << german.whyNot();
    expectTheAcceptedFormsParsedAndTheOthersRejected();
}

TEST(DateTimeTest, OwnTextFormRoundTrips)
{
    // The epoch itself, the sample, and 2099-12-31T23:59:59Z.
    for (int64_t seconds : {int64_t(0), kSample, int64_t(4102444799)}) {
        const DateTime value{seconds, 987};
        bool ok = false;
        const DateTime back = DateTime::FromISO8601(value.ToISO8601_w_MS(true), ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(back.seconds, value.seconds);
        EXPECT_EQ(back.milliseconds, value.milliseconds);
    }
}

TEST(DateTimeTest, EqualityComparesTotalMilliseconds)
{
    // 10 * 1000 + 1500 and 11 * 1000 + 500 are both 11500 ms, so the two are equal although their
    // fields differ.
    EXPECT_TRUE((DateTime{10, 1500} == DateTime{11, 500}));
    EXPECT_FALSE((DateTime{10, 1} == DateTime{10, 2}));
    EXPECT_EQ(DateTime::FromPosixValueMs(12345).seconds, 12);
    EXPECT_EQ(DateTime::FromPosixValueMs(12345).milliseconds, 345u);
    // Rounds down and not toward zero, so the milliseconds stay between 0 and 999: -250 is -1 s
    // plus 750 ms. An exact -1000 stays at -1 s and 0 ms.
    EXPECT_EQ(DateTime::FromPosixValueMs(-250).seconds, -1);
    EXPECT_EQ(DateTime::FromPosixValueMs(-250).milliseconds, 750u);
    EXPECT_EQ(DateTime::FromPosixValueMs(-1000).seconds, -1);
    EXPECT_EQ(DateTime::FromPosixValueMs(-1000).milliseconds, 0u);
}

TEST(DateTimeTest, BrokenDownTimeChecksAndPrints)
{
    tm valid{};
    // tm counts years from 1900 and months from 0, so 120 and 2 mean March 2020. The output adds
    // both back and does not pad the numbers.
    valid.tm_year = 120;
    valid.tm_mon = 2;
    valid.tm_mday = 5;
    valid.tm_hour = 9;
    valid.tm_min = 7;
    valid.tm_sec = 3;
    EXPECT_TRUE(hx::time::IsValidTimeValue(valid));
    std::ostringstream os;
    os << valid;
    EXPECT_EQ(os.str(), "2020-3-5T9:7:3(No Daylight)");

    tm bad = valid;
    // A leap second is refused, although the C library's tm leaves room for 60.
    bad.tm_sec = 60;
    EXPECT_FALSE(hx::time::IsValidTimeValue(bad));
    // Starts again from the valid value, so that one field at a time is wrong.
    bad = valid;
    bad.tm_mday = 0;
    EXPECT_FALSE(hx::time::IsValidTimeValue(bad));
    bad = valid;
    bad.tm_mon = -1;
    EXPECT_FALSE(hx::time::IsValidTimeValue(bad));
}

TEST(DateTimeTest, ZoneOffsetFollowsTheZone)
{
    ScopedZone zone("UTC0");
    EXPECT_EQ(hx::time::gettimezoneoffset(), 0);
    // With an offset of zero, the local form ends in Z too and not in "+00:00".
    EXPECT_EQ((DateTime{kSample, 0}.ToISO8601(false)), "2020-03-05T09:07:03Z");
}
