// The session numbers and lock codes that the session factory draws for a new session name.
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "service/private/SessionFactoryImpl.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

using application::service::SessionFactoryImpl;

TEST(SessionFactoryNumbersTest, MajorVersion15GivesAnEvenFifthLastDigitAndOddLastFour)
{
    const std::regex shape("[0-8]{3}[02468][13579]{4}");
    std::set<std::string> drawn;
    for (int i = 0; i < 200; ++i) {
        const std::string number = SessionFactoryImpl::createVersionEncodedSessionId(15);
        ASSERT_TRUE(std::regex_match(number, shape)) << number;
        EXPECT_EQ(application::dm::SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(number), 15u);
        drawn.insert(number);
    }
    EXPECT_GT(drawn.size(), 190u) << "numbers repeat far more often than random ones would";
}

TEST(SessionFactoryNumbersTest, LockCodesAreEightRandomCharactersOfTheIdentifierAlphabet)
{
    const std::regex shape("[0-8a-y]{8}");
    std::set<std::string> drawn;
    for (int i = 0; i < 200; ++i) {
        const std::string code = SessionFactoryImpl::createLockCode();
        ASSERT_TRUE(std::regex_match(code, shape)) << code;
        drawn.insert(code);
    }
    EXPECT_EQ(drawn.size(), 200u);
}
