#include "command_line/Arguments.h"

#include "support/CompiledLocale.h"

#include <gtest/gtest.h>

#include <string>

using namespace hx;

TEST(CommandLineArgumentsTest, IntegerForms)
{
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"$1F", true, 31}, {"0x1f", true, 31}, {"0X1F", true, 31}, {"b'101", true, 5}, {"o17", true, 15},
        {"017", true, 17}, {"0b101", false, 0}, {"", true, 0},     {"0", true, 0},     {"0x", true, 0},
        {"$", true, 0},    {"o", true, 0},      {"-5", true, -5},   {"abc", false, 0},
        {"2147483647", true, 2147483647},        {"-2147483648", true, -2147483648},
        {"$FFFFFFFF", true, 4294967295},         {"b'11111111111111111111111111111111", true, 4294967295},
        // Nothing but the digits of a 32-bit number: a mistyped "2O" is no 2, nor 2^32 + 4 a 4.
        {"12ab", false, 0}, {"2O", false, 0},   {"4abc", false, 0}, {"0x4zz", false, 0}, {"$1G", false, 0}, {"b'102", false, 0},
        {"o18", false, 0},  {"+4", false, 0},   {" 4", false, 0},    {"4 ", false, 0},  {"-", false, 0},
        {"-0x1f", false, 0}, {"0x-1f", false, 0}, {"$-1", false, 0}, {"b'-1", false, 0}, {"o-7", false, 0},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"4294967300", false, 0},
        {"99999999999999999999", false, 0},     {"$100000000", false, 0},
    };
    for (const Case& c : cases) {
        cLArgInteger argument;
        EXPECT_EQ(argument.parseArgument(c.text, 3), c.ok) << c.text;
        EXPECT_EQ(argument.getPosition(), 3);
        if (c.ok) {
            EXPECT_EQ(argument.getIntValue(), c.value) << c.text;
        }
    }
    for (const char* text : {"abc", "4294967300"}) {
        cLArgInteger rejected;
        EXPECT_FALSE(rejected.parseArgument(text, 0));
        EXPECT_FALSE(rejected.hasValue());
        EXPECT_EQ(rejected.getErrorText(),
                  std::string("can't understand the argument \"") + text + "\", it should be an 32 bit integer");
    }
}

TEST(CommandLineArgumentsTest, IntegerRangeIncludesItsBounds)
{
    cLArgInteger ranged(5, 10, 1);
    EXPECT_TRUE(ranged.hasValue());
    for (const char* text : {"1", "10"})
        EXPECT_TRUE(ranged.parseArgument(text, 0)) << text;
    for (const char* text : {"0", "11"}) {
        EXPECT_FALSE(ranged.parseArgument(text, 0)) << text;
        EXPECT_EQ(ranged.getErrorText(), std::string("the argument \"") + text + "\" is out of range");
    }
    EXPECT_EQ(cLArgInteger(42).toStr(), "42");
    EXPECT_EQ(cLArgInteger().getHelpText(), "int");
    EXPECT_FALSE(cLArgInteger().hasValue());
}

TEST(CommandLineArgumentsTest, FloatForms)
{
    for (const char* zero : {"0.0", "-0", "+.0", ""}) {
        cLArgFloat argument(-1, -1, -1);
        EXPECT_TRUE(argument.parseArgument(zero, 0)) << zero;
        EXPECT_EQ(argument.getFloatValue(), 0.0f);
    }
    cLArgFloat argument(-1, -1, -1);
    EXPECT_FALSE(argument.hasValue());
    EXPECT_FALSE(argument.parseArgument("x", 0));
    EXPECT_EQ(argument.getErrorText(), "can't understand the argument \"x\", it should be an floating point value");
    EXPECT_TRUE(argument.parseArgument("1.5", 0));
    EXPECT_EQ(argument.toStr(), "1.500000");

    cLArgFloat ranged(2.0f, 1.0f);
    EXPECT_FALSE(ranged.hasValue());
    EXPECT_FALSE(ranged.parseArgument("2.5", 0));
    EXPECT_EQ(ranged.getErrorText(), "the argument \"2.5\" is out of range");
    // Not a number lies in no range, although it compares below no bound and above none.
    for (const char* notANumber : {"nan", "-nan", "NAN(1)"}) {
        EXPECT_FALSE(ranged.parseArgument(notANumber, 0)) << notANumber;
        EXPECT_EQ(ranged.getErrorText(), std::string("the argument \"") + notANumber + "\" is out of range");
    }
    EXPECT_FALSE(ranged.hasValue());
    EXPECT_TRUE(ranged.parseArgument("1.5", 0));
    // The bounds themselves lie in the range.
    for (const char* bound : {"1", "2.0"}) {
        EXPECT_TRUE(ranged.parseArgument(bound, 0)) << bound;
        EXPECT_EQ(ranged.getFloatValue(), std::stof(bound));
    }
}

// A float option keeps the point under a locale with a decimal comma, as on every other
// machine; the comma is no decimal sign there either.
TEST(CommandLineArgumentsTest, FloatFormsKeepThePointUnderACommaLocale)
{
    const test_support::DecimalCommaLocale german;
    if (!german.active())
        GTEST_SKIP() << german.whyNot();
    cLArgFloat argument(-1, -1, -1);
    EXPECT_TRUE(argument.parseArgument("0.5", 0));
    EXPECT_EQ(argument.getFloatValue(), 0.5f);
    EXPECT_EQ(argument.toStr(), "0.500000");
    EXPECT_FALSE(argument.parseArgument("0,5", 0));
}

TEST(CommandLineArgumentsTest, EnumerationByNumberOrName)
{
    cLArgEnum finish({{"ByRequest", 0}, {"IfCmdFinishes", 1}});
    EXPECT_EQ(finish.getHelpText(), "enum");
    EXPECT_TRUE(finish.parseArgument("IfCmdFinishes", 0));
    EXPECT_EQ(finish.getIntValue(), 1);
    EXPECT_EQ(finish.toStr(), "IfCmdFinishes");
    EXPECT_TRUE(finish.parseArgument("1", 0));
    EXPECT_EQ(finish.getIntValue(), 1);
    EXPECT_TRUE(finish.parseArgument("7", 0));
    EXPECT_EQ(finish.toStr(), "7");
    EXPECT_FALSE(finish.parseArgument("ifcmdfinishes", 0));
    EXPECT_EQ(finish.getErrorText(), "can't understand the argument \"ifcmdfinishes\", it should be an integer or enum");

    clPtr copy(finish.getCopy(nullptr));
    EXPECT_TRUE(copy->parseArgument("ByRequest", 0));
    EXPECT_EQ(copy->getIntValue(), 0);
}

TEST(CommandLineArgumentsTest, TextsPathsAndFiles)
{
    struct Case {
        const char* text;
        const char* value;
    } texts[] = {{"\"a b\"", "a b"}, {"\"a", "a"}, {"a\"", "a"}, {"\"", ""}};
    for (const Case& c : texts) {
        cLArgString argument;
        EXPECT_TRUE(argument.parseArgument(c.text, 0));
        EXPECT_EQ(argument.getValueText(), c.value) << c.text;
    }
    EXPECT_EQ(cLArgString("abc").toStr(), "\"abc\"");

    struct PathCase {
        const char* text;
        const char* value;
    } paths[] = {{"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"C:\\x\\", "C:\\x\\"}, {"", ""}};
    for (const PathCase& c : paths) {
        cLArgPath argument;
        argument.parseArgument(c.text, 0);
        EXPECT_EQ(argument.getValueText(), c.value) << c.text;
    }
    cLArgFile file(FILE_ACCESS_NONE);
    EXPECT_EQ(file.getHelpText(), "file");
    EXPECT_EQ(file.getType(), 3);
    clPtr fileCopy(file.getCopy(nullptr));
    EXPECT_EQ(fileCopy->getHelpText(), "file");
}

TEST(CommandLineArgumentsTest, CopiesAreIndependentAndKeepRangeAndDefault)
{
    cLArgInteger prototype(5, 10, 1);
    clPtr first(prototype.getCopy(nullptr));
    clPtr second = first;
    EXPECT_TRUE(second->hasValue());
    EXPECT_EQ(second->getIntValue(), 5);
    EXPECT_FALSE(second->parseArgument("11", 0)); // the range came along
    EXPECT_TRUE(first->parseArgument("7", 0));
    EXPECT_EQ(first->getIntValue(), 7);
    EXPECT_EQ(second->getIntValue(), 11);
    clPtr& sameHolder = second;
    second = sameHolder; // assigned to itself, it keeps its own argument
    EXPECT_TRUE(second);
    first = clPtr();
    EXPECT_FALSE(first);
}
