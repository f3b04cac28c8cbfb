// The timing log: durations, moving onto another clock, age, and the serialised form in both
// encodings.
#include "timing/TimingLog.h"

#include "Reflection.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

using hx::time::DateTime;
using service::TimingLog;
using service::TimingLogEntry;

namespace {

// "seconds.milliseconds", for comparisons with readable failures.
std::string at(const DateTime& time)
{
    return std::to_string(time.seconds) + "." + std::to_string(time.milliseconds);
}

TimingLog logAt(std::initializer_list<DateTime> times)
{
    TimingLog log;
    int n = 0;
    for (const DateTime& time : times)
        log.add(TimingLogEntry{"stage" + std::to_string(n++), "", time});
    return log;
}

} // namespace

TEST(TimingLog, EmptyAndSingleEntryLogs)
{
    const TimingLog empty;
    EXPECT_EQ(empty.durationMs(), 0);
    EXPECT_EQ(at(empty.startTime()), at(DateTime()));
    EXPECT_EQ(at(empty.stopTime()), at(DateTime()));
    EXPECT_FALSE(empty.olderThan(-1));
    EXPECT_FALSE(empty.olderThan(0));

    TimingLog one;
    one.add("WindowBmpContentProxy", "");
    EXPECT_EQ(one.durationMs(), 0);
    EXPECT_EQ(at(one.startTime()), at(one.stopTime()));
    EXPECT_EQ(one.entries().front().name, "WindowBmpContentProxy");
}

TEST(TimingLog, DurationAcrossASecondBoundary)
{
    const TimingLog log = logAt({{10, 900}, {10, 950}, {11, 100}});
    EXPECT_EQ(log.durationMs(), 200);
    EXPECT_EQ(at(log.startTime()), at(DateTime{10, 900}));
    EXPECT_EQ(at(log.stopTime()), at(DateTime{11, 100}));
}

TEST(TimingLog, TranslateShiftsEveryEntry)
{
    const TimingLog log = logAt({{5, 100}, {7, 999}});
    const TimingLog earlier = log.translate(-250);
    EXPECT_EQ(at(earlier.entries()[0].time), at(DateTime{4, 850}));
    EXPECT_EQ(at(earlier.entries()[1].time), at(DateTime{7, 749}));
    const TimingLog later = log.translate(1500);
    EXPECT_EQ(at(later.entries()[0].time), at(DateTime{6, 600}));
    EXPECT_EQ(at(later.entries()[1].time), at(DateTime{9, 499}));
    EXPECT_EQ(at(log.entries()[0].time), at(DateTime{5, 100})) << "the original stays";
    EXPECT_EQ(at(logAt({{0, 100}}).translate(-350).entries()[0].time), at(DateTime{-1, 750}));
}

TEST(TimingLog, OlderThanIsStrict)
{
    const TimingLog log = logAt({{100, 500}, {200, 0}});
    EXPECT_FALSE(log.olderThan(1000, DateTime{101, 500}));
    EXPECT_TRUE(log.olderThan(1000, DateTime{101, 501}));
    EXPECT_FALSE(logAt({DateTime::Current()}).olderThan(60000));
    EXPECT_TRUE(logAt({{1, 0}}).olderThan(60000));
}

TEST(TimingLog, SerialisedRoundTripInBothEncodings)
{
    TimingLog log = logAt({{1700000000, 7}, {1700000001, 999}});
    log.add(TimingLogEntry{"WindowBmpContentPainting", "with, \"quotes\" # and \\", {1700000002, 0}});

    auto expectSame = [&log](const TimingLog& read) {
        ASSERT_EQ(read.entries().size(), log.entries().size());
        for (size_t i = 0; i < read.entries().size(); ++i) {
            EXPECT_EQ(read.entries()[i].name, log.entries()[i].name);
            EXPECT_EQ(read.entries()[i].comment, log.entries()[i].comment);
            EXPECT_EQ(at(read.entries()[i].time), at(log.entries()[i].time));
        }
    };

    sl::JsonMessage json;
    log.serialize(json);
    EXPECT_EQ(json.asCompactString().substr(0, 57),
              R"([[[["stage0","","2023-11-14T22:13:20:007Z"],["stage1","",)");
    sl::JsonMessage jsonReader;
    jsonReader.reset(json.asCompactString());
    TimingLog fromJson;
    fromJson.deserialize(jsonReader);
    expectSame(fromJson);

    sl::XmlMessage xml;
    sl::RpcProperty<TimingLog>::serialize(xml, &log);
    SmartPtr<sl::SerialScatterGather> package = xml.GetBinaryPackage();
    sl::XmlMessage xmlReader;
    xmlReader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    TimingLog fromXml;
    sl::RpcProperty<TimingLog>::deserialize(&fromXml, xmlReader);
    expectSame(fromXml);
}

TEST(TimingLog, UnparsableTimeReadsAsTheZeroTime)
{
    sl::JsonMessage reader;
    reader.reset(R"([[[["a","c","half past nine"],["b","","2020-03-05T09:07:03:042Z"]]]])");
    TimingLog read;
    read.deserialize(reader);
    ASSERT_EQ(read.entries().size(), 2u);
    EXPECT_EQ(at(read.entries()[0].time), at(DateTime()));
    EXPECT_EQ(read.entries()[0].comment, "c");
    EXPECT_EQ(at(read.entries()[1].time), at(DateTime{1583399223, 42}));
}

// A sharing peer names the times of its stages: the milliseconds between any two that read as
// times fit in the duration, and times further off read as no time.
TEST(TimingLog, StageTimesFromTheEndsOfTheCalendarGiveADuration)
{
    const auto durationOf = [](const std::string& first, const std::string& last) {
        sl::JsonMessage reader;
        reader.reset(R"([[[["a","",")" + first + R"("],["b","",")" + last + R"("]]]])");
        TimingLog read;
        read.deserialize(reader);
        return read.durationMs();
    };
    EXPECT_GT(durationOf("-100000000-01-01T00:00:00Z", "100000000-12-31T23:59:59:999Z"), 0);
    EXPECT_EQ(durationOf("-200000000-01-01T00:00:00Z", "200000000-12-31T23:59:59Z"), 0);
}
