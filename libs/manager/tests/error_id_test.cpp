#include "ErrorID.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

using namespace hx;

namespace {

std::string print(uint32_t value)
{
    std::ostringstream os;
    os << static_cast<ErrorID>(value);
    return os.str();
}

} // namespace

TEST(ErrorIDTest, PrintsEveryPrefixRangeByName)
{
    struct Case {
        uint32_t value;
        const char* name;
    } cases[] = {
        {0, "NoError"},
        {1, "melko_InvalidHandle"},
        {66, "melko_COMWrapperError"},
        {100000, "sl_GeneralException"},
        {100267, "sl_ObjectWasRemoved"},
        {102000, "sl_ApplicationCancelsPackage"},
        {100408, "dl_CompressionError"},
        {100413, "dl_ServiceNotSupported"},
        {100418, "dl_WrongLockCode"},
        {100499, "hx_NotInitialized"},
        {100587, "hx_ApplicationAlreadyRunning"},
        {100600, "Win_COM_Error"},
        {100603, "OpenAL_Error"},
        {100700, "app_AppServerLoginFailed"},
        {100800, "mirzo_FlashNotFound"},
        {100816, "mirzo_ApplicationStartTimeout"},
        {101000, "dm_UserResponseTimeOut"},
        {101010, "dm_UnsupportedUsageMode"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(print(c.value), c.name) << c.value;
        std::istringstream in(c.name);
        ErrorID parsed = sl_TimeOut;
        in >> parsed;
        EXPECT_FALSE(in.fail()) << c.name;
        EXPECT_EQ(parsed, c.value) << c.name;
    }
}

TEST(ErrorIDTest, UnknownValuesPrintTheirNumber)
{
    for (uint32_t value : {12345u, 100006u, 101006u, 101011u, 4000000000u})
        EXPECT_EQ(print(value), "unknown ErrorID id (" + std::to_string(value) + ")");
}

TEST(ErrorIDTest, NameTableUnderItsSystemName)
{
    const EnumNameTable& names = ErrorID2String();
    EXPECT_EQ(&names, &enumNames(NoError).table());
    EXPECT_EQ(names.at(0), "NoError");
    EXPECT_EQ(names.at(100413), "dl_ServiceNotSupported");
    EXPECT_EQ(names.at(sl_InvalidServerAddress), "sl_InvalidServerAddress");
}

TEST(ErrorIDTest, SecondNamesOfSharedValuesNeitherPrintNorParse)
{
    for (const char* name : {"melko_Success", "dl_MAPI_Error", "NoSuchName", ""}) {
        std::istringstream in(name);
        ErrorID target = sl_TimeOut;
        in >> target;
        EXPECT_TRUE(in.fail()) << name;
        EXPECT_EQ(target, sl_TimeOut) << name;
    }
}

TEST(ErrorIDTest, ParseReadsOneWordAndLeavesTheRest)
{
    std::istringstream in("  sl_TimeOut next");
    ErrorID target = NoError;
    in >> target;
    EXPECT_EQ(target, sl_TimeOut);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "next");
}

TEST(ErrorIDTest, MergeKeepsTheFirstFailure)
{
    ErrorID target = NoError;
    EXPECT_EQ(merge(&target, sl_TimeOut), sl_TimeOut);
    EXPECT_EQ(merge(&target, sl_DataContentError), sl_TimeOut);
    EXPECT_EQ(target, sl_TimeOut);
    EXPECT_EQ(merge(nullptr, sl_DataContentError), sl_DataContentError);

    EXPECT_EQ(merge({NoError, sl_TimeOut, NoError, sl_DataContentError, NoError}), sl_DataContentError);
    EXPECT_EQ(merge({}), NoError);
    EXPECT_EQ(merge({NoError, NoError}), NoError);

    ErrorID listTarget = NoError;
    EXPECT_EQ(merge(&listTarget, {sl_TimeOut, sl_WrongState}), sl_WrongState);
    EXPECT_EQ(listTarget, sl_WrongState);
}

TEST(ErrorIDTest, SystemErrorNumbersMapThroughSymbolicConstants)
{
    struct Case {
        uint32_t number;
        ErrorID expected;
    } cases[] = {
        {0, NoError},
        {EACCES, hx_AccessDenied},
        {ECONNREFUSED, sl_ConnectionRefused},
        {EHOSTDOWN, sl_ConnectionRefused},
        {EHOSTUNREACH, sl_ConnectionRefused},
        {9000, hx_UnknownOsNetworkError},
        {11100, hx_UnknownOsNetworkError},
        {8999, hx_UnknownOsError},
        {11101, hx_UnknownOsError},
        {ENOENT, hx_UnknownOsError},
        // the numbers that mean "connection refused" on another platform are other errors here
        {ENODATA, hx_UnknownOsError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getMelkoErrorId(c.number), c.expected) << c.number;
}

TEST(ErrorIDTest, LastErrorFallsBackWhenErrnoIsClear)
{
    errno = 0;
    EXPECT_EQ(getLastError(sl_TimeOut), sl_TimeOut);
    errno = EACCES;
    EXPECT_EQ(getLastError(sl_TimeOut), hx_AccessDenied);
    errno = 0;
}

TEST(EnumNamesTest, FirstNameWinsAndReverseMapsToSmallerValue)
{
    EnumNames names("Colour", {{1, "Palette::Red"}, {2, "Green"}, {1, "Crimson"}, {3, "Red"}});
    std::ostringstream os;
    names.print(os, 1);
    os << " ";
    names.print(os, 7);
    EXPECT_EQ(os.str(), "Red unknown Colour id (7)");

    std::istringstream in("Red Crimson");
    int32_t value = 0;
    EXPECT_TRUE(names.parse(in, value));
    EXPECT_EQ(value, 1); // "Red" names 1 and 3: the smaller value wins
    EXPECT_FALSE(names.parse(in, value));
}

// A caller that prints numbers in hex keeps doing so after an unknown value was written in decimal.
TEST(EnumNamesTest, AnUnknownValueLeavesTheStreamsNumberFormat)
{
    EnumNames names("Colour", {{1, "Red"}});
    std::ostringstream os;
    os << std::hex;
    names.print(os, 26);
    os << " " << 255;
    EXPECT_EQ(os.str(), "unknown Colour id (26) ff");
}
