// The date-time text of messages: local time with the offset of that moment; a text without
// zone is UTC.
#include "presentation/MessageDateTime.h"
#include "support/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using sl::FormatMessageDateTime;
using sl::ParseMessageDateTime;

namespace {

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

tm localTime(int year, int month, int day, int hour, int minute, int second)
{
    tm value{};
    value.tm_year = year - 1900;
    value.tm_mon = month - 1;
    value.tm_mday = day;
    value.tm_hour = hour;
    value.tm_min = minute;
    value.tm_sec = second;
    return value;
}

time_t moment(const tm& local)
{
    tm copy = local;
    copy.tm_isdst = -1;
    return mktime(&copy);
}

} // namespace

TEST(MessageDateTime, TextsCarryTheOffsetOfTheirMoment)
{
    struct Case {
        const char* zone;
        tm value;
        const char* text;
    };
    const Case cases[] = {
        {kCentralEurope, localTime(2026, 12, 12, 9, 5, 3), "2026-12-12T09:05:03+01:00"},
        {kCentralEurope, localTime(2026, 7, 1, 12, 0, 0), "2026-07-01T12:00:00+02:00"},
        {kCentralEurope, localTime(1969, 6, 1, 0, 0, 0), "1970-01-01T01:00:00+01:00"},
        {kCentralEurope, localTime(2026, 13, 32, 25, 0, 0), "2027-02-02T01:00:00+01:00"},
        {"UTC0", localTime(2026, 12, 12, 9, 5, 3), "2026-12-12T09:05:03Z"},
        {"<-0330>3:30", localTime(2026, 1, 2, 3, 4, 5), "2026-01-02T03:04:05-03:30"},
    };
    for (const Case& c : cases) {
        test_support::ZoneScope zone(c.zone);
        EXPECT_EQ(FormatMessageDateTime(c.value), c.text) << c.zone;
    }
}

// When summer time ends the clock shows the hour from two to three twice: fields as localtime
// gives them name which of the two they mean, and a text read keeps its own.
TEST(MessageDateTime, TheRepeatedHourKeepsItsOffset)
{
    test_support::ZoneScope zone(kCentralEurope);
    const time_t summer = 1792887000; // 2026-10-25 00:10 UTC
    for (const time_t moment : {summer, summer + 3600}) {
        tm local{};
        localtime_r(&moment, &local);
        const std::string text = FormatMessageDateTime(local);
        EXPECT_EQ(text, moment == summer ? "2026-10-25T02:10:00+02:00" : "2026-10-25T02:10:00+01:00");
        tm back{};
        ParseMessageDateTime(text, back);
        EXPECT_EQ(FormatMessageDateTime(back), text);
    }
    tm unflagged = localTime(2026, 10, 25, 2, 10, 0);
    unflagged.tm_isdst = -1;
    EXPECT_EQ(FormatMessageDateTime(unflagged).substr(0, 19), "2026-10-25T02:10:00") << "either reading";
}

TEST(MessageDateTime, ZonesOfTheTextAreHonoured)
{
    test_support::ZoneScope zone(kCentralEurope);
    const time_t expected = moment(localTime(2026, 12, 12, 9, 5, 3));
    for (const char* text : {"2026-12-12T09:05:03+01:00", "2026-12-12T08:05:03Z", "2026-12-12T08:05:03",
                             "2026-12-12T03:35:03-04:30", "2026-12-12T09:05:03+01:00 trailing"}) {
        tm value{};
        ParseMessageDateTime(text, value);
        EXPECT_EQ(moment(value), expected) << text;
        EXPECT_EQ(value.tm_hour, 9) << text;
    }
}

TEST(MessageDateTime, DamagedTextsNeverFault)
{
    test_support::ZoneScope zone("UTC0");
    struct Case {
        const char* text;
        const char* readAs;
    };
    const Case cases[] = {
        {"", "1970-01-01T00:00:00Z"},
        {"garbage", "1970-01-01T00:00:00Z"},
        {"2026-12", "2026-11-30T00:00:00Z"},
        {"1960-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
        {"2026-12-12T09:05:03+99:99", "2026-12-12T09:05:03Z"},
        {"99999999999-1-1T0:0:0Z", "1970-01-01T00:00:00Z"},
        {"2147483647-1-1T0:0:0Z", "2147483647-01-01T00:00:00Z"},
        {"2026-12-12Txxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx:1:2", "2026-12-12T00:00:00Z"},
        // at most 30 other characters before a separator
        {"2026-12-12T09xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx:05:03Z", "2026-12-12T09:05:03Z"},
        {"2026-12-12T09xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx:05:03Z", "2026-12-12T09:00:00Z"},
        {"2026-12-12T09:05:03+01:60", "2026-12-12T09:05:03Z"},
        {"2026-12-12T09:05:03+24:00", "2026-12-11T09:05:03Z"},
        {"2026-12-12T09:05:03+25:00", "2026-12-12T09:05:03Z"},
    };
    for (const Case& c : cases) {
        tm value{};
        value.tm_year = 55;
        ParseMessageDateTime(c.text, value);
        const std::string readAs = value.tm_mday == 0 ? "1970-01-01T00:00:00Z" : FormatMessageDateTime(value);
        EXPECT_EQ(readAs, c.readAs) << c.text;
    }
    // The C library's error value is also the last second of 1969, which is read as the start of 1970.
    tm last{};
    ParseMessageDateTime("1969-12-31T23:59:59Z", last);
    EXPECT_EQ(FormatMessageDateTime(last), "1970-01-01T00:00:00Z");
    EXPECT_EQ(last.tm_mday, 1) << "a date, not the empty fields of an unreadable text";
}
