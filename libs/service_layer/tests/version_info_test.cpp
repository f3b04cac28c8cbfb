#include "startup/VersionInfo.h"

#include <gtest/gtest.h>

#include <sstream>

using melko::VersionInfo;

namespace {

struct ReadCase {
    const char* text;
    const char* plain; // readVersion
    const char* min;   // initMin
    const char* max;   // initMax
};

// Every version text as records and update descriptions carry it, read the three ways.
const ReadCase kReadCases[] = {
    {"1.2", "1.2.-1.-1", "1.2.0.0", "1.2.2147483647.2147483647"},
    {" * ", "*", "*", "*"},
    {"*", "*", "*", "*"},
    {"", "-1.-1.-1.-1", "-1.0.0.0", "-1.2147483647.2147483647.2147483647"},
    {"1.x.3", "1.-1.-1.-1", "1.0.0.0", "1.2147483647.2147483647.2147483647"},
    {"1.2.3.4.5", "1.2.3.4", "1.2.3.4", "1.2.3.4"},
    {"0.0.0.0", "*", "*", "*"},
    {"0.0.0.1", "0.0.0.1", "0.0.0.1", "0.0.0.1"},
    {"-1", "-1.-1.-1.-1", "-1.0.0.0", "-1.2147483647.2147483647.2147483647"},
    {"4294967295", "-1.-1.-1.-1", "-1.0.0.0", "-1.2147483647.2147483647.2147483647"},
    {"2147483648.1", "-2147483648.1.-1.-1", "-2147483648.1.0.0", "-2147483648.1.2147483647.2147483647"},
    {"3000000000", "-1294967296.-1.-1.-1", "-1294967296.0.0.0", "-1294967296.2147483647.2147483647.2147483647"},
    {"2147483647.0.0.1", "2147483647.0.0.1", "2147483647.0.0.1", "2147483647.0.0.1"},
    // Beyond 32 bits a number reads as the unset part, never as a small valid one.
    {"4294967296.1", "-1.1.-1.-1", "-1.1.0.0", "-1.1.2147483647.2147483647"},
    {"99999999999999999999999.2", "-1.2.-1.-1", "-1.2.0.0", "-1.2.2147483647.2147483647"},
    {"  15.0.0.0", "15.0.0.0", "15.0.0.0", "15.0.0.0"},
    {"1. 2", "1.2.-1.-1", "1.2.0.0", "1.2.2147483647.2147483647"},
    {"1 .2", "1.-1.-1.-1", "1.0.0.0", "1.2147483647.2147483647.2147483647"},
    // Only a point separates the parts.
    {"16-0-1-2", "16.-1.-1.-1", "16.0.0.0", "16.2147483647.2147483647.2147483647"},
    {"1x2", "1.-1.-1.-1", "1.0.0.0", "1.2147483647.2147483647.2147483647"},
    {"+3.4", "3.4.-1.-1", "3.4.0.0", "3.4.2147483647.2147483647"},
    {"*1", "-1.-1.-1.-1", "-1.0.0.0", "-1.2147483647.2147483647.2147483647"},
    {"1.2.3.", "1.2.3.-1", "1.2.3.0", "1.2.3.2147483647"},
};

} // namespace

TEST(VersionInfoTest, ReadsTextsPlainlyAsLowerAndAsUpperBound)
{
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        VersionInfo version;
        version.readVersion(c.text);
        EXPECT_EQ(version.asString(), c.plain);
        version.initMin(c.text);
        EXPECT_EQ(version.asString(), c.min);
        EXPECT_EQ(VersionInfo::createMinVersion(c.text), version);
        version.initMax(c.text);
        EXPECT_EQ(version.asString(), c.max);
        EXPECT_EQ(VersionInfo::createMaxVersion(c.text), version);
    }
}

TEST(VersionInfoTest, ClassifiesWildcardValidAndPrecise)
{
    struct Case {
        VersionInfo version;
        bool any, valid, precise;
    } cases[] = {
        {VersionInfo(0, 0, 0, 0), true, true, false},
        {VersionInfo(0, 0, 0, 1), false, true, true},
        {VersionInfo(1, 2, 3, 4), false, true, true},
        {VersionInfo(), false, false, false},
        {VersionInfo::createMinVersion(""), false, false, false},
        {VersionInfo(1, 0, 0, -1), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.asString());
        EXPECT_EQ(c.version.isAny(), c.any);
        EXPECT_EQ(c.version.isValid(), c.valid);
        EXPECT_EQ(c.version.isPrecise(), c.precise);
    }
}

TEST(VersionInfoTest, OrdersPartByPartAsSignedNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"1.2.3.4", "1.10.0.0", true}, // numeric, not textual
        {"1.10.0.0", "1.2.3.4", false},
        {"1.2.3.4", "1.2.3.4", false},
        {"*", "0.0.0.1", true}, // no wildcard rule
        {"0.0.0.1", "*", false},
        {"*", "*", false},
        {"2", "2.0", true}, // -1 (unset) before 0
        {"2.0", "2", false},
        {"2147483648", "1", true}, // the wrapped, negative part orders first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        VersionInfo a, b;
        a.readVersion(c.a);
        b.readVersion(c.b);
        EXPECT_EQ(a.less(b), c.less);
    }
    VersionInfo plain, bound;
    plain.readVersion("2");
    bound.initMin("2");
    EXPECT_TRUE(plain.less(bound));
}

TEST(VersionInfoTest, SetsCopiesAndPrints)
{
    VersionInfo version;
    version.set(0, 15);
    version.set(3, 7);
    version.set(4, 99); // outside the four parts: ignored
    EXPECT_EQ(version.asString(), "15.-1.-1.7");
    std::vector<int> parts{9, 9, 9, 9, 9, 9};
    version.copy(&parts);
    EXPECT_EQ(parts, (std::vector<int>{15, -1, -1, 7}));
    version.copy(nullptr);
    EXPECT_EQ(VersionInfo::asString(0, 0, 0, 0), "0.0.0.0");
    std::ostringstream text;
    text << VersionInfo(0, 0, 0, 0) << " " << VersionInfo(1, 2, 3, 4);
    EXPECT_EQ(text.str(), "* 1.2.3.4");
    version.reset();
    EXPECT_EQ(version, VersionInfo());
}
