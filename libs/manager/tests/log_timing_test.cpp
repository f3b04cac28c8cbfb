#include "log/FullLog.h"
#include "log/LogTiming.h"
#include "threading/Threads.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iomanip>
#include <sstream>

using namespace hx;

namespace {

std::string formatted(unsigned value)
{
    std::ostringstream os;
    dumpFormatedInt(os, value);
    return os.str();
}

std::string dump(const std::string& category, const std::string& key = "")
{
    std::ostringstream os;
    DumpTiming(os, category, key);
    return os.str();
}

std::string threadSuffix()
{
    char text[32];
    std::snprintf(text, sizeof text, " (tid: $%x)",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(threading::GetCurrentThreadId())));
    return text;
}

// Each test records under a category of its own and removes it afterwards.
class LogTimingTest : public testing::Test {
protected:
    ~LogTimingTest() override { ResetTiming(category, ""); }
    const std::string category = testing::UnitTest::GetInstance()->current_test_info()->name();
};

} // namespace

TEST(DumpFormatedIntTest, GroupsOfThreeInTwelveColumns)
{
    const std::pair<unsigned, std::string> cases[] = {
        {0, std::string(11, ' ') + "0"},
        {999, std::string(9, ' ') + "999"},
        {1000, std::string(7, ' ') + "1.000"},
        {2500, std::string(7, ' ') + "2.500"},
        {999999, std::string(5, ' ') + "999.999"},
        {1000000, std::string(3, ' ') + "1.000.000"},
        {1000500, std::string(3, ' ') + "1.000.500"},
        {4294967295u, "4294.967.295"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatted(value), text) << value;

    std::ostringstream os;
    dumpFormatedInt(os, 1000500);
    os << std::setw(3) << 7; // the fill character is a blank again
    EXPECT_EQ(os.str().substr(12), "  7");
}

TEST_F(LogTimingTest, MarkTextsAreIndentedAndNameTheThread)
{
    addLogTiming(category.c_str(), "", 3, "three");
    addLogTiming(category.c_str(), "", 60, std::string("sixty"));
    addLogTiming(category.c_str(), "", -1, "negative");
    addLogTiming(category.c_str(), "", 0, std::string(300, 'x').c_str());
    const auto marks = DumpTimingAsKeyValue(category, "");
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].first, "   three" + threadSuffix());
    EXPECT_EQ(marks[1].first, std::string(49, ' ') + "sixty" + threadSuffix());
    EXPECT_EQ(marks[2].first, std::string(49, ' ') + "negative" + threadSuffix());
    EXPECT_EQ(marks[3].first, std::string(254, 'x'));
}

TEST_F(LogTimingTest, DumpShowsDeltasAndAbsoluteTimes)
{
    time::test_clock::freeze(true);
    for (const char* text : {"first", "second", "third"}) {
        addLogTiming(category.c_str(), "", 0, text);
        time::test_clock::advance(2500);
    }
    time::test_clock::freeze(false);
    const auto marks = DumpTimingAsKeyValue(category, "");
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[1].second, 2500u);
    EXPECT_EQ(marks[2].second, 5000u);

    const std::string text = dump(category);
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    std::getline(lines, line);
    EXPECT_EQ(line.find("dump delta timing for \"" + category + "\", (offset: "), 0u) << line;
    EXPECT_EQ(line.substr(line.find("qs, ")), "qs, delta + absolute values:");
    std::getline(lines, line);
    EXPECT_EQ(line.find("dump delta timing for \"" + category + "\", delta + absolute values (base time: "), 0u);
    const std::string zero = std::string(11, ' ') + "0";
    const std::string step = std::string(7, ' ') + "2.500";
    const std::string twice = std::string(7, ' ') + "5.000";
    const std::string expected[] = {
        zero + " qs, " + zero + "qs at \"first" + threadSuffix() + "\"",
        step + " qs, " + step + "qs at \"second" + threadSuffix() + "\"",
        step + " qs, " + twice + "qs at \"third" + threadSuffix() + "\"",
    };
    for (const std::string& mark : expected) {
        std::getline(lines, line);
        EXPECT_EQ(line, mark);
    }
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(LogTimingTest, DumpLinesFollowTheLogIndentation)
{
    addLogTiming(category.c_str(), "", 0, "mark");
    FullLog::incTab(1);
    const std::string text = dump(category);
    FullLog::incTab(-1);
    EXPECT_NE(text.find("\n    " + std::string(11, ' ') + "0 qs, "), std::string::npos) << text;
}

TEST_F(LogTimingTest, EmptyPairsReportNothingYetAndKeysSeparateLists)
{
    EXPECT_EQ(dump(category), "no timing dump for \"" + category + "\" available yet!\n");
    {
        threading::LockableGuard guard(&gLogTiming);
        EXPECT_EQ(gLogTiming.count(LogTimingKey(category, "")), 1u); // left as an empty entry
    }
    EXPECT_TRUE(DumpTimingAsKeyValue(category, "").empty());

    addLogTiming(category.c_str(), "7", 0, "keyed");
    EXPECT_TRUE(DumpTimingAsKeyValue(category, "").empty());
    EXPECT_EQ(DumpTimingAsKeyValue(category, "7").size(), 1u);
    ResetTiming(category, "7");
    threading::LockableGuard guard(&gLogTiming);
    EXPECT_EQ(gLogTiming.count(LogTimingKey(category, "7")), 0u);
}
