// Numbers as message texts: the fast standard conversions and the C library's wider forms
// read the same values, and real numbers are written in the "%.20g" form.
#include "presentation/NumberText.h"
#include "tools/NumericLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

struct RealCase {
    const char* text;
    bool read;
    double value;
};

TEST(NumberText, RealsReadTheirWholeTextOrNothing)
{
    const RealCase cases[] = {
        {"0.5", true, 0.5},
        {" \t+2.25", true, 2.25},
        {"-1e3", true, -1000.0},
        {"1e-310", true, 1e-310},          // subnormal
        {"0x1p3", true, 8.0},              // hexadecimal form
        {"1e400", true, HUGE_VAL},          // beyond the range: an infinity, as before
        {"1,5", false, 0},                  // a decimal comma is no number in messages
        {"1.5x", false, 0},
        {"", false, 0},
        {"+-1", false, 0},
    };
    for (const RealCase& c : cases) {
        double value = -7;
        EXPECT_EQ(sl::ParseNumber(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : -7) << c.text;
    }
    float single = 0;
    EXPECT_TRUE(sl::ParseNumber("0.1", single));
    EXPECT_EQ(single, 0.1f);
}

TEST(NumberText, ShortDecimalsReadAsTheFullConversionReadsThem)
{
    // Short plain decimals take a quicker path; it must round exactly as the full one does,
    // for floats too (a detour through double would round twice).
    std::vector<std::string> texts = {"0", "-0", "7", "16777216", "16777217", "9007199254740993",
                                      "0.1", "-0.3", "3.25", "0.0000000001", "1.00000000000000000001"};
    for (uint64_t digits = 1; digits < 40000000; digits = digits * 7 + 3)
        for (int decimals = 0; decimals <= 12; decimals += 3) {
            std::string text = std::to_string(digits);
            if (decimals > 0 && static_cast<std::size_t>(decimals) < text.size())
                text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
            texts.push_back(text);
        }
    for (const std::string& text : texts) {
        double wide = 0;
        float single = 0;
        ASSERT_TRUE(sl::ParseNumber(text, wide)) << text;
        ASSERT_TRUE(sl::ParseNumber(text, single)) << text;
        // The C locale's reading: the process's own may take a comma for the decimal sign.
        EXPECT_EQ(wide, strtod_l(text.c_str(), nullptr, hx::tools::cNumericLocale())) << text;
        EXPECT_EQ(single, strtof_l(text.c_str(), nullptr, hx::tools::cNumericLocale())) << text;
        EXPECT_EQ(std::signbit(wide), text[0] == '-') << text;
    }
}

TEST(NumberText, RealsAreWrittenInTheTwentyDigitForm)
{
    EXPECT_EQ(sl::FormatReal(0.1), "0.10000000000000000555");
    EXPECT_EQ(sl::FormatReal(0.5), "0.5");
    EXPECT_EQ(sl::FormatReal(1e300), "1.0000000000000000525e+300");
    EXPECT_EQ(sl::FormatReal(-3), "-3");
    EXPECT_EQ(sl::FormatReal(std::numeric_limits<double>::infinity()), "inf");
    for (const double value : {0.1, 1e-310, 6.02214076e23, -2.5e-7}) {
        double back = 0;
        ASSERT_TRUE(sl::ParseNumber(sl::FormatReal(value), back));
        EXPECT_EQ(back, value);
    }
}

} // namespace
