// A company account's settings record: the defaults of absent keys, the switches, the
// Rareri-Doza defaults (written whole on every change, passwords as fresh pairs, the empty
// password and any pair of it standing for no password), their stored form by version, and
// the tool entries under escaped names.
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/company/CompanyAccountSettingsIdentity.h"

#include "security/SecurityService.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using application::dm::CompanyAccountSettings;
using application::dm::CompanyAccountSettingsIdentity;
using application::dm::RemoteHostDefaultSettings;
using application::dm::ServerDO;
using application::dm::ToolConfig;
using Pair = RemoteHostDefaultSettings::PasswordPair;

namespace {

class CompanySettings : public ::testing::Test {
protected:
    CompanySettings()
    {
        worker.run([&] {
            settings = new CompanyAccountSettings;
            settings->bind(nullptr, nullptr, "CompanyAccountSettings~F1");
            settings->onCreationDone();
        });
    }
    ~CompanySettings() override
    {
        worker.run([&] { settings.reset(); });
    }
    void on(const std::function<void(CompanyAccountSettings&)>& step)
    {
        worker.run([&] { step(*settings); });
    }
    ServerDO::Values values()
    {
        ServerDO::Values all;
        on([&](CompanyAccountSettings& s) { all = s.getPersistantValues(); });
        return all;
    }
    SmartPtr<RemoteHostDefaultSettings> stored()
    {
        SmartPtr<RemoteHostDefaultSettings> value(new RemoteHostDefaultSettings);
        EXPECT_TRUE(ServerDO::readValue(values()["DefaultRH_Settings"], value.get()));
        return value;
    }

    test_support::Worker worker{"settings"};
    SmartPtr<CompanyAccountSettings> settings;
};

std::string flags(const RemoteHostDefaultSettings& s)
{
    return std::string(s.hotKeyDeactivated ? "H" : "-") + (s.adHocSessionForbidden ? "A" : "-") +
           (s.useSettingsPassword ? "S" : "-") + (s.fileTransferDeactivated ? "F" : "-") +
           (s.automaticRemoteHostUpdate ? "U" : "-");
}

} // namespace

TEST_F(CompanySettings, AnEmptyRecordAnswersTheDefaultsAndHasNoPassword)
{
    on([](CompanyAccountSettings& s) {
        EXPECT_TRUE(s.shouldTaxameterBeShown());
        EXPECT_TRUE(s.hasToGeneratedReport());
        EXPECT_TRUE(s.askForSupportPermissionByGuest());
        EXPECT_FALSE(s.useSessionPassword());
        EXPECT_FALSE(s.areRHDefaultSettingsUsed());
        EXPECT_EQ(flags(*s.defaultRH_Settings()), "-----");
        EXPECT_EQ(s.defaultRhAccessPw(), Pair());
        EXPECT_EQ(s.defaultRhSettingsPw(), Pair());
        for (const char* typed : {"", "secret", " "}) {
            EXPECT_FALSE(s.isCorrectDefaultRhAccessPw(typed)) << typed;
            EXPECT_FALSE(s.isCorrectDefaultRhSettingsPw(typed)) << typed;
        }
        EXPECT_FALSE(s.toolConfiguration("tool"));
        EXPECT_FALSE(s.toolConfiguration(""));
    });
    EXPECT_TRUE(values().empty());
}

TEST_F(CompanySettings, SwitchesAreWrittenAsJsonUnderTheirWords)
{
    on([](CompanyAccountSettings& s) {
        s.hideTaxameter();
        s.dontGenerateReport();
        s.askForSupportPermissionByGuest(false);
        s.useSessionPassword(true);
        s.useRHDefaultSettings(true);
        EXPECT_FALSE(s.shouldTaxameterBeShown());
        EXPECT_FALSE(s.hasToGeneratedReport());
        EXPECT_FALSE(s.askForSupportPermissionByGuest());
        EXPECT_TRUE(s.useSessionPassword());
        EXPECT_TRUE(s.areRHDefaultSettingsUsed());
        s.showTaxameter();
        s.generateReport();
        EXPECT_TRUE(s.shouldTaxameterBeShown());
        EXPECT_TRUE(s.hasToGeneratedReport());
    });
    const ServerDO::Values expected{{"ShowTaxameter", "[true]"},
                                    {"GenerateReport", "[true]"},
                                    {"AskForSupportPermissionByGuest", "[false]"},
                                    {"UseSessionPassword", "[true]"},
                                    {"UseRHDefaultSettings", "[true]"}};
    EXPECT_EQ(values(), expected);
}

TEST_F(CompanySettings, OneChangedDefaultStoresTheWholeValue)
{
    on([](CompanyAccountSettings& s) { s.defaultDeactivateHotKey(true); });
    const SmartPtr<RemoteHostDefaultSettings> value = stored();
    EXPECT_EQ(flags(*value), "H----");
    EXPECT_EQ(value->accessPassword, Pair());
    EXPECT_EQ(value->settingsPassword, Pair());
    EXPECT_EQ(values()["DefaultRH_Settings"], R"([["1.1",true,false,false,[["",""]],[["",""]],false,false]])");

    on([](CompanyAccountSettings& s) {
        s.forbidAdHocSession(true);
        s.defaultUseRhSettingsPw(true);
        s.defaultDeactivateFileTransfer(true);
        s.defaultAutomaticRemoteHostUpdate(true);
        s.defaultDeactivateHotKey(false);
        EXPECT_TRUE(s.defaultIsAdHocSessionForbidden());
        EXPECT_TRUE(s.defaultIsUsedRhSettingsPw());
        EXPECT_TRUE(s.defaultIsFileTransferDeactivated());
        EXPECT_TRUE(s.defaultHasAutomaticRemoteHostUpdate());
        EXPECT_FALSE(s.defaultIsHotKeyDeactivated());
    });
    EXPECT_EQ(flags(*stored()), "-ASFU");
}

TEST_F(CompanySettings, EachPasswordChangeDrawsAFreshSaltAndLeavesTheOtherPair)
{
    Pair first, second, settingsPair;
    on([&](CompanyAccountSettings& s) {
        s.defaultRhSettingsPw("keep");
        settingsPair = s.defaultRhSettingsPw();
        s.defaultRhAccessPw("open sesame");
        first = s.defaultRhAccessPw();
        s.defaultRhAccessPw("open sesame");
        second = s.defaultRhAccessPw();
        EXPECT_TRUE(s.isCorrectDefaultRhAccessPw("open sesame"));
        EXPECT_FALSE(s.isCorrectDefaultRhAccessPw("open sesam"));
        EXPECT_FALSE(s.isCorrectDefaultRhAccessPw(""));
        EXPECT_TRUE(s.isCorrectDefaultRhSettingsPw("keep"));
        EXPECT_EQ(s.defaultRhSettingsPw(), settingsPair);
    });
    EXPECT_NE(first, second);
    EXPECT_NE(first.second, second.second);
    EXPECT_TRUE(service::SecurityService::verifyPswd(first, "open sesame"));
    EXPECT_TRUE(service::SecurityService::verifyPswd(second, "open sesame"));

    on([](CompanyAccountSettings& s) {
        s.defaultRhAccessPw("");
        EXPECT_EQ(s.defaultRhAccessPw(), Pair());
        EXPECT_FALSE(s.isCorrectDefaultRhAccessPw(""));
        EXPECT_TRUE(s.isCorrectDefaultRhSettingsPw("keep"));
    });
}

TEST_F(CompanySettings, AStoredPairOfTheEmptyPasswordIsTakenAsNoPassword)
{
    RemoteHostDefaultSettings old;
    old.accessPassword = service::SecurityService::encryptPswd("");
    old.settingsPassword = service::SecurityService::encryptPswd("set");
    on([&](CompanyAccountSettings& s) {
        s.combine({{"DefaultRH_Settings", ServerDO::valueText(old)}}, "1.1");
        EXPECT_EQ(s.defaultRhAccessPw(), Pair());
        EXPECT_FALSE(s.isCorrectDefaultRhAccessPw(""));
        EXPECT_EQ(s.defaultRhSettingsPw(), old.settingsPassword);
        EXPECT_TRUE(s.isCorrectDefaultRhSettingsPw("set"));
    });
}

TEST_F(CompanySettings, StoredDefaultsReadByVersionAndAreWrittenBackWhole)
{
    const Pair settingsPair = service::SecurityService::encryptPswd("s", "saltsalt");
    const Pair accessPair = service::SecurityService::encryptPswd("a", "saltsalt");
    const std::string pairs =
        R"([[")" + settingsPair.first + R"(","saltsalt"]],[[")" + accessPair.first + R"(","saltsalt"]])";
    struct Case {
        std::string stored;
        const char* flags;
    } const cases[] = {
        {R"([["1.0",true,true,true,)" + pairs + "]]", "HAS--"},
        {R"([["1.1",false,true,false,)" + pairs + ",true,true]]", "-A-FU"},
        {R"([["*",false,false,false,)" + pairs + ",false,true]]", "----U"},
    };
    for (const Case& c : cases) {
        SmartPtr<RemoteHostDefaultSettings> value(new RemoteHostDefaultSettings);
        ASSERT_TRUE(ServerDO::readValue(c.stored, value.get())) << c.stored;
        EXPECT_EQ(flags(*value), c.flags) << c.stored;
        EXPECT_EQ(value->settingsPassword, settingsPair);
        EXPECT_EQ(value->accessPassword, accessPair);
    }
    on([&](CompanyAccountSettings& s) {
        s.combine({{"DefaultRH_Settings", cases[0].stored}}, "1.1");
        s.defaultDeactivateHotKey(false);
    });
    EXPECT_EQ(values()["DefaultRH_Settings"], R"([["1.1",false,true,true,)" + pairs + ",false,false]]");
}

TEST_F(CompanySettings, UnreadableDefaultsAnswerFreshDefaults)
{
    for (const char* bad : {"", "[]", R"([["1.1",true]])", R"([["1.0",true,true,true,[["a"]],[["b","c"]]]])", "{"}) {
        on([&](CompanyAccountSettings& s) {
            s.combine({{"DefaultRH_Settings", bad}}, "1.1");
            EXPECT_EQ(flags(*s.defaultRH_Settings()), "-----") << bad;
            EXPECT_EQ(s.defaultRhAccessPw(), Pair()) << bad;
        });
    }
}

TEST_F(CompanySettings, ToolsAreStoredUnderTheirEscapedNames)
{
    const SmartPtr<ToolConfig> tool = ToolConfig::create("a", "b", "c", "d", "e", "f", "g", true);
    on([&](CompanyAccountSettings& s) {
        s.toolConfiguration("vnc~viewer", tool);
        s.toolConfiguration("plain", ToolConfig::createDefault());
        ASSERT_TRUE(s.toolConfiguration("vnc~viewer"));
        EXPECT_TRUE(s.toolConfiguration("vnc~viewer")->isEqual(tool));
        EXPECT_TRUE(s.toolConfiguration("vnc~viewer")->settingFlag);
        EXPECT_TRUE(s.toolConfiguration("plain")->isEqual(ToolConfig::createDefault()));
        EXPECT_FALSE(s.toolConfiguration("vnc"));
    });
    const ServerDO::Values all = values();
    EXPECT_EQ(all.count("ToolConfig~vnc{TILDE}viewer"), 1u);
    EXPECT_EQ(all.count("ToolConfig~plain"), 1u);
    on([](CompanyAccountSettings& s) {
        s.combine({{"ToolConfig~broken", "[[\"1.2\"]]"}}, "1.1");
        EXPECT_FALSE(s.toolConfiguration("broken"));
    });
}

TEST(CompanySettingsIdentity, IsNamedAfterTheCompanyAccount)
{
    EXPECT_EQ(CompanyAccountSettingsIdentity("F1"), "CompanyAccountSettings~F1");
    EXPECT_EQ(CompanyAccountSettingsIdentity("Other~F1"), "Other~F1");
    EXPECT_EQ(CompanyAccountSettingsIdentity::ofCompanyAccount(application::dm::Identity("CompanyAccount~F123")),
              "CompanyAccountSettings~F123");
}
