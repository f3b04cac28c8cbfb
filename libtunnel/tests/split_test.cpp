#include "tunnel/Split.h"

#include <boost/token_functions.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tx {
namespace {

using Pieces = std::vector<std::string>;

TEST(SplitTest, CutsLikeGetline)
{
    struct Case {
        std::string text;
        Pieces pieces;
    };
    const Case cases[] = {
        {"", {}},
        {"word", {"word"}},
        {"a:b", {"a", "b"}},
        {"a::b", {"a", "", "b"}},
        {":a", {"", "a"}},
        {"a:", {"a"}},
        {"a::", {"a", ""}},
        {":", {""}},
        {"::", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.text, ':'), c.pieces) << c.text;
}

TEST(SplitTest, AppendsToTheGivenVector)
{
    Pieces parts{"kept"};
    Pieces& result = split("x:y", ':', parts);
    EXPECT_EQ(&result, &parts);
    EXPECT_EQ(parts, (Pieces{"kept", "x", "y"}));
}

TEST(SplitTest, SplitUnixReadsLikeAShell)
{
    struct Case {
        std::string line;
        Pieces arguments;
    };
    const Case cases[] = {
        {"", {}},
        {" \t  ", {}},
        {"one  two\t\tthree \t four", {"one", "two", "three", "four"}},
        {"--proxy 'a b' \"c d\"", {"--proxy", "a b", "c d"}},
        {"'either\" quote' ends", {"either", "quote ends"}},
        {"in'side quo'tes", {"inside quotes"}},
        {"a\\ b", {"a b"}},
        {"line\\nfeed", {"line\nfeed"}},
        {"\\\\ \\\" \\' \\\t", {"\\", "\"", "'", "\t"}},
        {"--userAgent ''", {"--userAgent"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitUnix(c.line), c.arguments) << c.line;
}

TEST(SplitTest, SplitUnixRefusesBadEscapes)
{
    EXPECT_THROW(
        try { splitUnix("ends with \\"); } catch (const boost::escaped_list_error& e) {
            EXPECT_STREQ(e.what(), "cannot end with escape");
            throw;
        },
        boost::escaped_list_error);
    EXPECT_THROW(
        try { splitUnix("bad \\q escape"); } catch (const boost::escaped_list_error& e) {
            EXPECT_STREQ(e.what(), "unknown escape sequence");
            throw;
        },
        boost::escaped_list_error);
}

TEST(SplitTest, DecimalIntegersOnly)
{
    struct Case {
        std::string text;
        bool valid;
        int value;
    };
    const Case cases[] = {
        {"8080", true, 8080},       {"+12", true, 12},  {"-7", true, -7},        {"0", true, 0},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"", false, 0}, {"+", false, 0},
        {" 1", false, 0},           {"1 ", false, 0},   {"0x10", false, 0},      {"12a", false, 0},
    };
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(parseDecimalInt(c.text, value), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// A port as an address writes it, which the proxy's is read as.
TEST(SplitTest, PortsArePlainDigitsUpTo65535)
{
    struct Case {
        std::string text;
        bool valid;
        int value;
    };
    const Case cases[] = {
        {"8080", true, 8080}, {"0", true, 0},       {"65535", true, 65535},   {"00022", true, 22},
        {"65536", false, 0},  {"70000", false, 0},  {"2147483648", false, 0}, {"99999999999999999999", false, 0},
        {"+12", false, 0},    {"-7", false, 0},     {"", false, 0},           {"+", false, 0},
        {" 1", false, 0},     {"1 ", false, 0},     {"0x10", false, 0},       {"12a", false, 0},
    };
    for (const auto& c : cases) {
        int value = -1;
        EXPECT_EQ(parsePort(c.text, value), c.valid) << c.text;
        EXPECT_EQ(value, c.valid ? c.value : -1) << c.text;
    }
}

} // namespace
} // namespace tx
