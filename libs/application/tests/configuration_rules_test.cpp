// The configuration's rules beyond one key: the update address preset, the next update search
// in 64-bit time, ignored versions, the computer's identity, the portal password, the
// session-log location on removable media, session comments, web-mode hints, the geometry,
// the screen region and logging into a file.
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/Url.h"
#include "graphic/Region.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "startup/VersionInfo.h"
#include "support/ConfigurationRig.h"

#include <gtest/gtest.h>

#include <QByteArray>

using application::dm::Configuration_w_Qt;
using test_support::ConfigurationRig;
using test_support::ConfigurationSetup;
using test_support::readFile;

namespace {

TEST(ConfigurationRules, TheUpdateAddressOfTheCommandLineWinsUntilOneIsSet)
{
    ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        rig.config().setGlobalUpdateAdress(application::dm::Url(sl::Url("https://stored.lan:8443/u.xml")));
    });
    rig.create({3, melko::guest, quvenal::UndefinedUsagemode, "--updateInfo http://preset.lan/p.xml"});
    rig.run([&] {
        EXPECT_EQ(rig.config().getGlobalUpdateAddress().getServer(), "preset.lan");
        rig.config().setGlobalUpdateAdress(application::dm::Url(sl::Url("https://new.lan:8443/n.xml")));
        EXPECT_EQ(rig.config().getGlobalUpdateAddress().getServer(), "new.lan");
    });
    rig.create();
    rig.run([&] {
        EXPECT_EQ(rig.config().getGlobalUpdateAddress().toString(), "http://new.lan:8443/n.xml")
            << "stored without scheme, read back as http";
    });
}

TEST(ConfigurationRules, TheNextUpdateSearchIsDueAfterTheGivenSecondsEvenBeyondFiftyDays)
{
    ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        const application::dm::DateTime before = application::dm::DateTime::Current();
        EXPECT_LE(before.totalMs(), rig.config().getNextUpdateCheck().totalMs()) << "missing means now";
        for (const unsigned int seconds : {28800u, 100u * 86400u}) {
            rig.config().setNextUpdateCheck(seconds);
            const int64_t ahead = rig.config().getNextUpdateCheck().totalMs() - before.totalMs();
            EXPECT_GE(ahead, int64_t(seconds) * 1000);
            EXPECT_LT(ahead, int64_t(seconds) * 1000 + 60000);
        }
    });
}

TEST(ConfigurationRules, OnceAnyVersionIsIgnoredNoOtherIsWritten)
{
    ConfigurationRig rig;
    rig.create();
    rig.run([&] {
        rig.config().ignoredUpdateVersion(melko::VersionInfo(15, 0, 0, 1));
        melko::VersionInfo any;
        any.initMin("*");
        rig.config().ignoredUpdateVersion(any);
        EXPECT_EQ(rig.config().ignoredUpdateVersion().asString(), "15.0.0.1") << "the any-version is not stored";
    });
    rig.drop();
    test_support::writeFile(rig.userFile(), "[General]\nIgnoredUpdateVersion=*\n");
    rig.create();
    rig.run([&] {
        rig.config().ignoredUpdateVersion(melko::VersionInfo(16, 0, 0, 0));
        EXPECT_TRUE(rig.config().ignoredUpdateVersion().isAny());
    });
}

TEST(ConfigurationRules, ANewSecretForTheSameComputerIsWrittenTheSameOneIsNot)
{
    ConfigurationRig rig;
    rig.create();
    const application::dm::ComputerIdentity pc("pc-7");
    rig.run([&] { rig.config().setComputerIdentity(pc, "one"); });
    EXPECT_EQ(rig.announcements(), 2) << "creation's and the identity's";
    rig.run([&] { rig.config().setComputerIdentity(pc, "one"); });
    EXPECT_EQ(rig.announcements(), 0);
    rig.run([&] { rig.config().setComputerIdentity(pc, "two"); });
    EXPECT_EQ(rig.announcements(), 1);
    EXPECT_NE(readFile(rig.secretsFile()).find("computer-secret=two"), std::string::npos) << "synced at once";
}

TEST(ConfigurationRules, ThePortalPasswordIsScrambledAndAnOldPlainOneReadsUnchanged)
{
    ConfigurationRig rig;
    rig.create();
    rig.run([&] { rig.config().setPortalLogin("me", "secret"); });
    rig.announcements();
    rig.run([&] { rig.config().setPortalLogin("me", "other"); });
    EXPECT_EQ(rig.announcements(), 1);
    rig.drop();
    EXPECT_EQ(readFile(rig.userFile()).find("other"), std::string::npos);
    test_support::writeFile(rig.userFile(), "[General]\nPortalPassword=plain\n");
    rig.create();
    rig.run([&] { EXPECT_EQ(rig.config().getPortalPassword(), "plain"); });
}

TEST(ConfigurationRules, TheSessionLogLocationIsTrimmedAndNeverRewrittenOnSlashPaths)
{
    const struct {
        const char* stored;
        std::string expected;
    } cases[] = {
        {"\"  /data/logs\\n\"", "/data/logs"},
        {"\" \\r\\n \"", hx::io::Path::mApplicationStorageDirectory + "quvenal Data/Session History"},
        {"%AppStartDrive%lumes/Stick/Logs", hx::io::Path::mApplicationStorageDirectory + "quvenal Data/Session History"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored);
        ConfigurationRig rig;
        rig.create();
        rig.drop();
        test_support::writeFile(rig.userFile(), std::string("[General]\nSessionLogLocation=") + row.stored + "\n");
        rig.create();
        rig.run([&] { EXPECT_EQ(rig.config().getSessionLogPathInternal(), row.expected); });
    }

    ConfigurationRig usb;
    usb.create({3, melko::guest, quvenal::FromMemStick, ""});
    usb.run([&] {
        Configuration_w_Qt& config = usb.config();
        EXPECT_EQ(config.modifyPathForMobileApp("/volumes/Stick/Logs"), "/volumes/Stick/Logs");
        EXPECT_EQ(config.modifyPathForMobileApp("/U"), "/U");
        config.setSessionLogLocation("/Volumes/Stick/Logs");
        EXPECT_EQ(config.getSessionLogPathInternal(), "/Volumes/Stick/Logs");
        config.setSessionLogLocation("");
        EXPECT_EQ(config.getSessionLogPathInternal().find('\\'), std::string::npos) << "the default uses '/'";
    });
    usb.drop();
    EXPECT_EQ(readFile(usb.userFile()).find("AppStartDrive"), std::string::npos);
}

TEST(ConfigurationRules, ASessionCommentSetThatDiffersOnlyInOneOptionIsAnnounced)
{
    ConfigurationRig rig;
    rig.create();
    rig.announcements();
    rig.run([&] {
        application::dm::SessionComments comments = rig.config().getSessionComments();
        ASSERT_EQ(comments.size(), 3u);
        EXPECT_EQ(comments.at(1).name, "standard1");
        EXPECT_EQ(comments.at(1).timing, 2);
        rig.config().setSessionComments(comments);
    });
    EXPECT_EQ(rig.announcements(), 0);
    rig.run([&] {
        application::dm::SessionComments comments = rig.config().getSessionComments();
        comments.at(2).option = 1;
        rig.config().setSessionComments(comments);
        application::dm::Comment twelve(12, "x");
        EXPECT_EQ(twelve.name, "standard12");
    });
    EXPECT_EQ(rig.announcements(), 1);
}

TEST(ConfigurationRules, InWebModeTheTwoHintsAreSuppressedWhateverIsStored)
{
    ConfigurationRig rig;
    rig.create({3, melko::guest, quvenal::FromInternet, ""});
    rig.announcements();
    rig.run([&] {
        EXPECT_TRUE(rig.config().loginAdvantagesHintIsSuppressed());
        EXPECT_TRUE(rig.config().TLX_UsageChanges_quv12_to_quv15_Hint_isSuppressed());
        EXPECT_FALSE(rig.config().diagnosisConfigDialogRequestIsSuppressed());
        rig.config().suppressLoginAdvantagesHint(false);
        EXPECT_TRUE(rig.config().loginAdvantagesHintIsSuppressed());
    });
    EXPECT_EQ(rig.announcements(), 1);
    rig.drop();
    EXPECT_NE(readFile(rig.userFile()).find("suppressLoginAdvantagesHint=false"), std::string::npos);
}

TEST(ConfigurationRules, GeometryIsWrittenEachTimeAndNeverAnnounced)
{
    ConfigurationRig rig;
    rig.create();
    rig.announcements();
    rig.run([&] {
        rig.config().setGeometry("EndView", QByteArray());
        EXPECT_FALSE(rig.config().hasGeometry("EndView"));
        rig.config().setGeometry("EndView", QByteArray("\x01\x02", 2));
        EXPECT_TRUE(rig.config().hasGeometry("EndView"));
        EXPECT_FALSE(rig.config().hasGeometry("Other"));
        rig.config().setVisibleShowArea(hx::Region());
        rig.config().setWorkspaceSortedColumn(-1);
        rig.config().sortOrder(2);
    });
    EXPECT_EQ(rig.announcements(), 0);
    rig.run([&] {
        EXPECT_EQ(rig.config().getLedronaPath(), hx::io::Path::mApplicationDirectory + "quvenal Ledrona/quvenalLedrona.exe");
    });
}

TEST(ConfigurationRules, LoggingIntoAFileMakesItsFolderWithoutShellAndAnyStoredValueCountsAsOn)
{
    ConfigurationRig rig;
    rig.create();
    const std::string folder = hx::FullLog::logDirectory();
    rig.announcements();
    rig.run([&] {
        rig.config().setEnableLoggingOutputInFile(false);
        rig.config().setEnableLoggingOutputInFile(true);
        rig.config().setEnableLoggingOutputInFile(true);
    });
    EXPECT_EQ(rig.announcements(), 1);
    if (!folder.empty()) {
        EXPECT_EQ(test_support::modeOf(folder), 0755u);
    }
    rig.run([&] { rig.config().setEnableLoggingOutputInFile(false); });
    EXPECT_EQ(rig.announcements(), 1);
    rig.drop();
    EXPECT_EQ(readFile(rig.allUsersFile()).find("enableLog"), std::string::npos);

    test_support::writeFile(rig.allUsersFile(), "[General]\nenableLog=\" 4 1\"\n");
    rig.create();
    rig.run([&] {
        EXPECT_TRUE(rig.config().isLoggingToFileEnabled());
        rig.config().setEnableLoggingOutputInFile(true);
    });
    rig.drop();
    EXPECT_NE(readFile(rig.allUsersFile()).find("enableLog=\" 4 1\""), std::string::npos);
}

} // namespace
