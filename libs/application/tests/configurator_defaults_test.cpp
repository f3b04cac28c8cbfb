// The take-over of a company's Rareri-Doza defaults by the set-up mode: both password pairs and
// the switch of the settings-dialog password (on only with a settings password) go into the
// local configuration, and the pairs, the three switches and the update behaviour into the
// computer's record.
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/computer/Computer.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "support/ConfigurationRig.h"

#include <gtest/gtest.h>

#include <set>

using application::controller::AsRemoteHostConfigurator;
using application::dm::CompanyAccount;
using application::dm::CompanyAccountSettings;
using application::dm::Computer;
using Pair = CompanyAccount::PasswordPair;

namespace {

const test_support::ConfigurationSetup cRemoteHost{3, melko::remoteHost, quvenal::UndefinedUsagemode, ""};

TEST(ConfiguratorDefaults, TheCompanyDefaultsGoIntoConfigurationAndComputerRecord)
{
    struct Row {
        bool on; // every switch of the company
        std::string accessPassword;
        std::string settingsPassword;
        bool settingsPasswordRequested;
    };
    const std::vector<Row> rows = {
        {true, "zugang", "einstellungen", true},
        {false, "", "", false}, // no passwords: the empty pairs
        {true, "", "", false},  // switched on without a settings password: it would lock the settings
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.on << " '" << row.settingsPassword << "'");
        test_support::ConfigurationRig rig;
        rig.create(cRemoteHost);
        rig.run([&] {
            SmartPtr<CompanyAccountSettings> settings(new CompanyAccountSettings);
            settings->bind(nullptr, nullptr, "CompanyAccountSettings~F1");
            settings->onCreationDone();
            SmartPtr<CompanyAccount> account(new CompanyAccount);
            account->bind(nullptr, nullptr, "CompanyAccount~F1");
            account->set(settings);
            account->onCreationDone();
            account->useRHDefaultSettings(true);
            account->defaultUseRhSettingsPw(row.on);
            account->defaultForbidAdHocSession(row.on);
            account->defaultDeactivateHotKey(row.on);
            account->defaultDeactivateFileTransfer(row.on);
            account->defaultAutomaticRemoteHostUpdate(row.on);
            account->defaultRhAccessPw(row.accessPassword);
            account->defaultRhSettingsPw(row.settingsPassword);
            SmartPtr<Computer> computer(new Computer);
            computer->bind(nullptr, &rig.objects(), "Computer~pc1"); // a Rareri-Doza process reads the switches
            computer->onCreationDone();

            AsRemoteHostConfigurator::takeOverCompanyDefaults(*account, rig.config(), *computer);

            EXPECT_EQ(rig.config().passwordForSettingsDialogRequested(), row.settingsPasswordRequested);
            EXPECT_EQ(rig.config().getComputerAccessPassword(), account->defaultRhAccessPw());
            EXPECT_EQ(rig.config().getSettingsAccessPassword(), account->defaultRhSettingsPw());
            EXPECT_EQ(computer->computerAccessPassword(), account->defaultRhAccessPw());
            EXPECT_EQ(computer->settingsAccessPassword(), account->defaultRhSettingsPw());
            if (!row.accessPassword.empty()) {
                EXPECT_TRUE(rig.config().isComputerAccessPassword(row.accessPassword));
                EXPECT_TRUE(rig.config().isSettingsAccessPassword(row.settingsPassword));
                EXPECT_FALSE(rig.config().isComputerAccessPassword(row.settingsPassword));
            } else {
                EXPECT_EQ(rig.config().getComputerAccessPassword(), Pair()) << "no password, not the empty one";
                EXPECT_FALSE(rig.config().isComputerAccessPassword(""));
            }
            EXPECT_EQ(computer->isAdHocSessionForbidden(), row.on);
            EXPECT_EQ(computer->isHotKeyDeactivated(), row.on);
            EXPECT_EQ(computer->isFileTransferForbidden(), row.on);
            EXPECT_EQ(computer->updateBehaviour(), row.on ? Computer::UpdateAutomatically : Computer::NoAutomaticUpdate);
            const auto keys = computer->get();
            const std::set<std::string> stored(keys.begin(), keys.end());
            for (const char* key :
                 {"pswd", "settingsPswd", "ForbidAdHocSession", "DeactivateHotKey", "DeactivateFileTransfer",
                  "UpdateBehaviour"})
                EXPECT_EQ(stored.count(key), 1u) << key;
        });
    }
}

} // namespace
