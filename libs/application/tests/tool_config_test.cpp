// A company's tool configuration: its defaults, the comparison that leaves the switch out,
// and the stored form by version (members a version lacks keep the values of a value made
// for reading, never the defaults); placeholders travel unexpanded.
#include "domainmodel/company/ToolConfig.h"

#include "domainmodel/ServerDO.h"

#include <gtest/gtest.h>

#include <string>

using application::dm::ServerDO;
using application::dm::ToolConfig;

namespace {

SmartPtr<ToolConfig> read(const std::string& text)
{
    SmartPtr<ToolConfig> config(new ToolConfig);
    EXPECT_TRUE(ServerDO::readValue(text, config.get())) << text;
    return config;
}

std::string fields(const ToolConfig& c)
{
    return c.setting1 + "|" + c.setting2 + "|" + c.setting3 + "|" + c.setting4 + "|" + c.setting5 + "|" +
           c.setting6 + "|" + (c.settingFlag ? "on" : "off") + "|" + c.setting7;
}

} // namespace

TEST(ToolConfig, DefaultsPointAtTheToolsOwnDirectoryAndCompareEqual)
{
    const SmartPtr<ToolConfig> config = ToolConfig::createDefault();
    EXPECT_EQ(fields(*config), "%current_tool_directory%||%current_tool_directory%||%current_tool_directory%|"
                               "%current_tool_directory%|off|*");
    EXPECT_TRUE(config->isEqual(ToolConfig::createDefault()));
    EXPECT_FALSE(config->isEqual(SmartPtr<ToolConfig>()));
    EXPECT_EQ(fields(ToolConfig()), "||||||off|");
    EXPECT_STREQ(quvenal::ToolDirectory, "%tool_directory%");
}

TEST(ToolConfig, TheSwitchTakesNoPartInTheComparisonButEveryTextDoes)
{
    const SmartPtr<ToolConfig> base = ToolConfig::create("1", "2", "3", "4", "5", "6", "7", false);
    EXPECT_TRUE(base->isEqual(ToolConfig::create("1", "2", "3", "4", "5", "6", "7", true)));
    EXPECT_FALSE(base->isEqual(ToolConfig::create("1", "2", "3", "4", "5", "6", "x", false)));
    EXPECT_FALSE(base->isEqual(ToolConfig::create("x", "2", "3", "4", "5", "6", "7", false)));
    EXPECT_FALSE(base->isEqual(ToolConfig::create("1", "2", "3", "4", "5", "x", "7", false)));
}

TEST(ToolConfig, StoredVersionsReadTheMembersTheyCarry)
{
    struct Case {
        const char* stored;
        const char* expected;
    } const cases[] = {
        {R"([["1.0","a","b","c","d","e","f"]])", "a|b|c|d|e|f|off|"},
        {R"([["1.1","a","b","c","d","e","f",true]])", "a|b|c|d|e|f|on|"},
        {R"([["1.2","a","b","c","d","e","f",true,"g"]])", "a|b|c|d|e|f|on|g"},
        {R"([["1.3","a","b","c","d","e","f",false,"g"]])", "a|b|c|d|e|f|off|g"},
        {R"([["*","a","b","c","d","e","f",true,"g"]])", "a|b|c|d|e|f|on|g"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fields(*read(c.stored)), c.expected) << c.stored;
}

TEST(ToolConfig, AnOldValueIsWrittenBackWhole)
{
    const SmartPtr<ToolConfig> old = read(R"([["1.0","%current_tool_directory%","b","c","d","e","%tool_directory%"]])");
    EXPECT_EQ(ServerDO::valueText(*old),
              R"([["1.2","%current_tool_directory%","b","c","d","e","%tool_directory%",false,""]])");
}

TEST(ToolConfig, AValueThatDoesNotReadLeavesTheTargetUnchanged)
{
    for (const char* bad : {"", "[]", R"([["1.1","a","b","c","d","e","f"]])", R"([["1.2","a","b","c","d","e","f",true]])",
                            R"([["1.0","a","b","c","d","e",7]])", R"({"x":1})"}) {
        SmartPtr<ToolConfig> config = ToolConfig::createDefault();
        EXPECT_FALSE(ServerDO::readValue(bad, config.get())) << bad;
        EXPECT_TRUE(config->isEqual(ToolConfig::createDefault())) << bad;
    }
}
