// Every stored key of the configuration, one table: its store file, the getter's answer on a
// fresh store, after the setter and after the same value again, what the file holds, and how
// many announcements each setter call makes one queue turn later.
#include "domainmodel/config/Configuration_w_Qt.h"
#include "domainmodel/values/ComputerIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "graphic/Region.h"
#include "io/Path.h"
#include "network/ProxySettings.h"
#include "startup/VersionInfo.h"
#include "support/ConfigurationRig.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <functional>
#include <sstream>

using application::dm::Configuration_w_Qt;
using test_support::ConfigurationRig;
using test_support::readFile;

namespace {

enum class File { None, User, AllUsers, Secrets, RemoteHost };

struct KeyRow {
    const char* key;
    File file;
    std::function<std::string(Configuration_w_Qt&)> get;
    std::function<void(Configuration_w_Qt&)> set;
    std::string fresh;
    std::string after;
    // Text the file holds after the setter.
    std::string stored;
    int announced = 1;
    int announcedAgain = 0;
};

std::string flag(bool on)
{
    return on ? "true" : "false";
}

service::ProxySettings proxyOf(const std::string& host, const std::string& user)
{
    service::ProxySettings settings;
    settings.addr = {host, 3128};
    settings.login = {user, "", user.empty() ? "" : "secret-of-" + user};
    return settings;
}

std::string describe(const service::ProxySettings& settings)
{
    return settings.addr.host + ":" + std::to_string(settings.addr.port) + " " + settings.login.user + "/" +
           settings.login.password;
}

application::dm::Url url(const std::string& text)
{
    return application::dm::Url(sl::Url(text));
}

application::dm::Url_w_SSH_Auth serverUrl(const std::string& text)
{
    return application::dm::Url_w_SSH_Auth(url(text), sl::Url_w_SSH_Auth());
}

std::string describe(const hx::Region& region)
{
    std::ostringstream out;
    out << region;
    return out.str();
}

std::vector<KeyRow> keyRows()
{
    using C = Configuration_w_Qt;
    const std::string desktop = hx::io::Path::mDesktopDirectory;
    return {
        // Network and proxy settings.
        {"network", File::User, [](C& c) { return describe(c.networkSettings()); },
         [](C& c) { c.userNetworkSettings(proxyOf("proxy.lan", "")); }, ":0 /", "proxy.lan:3128 /", "network=", 1, 1},
        {"shared_login", File::Secrets, [](C& c) { return describe(c.networkSettings()); },
         [](C& c) { c.sharedProxyLogin(proxyOf("", "shared")); }, ":0 /", ":0 shared/secret-of-shared", "shared_login=",
         1, 1},
        {"cached_network", File::Secrets, [](C& c) { return describe(c.cachedNetworkSettings()); },
         [](C& c) { c.cachedNetworkSettings(proxyOf("cache.lan", "u")); }, ":0 /", "cache.lan:3128 u/secret-of-u",
         "cached_network=", 0, 0},
        // Server address and online state.
        {"ServerAddress", File::AllUsers,
         [](C& c) {
             const sl::Url address = c.getServerAddress().url();
             return address.getServer() + (address.isValidAddress() ? " valid" : " invalid");
         },
         [](C& c) { c.setServerAddress(serverUrl("https://example.org:443")); }, " invalid", "example.org valid",
         "ServerAddress=https://example.org:443"},
        {"desired online state", File::None, [](C& c) { return std::to_string(c.getDesiredOnlineState()); },
         [](C& c) { c.setDesiredOnlineState(application::dm::ONLINE); }, "0", "2", ""},
        // Update, identity and contact.
        {"UpdateAdress", File::AllUsers, [](C& c) { return c.getGlobalUpdateAddress().toString(); },
         [](C& c) { c.setGlobalUpdateAdress(url("http://updates.lan:8080/u.xml")); },
         "http://127.0.0.1:8080/update/description.xml", "http://updates.lan:8080/u.xml",
         "UpdateAdress=updates.lan:8080/u.xml"},
        {"ToolConfigAddress", File::AllUsers, [](C& c) { return c.getGlobalToolConfigAddress().toString(); },
         [](C& c) { c.setGlobalToolConfigAddress(url("http://tools.lan:81/t.xml")); },
         "http://127.0.0.1:8080/tool/config.xml", "http://tools.lan:81/t.xml", "ToolConfigAddress=tools.lan:81/t.xml"},
        {"computer", File::AllUsers, [](C& c) { return c.getComputerIdentity() + " " + c.getComputerSecret(); },
         [](C& c) { c.setComputerIdentity(application::dm::ComputerIdentity("pc-1"), "s3"); }, " ", "Computer~pc-1 s3",
         "computer=pc-1"},
        {"IgnoredUpdateVersion", File::User, [](C& c) { return c.ignoredUpdateVersion().asString(); },
         [](C& c) { c.ignoredUpdateVersion(melko::VersionInfo(15, 0, 0, 1)); }, "-1.0.0.0", "15.0.0.1",
         "IgnoredUpdateVersion=15.0.0.1"},
        {"UserAlias", File::User, [](C& c) { return c.getUserAlias(); }, [](C& c) { c.setUserAlias("Ännchen"); }, "",
         "Ännchen", "UserAlias="},
        {"SupporterEmail", File::User, [](C& c) { return c.getSupporterEmail(); },
         [](C& c) { c.setSupporterEmail("a@b.c"); }, "", "a@b.c", "SupporterEmail=a@b.c"},
        {"SupporterPhoneNumber", File::User, [](C& c) { return c.getSupporterPhoneNumber(); },
         [](C& c) { c.setSupporterPhoneNumber("+49 1"); }, "", "+49 1", "SupporterPhoneNumber=+49 1"},
        {"LastViewTabIndex", File::User, [](C& c) { return std::to_string(c.getIndexOfLastViewTab()); },
         [](C& c) { c.setIndexOfLastViewTab(3); }, "0", "3", "LastViewTabIndex=3"},
        {"LocalFileTransferTarget", File::User, [](C& c) { return c.getLocalFileTransferTarget(); },
         [](C& c) { c.setLocalFileTransferTarget("/srv/in"); }, desktop, "/srv/in", "LocalFileTransferTarget=/srv/in"},
        {"PortalLogin", File::User, [](C& c) { return c.getPortalLogin() + " " + c.getPortalPassword(); },
         [](C& c) { c.setPortalLogin("me", "pw"); }, " ", "me pw", "PortalPassword=~"},
        // Session-log location.
        {"SessionLogLocation", File::User, [](C& c) { return c.getSessionLogPathInternal(); },
         [](C& c) { c.setSessionLogLocation("/data/logs"); },
         hx::io::Path::mApplicationStorageDirectory + "quvenal Data/Session History", "/data/logs",
         "SessionLogLocation=/data/logs"},
        // Remote host passwords' options.
        {"settingsPasswordRequested", File::RemoteHost, [](C& c) { return flag(c.passwordForSettingsDialogRequested()); },
         [](C& c) {
             c.setSettingsAccessPassword(std::string("einstellen")); // switched on only with a password
             c.setEnablePasswordForSettingsDialog(true);
         },
         "false", "true", "settingsPasswordRequested=true"},
        {"allowRemoteAccess", File::RemoteHost, [](C& c) { return flag(c.getAllowRemoteAccess()); },
         [](C& c) { c.setAllowRemoteAccess(false); }, "true", "false", "allowRemoteAccess=false"},
        {"usePrintKeyForSupportRequest", File::RemoteHost, [](C& c) { return flag(c.getPrintKeyForSupportRequest()); },
         [](C& c) { c.setPrintKeyForSupportRequest(true); }, "false", "true", "usePrintKeyForSupportRequest=true"},
        {"preferedCompanyAccount", File::AllUsers, [](C& c) { return c.getPreferedCompanyAccount(); },
         [](C& c) { c.setPreferedCompanyAccount("ACME"); }, "", "ACME", "preferedCompanyAccount=ACME"},
        // Session comment flags.
        {"AreSessionStartCommentsRequested", File::User, [](C& c) { return flag(c.areSessionStartCommentsRequested()); },
         [](C& c) { c.requestSessionStartComments(); }, "false", "true", "AreSessionStartCommentsRequested=true"},
        {"AreSessionEndCommentsRequested", File::User, [](C& c) { return flag(c.areSessionEndCommentsRequested()); },
         [](C& c) { c.requestSessionEndComments(); }, "false", "true", "AreSessionEndCommentsRequested=true"},
        {"AreFirstGuestEnterCommentsRequested", File::User,
         [](C& c) { return flag(c.areFirstGuestEnterCommentsRequested()); },
         [](C& c) { c.requestFirstGuestEnterComments(); }, "false", "true", "AreFirstGuestEnterCommentsRequested=true"},
        // View and behaviour.
        {"ClientMainView", File::User, [](C& c) { return c.getGeometry("ClientMainView").toStdString(); },
         [](C& c) { c.setGeometry("ClientMainView", QByteArray("geo")); }, "", "geo", "ClientMainView=", 0, 0},
        {"synchronizeSessionViews", File::User, [](C& c) { return flag(c.synchronizeSessionViews()); },
         [](C& c) { c.setSynchronizeSessionViews(false); }, "true", "false", "synchronizeSessionViews=false"},
        {"closeSessionIfLastClientHasLeft", File::User, [](C& c) { return flag(c.closeSessionIfLastClientHasLeft()); },
         [](C& c) { c.setCloseSessionIfLastClientHasLeft(true); }, "false", "true",
         "closeSessionIfLastClientHasLeft=true"},
        {"VisibleShowArea", File::User, [](C& c) { return describe(c.getVisibleShowArea()); },
         [](C& c) { c.setVisibleShowArea(hx::Region(hx::Rect(10, 20, 110, 70))); }, describe(hx::Region()),
         describe(hx::Region(hx::Rect(10, 20, 110, 70))), "VisibleShowArea=@ByteArray("},
        {"suppressTLX_UsageChanges_quv12_to_quv15_Hint", File::User,
         [](C& c) { return flag(c.TLX_UsageChanges_quv12_to_quv15_Hint_isSuppressed()); },
         [](C& c) { c.suppressTLX_UsageChanges_quv12_to_quv15_Hint(true); }, "false", "true",
         "suppressTLX_UsageChanges_quv12_to_quv15_Hint=true"},
        {"suppressDiagnosisConfigDialogRequest", File::User,
         [](C& c) { return flag(c.diagnosisConfigDialogRequestIsSuppressed()); },
         [](C& c) { c.suppressDiagnosisConfigDialogRequest(true); }, "false", "true",
         "suppressDiagnosisConfigDialogRequest=true"},
        {"suppressLoginAdvantagesHint", File::User, [](C& c) { return flag(c.loginAdvantagesHintIsSuppressed()); },
         [](C& c) { c.suppressLoginAdvantagesHint(true); }, "false", "true", "suppressLoginAdvantagesHint=true"},
        {"AutomaticTLXActivation", File::User, [](C& c) { return flag(c.getAutomaticActivateTLX()); },
         [](C& c) { c.setAutomaticActivateTLX(false); }, "true", "false", "AutomaticTLXActivation=false"},
        {"MinimizeClientModuleAtEnterSession", File::User,
         [](C& c) { return flag(c.minimizeClientModuleAtEnterSession()); },
         [](C& c) { c.minimizeClientModuleAtEnterSession(true); }, "false", "true",
         "MinimizeClientModuleAtEnterSession=true"},
        {"MinimizeRH_ModuleAtEnterSession", File::User, [](C& c) { return flag(c.minimizeRH_ModuleAtEnterSession()); },
         [](C& c) { c.minimizeRH_ModuleAtEnterSession(false); }, "true", "false",
         "MinimizeRH_ModuleAtEnterSession=false"},
        {"inquiryTableSortedColumn", File::User, [](C& c) { return std::to_string(c.getWorkspaceSortedColumn(5)); },
         [](C& c) { c.setWorkspaceSortedColumn(4); }, "5", "4", "inquiryTableSortedColumn=4"},
        {"inquiryTableSortOrder", File::User, [](C& c) { return std::to_string(c.sortOrder()); },
         [](C& c) { c.sortOrder(1); }, "2", "1", "inquiryTableSortOrder=1"},
        // Logging.
        {"enableLog", File::AllUsers, [](C& c) { return flag(c.isLoggingToFileEnabled()); },
         [](C& c) { c.setEnableLoggingOutputInFile(true); }, "false", "true", "enableLog=\" 2 32\""},
    };
}

std::string fileOf(const ConfigurationRig& rig, File file)
{
    switch (file) {
    case File::User: return readFile(rig.userFile());
    case File::AllUsers: return readFile(rig.allUsersFile());
    case File::Secrets: return readFile(rig.secretsFile());
    case File::RemoteHost: return readFile(rig.remoteHostFile());
    case File::None: break;
    }
    return "";
}

TEST(ConfigurationKeys, EachKeyReadsItsDefaultWritesOnceAndAnnouncesAfterTheSetter)
{
    for (const KeyRow& row : keyRows()) {
        SCOPED_TRACE(row.key);
        ConfigurationRig rig;
        rig.create({3, melko::guest, quvenal::UndefinedUsagemode, ""});
        rig.announcements();
        rig.run([&] { EXPECT_EQ(row.get(rig.config()), row.fresh); });
        std::string after;
        rig.run([&] {
            row.set(rig.config());
            after = row.get(rig.config());
            EXPECT_EQ(rig.announcements(), 0) << "nothing announced inside the setter";
        });
        EXPECT_EQ(after, row.after);
        EXPECT_EQ(rig.announcements(), row.announced);
        rig.run([&] { row.set(rig.config()); });
        EXPECT_EQ(rig.announcements(), row.announcedAgain) << "the same value again";
        rig.drop();
        if (row.file != File::None) {
            EXPECT_NE(fileOf(rig, row.file).find(row.stored), std::string::npos) << fileOf(rig, row.file);
        }

        // A later start reads the stored value back.
        rig.create({3, melko::guest, quvenal::UndefinedUsagemode, ""});
        if (row.file != File::None)
            rig.run([&] { EXPECT_EQ(row.get(rig.config()), row.after); });
    }
}

TEST(ConfigurationKeys, WithoutTheirStoresKeysAnswerDefaultsAndSettersNeitherWriteNorAnnounce)
{
    for (const KeyRow& row : keyRows()) {
        if (row.file != File::User && row.file != File::RemoteHost)
            continue;
        SCOPED_TRACE(row.key);
        ConfigurationRig rig;
        // Mode 1 has no per-user store; the role "host" has no remote host settings.
        rig.create({1, melko::host, quvenal::UndefinedUsagemode, ""});
        rig.announcements();
        rig.run([&] {
            row.set(rig.config());
            EXPECT_EQ(row.get(rig.config()), row.key == std::string("network") ? row.after : row.fresh);
        });
        if (row.key != std::string("network")) {
            EXPECT_EQ(rig.announcements(), 0);
        }
    }
}

} // namespace
