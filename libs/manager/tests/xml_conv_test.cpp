/*
 * Converts numbers and truth values to text and back, and node types between the parser's
 * enumeration and the library's own. Towards text, the result is placed in the pool of a document,
 * which therefore needs a tree. From text, the return value tells whether the number fitted the
 * target or the word was understood. A failed integer conversion still writes its target, while a
 * failed bool conversion leaves it alone.
 */
#include "xml/Conv.h"
#include "xml/Document.h"
#include "xml/NodeTypeConversion.h"

#include "support/CompiledLocale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

class XmlConvToText : public ::testing::Test {
protected:
    // Gives the document a tree. Without one, conv has no pool to write to and answers null.
    void SetUp() override { doc.emptyDocument(); }
    xml::Document doc;
};

TEST_F(XmlConvToText, WritesNumbersIntoThePool)
{
    EXPECT_STREQ("0", xml::conv(doc, 0));
    EXPECT_STREQ("-2147483648", xml::conv(doc, INT_MIN));
    EXPECT_STREQ("4294967295", xml::conv(doc, UINT_MAX));
    EXPECT_STREQ("-9223372036854775808", xml::conv(doc, LLONG_MIN));
    EXPECT_STREQ("18446744073709551615", xml::conv(doc, ULLONG_MAX));
    // On 64-bit Linux int64_t is long, a type distinct from long long, so these two lines reach
    // other overloads than the two above.
    EXPECT_STREQ("-9223372036854775808", xml::conv(doc, INT64_MIN));
    EXPECT_STREQ("18446744073709551615", xml::conv(doc, UINT64_MAX));
    EXPECT_STREQ("0.5", xml::conv(doc, 0.5f));
    // Twenty significant digits are written, more than the 17 that bring a double back exactly.
    // Trailing zeros are dropped, as 0.5 shows.
    EXPECT_STREQ("0.10000000000000000555", xml::conv(doc, 0.1));
    EXPECT_STREQ("-1.7976931348623157081e+308", xml::conv(doc, -1.7976931348623157e308));
    EXPECT_STREQ("true", xml::conv(doc, true));
    EXPECT_STREQ("false", xml::conv(doc, false));
}

TEST(XmlConvFromText, IntegersFollowTheRangeRules)
{
    struct Case {
        const char* text;
        bool ok;
        long long value; // what the target holds afterwards
    };
    // Leading blanks and trailing text are ignored, and text without a number, or null, gives 0
    // and counts as success. Out of range, the target gets the low 32 bits: 2147483648 is
    // 0x80000000 and becomes INT_MIN, while the twenty nines end at the largest 64-bit value,
    // whose low bits are all ones, hence -1.
    const Case ints[] = {
        {"42", true, 42},           {"  -17xyz", true, -17},       {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN}, {"2147483648", false, INT_MIN}, {"abc", true, 0},
        {"99999999999999999999", false, -1}, {nullptr, true, 0},
    };
    for (const Case& c : ints) {
        // No row expects 7, so each one proves that the target was written, the failing ones
        // included.
        int target = 7;
        EXPECT_EQ(c.ok, xml::conv(c.text, target)) << (c.text ? c.text : "null");
        EXPECT_EQ(c.value, target) << (c.text ? c.text : "null");
    }
    // The same cut applies here: 4294967296 is 2^32, whose low 32 bits are 0, and -1 leaves all
    // bits set.
    const Case unsigneds[] = {
        {"4294967295", true, 4294967295LL}, {"-1", false, 4294967295LL}, {"4294967296", false, 0},
        {"-0", true, 0},
    };
    for (const Case& c : unsigneds) {
        unsigned int target = 7;
        EXPECT_EQ(c.ok, xml::conv(c.text, target)) << c.text;
        EXPECT_EQ(c.value, static_cast<long long>(target)) << c.text;
    }
    long long wide = 0;
    EXPECT_TRUE(xml::conv("-9223372036854775808", wide));
    EXPECT_EQ(LLONG_MIN, wide);
    EXPECT_FALSE(xml::conv("9223372036854775808", wide));
    int64_t fixed = 0;
    EXPECT_TRUE(xml::conv("-42", fixed));
    EXPECT_EQ(-42, fixed);
    unsigned long long uwide = 0;
    EXPECT_TRUE(xml::conv("18446744073709551615", uwide));
    // This is 2^64, one more than the largest value, which the line above accepts.
    EXPECT_FALSE(xml::conv("18446744073709551616", uwide));
}

TEST(XmlConvFromText, FloatingPointReportsRangeErrors)
{
    double d = 0;
    EXPECT_TRUE(xml::conv("0.10000000000000000555", d));
    EXPECT_DOUBLE_EQ(0.1, d);
    EXPECT_FALSE(xml::conv("1e999", d));
    float f = 0;
    EXPECT_TRUE(xml::conv("2.5", f));
    EXPECT_FLOAT_EQ(2.5f, f);
    // 1e99 fits a double but not a float, which ends near 3.4e38: the range checked is that of the
    // target.
    EXPECT_FALSE(xml::conv("1e99", f));
}

// A stored file is read anywhere: its numbers keep the point under a locale with a decimal
// comma, which a Qt process takes from the person's environment.
TEST_F(XmlConvToText, NumbersKeepThePointUnderALocaleWithADecimalComma)
{
    const test_support::DecimalCommaLocale german;
    // Without the locale the checks below would pass and prove nothing about the comma.
    if (!german.active())
        GTEST_SKIP() << german.whyNot();
    EXPECT_STREQ("0.5", xml::conv(doc, 0.5f));
    EXPECT_STREQ("0.10000000000000000555", xml::conv(doc, 0.1));
    double d = 0;
    EXPECT_TRUE(xml::conv("2.25", d));
    EXPECT_DOUBLE_EQ(2.25, d);
    float f = 0;
    EXPECT_TRUE(xml::conv("2.5", f));
    EXPECT_FLOAT_EQ(2.5f, f);
}

TEST(XmlConvFromText, BoolGoesByTheFirstCharacter)
{
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    // Blanks are not skipped here, unlike with integers, so " yes" fails. Failing rows expect true
    // because the target starts as true; the rows that give false show that a success does write.
    const Case cases[] = {
        {"Yes", true, true}, {"y", true, true}, {"true", true, true}, {"T", true, true}, {"1", true, true},
        {"no", true, false}, {"N", true, false}, {"False", true, false}, {"f", true, false}, {"0", true, false},
        {"2", false, true},  {"", false, true},  {" yes", false, true}, {nullptr, false, true},
    };
    for (const Case& c : cases) {
        bool target = true; // unchanged on failure
        EXPECT_EQ(c.ok, xml::conv(c.text, target)) << (c.text ? c.text : "null");
        EXPECT_EQ(c.value, target) << (c.text ? c.text : "null");
    }
}

TEST(XmlNodeTypeConversion, MapsParserTypes)
{
    // Both enumerations use the same numbers from 0 to 7, and the argument's type picks the
    // direction.
    for (int t = 0; t <= 7; ++t) {
        EXPECT_EQ(t, static_cast<int>(xml::convNodeType(static_cast<rapidxml::node_type>(t))));
        EXPECT_EQ(t, static_cast<int>(xml::convNodeType(static_cast<xml::NodeType>(t))));
    }
    // A value outside that range, such as Invalid or -3, becomes an element.
    EXPECT_EQ(rapidxml::node_element, xml::convNodeType(xml::NodeType::Invalid));
    EXPECT_EQ(rapidxml::node_element, xml::convNodeType(static_cast<xml::NodeType>(-3)));
}

} // namespace
