// The billing-time meter's record, its rounding and its change announcements, on a meter of
// no repository: what one participant writes another reads, the seconds offset only from
// version 1.1 on, and a record from a peer never makes the count negative, not-a-number or
// larger than the count can hold.
#include "domainmodel/session/Taxameter.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using application::dm::Taxameter;

namespace {

constexpr int64_t cLargestCount = std::numeric_limits<int64_t>::max();

// A meter that counts the change announcements asked of it, merged or not.
class CountingMeter : public Taxameter {
public:
    void notifyChange() override
    {
        ++asked;
        Taxameter::notifyChange();
    }
    int asked = 0;
};

class TaxameterTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        run([&] { meter.reset(); });
    }
    void run(const boost::function<void()>& step) { worker.run(step); }
    // A meter made on the worker with that count, state and offset, announcements reset.
    void make(double elapsed, Taxameter::TaxameterState state, double offset)
    {
        run([&] {
            meter = new CountingMeter;
            meter->setElapsedSeconds(elapsed);
            meter->setState(state);
            meter->set(offset);
            meter->asked = 0;
        });
    }
    // The meter's count after it read the record text of that version.
    int64_t countAfterReading(const std::string& record, const std::string& version)
    {
        int64_t count = -1;
        run([&] {
            meter->fromJsonString(record, version);
            count = meter->elapsedSeconds();
        });
        return count;
    }

    test_support::Worker worker{"meter"};
    SmartPtr<CountingMeter> meter;
};

TEST_F(TaxameterTest, TheRecordCarriesCountStateAndOffsetAndTheOffsetOnlyFromVersionOnePointOne)
{
    std::string record;
    make(5.25, Taxameter::TAXAMETER_RUNNING, 30);
    run([&] { record = meter->asJsonString(); });
    EXPECT_EQ(record, R"([[5.25,1,30.0]])");

    struct Case {
        const char* version;
        int64_t count; // the reader's own offset is 7
    } const cases[] = {
        {"1.1", 35}, {"1.1.0.0", 35}, {"2.0", 35}, {"*", 35}, {"1.0", 12}, {"1.0.9", 12}, {"0.5", 12},
    };
    for (const Case& c : cases) {
        make(0, Taxameter::TAXAMETER_STOPPED, 7);
        EXPECT_EQ(countAfterReading(record, c.version), c.count) << c.version;
        run([&] { EXPECT_TRUE(meter->isRunning()) << c.version; });
    }
}

TEST_F(TaxameterTest, ARecordOfNotANumberInfinitiesNegativeOrHugeValuesNeverGivesANegativeOrWrappedCount)
{
    struct Case {
        const char* record;
        int64_t count; // the reader starts with 9 counted seconds and no offset
    } const cases[] = {
        {R"([[NaN,1,0.0]])", 0},
        {R"([[Infinity,1,0.0]])", 0},
        {R"([[-Infinity,1,0.0]])", 0},
        {R"([[-5.0,1,0.0]])", 0},
        {R"([[4.0,1,NaN]])", 4},
        {R"([[4.0,1,-Infinity]])", 4},
        {R"([[4.0,1,-10.0]])", 4},
        {R"([[1e300,1,0.0]])", cLargestCount},
        {R"([[9.2233720368547758e18,1,0.0]])", cLargestCount},
        {R"([[1.7e308,1,1.7e308]])", cLargestCount},
        // Records that break off or carry other types change nothing.
        {R"([[4.0]])", 9},
        {R"([[4.0,1,"x"]])", 9},
        {R"([["4",1,0.0]])", 9},
        {R"([[]])", 9},
        {R"([])", 9},
        {R"([{}])", 9},
        {"", 9},
    };
    for (const Case& c : cases) {
        make(9, Taxameter::TAXAMETER_STOPPED, 0);
        EXPECT_EQ(countAfterReading(c.record, "1.1"), c.count) << c.record;
    }
}

TEST_F(TaxameterTest, TheShownSecondsAreCountAndOffsetRoundedHalfUp)
{
    struct Case {
        double elapsed, offset;
        int64_t shown;
    } const cases[] = {
        {10.4, 0, 10}, {10.5, 0, 11}, {0.49, 0, 0}, {8.2, 2.3, 11}, {0, 3.5, 4}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        make(c.elapsed, Taxameter::TAXAMETER_STOPPED, c.offset);
        run([&] { EXPECT_EQ(meter->elapsedSeconds(), c.shown) << c.elapsed << " + " << c.offset; });
    }
}

TEST_F(TaxameterTest, OnlyChangedValuesAreAnnouncedAndResetAnnouncesStateAndCountOnce)
{
    make(7, Taxameter::TAXAMETER_RUNNING, 5);
    run([&] {
        meter->setElapsedSeconds(7);
        meter->setState(Taxameter::TAXAMETER_RUNNING);
        meter->set(6);
        meter->addElapsedSeconds(0);
        EXPECT_EQ(meter->asked, 0);
        meter->reset();
        EXPECT_EQ(meter->asked, 2);
        EXPECT_EQ(meter->elapsedSeconds(), 0);
        EXPECT_FALSE(meter->isRunning());
    });

    // Stopped, no count: nothing to announce, yet the offset is cleared too.
    make(0, Taxameter::TAXAMETER_STOPPED, 5);
    run([&] {
        meter->reset();
        EXPECT_EQ(meter->asked, 0);
        EXPECT_EQ(meter->elapsedSeconds(), 0);
        // Not-a-number counts as 0, which the meter already holds.
        meter->setElapsedSeconds(std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(meter->asked, 0);
    });
}

} // namespace
