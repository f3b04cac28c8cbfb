// The remote host's access passwords as (hash, salt) pairs: setting, verifying, refusing the
// empty password, switching the settings password on only with one stored, moving the older
// scrambled form into pairs, and a process that may not write the remote host's settings.
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/config/RemoteHostSettings.h"
#include "security/SecurityService.h"
#include "support/ConfigurationRig.h"
#include "tools/Scrambler.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using application::dm::Configuration;
using application::dm::Configuration_w_Qt;
using test_support::ConfigurationRig;
using test_support::ConfigurationSetup;
using test_support::readFile;

namespace {

const ConfigurationSetup cRemoteHost{3, melko::remoteHost, quvenal::UndefinedUsagemode, ""};

TEST(ConfigurationPasswords, APasswordIsAPairThatKeepsItsSaltAndVerifiesOnlyItself)
{
    ConfigurationRig rig;
    rig.create(cRemoteHost);
    Configuration::PasswordPair first;
    rig.run([&] {
        Configuration_w_Qt& config = rig.config();
        EXPECT_EQ(config.getComputerAccessPassword(), Configuration::PasswordPair());
        EXPECT_FALSE(config.isComputerAccessPassword(""));
        config.setComputerAccessPassword(std::string("geheim"));
        first = config.getComputerAccessPassword();
        EXPECT_EQ(first.first.size(), 32u);
        EXPECT_EQ(first.second.size(), 8u);
        EXPECT_TRUE(config.isComputerAccessPassword("geheim"));
        EXPECT_FALSE(config.isComputerAccessPassword("Geheim"));
        EXPECT_FALSE(config.isSettingsAccessPassword("geheim")) << "the two passwords are independent";
    });
    rig.announcements();
    rig.run([&] { rig.config().setComputerAccessPassword(std::string("geheim")); });
    EXPECT_EQ(rig.announcements(), 0) << "the same password again";
    rig.run([&] {
        rig.config().setComputerAccessPassword(std::string("anders"));
        EXPECT_NE(rig.config().getComputerAccessPassword().first, first.first);
        EXPECT_EQ(rig.config().getComputerAccessPassword().second, first.second);
    });
    EXPECT_EQ(rig.announcements(), 1);
    rig.drop();
    const std::string file = readFile(rig.remoteHostFile());
    EXPECT_NE(file.find("computerAccessPasswordFirst="), std::string::npos);
    EXPECT_EQ(file.find("anders"), std::string::npos);
}

TEST(ConfigurationPasswords, TheEmptyPasswordIsRefusedAndItsPairStoredAsNoPassword)
{
    ConfigurationRig rig;
    rig.create(cRemoteHost);
    rig.announcements();
    rig.run([&] {
        rig.config().setSettingsAccessPassword(std::string());
        EXPECT_EQ(rig.config().getSettingsAccessPassword(), Configuration::PasswordPair());
    });
    EXPECT_EQ(rig.announcements(), 0);
    rig.run([&] {
        rig.config().setSettingsAccessPassword(std::string("x"));
        rig.config().setSettingsAccessPassword(service::SecurityService::encryptPswd(""));
        EXPECT_EQ(rig.config().getSettingsAccessPassword(), Configuration::PasswordPair());
        EXPECT_FALSE(rig.config().isSettingsAccessPassword(""));
        const Configuration::PasswordPair pair = service::SecurityService::encryptPswd("given");
        rig.config().setSettingsAccessPassword(pair);
        EXPECT_TRUE(rig.config().isSettingsAccessPassword("given"));
    });
}

// Switched on with no settings password stored, no entry would ever open the settings again.
TEST(ConfigurationPasswords, TheSettingsPasswordIsSwitchedOnOnlyWithAStoredPassword)
{
    using SetPassword = std::function<void(Configuration_w_Qt&)>;
    const struct {
        const char* name;
        SetPassword setPassword;
        bool switchedOn;
    } cases[] = {
        {"the empty password", [](Configuration_w_Qt& c) { c.setSettingsAccessPassword(std::string()); }, false},
        {"a pair of the empty password",
         [](Configuration_w_Qt& c) { c.setSettingsAccessPassword(service::SecurityService::encryptPswd("")); }, false},
        {"a real password", [](Configuration_w_Qt& c) { c.setSettingsAccessPassword(std::string("einstellen")); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigurationRig rig;
        rig.create(cRemoteHost);
        rig.run([&] {
            c.setPassword(rig.config());
            rig.config().setEnablePasswordForSettingsDialog(true);
            EXPECT_EQ(rig.config().passwordForSettingsDialogRequested(), c.switchedOn);
        });
        rig.drop();
        EXPECT_EQ(readFile(rig.remoteHostFile()).find("settingsPasswordRequested=true") != std::string::npos,
                  c.switchedOn);
    }
}

TEST(ConfigurationPasswords, ASwitchedOnSettingsPasswordThatIsWipedIsSwitchedOffByTheNextEnable)
{
    ConfigurationRig rig;
    rig.create(cRemoteHost);
    rig.run([&] {
        Configuration_w_Qt& config = rig.config();
        config.setSettingsAccessPassword(std::string("einstellen"));
        config.setEnablePasswordForSettingsDialog(true);
        config.setSettingsAccessPassword(service::SecurityService::encryptPswd(""));
        config.setEnablePasswordForSettingsDialog(true);
        EXPECT_FALSE(config.passwordForSettingsDialogRequested());
    });
}

// An earlier version stored the switch on whatever password was stored, so a remote host updated
// with the switch on and no settings password (none ever set, or the empty one, stored as an
// empty pair) kept its settings and its remote-access switch locked behind a password no entry
// verifies. Such a switch reads as off; one with a password, also of the older scrambled form
// that only a remote-host process makes a pair, still asks for it.
TEST(ConfigurationPasswords, AnEarlierVersionsSettingsPasswordSwitchedOnWithoutAPasswordReadsAsOff)
{
    const struct {
        const char* name;
        std::string password;
        bool requested;
    } cases[] = {
        {"no password", "", false},
        {"the empty pair", "settingsAccessPasswordFirst=\nsettingsAccessPasswordSecond=\n", false},
        {"the older scrambled form", "settingsAccessPassword=" + hx::encrypt("einstell", 7) + "\n", true},
    };
    for (const melko::COMPONENT_ROLE role : {melko::guest, melko::remoteHost})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", role " << role);
            ConfigurationRig rig;
            rig.create(cRemoteHost);
            rig.drop();
            test_support::writeFile(rig.remoteHostFile(),
                                    "[remotehost]\nsettingsPasswordRequested=true\n" + c.password);
            rig.create({3, role, quvenal::UndefinedUsagemode, ""});
            rig.run([&] { EXPECT_EQ(rig.config().passwordForSettingsDialogRequested(), c.requested); });
        }
    ConfigurationRig rig;
    rig.create(cRemoteHost);
    rig.run([&] {
        rig.config().setSettingsAccessPassword(std::string("einstellen"));
        rig.config().setEnablePasswordForSettingsDialog(true);
        EXPECT_TRUE(rig.config().passwordForSettingsDialogRequested());
    });
}

// The settings page of earlier versions stored the company ID as typed less its blanks, so a tab,
// a line break or a no-break space pasted with it stayed (and the marker behind it), and the
// supporters of the company were refused at this computer: such an ID reads as the page stores
// the same entry now, while one this version stores, also the set-up mode's as given, reads as
// it is.
TEST(ConfigurationPasswords, AnEarlierVersionsCompanyIdWithWhiteSpaceReadsWithout)
{
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"123456789\t", "123456789"},
        {"123456789\r\n", "123456789"},
        {"123\xc2\xa0" "456\xc2\xa0" "789", "123456789"},
        {"\tF123456789", "123456789"},
        {"123456789", "123456789"},
        {"F 987", "F 987"},
        {"12345", "12345"},
        {"", ""},
    };
    ConfigurationRig rig;
    rig.create(cRemoteHost);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        rig.run([&] {
            rig.config().setPreferedCompanyAccount(c.stored);
            EXPECT_EQ(rig.config().getPreferedCompanyAccount(), c.read);
        });
    }
}

TEST(ConfigurationPasswords, OlderScrambledPasswordsBecomePairsInARemoteHostProcessOnly)
{
    const std::string older = "[remotehost]\ncomputerAccessPassword=" + hx::encrypt("alt", 5) +
                              "\nsettingsAccessPassword=" + hx::encrypt("einstell", 7) + "\n";
    for (const melko::COMPONENT_ROLE role : {melko::guest, melko::remoteHost}) {
        SCOPED_TRACE(role);
        ConfigurationRig rig;
        rig.create(cRemoteHost);
        rig.drop();
        test_support::writeFile(rig.remoteHostFile(), older);
        rig.create({3, role, quvenal::UndefinedUsagemode, ""});
        rig.run([&] {
            Configuration_w_Qt& config = rig.config();
            const bool migrated = role == melko::remoteHost;
            EXPECT_EQ(config.isComputerAccessPassword("alt"), migrated);
            EXPECT_EQ(config.isSettingsAccessPassword("einstell"), migrated);
            EXPECT_EQ(config.hasSR4StyleComputerAccessPassword(), !migrated);
            EXPECT_EQ(config.hasSR4StyleSettingsAccessPassword(), !migrated);
        });
    }
}

TEST(ConfigurationPasswords, AnOlderPasswordThatAlreadyVerifiesStillLosesItsKey)
{
    ConfigurationRig rig;
    rig.create(cRemoteHost);
    rig.run([&] { rig.config().setComputerAccessPassword(std::string("alt")); });
    rig.drop();
    std::string file = readFile(rig.remoteHostFile());
    file.replace(file.find("[remotehost]\n") + 13, 0, "computerAccessPassword=" + hx::encrypt("alt", 5) + "\n");
    test_support::writeFile(rig.remoteHostFile(), file);
    rig.create(cRemoteHost);
    rig.run([&] {
        EXPECT_FALSE(rig.config().hasSR4StyleComputerAccessPassword());
        EXPECT_TRUE(rig.config().isComputerAccessPassword("alt"));
    });
}

TEST(ConfigurationPasswords, AProcessThatMayNotWriteTheRemoteHostSettingsIsRefused)
{
    ConfigurationRig rig;
    rig.create(cRemoteHost);
    rig.run([&] { rig.config().setAllowRemoteAccess(false); });
    rig.drop();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    const std::string before = readFile(rig.remoteHostFile());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        SmartPtr<application::dm::RemoteHostSettings> settings =
            application::dm::RemoteHostSettings::createWithoutIPC_Support();
        const bool written = settings->setValue("remotehost/allowRemoteAccess", true) ||
                             settings->remove("remotehost/allowRemoteAccess");
        settings->clear();
        settings.reset();
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(rig.remoteHostFile()), before);
}

} // namespace
