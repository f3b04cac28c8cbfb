// The company account's record: defaults of absent keys, the defaults written at creation,
// the Rareri-Doza defaults and the IO-device policy, company properties and the registered
// supporters' stored form, the compressed terms (bad or oversized values answer ""), the
// documentation settings by role, the available supporters' keys and the related identities.
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"

#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "presentation/JsonMessage.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using application::dm::CompanyAccount;
using application::dm::CompanyAccountIdentity;
using application::dm::CompanyAccountName;
using application::dm::CompanyAccountNameIdentity;
using application::dm::Identity;
using application::dm::ServerDO;
using service::SupporterDescriptionValue;

namespace {

const std::string cTermsKey = "CompanyAGBs~CompressedAGB_Content";
const std::string cActiveKey = "CompanyAGBs~isActive";

// A distributed object standing for a supporter, at a fixed address.
class Peer : public application::dm::DistributedDO_Base {
public:
    explicit Peer(const std::string& identity)
    {
        setAddress(service::middleware::Addr("H", identity), true);
    }
    void serialize(sl::Message&) const override {}
};

class CompanyAccountTest : public ::testing::Test {
protected:
    CompanyAccountTest()
    {
        worker.run([&] {
            account = new CompanyAccount;
            account->bind(nullptr, nullptr, "CompanyAccount~F1");
        });
    }
    ~CompanyAccountTest() override
    {
        worker.run([&] { account.reset(); });
    }
    // Loads the values as the server sent them, then runs creation.
    void create(const ServerDO::Values& onServer = {})
    {
        on([&](CompanyAccount& a) {
            a.combine(onServer, "1.0");
            a.onCreationDone();
        });
    }
    void on(const std::function<void(CompanyAccount&)>& step)
    {
        worker.run([&] { step(*account); });
    }
    ServerDO::Values values()
    {
        ServerDO::Values all;
        on([&](CompanyAccount& a) {
            for (const std::string& key : a.get())
                all[key] = a.get(key);
        });
        return all;
    }

    test_support::Worker worker{"account"};
    SmartPtr<CompanyAccount> account;
};

TEST_F(CompanyAccountTest, AnEmptyRecordAnswersTheDefaultsOfItsKeys)
{
    on([](CompanyAccount& a) {
        EXPECT_EQ(a.name(), "");
        EXPECT_EQ(a.email(), "");
        EXPECT_EQ(a.guestModulColor(), "#393a42");
        EXPECT_EQ(a.guestModulTextColor(), "#eaeaea");
        EXPECT_TRUE(a.getHintGuestOnSessionRecording());
        EXPECT_FALSE(a.isAutomaticRecordingStart());
        EXPECT_FALSE(a.showCustomAdScreenAtClient());
        EXPECT_TRUE(a.isToTurnWallpaperAtDefault());
        EXPECT_EQ(a.ioDevicePolicy(), 17u);
        EXPECT_TRUE(a.isRHAccessByPasswordDefault());
        EXPECT_EQ(a.sessionEndPolicy(), 0);
        EXPECT_EQ(a.forcedMinVersion(), "");
        EXPECT_FALSE(a.documentationSettingsAreSetToLocked());
        EXPECT_FALSE(a.AGBsAreActive());
        EXPECT_EQ(a.companyAGBs(), "");
        EXPECT_TRUE(a.registeredSupporters().empty());
        EXPECT_TRUE(a.companyAccountNameIdentity().empty());
        EXPECT_FALSE(a.atLeastOneSupporterAvailable());
    });
}

TEST_F(CompanyAccountTest, CreationWritesTheTermsDefaultsOnlyForAbsentKeys)
{
    create();
    const ServerDO::Values written = values();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written.at(cActiveKey), "0");
    on([](CompanyAccount& a) {
        EXPECT_FALSE(a.AGBsAreActive());
        EXPECT_EQ(a.companyAGBs(), CompanyAccount::defaultTerms());
        EXPECT_NE(a.companyAGBs().find("Support-Bedingungen"), std::string::npos);
    });
}

TEST_F(CompanyAccountTest, CreationKeepsWhatTheServerHolds)
{
    const std::string terms = CompanyAccount::compressTerms("<b>ours</b>");
    create({{cActiveKey, ""}, {cTermsKey, terms}});
    EXPECT_EQ(values(), (ServerDO::Values{{cActiveKey, ""}, {cTermsKey, terms}}));
    on([](CompanyAccount& a) {
        EXPECT_FALSE(a.AGBsAreActive());
        EXPECT_EQ(a.companyAGBs(), "<b>ours</b>");
        a.AGBsAreActive(true);
        EXPECT_EQ(a.get(cActiveKey), "1");
        EXPECT_TRUE(a.AGBsAreActive());
    });
}

TEST_F(CompanyAccountTest, RemoteHostDefaultsWriteOnlyWhereTheRulesSay)
{
    on([](CompanyAccount& a) {
        a.turnOffWallpaperAtDefault(); // written although it already reads true
        a.leaveMonitorOnAtDefault();   // reads false already: nothing written
        a.accessRHByPasswordDefault(); // reads 1 already: nothing written
        EXPECT_EQ(a.get(), (ServerDO::Keys{"RemoteHostDefault~TurnOffWallpaper"}));
        EXPECT_EQ(a.get("RemoteHostDefault~TurnOffWallpaper"), "[true]");
        a.turnOffMonitorAtDefault();
        EXPECT_EQ(a.get("RemoteHostDefault~TurnOffMonitor"), "[true]");
        a.accessRHBySupportPermissionDefault();
        EXPECT_EQ(a.get("RemoteHostDefault~AccessPolicy"), "[0]");
        EXPECT_FALSE(a.isRHAccessByPasswordDefault());
        a.logoutRemoteHostUserAtSessionEnd();
        EXPECT_EQ(a.get("PostSessionPolicy"), "[2]");
        EXPECT_TRUE(a.isRemoteHostUserIsLoggedOutAtSessionEnd());
        a.forcedMinVersion("not a version");
        EXPECT_EQ(a.forcedMinVersion(), "not a version");
    });
}

TEST_F(CompanyAccountTest, TheIoDevicePolicyComposesTheThreeDefaults)
{
    struct Case {
        bool monitorOff, inputOff, wallpaperOff;
        uint32_t policy;
    };
    for (const Case& c : {Case{true, false, false, 5}, Case{true, true, true, 21}, Case{false, false, false, 1},
                          Case{false, true, false, 3}, Case{false, true, true, 19}}) {
        on([&](CompanyAccount& a) {
            c.monitorOff ? a.turnOffMonitorAtDefault() : a.leaveMonitorOnAtDefault();
            c.inputOff ? a.turnOffLocalInputAtDefault() : a.leaveLocalInputOnAtDefault();
            c.wallpaperOff ? a.turnOffWallpaperAtDefault() : a.leaveWallpaperOnAtDefault();
            EXPECT_EQ(a.ioDevicePolicy(), c.policy) << c.monitorOff << c.inputOff << c.wallpaperOff;
        });
    }
}

TEST_F(CompanyAccountTest, CompanyPropertiesStoreTheSupportersAndOnlyNonEmptyTexts)
{
    SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties);
    properties->registeredSupporters = {
        new SupporterDescriptionValue("Ann", "ann@x", "1", service::supporter | service::supporterAdmin),
        new SupporterDescriptionValue("Bob", "bob@x", "", service::localAdmin)};
    on([&](CompanyAccount& a) {
        a.email("desk@x");
        a.namedByUser("Desk");
        a.set(SmartPtr<service::CompanyProperties>());
        a.set(properties);
        EXPECT_EQ(a.get("RegisteredSupporters"),
                  R"([[["1.0","ann@x","Ann","1",["supporter","supporterAdmin"]],["1.0","bob@x","Bob","",["localAdmin"]]]])");
        EXPECT_EQ(a.email(), "desk@x");
        EXPECT_EQ(a.name(), "Desk");
        const CompanyAccount::SupporterList read = a.registeredSupporters();
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0]->roles, uint32_t(service::supporter | service::supporterAdmin));
        EXPECT_EQ(read[1]->accountName, "bob@x");

        properties->email = "new@x";
        properties->userDefinedName = "New";
        a.set(properties);
        EXPECT_EQ(a.email(), "new@x");
        EXPECT_EQ(a.name(), "New");
    });
}

TEST_F(CompanyAccountTest, DisplayNamesOfRegisteredSupportersMatchTheAccountNameExactly)
{
    SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties);
    properties->registeredSupporters = {new SupporterDescriptionValue("First", "ann@x", "", service::supporter),
                                        new SupporterDescriptionValue("Second", "ann@x", "", service::supporter)};
    on([&](CompanyAccount& a) {
        a.set(properties);
        EXPECT_EQ(a.displayNameOfRegisteredSupporter("ann@x"), "First");
        EXPECT_EQ(a.displayNameOfRegisteredSupporter("Ann@x"), "");
    });
}

TEST_F(CompanyAccountTest, TermsRoundTripAndBadValuesAnswerTheEmptyText)
{
    const std::string html = "<p>Bedingungen \xC3\xBC \"quoted\"</p>";
    on([&](CompanyAccount& a) {
        a.companyAGBs(html);
        EXPECT_EQ(a.companyAGBs(), html);
        const std::string stored = a.get(cTermsKey);
        EXPECT_EQ(stored.substr(0, 2), "[\"");
    });
    const std::string notDeflated = [] {
        hx::mem::MemoryAtomList bytes;
        bytes.write(std::string("[\"plain\"]"));
        hx::mem::MemoryAtomList text;
        hx::mem::MemoryAtomList::base64(text, bytes);
        std::string base64;
        text.peek(base64);
        return "[\"" + base64 + "\"]";
    }();
    for (const std::string& bad :
         {std::string(), std::string("garbage"), std::string("[]"), std::string("[\"\"]"), std::string("[\"!!!\"]"),
          std::string("[42]"), notDeflated, ServerDO::compressedText("{\"no\":\"array\"}"),
          ServerDO::compressedText("[42]"), CompanyAccount::compressTerms(std::string(CompanyAccount::cMaxTermsBytes, 'a'))}) {
        EXPECT_EQ(CompanyAccount::decompressTerms(bad), "") << bad.substr(0, 60);
    }
    EXPECT_EQ(CompanyAccount::decompressTerms(CompanyAccount::compressTerms(std::string(1 << 20, 'a'))).size(), 1u << 20);
}

TEST_F(CompanyAccountTest, WhoMaySetTeamSettingsFollowsRoleAndLock)
{
    struct Case {
        int32_t roles;
        bool unlocked, locked;
    };
    const int32_t local = service::localAdmin, supporter = service::supporter, admin = service::supporterAdmin;
    for (const Case& c : {Case{admin, true, true}, Case{local, false, false}, Case{supporter | local, true, true},
                          Case{supporter, true, false}, Case{0, false, false}}) {
        on([&](CompanyAccount& a) {
            a.unlockDocumentationSettingsForSupporter(admin);
            EXPECT_EQ(a.isAllowedToSetSettingsForTeam(c.roles), c.unlocked) << c.roles;
            a.lockDocumentationSettingsForSupporter(admin);
            EXPECT_EQ(a.isAllowedToSetSettingsForTeam(c.roles), c.locked) << c.roles;
            EXPECT_EQ(a.documentationSettingsLockedForSupporter(c.roles), !(c.roles & (local | admin))) << c.roles;
        });
    }
}

TEST_F(CompanyAccountTest, DocumentationSettingsGoToTheCompanyKeysOnlyWhereTheRoleAllows)
{
    const int32_t supporter = service::supporter, admin = service::supporterAdmin;
    on([&](CompanyAccount& a) {
        a.lockDocumentationSettingsForSupporter(supporter);
        EXPECT_FALSE(a.documentationSettingsAreSetToLocked());
        a.lockDocumentationSettingsForSupporter(admin);
        EXPECT_EQ(a.get("DocumentationSettingsLocked"), "[true]");

        a.requestSessionEndComments(supporter); // locked: only the local configuration
        EXPECT_EQ(a.get("SessionFinishCommentActive"), "");
        a.requestSessionEndComments(admin);
        EXPECT_EQ(a.get("SessionFinishCommentActive"), "[true]");
        EXPECT_TRUE(a.areSessionEndCommentsRequested(supporter));
        a.dontRequestFirstGuestEnterComments(admin);
        EXPECT_EQ(a.get("FirstClientEnterCommentActive"), "[false]");

        EXPECT_EQ(a.sessionLogPathForSupporter(supporter), "");
        a.setSessionlogPath("/srv/logs", admin);
        EXPECT_EQ(a.get("SessionLogPath"), "/srv/logs");
        EXPECT_EQ(a.sessionLogPathForSupporter(supporter), "/srv/logs");
        a.unlockDocumentationSettingsForSupporter(admin);
        a.setSessionlogPath("/elsewhere", admin); // unlocked: the local configuration's
        EXPECT_EQ(a.get("SessionLogPath"), "/srv/logs");
    });
}

TEST_F(CompanyAccountTest, AvailableSupportersAreExpiringKeysUnderTheirEscapedAddress)
{
    SmartPtr<Peer> tilde, plain;
    on([&](CompanyAccount& a) {
        tilde = new Peer("Supporter~a~b");
        plain = new Peer("Supporter~c");
        a.addAvailableSupporter(tilde);
        a.addAvailableSupporter(plain);
        const std::string key = "Supporter~H/Supporter{TILDE}a{TILDE}b";
        EXPECT_EQ(a.get(key), "H/Supporter~a~b");
        EXPECT_EQ(a.lifecycles().at(key), ServerDO::cExpiring);
        EXPECT_EQ(a.availableSupporterIdentities(),
                  (std::deque<Identity>{Identity("H/Supporter~a~b"), Identity("H/Supporter~c")}));
        EXPECT_TRUE(a.atLeastOneSupporterAvailable());
        a.removedAvailableSupporter(tilde);
        a.removedAvailableSupporter(tilde);
        EXPECT_EQ(a.availableSupporterIdentities(), (std::deque<Identity>{Identity("H/Supporter~c")}));
        tilde.reset();
        plain.reset();
    });
}

TEST_F(CompanyAccountTest, RelatedIdentitiesCarryTheAccountsNamePart)
{
    on([](CompanyAccount& a) {
        EXPECT_EQ(a.inquiriesIdentity(), "Inquiries~F1");
        EXPECT_EQ(a.inquiriesArchiveIdentity(), "InquiriesArchive~F1");
        EXPECT_EQ(a.assignedComputersIdentity(), "AssignedComputers~F1");
        a.set(CompanyAccountNameIdentity("4711"));
        EXPECT_EQ(a.get("CompanyAccountNameIdentity"), "CompanyAccountName~4711");
        EXPECT_EQ(a.companyAccountNameIdentity(), CompanyAccountNameIdentity("CompanyAccountName~4711"));
    });
}

// A settings record of the company, empty and created (on the worker).
SmartPtr<application::dm::CompanyAccountSettings> createdSettings()
{
    SmartPtr<application::dm::CompanyAccountSettings> settings(new application::dm::CompanyAccountSettings);
    settings->bind(nullptr, nullptr, "CompanyAccountSettings~F1");
    settings->onCreationDone();
    return settings;
}

// Counts the change announcements of the account.
struct Announcements : hx::delegate::CallBack {
    void onChange() { ++count; }
    int count = 0;
};

TEST_F(CompanyAccountTest, CompanySettingsAreHandedOnAndFallBackWithoutThem)
{
    using application::dm::CompanyAccountSettings;
    using Pair = CompanyAccount::PasswordPair;
    create();
    const ServerDO::Values before = values();
    // Without settings: the setters change nothing, the getters answer the company defaults.
    on([](CompanyAccount& a) {
        a.useRHDefaultSettings(true);
        a.defaultForbidAdHocSession(false);
        a.defaultRhAccessPw("pw");
        a.showTaxameter();
        a.toolConfiguration("tool", application::dm::ToolConfig::createDefault());
        EXPECT_FALSE(a.areRHDefaultSettingsUsed());
        EXPECT_FALSE(a.shouldTaxameterBeShown());
        EXPECT_FALSE(a.hasToGeneratedReport());
        EXPECT_FALSE(a.useSessionPassword());
        EXPECT_TRUE(a.askForSupportPermissionByGuest());
        EXPECT_TRUE(a.defaultIsUsedRhSettingsPw());
        EXPECT_TRUE(a.defaultIsAdHocSessionForbidden());
        EXPECT_TRUE(a.defaultIsHotKeyDeactivated());
        EXPECT_TRUE(a.defaultIsFileTransferDeactivated());
        EXPECT_TRUE(a.defaultHasAutomaticRemoteHostUpdate());
        EXPECT_EQ(a.defaultRhAccessPw(), Pair());
        EXPECT_EQ(a.defaultRhSettingsPw(), Pair());
        EXPECT_FALSE(a.isCorrectDefaultRhAccessPw("pw"));
        EXPECT_FALSE(a.isCorrectDefaultRhAccessPw(""));
        EXPECT_FALSE(a.toolConfiguration("tool"));
    });
    EXPECT_EQ(values(), before);

    SmartPtr<CompanyAccountSettings> settings;
    on([&](CompanyAccount& a) {
        settings = createdSettings();
        a.set(settings);
        a.useRHDefaultSettings(true);
        a.defaultForbidAdHocSession(false);
        a.defaultDeactivateHotKey(false);
        a.defaultDeactivateFileTransfer(false);
        a.defaultAutomaticRemoteHostUpdate(false);
        a.defaultUseRhSettingsPw(false);
        a.defaultRhAccessPw("access");
        a.defaultRhSettingsPw("settings");
        a.askForSupportPermissionByGuest(false);
        // What the account wrote is in the settings record, and the account reads it back.
        EXPECT_TRUE(settings->areRHDefaultSettingsUsed());
        EXPECT_FALSE(settings->defaultIsAdHocSessionForbidden());
        EXPECT_TRUE(settings->isCorrectDefaultRhAccessPw("access"));
        EXPECT_TRUE(a.areRHDefaultSettingsUsed());
        EXPECT_FALSE(a.defaultIsAdHocSessionForbidden());
        EXPECT_FALSE(a.defaultIsHotKeyDeactivated());
        EXPECT_FALSE(a.defaultIsFileTransferDeactivated());
        EXPECT_FALSE(a.defaultHasAutomaticRemoteHostUpdate());
        EXPECT_FALSE(a.defaultIsUsedRhSettingsPw());
        EXPECT_FALSE(a.askForSupportPermissionByGuest());
        EXPECT_EQ(a.defaultRhAccessPw(), settings->defaultRhAccessPw());
        EXPECT_NE(a.defaultRhAccessPw(), Pair());
        EXPECT_TRUE(a.isCorrectDefaultRhAccessPw("access"));
        EXPECT_TRUE(a.isCorrectDefaultRhSettingsPw("settings"));
        EXPECT_FALSE(a.isCorrectDefaultRhSettingsPw("access"));
    });
    EXPECT_EQ(values(), before) << "the account's own record holds none of the settings";
    on([&](CompanyAccount&) { settings.reset(); });
}

TEST_F(CompanyAccountTest, ChangesOfTheAttachedSettingsAreAnnouncedAsTheAccountsOwn)
{
    using application::dm::CompanyAccountSettings;
    create();
    Announcements seen;
    // An announcement and its delivery to the account's thread take a queue turn each.
    auto settle = [this] {
        for (int turn = 0; turn < 3; ++turn)
            on([](CompanyAccount&) {});
    };
    SmartPtr<CompanyAccountSettings> settings;
    on([&](CompanyAccount& a) {
        a.getChangeEvent().connect(&seen, &Announcements::onChange);
        settings = createdSettings();
        a.set(settings);
        EXPECT_EQ(seen.count, 0) << "announced at a later turn";
    });
    settle();
    EXPECT_EQ(seen.count, 1);
    on([&](CompanyAccount& a) { a.set(settings); });
    settle();
    EXPECT_EQ(seen.count, 1) << "the same settings again";
    on([&](CompanyAccount&) { settings->hideTaxameter(); });
    settle();
    EXPECT_EQ(seen.count, 2);
    on([&](CompanyAccount& a) {
        a.set(SmartPtr<CompanyAccountSettings>());
        EXPECT_TRUE(a.defaultIsAdHocSessionForbidden());
        EXPECT_TRUE(a.askForSupportPermissionByGuest());
    });
    settle();
    EXPECT_GE(seen.count, 3) << "detaching announces";
    const int detached = seen.count;
    on([&](CompanyAccount&) { settings->showTaxameter(); });
    settle();
    EXPECT_EQ(seen.count, detached) << "detached settings are no longer heard";
    on([&](CompanyAccount& a) {
        a.getChangeEvent().disconnect(&seen);
        settings.reset();
    });
}

TEST(AccountName, StoresTheAccountIdentityAsPlainText)
{
    test_support::Worker worker{"name"};
    worker.run([] {
        SmartPtr<CompanyAccountName> record(new CompanyAccountName);
        EXPECT_TRUE(record->companyAccountIdentity().empty());
        record->set(CompanyAccountIdentity("F1"));
        EXPECT_EQ(record->get("CompanyAccountName"), "CompanyAccount~F1");
        EXPECT_EQ(record->companyAccountIdentity(), CompanyAccountIdentity("F1"));
    });
}

TEST(AccountName, IdentitiesTakeTheTypeWordUnlessTheTextCarriesOne)
{
    EXPECT_EQ(CompanyAccountNameIdentity("4711"), CompanyAccountNameIdentity("CompanyAccountName~4711"));
    EXPECT_EQ(CompanyAccountNameIdentity(""), Identity());
    EXPECT_EQ(CompanyAccountNameIdentity("Computer~9"), Identity("Computer~9"));
    EXPECT_EQ(CompanyAccountIdentity(""), Identity());
    EXPECT_EQ(CompanyAccountIdentity("F1"), Identity("CompanyAccount~F1"));
    EXPECT_EQ(CompanyAccountIdentity("Computer~F1"), Identity("Computer~F1"));
}

} // namespace
