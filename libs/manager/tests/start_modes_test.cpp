#include "StartModes.h"
#include "command_line/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quvenal;

namespace {

template <class E> std::string print(E value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

} // namespace

TEST(StartModesTest, PrintAndParseByName)
{
    EXPECT_EQ(print(AsLiftRightsForClient), "AsLiftRightsForClient");
    EXPECT_EQ(print(static_cast<MelkoStartMode>(AsClient | AsLiftRightsForClient)), "unknown MelkoStartMode id (24)");
    EXPECT_EQ(print(static_cast<UsageMode>(4)), "unknown UsageMode id (4)");
    EXPECT_EQ(print(STARTED_BY_USER_AS_INTERACTIVE), "STARTED_BY_USER_AS_INTERACTIVE");

    for (const auto& [value, name] : MelkoStartMode2String()) {
        std::istringstream in(name);
        MelkoStartMode parsed = AsApplication;
        in >> parsed;
        EXPECT_EQ(parsed, value) << name;
    }
    std::istringstream lower("asPsExec");
    MelkoStartMode target = AsClient;
    lower >> target;
    EXPECT_TRUE(lower.fail());
    EXPECT_EQ(target, AsClient);
    EXPECT_EQ(PrivilegesOfProcess2String().size(), 7u);
    EXPECT_EQ(UsageMode2String().size(), 4u);
}

TEST(StartModesTest, RemoteHostPrivilege)
{
    for (int p = 0; p <= 6; ++p)
        EXPECT_EQ(hasRemoteHostPrivilege(static_cast<PrivilegeOfProcess>(p)), p == 2 || p == 3) << p;
}

TEST(StartModesTest, StartArgumentCarriesTheLoggingOptions)
{
    hx::commandLineInterface::globalInstance(""); // an earlier run may have left logging options
    EXPECT_EQ(CreateStartArgument(AsServiceRestarter, ""), " --StartMode AsServiceRestarter ");
    EXPECT_EQ(CreateStartArgument(AsPsExec, "word"), " --StartMode AsPsExec word");
    hx::commandLineInterface::globalInstance("--enableLog 4 1");
    EXPECT_EQ(CreateStartArgument(AsPsExec, "word"), " --StartMode AsPsExec word --enableLog 4 1 ");
}
